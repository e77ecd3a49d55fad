/*
 * Counts names per filter and turns the counts into the statistics message posted at the end of a
 * run. CountName strips a reply prefix and blanks before CountingList::Add merges names that are
 * equal once upper-cased. AddTopList ranks one list and formats its rows, StatisticsBody puts the
 * header lines before one section per allocated list, and WriteStatisticsMessage fills the header
 * fields, adds the optional footer and writes to the destination. Shares are taken against
 * filter.ReadCount, which this code only reads.
 */
#include "filters/statistics.h"

#include <algorithm>
#include <memory>

#include "areas/dry_run_base.h"
#include "areas/tob.h"
#include "areas/written_areas.h"
#include "bases/message.h"
#include "fileservices/templates.h"
#include "filters/filterdef.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/settings.h"
#include "support/dates.h"
#include "support/locking.h"

namespace kes {

namespace {

constexpr size_t kNameWidth = 60;
constexpr size_t kCountWidth = 5;

}  // namespace

void CountingList::Add(const std::string& name) {
  // The key is upper-cased while the shown name stays as first met. "Hello" then "HELLO" is one
  // entry "Hello" with count 2.
  auto [it, inserted] = entries_.try_emplace(UpperCase(name));
  if (inserted) it->second.Name = name.substr(0, kMaxText);
  ++it->second.Count;
}

std::vector<const CountEntry*> CountingList::Entries() const {
  std::vector<const CountEntry*> result;
  result.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) result.push_back(&entry);
  return result;
}

void CountName(const std::string& text, CountingList* list) {
  // The prefix is removed once only, so "Re: Re: hello" is counted as "Re: hello".
  std::string name = Trim(StartsWithUpper(text, "RE:") ? text.substr(3) : text);
  if (name.empty()) return;
  list->Add(name);
}

void AddTopList(const CountingList* list, const std::string& title, const FilterDef& filter,
                StringList* body) {
  if (!list) return;
  body->push_back(title);
  body->push_back(std::string(title.size(), '-'));

  // Highest count first; equal counts in descending order of their names,
  // the reverse of the list's own order.
  std::vector<const CountEntry*> ranked = list->Entries();
  // Entries come in ascending name order. Reversing and then stable-sorting by count keeps ties in
  // descending name order: Alice 7 and Bob 7 rank Bob first.
  std::reverse(ranked.begin(), ranked.end());
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const CountEntry* a, const CountEntry* b) { return a->Count > b->Count; });

  // A TopCount of 0 leaves only the title, the underline and the empty line.
  const size_t shown = std::min<size_t>(filter.TopCount, ranked.size());
  for (size_t p = 0; p < shown; ++p) {
    const CountEntry& entry = *ranked[p];
    // Widened so that a huge count cannot overflow; the share is rounded down.
    const int64_t share = static_cast<int64_t>(entry.Count) * 100 / filter.ReadCount;
    // Names are cut or padded to 60 columns and counts right-aligned in 5. A six-digit count
    // widens the row instead of being cut.
    body->push_back(std::string(5, ' ') + PadRight(entry.Name.substr(0, kNameWidth), kNameWidth) +
                    " " + PadLeft(IntToStr(entry.Count), kCountWidth) + " " + IntToStr(share) +
                    "%");
  }
  body->push_back("");
}

StringList StatisticsBody(const FilterDef& filter) {
  StringList body;
  body.push_back(GetMessage(kMsgStatisticsFor) + " " + FormatDayNumber(DateMask, Today()));
  body.push_back(GetMessage(kMsgDashes));
  body.push_back("");
  body.push_back(GetMessage(kMsgGatheredFrom));
  body.push_back(GetMessage(kMsgAfterGathered));
  for (const std::string& tag : filter.ScanAreas) body.push_back(" . " + tag);
  body.push_back("");
  body.push_back(GetMessage(kMsgTotalAnalyzed) + IntToStr(filter.ReadCount));
  body.push_back("");
  AddTopList(filter.FromStats.get(), GetMessage(kMsgSenders), filter, &body);
  AddTopList(filter.ToStats.get(), GetMessage(kMsgAddressees), filter, &body);
  AddTopList(filter.SubjectStats.get(), GetMessage(kMsgTopics), filter, &body);
  AddTopList(filter.PidStats.get(), GetMessage(kMsgPids), filter, &body);
  body.push_back("");
  return body;
}

void WriteStatisticsMessage(const FilterDef& filter) {
  if (!filter.HasStats()) return;
  TOB destination(filter.Destination);
  if (filter.ReadCount == 0) return;

  TMessage msg;
  msg.AddKludge(kPidKludge);
  msg.AddKludge(kChrsKludge);
  msg.Attr = kAttrLocal;
  msg.From = StatMsgFrom.substr(0, kFromSize - 1);
  msg.To = StatMsgTo.substr(0, kToSize - 1);
  msg.Subject = StatMsgSubject.substr(0, kSubjectSize - 1);
  msg.DateTime = FtsDateNow();
  msg.OrigZone = SystemAddress.Zone;
  msg.OrigNet = SystemAddress.Net;
  msg.OrigNode = SystemAddress.Node;
  msg.OrigPoint = SystemAddress.Point;

  StringList body = StatisticsBody(filter);
  // The footer is optional. Each line is expanded with the new message as context, so fields such
  // as its To name can be used.
  if (StatFtr) {
    TemplateContext context;
    context.Message = &msg;
    for (const std::string& line : *StatFtr) body.push_back(ExpandTemplate(line, context));
  }
  msg.MakeFromText(body);

  if (DryRun) LogWouldPost(destination.Tag, msg);
  if (!destination.Base->AddMessage(&msg)) {
    FatalError(GetMessage(kMsgCouldNotWrite) + filter.Destination);
  }
  // Records the destination as written and counts the message in StatMsgsWritten.
  RecordWrittenArea(destination.Tag);
  ++StatMsgsWritten;
}

void WriteAllStatisticsMessages() {
  for (const auto& filter : Filters) WriteStatisticsMessage(*filter);
}

}  // namespace kes
