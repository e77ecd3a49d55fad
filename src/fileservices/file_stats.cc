/*
 * Builds and posts the file-area statistics. For each scanned area it optionally expands the
 * operator's template, then computes each area's file count and total size and draws two bar
 * charts scaled to the largest area. The body travels as groups of lines that SplitBody keeps
 * together where it can. Each resulting part gets the footer and its own subject and is posted to
 * the statistics area.
 */
#include "fileservices/file_stats.h"

#include <algorithm>
#include <memory>

#include "bases/message.h"
#include "fileservices/file_info.h"
#include "fileservices/file_service.h"
#include "fileservices/templates.h"
#include "frame/catalogue.h"
#include "frame/log.h"
#include "frame/settings.h"

namespace kes {

namespace {

constexpr size_t kChartNameWidth = 30;
constexpr size_t kCountWidth = 4;
constexpr size_t kSizeWidth = 8;
constexpr char kFullBlock = '\xDB';
constexpr char kHalfBlock = '\xDD';
constexpr char kChartRule = '\xB3';

// Each line counts one extra byte for its CR line end, so {"ab", "cd"} measures 6.
size_t TextSize(const StringList& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 1;
  return size;
}

std::string ChartName(const FileAreaDef& area) {
  // The description is cut to 30 and padded to 30, and a blank is added, so the count or size
  // column always starts at column 31.
  return PadRight(area.Description.substr(0, kChartNameWidth), kChartNameWidth) + " ";
}

// A chart: its title with the first row, then one group per row, so that a
// title never ends a message without its rows.
void AddChart(const std::string& title, const StringList& rows, std::vector<StringList>* groups) {
  StringList head = {"", title};
  // The blank line and the title share a group with the first row, so a split cannot separate
  // them. With no rows the group is just the blank line and the title.
  if (!rows.empty()) head.push_back(rows[0]);
  groups->push_back(std::move(head));
  for (size_t i = 1; i < rows.size(); ++i) groups->push_back({rows[i]});
}

}  // namespace

std::string DrawBar(int64_t value, int64_t maximum, size_t width) {
  // A zero maximum happens when every area is empty; returning early avoids dividing by it.
  if (maximum <= 0 || value <= 0) return std::string();
  // Counted in half blocks and in 64 bits, so sizes past 4 GB do not overflow. Example: value 1,
  // maximum 4, width 30 gives 1 * 30 * 2 / 4 = 15 halves, drawn as 7 full blocks and one half
  // block.
  int64_t h = value * static_cast<int64_t>(width) * 2 / maximum;
  // A value above the maximum is capped at the full width.
  h = std::min<int64_t>(h, static_cast<int64_t>(width) * 2);
  std::string bar(static_cast<size_t>(h / 2), kFullBlock);
  if (h % 2 != 0) bar += kHalfBlock;
  return bar;
}

std::vector<StringList> SplitBody(const std::vector<StringList>& groups, size_t budget) {
  std::vector<StringList> parts;
  StringList current;
  size_t size = 0;
  // flush ignores an empty part, so flushing before the first group, or twice in a row, adds no
  // empty body.
  auto flush = [&] {
    if (current.empty()) return;
    parts.push_back(std::move(current));
    current.clear();
    size = 0;
  };
  for (const StringList& group : groups) {
    size_t group_size = TextSize(group);
    // A group that would overflow the current part starts a new one.
    if (size + group_size > budget) flush();
    if (group_size <= budget) {
      current.insert(current.end(), group.begin(), group.end());
      size += group_size;
      continue;
    }
    // A group bigger than the whole budget is placed line by line. Example: budget 6 with {ab} and
    // {cd, ef, gh} gives {ab}, {cd, ef} and {gh}. A single line longer than the budget still goes
    // into a part of its own.
    for (const std::string& line : group) {
      if (size + line.size() + 1 > budget) flush();
      current.push_back(line);
      size += line.size() + 1;
    }
  }
  flush();
  // Empty input still yields one empty body, so one message is posted.
  if (parts.empty()) parts.emplace_back();
  return parts;
}

void MakeFileStats(const std::vector<FileAreaDef*>& scan_list, TOB& stats) {
  if (LogLevel >= 2) LogLine("> Making files areas statistics");
  ConsoleLine(GetMessage(kMsgMakingFileStats));

  std::vector<StringList> groups;
  // The template is optional. Each area's expansion forms its own group, so an area's block is not
  // split unless it alone exceeds the budget.
  if (FstAreaTpl) {
    for (FileAreaDef* area : scan_list) {
      ConsoleProgress(*area);
      if (LogLevel >= 3) LogLine("  Expanding template for " + area->Description);
      TemplateContext context;
      context.Area = area;
      context.Areas = &scan_list;
      StringList block;
      ExpandBlock(FstAreaTpl.get(), context, &block);
      groups.push_back(std::move(block));
    }
  }

  // The maxima start at 0, so if every area is empty all bars come out empty.
  int64_t largest_count = 0;
  int64_t largest_size = 0;
  for (FileAreaDef* area : scan_list) {
    ConsoleProgress(*area);
    if (LogLevel >= 3) LogLine("  Integrating " + area->Description);
    ComputeAreaStats(area);
    // FileCount and TotalSize are read right after ComputeAreaStats fills them for this area.
    largest_count = std::max<int64_t>(largest_count, area->FileCount);
    largest_size = std::max<int64_t>(largest_size, area->TotalSize);
  }
  StringList count_rows, size_rows;
  // The rows are built only after every area is computed, because each bar needs the largest count
  // and size.
  for (const FileAreaDef* area : scan_list) {
    count_rows.push_back(ChartName(*area) + PadLeft(IntToStr(area->FileCount), kCountWidth) +
                         kChartRule + DrawBar(area->FileCount, largest_count, BarWidth));
    size_rows.push_back(ChartName(*area) + PadLeft(SizeText(area->TotalSize), kSizeWidth) +
                        kChartRule + DrawBar(area->TotalSize, largest_size, BarWidth));
  }
  AddChart(GetMessage(kMsgRelativeFiles), count_rows, &groups);
  AddChart(GetMessage(kMsgRelativeSpace), size_rows, &groups);

  // The footer names nothing that differs between the parts (they differ
  // only by their subject), so its size is known before the body is split.
  auto footer = [&](TMessage* msg) {
    TemplateContext context;
    context.Areas = &scan_list;
    context.Message = msg;
    StringList lines;
    ExpandBlock(FstFtr.get(), context, &lines);
    return lines;
  };
  // The footer is measured once, on a message with an empty subject. The measured size is
  // subtracted from the message limit to give the body budget.
  size_t footer_size = TextSize(footer(ComposedMessage(kComposedFrom, kComposedTo, "").get()));
  // If the footer alone reaches the limit, the budget becomes 0 instead of wrapping around.
  // SplitBody then puts each line in a part of its own.
  size_t budget = kMaxComposedText > footer_size ? kMaxComposedText - footer_size : 0;
  std::vector<StringList> parts = SplitBody(groups, budget);

  for (size_t i = 0; i < parts.size(); ++i) {
    std::string subject = FstSubject;
    // The part number is appended only when there are several parts, e.g. "Areas 2".
    if (parts.size() > 1) subject += " " + IntToStr(static_cast<long long>(i + 1));
    std::unique_ptr<TMessage> msg = ComposedMessage(kComposedFrom, kComposedTo, subject);
    StringList& body = parts[i];
    // The footer is expanded again, this time against the message actually being posted.
    for (std::string& line : footer(msg.get())) body.push_back(std::move(line));
    msg->MakeFromText(body);
    PostComposedMessage(stats, msg.get(), "  Mem in AllFix.MakeFileStats.DumpMessage : ");
  }

  if (LogLevel >= 2) LogLine("< Off files statistics");
  ClearConsoleLine();
}

}  // namespace kes
