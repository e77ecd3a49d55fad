#include "fileservices/templates.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/catalogue.h"
#include "frame/config_reader.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "support/dates.h"
#include "support/text.h"

namespace kes {

namespace {

constexpr size_t kFieldNameSize = 30;
constexpr size_t kArgumentSize = 50;
constexpr size_t kStatsNameSize = 40;

// Pads value to the width given as text: positive right-aligns, negative
// left-aligns, 0 or a text that is no number leaves it alone.  A value is
// never cut.  Padding past a whole line would be cut from the output
// anyway, so the width is bounded by the line length.
std::string Align(const std::string& value, const std::string& width_text) {
  int32_t width = 0;
  if (!StrToLong(width_text, &width)) width = 0;
  int64_t w = width;
  if (w > static_cast<int64_t>(kMaxText)) w = kMaxText;
  if (w < -static_cast<int64_t>(kMaxText)) w = -static_cast<int64_t>(kMaxText);
  if (w > 0) return PadLeft(value, static_cast<size_t>(w));
  if (w < 0) return PadRight(value, static_cast<size_t>(-w));
  return value;
}

// Bytes in the unit asked for: "K" kibibytes, "M" mebibytes, else bytes.
int64_t InUnit(int64_t bytes, const std::string& unit) {
  if (unit == "K") return bytes / 1024;
  if (unit == "M") return bytes / 1048576;
  return bytes;
}

std::string DateText(int32_t day_number) { return FormatDayNumber(DateMask, day_number); }

// Free bytes for the DISKFREE field.  The operator names a directory (or
// nothing for the current one); a drive letter, alone or starting a path,
// names nothing on this system and cannot be queried.
int64_t DiskFreeOf(const std::string& where) {
  if (where.empty()) return GetEnv()->DiskFree(".");
  bool letter = where[0] >= 'A' && where[0] <= 'Z';
  if (letter && (where.size() == 1 || where[1] == ':')) return -1;
  return GetEnv()->DiskFree(where);
}

struct AreasTotals {
  int64_t count = 0;
  int64_t size = 0;
  int32_t avg_date = -1;
};

AreasTotals SumAreas(const std::vector<FileAreaDef*>& areas) {
  AreasTotals totals;
  int64_t date_sum = 0;
  int64_t dated = 0;
  for (FileAreaDef* area : areas) {
    ComputeAreaStats(area);
    totals.count += area->FileCount;
    totals.size += area->TotalSize;
    if (area->AvgDate != -1) {
      date_sum += area->AvgDate;
      ++dated;
    }
  }
  if (dated > 0) totals.avg_date = static_cast<int32_t>(date_sum / dated);
  return totals;
}

enum class Needs { kNothing, kArea, kAreas, kMessage };

struct Field {
  const char* name;
  Needs needs;
};

constexpr Field kFields[] = {
    {"DISKFREE", Needs::kNothing},       {"LOCALADDR", Needs::kNothing},
    {"AREASFILECOUNT", Needs::kAreas},   {"AREASFILESIZE", Needs::kAreas},
    {"AREASFILEAVGDATE", Needs::kAreas}, {"FILEAREATAG", Needs::kArea},
    {"FILEAREADESC", Needs::kArea},      {"FILEAREAPATH", Needs::kArea},
    {"FILEAREACOUNT", Needs::kArea},     {"FILEAREASIZE", Needs::kArea},
    {"FILEAREAAVGDATE", Needs::kArea},   {"MSGFIRSTNAME", Needs::kMessage},
    {"MSGLASTNAME", Needs::kMessage},    {"MSGNAME", Needs::kMessage},
};

// The text that replaces one field (the text between the braces).
std::string ExpandField(const std::string& field, const TemplateContext& context) {
  size_t paren = field.find('(');
  std::string name = UpperCase(Trim(field.substr(0, paren))).substr(0, kFieldNameSize);
  std::string arguments;
  if (paren != std::string::npos) {
    size_t close = field.find(')', paren + 1);
    size_t length = close == std::string::npos ? std::string::npos : close - paren - 1;
    arguments = UpperCase(Trim(field.substr(paren + 1, length)));
  }
  std::string arg1, arg2, arg3;
  SplitAt(arguments, &arg1, &arg3, ',', kArgumentSize);
  SplitAt(arg3, &arg2, &arg3, ',', kArgumentSize);

  const Field* known = nullptr;
  for (const Field& f : kFields) {
    if (name == f.name) known = &f;
  }
  if (known == nullptr) return "{" + GetMessage(kMsgUnknownFunction) + name + "}";
  switch (known->needs) {
    case Needs::kArea:
      if (context.Area == nullptr) {
        return "{" + name + ":" + GetMessage(kMsgNoCurrentFileArea) + "}";
      }
      ComputeAreaStats(context.Area);
      break;
    case Needs::kAreas:
      if (context.Areas == nullptr) return "{" + name + ":" + GetMessage(kMsgNoFileAreasList) + "}";
      break;
    case Needs::kMessage:
      if (context.Message == nullptr) {
        return "{" + name + ":" + GetMessage(kMsgNoCurrentMessage) + "}";
      }
      break;
    case Needs::kNothing:
      break;
  }

  if (name == "DISKFREE") {
    int64_t free_bytes = DiskFreeOf(arg1);
    // A drive that cannot be queried shows -1 in any unit, not 0.
    if (free_bytes >= 0) free_bytes = InUnit(free_bytes, arg2);
    return Align(IntToStr(free_bytes), arg3);
  }
  if (name == "LOCALADDR") return Align(SystemAddressText, arg1);
  if (name == "AREASFILECOUNT") return Align(IntToStr(SumAreas(*context.Areas).count), arg1);
  if (name == "AREASFILESIZE") {
    return Align(IntToStr(InUnit(SumAreas(*context.Areas).size, arg1)), arg2);
  }
  if (name == "AREASFILEAVGDATE") return DateText(SumAreas(*context.Areas).avg_date);

  const FileAreaDef* area = context.Area;
  if (name == "FILEAREATAG") return Align(area->Tag, arg1);
  if (name == "FILEAREADESC") return Align(area->Description, arg1);
  if (name == "FILEAREAPATH") return Align(area->DownloadPath, arg1);
  if (name == "FILEAREACOUNT") return Align(IntToStr(area->FileCount), arg1);
  if (name == "FILEAREASIZE") return Align(IntToStr(InUnit(area->TotalSize, arg1)), arg2);
  if (name == "FILEAREAAVGDATE") return DateText(area->AvgDate);

  const std::string& to = context.Message->To;
  size_t blank = to.find(' ');
  if (name == "MSGFIRSTNAME") return Align(to.substr(0, blank), arg1);
  if (name == "MSGLASTNAME") {
    return Align(blank == std::string::npos ? std::string() : Trim(to.substr(blank + 1)), arg1);
  }
  return Align(to, arg1);  // MSGNAME
}

}  // namespace

std::string ExpandTemplate(const std::string& line, const TemplateContext& context) {
  std::string out;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t open = line.find('{', pos);
    if (open == std::string::npos) {
      out.append(line, pos, std::string::npos);
      break;
    }
    out.append(line, pos, open - pos);
    if (open + 1 == line.size()) break;  // a lone '{' ending the line is dropped
    size_t close = line.find('}', open + 1);
    if (close == std::string::npos) {
      // Not a field: keep the brace and go on with what follows it.
      out += '{';
      pos = open + 1;
      continue;
    }
    out += ExpandField(line.substr(open + 1, close - open - 1), context);
    pos = close + 1;
  }
  if (out.size() > kMaxText) out.resize(kMaxText);
  return out;
}

void ExpandBlock(const StringList* block, const TemplateContext& context, StringList* out) {
  if (block == nullptr) return;
  for (const std::string& line : *block) out->push_back(ExpandTemplate(line, context));
}

void ComputeAreaStats(FileAreaDef* area) {
  if (area->StatsDone) return;
  int32_t count = 0;
  int64_t size = 0;
  int64_t date_sum = 0;
  TextFile list;
  if (int rc = list.Open(area->ListFile); rc != kOsOk) {
    LogLine("WARNING : " + GetMessage(kMsgCantOpenFilesList) + " (" + area->ListFile + ")");
    LogLine(FailureDetail(area->ListFile, rc));
  } else {
    std::string line;
    while (list.ReadRawLine(&line)) {
      std::string trimmed = Trim(line);
      if (trimmed.empty() || trimmed[0] == '>') continue;
      std::string file_name, rest;
      SplitAt(trimmed, &file_name, &rest, ' ', kStatsNameSize);
      DirEntry found;
      if (GetEnv()->FindFile(area->DownloadPath + file_name, &found) != 0) continue;
      int day = found.dos_date & 0x1F;
      int month = (found.dos_date >> 5) & 0x0F;
      int year = 1980 + (found.dos_date >> 9);
      // A stamp that is no date (a zero DOS date) counts as the first day
      // the stamp can hold.
      if (!ValidDate(day, month, year)) day = month = 1;
      ++count;
      size += found.size;
      date_sum += DayNumber(day, month, year);
    }
  }
  area->FileCount = count;
  area->TotalSize = size;
  area->AvgDate = count > 0 ? static_cast<int32_t>(date_sum / count) : -1;
  area->StatsDone = true;
}

}  // namespace kes
