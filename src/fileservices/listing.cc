/*
 * Writes the all-files listing as a sequence of template blocks and entry lines, all passed
 * through one ListingOutput. That object counts every line and writes it to the replacement file,
 * or writes nothing in a dry run. The file header is expanded with only the scan list in its
 * context. Each area then gets a copy of that context with the area set, used for its header and
 * footer, and its entry lines go between them. The new file is created before anything is written
 * and committed only after the file footer.
 */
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

// Where the lines of the listing go: the replacement file, or, in a dry
// run, nowhere but the count of what would have been written.
class ListingOutput {
 public:
  explicit ListingOutput(ReplacementFile* file) : file_(file) {}
  // The count grows in a dry run too, so the logged figure is the number of lines a real run would
  // write.
  void Write(const std::string& line) {
    ++lines_;
    if (file_) file_->Write(line + kLineEnd);
  }
  int64_t lines() const { return lines_; }

 private:
  ReplacementFile* file_;
  int64_t lines_ = 0;
};

void WriteBlock(ListingOutput* out, const std::unique_ptr<TextBlock>& block,
                const TemplateContext& context) {
  StringList lines;
  ExpandBlock(block.get(), context, &lines);
  for (const std::string& line : lines) out->Write(line);
}

}  // namespace

void MakeAllFilesListing(const std::string& file_name, const std::vector<FileAreaDef*>& scan_list) {
  if (scan_list.empty()) return;
  if (LogLevel >= 2) LogLine("> Making all files listing");
  ConsoleLine(GetMessage(kMsgBuildingListing));

  auto fail = [&](int rc) {
    FatalError(GetMessage(kMsgCantCreateListing) + " (" + file_name + ") : " + IntToStr(rc));
  };
  ReplacementFile file;
  if (!DryRun) {
    // Create failing is fatal before any block is expanded.
    if (int rc = file.Create(file_name)) fail(rc);
  }
  ListingOutput out(DryRun ? nullptr : &file);

  TemplateContext listing;
  listing.Areas = &scan_list;
  WriteBlock(&out, AflFileHdr, listing);
  for (FileAreaDef* area : scan_list) {
    ConsoleProgress(*area);
    // The copy keeps Areas from the listing context, so area blocks can still refer to the whole
    // scan list.
    TemplateContext context = listing;
    context.Area = area;
    WriteBlock(&out, AflAreaHdr, context);
    FilesList list;
    // The area header is already written, so an unreadable list leaves a header without entries or
    // footer.
    if (!OpenAreaFilesList(*area, &list)) continue;
    FileEntry entry;
    int64_t total_size = 0;
    // The loop ends at end of file and also at the first line naming no file. total_size starts at
    // zero for each area.
    while (ReadFileEntry(list, &entry)) {
      for (const std::string& line : FileEntryLines(*area, entry, SIZE_MAX, &total_size)) {
        out.Write(line);
      }
    }
    WriteBlock(&out, AflAreaFtr, context);
  }
  WriteBlock(&out, AflFileFtr, listing);
  if (DryRun) {
    if (LogLevel >= 2) {
      LogLine(GetMessage(kMsgWouldWriteListing) + " " + file_name + " (" + IntToStr(out.lines()) +
              " " + GetMessage(kMsgLines) + ")");
    }
  } else if (int rc = file.Commit()) {
    // Every write is checked here: the first failure is kept until Commit.
    fail(rc);
  }

  if (LogLevel >= 2) LogLine("< Off all files listing");
  ClearConsoleLine();
}

}  // namespace kes
