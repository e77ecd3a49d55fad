/*
 * Formats files-list entries for answers. The name is padded to a column, followed by the date and
 * size read from the file found on disk, then the description lines. FileInfoText adds each size
 * it finds to a running total that the caller owns. SizeText picks the unit, and CleanDescription
 * blanks control characters in each description line after it is cut to DescWidth.
 */
#include "fileservices/file_info.h"

#include "frame/catalogue.h"
#include "frame/log.h"
#include "platform/env.h"
#include "support/dates.h"

namespace kes {

namespace {

// Sizes from 10485760 bytes up print in whole megabytes. Sizes from 10241 bytes up print in whole
// kilobytes, so 10240 prints as plain bytes and 202752 prints as 198 k.
constexpr int64_t kMegaThreshold = 10485760;  // 10 MB and more in megabytes
constexpr int64_t kKiloThreshold = 10240;     // above 10 KB in kilobytes
constexpr size_t kDescIndent = kFileNameColumn + kFileInfoColumn;

}  // namespace

std::string SizeText(int64_t bytes) {
  const std::string& unit = GetMessage(kMsgByteUnit);
  if (bytes >= kMegaThreshold) return IntToStr(bytes / 1048576) + " M" + unit;
  if (bytes > kKiloThreshold) return IntToStr(bytes / 1024) + " k" + unit;
  return IntToStr(bytes) + " " + unit;
}

// A missing file returns the missing-file text and leaves *total_size unchanged; the failure code
// is logged only in debug mode.
std::string FileInfoText(const std::string& path, int64_t* total_size) {
  DirEntry found;
  int rc = GetEnv()->FindFile(path, &found);
  if (rc != 0) {
    if (DebugMode) LogLine("! Unfound file : " + path + " (" + IntToStr(rc) + ")");
    return GetMessage(kMsgMissingFile);
  }
  *total_size += found.size;
  // found.dos_date uses the packed DOS date layout: day in bits 0 to 4, month in bits 5 to 8, and
  // years since 1980 from bit 9.
  int day = found.dos_date & 0x1F;
  int month = (found.dos_date >> 5) & 0x0F;
  int year = 1980 + (found.dos_date >> 9);
  return FormatDayNumber(DateMask, DayNumber(day, month, year)) + " - " + SizeText(found.size);
}

std::string FileNameColumn(const FileEntry& entry) {
  // A name as wide as the column or wider gets one blank so the info column does not touch it, and
  // the columns after it shift right.
  if (entry.FileName.size() >= kFileNameColumn) return entry.FileName + " ";
  return PadRight(entry.FileName, kFileNameColumn);
}

std::string CleanDescription(const std::string& text) { return BlankControls(text); }

StringList FileEntryLines(const FileAreaDef& area, const FileEntry& entry,
                          size_t max_desc_lines, int64_t* total_size) {
  StringList lines;
  std::string info = FileInfoText(area.DownloadPath + entry.FileName, total_size);
  // An entry without description still gets its first line, with the name and info only.
  std::string first = entry.Desc.empty() ? std::string() : entry.Desc[0];
  lines.push_back(FileNameColumn(entry) + PadRight(info, kFileInfoColumn) +
                  CleanDescription(first.substr(0, DescWidth)));
  // max_desc_lines counts the first line too. With 2, only Desc[0] and Desc[1] are listed, and
  // with 0 or 1, only the first line is.
  size_t last = std::min(entry.Desc.size(), max_desc_lines);
  for (size_t i = 1; i < last; ++i) {
    lines.push_back(std::string(kDescIndent, ' ') +
                    CleanDescription(entry.Desc[i].substr(0, DescWidth)));
  }
  return lines;
}

}  // namespace kes
