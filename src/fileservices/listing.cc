#include "fileservices/listing.h"

#include <cstdint>

#include "fileservices/file_info.h"
#include "fileservices/file_service.h"
#include "fileservices/templates.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "support/replacement_file.h"

namespace kes {

namespace {

constexpr char kLineEnd[] = "\r\n";

void WriteBlock(ReplacementFile* out, const std::unique_ptr<TextBlock>& block,
                const TemplateContext& context) {
  StringList lines;
  ExpandBlock(block.get(), context, &lines);
  for (const std::string& line : lines) out->Write(line + kLineEnd);
}

}  // namespace

void MakeAllFilesListing(const std::string& file_name, const std::vector<FileAreaDef*>& scan_list) {
  if (scan_list.empty()) return;
  if (LogLevel >= 2) LogLine("> Making all files listing");
  ConsoleLine(GetMessage(kMsgBuildingListing));

  auto fail = [&](int rc) {
    FatalError(GetMessage(kMsgCantCreateListing) + " (" + file_name + ") : " + IntToStr(rc));
  };
  ReplacementFile out;
  if (int rc = out.Create(file_name)) fail(rc);

  TemplateContext listing;
  listing.Areas = &scan_list;
  WriteBlock(&out, AflFileHdr, listing);
  for (FileAreaDef* area : scan_list) {
    ConsoleProgress(*area);
    TemplateContext context = listing;
    context.Area = area;
    WriteBlock(&out, AflAreaHdr, context);
    FilesList list;
    if (!OpenAreaFilesList(*area, &list)) continue;
    FileEntry entry;
    int64_t total_size = 0;
    while (ReadFileEntry(list, &entry)) {
      for (const std::string& line : FileEntryLines(*area, entry, SIZE_MAX, &total_size)) {
        out.Write(line + kLineEnd);
      }
    }
    WriteBlock(&out, AflAreaFtr, context);
  }
  WriteBlock(&out, AflFileFtr, listing);
  // Every write is checked here: the first failure is kept until Commit.
  if (int rc = out.Commit()) fail(rc);

  if (LogLevel >= 2) LogLine("< Off all files listing");
  ClearConsoleLine();
}

}  // namespace kes
