#include "areas/written_areas.h"

#include <memory>

#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "support/text.h"

namespace kes {

namespace {


struct WrittenAreasRecord {
  // std::string orders by unsigned byte values: a case-sensitive sort.
  std::set<std::string> tags;
  std::string file_name;  // never empty
};

std::unique_ptr<WrittenAreasRecord> WrittenAreas;

void LogCreateError(int rc) { LogLine("Error creating \"written areas\" file : " + IntToStr(rc)); }

}  // namespace

void KeywordAreasWrittenTo(const std::string& argument) {
  if (WrittenAreas) FatalError(GetMessage(kMsgKeywordTwice) + " AREASWRITTENTO");
  std::string name = argument.substr(0, kMaxText);
  if (name.empty()) return;
  WrittenAreas = std::make_unique<WrittenAreasRecord>();
  WrittenAreas->file_name = name;
}

bool WrittenAreasDefined() { return WrittenAreas != nullptr; }

void RecordWrittenArea(const std::string& tag) {
  if (!WrittenAreas) return;
  WrittenAreas->tags.insert(tag.substr(0, kMaxTagLength));
}

void WriteWrittenAreas() {
  if (!WrittenAreas) return;
  std::unique_ptr<WrittenAreasRecord> record = std::move(WrittenAreas);

  if (LogLevel >= 3) LogLine("Writting written areas to " + record->file_name);
  if (record->tags.empty()) {
    if (LogLevel >= 4) LogLine("No areas written to.");
    return;
  }
  if (DryRun) {
    if (LogLevel >= 2) {
      std::string line = GetMessage(kMsgWouldAppendAreas) + " " + record->file_name + " :";
      for (const std::string& tag : record->tags) line += " " + tag;
      LogLine(line);
    }
    return;
  }

  Env* env = GetEnv();
  std::unique_ptr<File> file;
  int rc = env->OpenFile(record->file_name, OpenMode::kAppend, &file);
  if (rc == kOsFileNotFound) {
    // Open-or-create rather than create: should another program make the
    // file meanwhile, its lines are kept and ours go after them.
    rc = env->OpenFile(record->file_name, OpenMode::kOpenOrCreate, &file);
    int64_t size = 0;
    if (rc == 0) rc = file->Size(&size);
    if (rc == 0) rc = file->Seek(size);
  }
  if (rc != 0) {
    LogCreateError(rc);
    return;
  }

  for (const std::string& tag : record->tags) {
    const std::string line = tag + "\r\n";
    rc = file->Write(line.data(), line.size());
    if (rc != 0) {
      // The file exists, so whatever went wrong is a write error; the run
      // goes on as it does when the file cannot be opened.
      LogCreateError(rc);
      return;
    }
    if (DebugMode) LogLine("  written to : " + tag);
  }
}

}  // namespace kes
