#include "filters/filter_engine.h"

#include <cstring>
#include <string_view>

#include "areas/msgarea.h"
#include "areas/written_areas.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "support/dates.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {

std::string MatchedKeyword;

namespace {

constexpr size_t kProgressWidth = 79;
constexpr int32_t kProgressStep = 16;
// An unreadable part of an address criterion: it matches anything.
constexpr uint16_t kAnyPart = 0xFFFF;

// The part of a header text that is searched: up to its first NUL.
std::string_view HeaderText(const std::string& text) {
  size_t end = text.find('\0');
  return std::string_view(text.data(), end == std::string::npos ? text.size() : end);
}

bool Contains(std::string_view range, const std::string& pattern) {
  return FindSubstring(range.data(), range.size(), pattern) != -1;
}

bool PartMatches(uint16_t wanted, uint16_t actual) {
  return wanted == kAnyPart || wanted == actual;
}

bool AddressMatches(const std::string& text, uint16_t zone, uint16_t net, uint16_t node,
                    uint16_t point) {
  FidoAddress wanted;
  ParseAddress(text, &wanted);  // unreadable parts hold 65535: wildcards
  return PartMatches(wanted.Zone, zone) && PartMatches(wanted.Net, net) &&
         PartMatches(wanted.Node, node) && PartMatches(wanted.Point, point);
}

void FoldInPlace(std::string* text) { UpperCaseInPlace(text); }

// The parts of a message that the criteria of filters look at (their
// Fields bits together).
uint8_t FieldsLookedAt(const std::vector<FilterDef*>& filters) {
  uint8_t fields = 0;
  for (const FilterDef* filter : filters) {
    for (const FilterCriterion& criterion : filter->Criteria) fields |= criterion.Fields;
  }
  return fields;
}

// Copies the parts of msg that fields name into folded and upper-cases
// them; the others are left as they are, since no criterion reads them.
// folded is reused from message to message, so its buffers are allocated
// once per area rather than once per message.
void FoldInto(const TMessage& msg, uint8_t fields, TMessage* folded) {
  auto fold = [](const std::string& from, std::string* to) {
    *to = from;
    FoldInPlace(to);
  };
  if (fields & kFieldFrom) fold(msg.From, &folded->From);
  if (fields & kFieldTo) fold(msg.To, &folded->To);
  if (fields & kFieldSubject) fold(msg.Subject, &folded->Subject);
  if (fields & kFieldMessage) fold(msg.Text, &folded->Text);
  if (fields & kFieldKludges) {
    folded->Kludges = msg.Kludges;
    for (std::string& line : folded->Kludges) FoldInPlace(&line);
  }
  folded->OrigZone = msg.OrigZone;
  folded->OrigNet = msg.OrigNet;
  folded->OrigNode = msg.OrigNode;
  folded->OrigPoint = msg.OrigPoint;
  folded->DestZone = msg.DestZone;
  folded->DestNet = msg.DestNet;
  folded->DestNode = msg.DestNode;
  folded->DestPoint = msg.DestPoint;
}

// The place of filter in the configuration, from 1: how the log names it.
size_t FilterNumber(const FilterDef& filter) {
  for (size_t i = 0; i < Filters.size(); ++i) {
    if (Filters[i].get() == &filter) return i + 1;
  }
  return 0;
}

// What a dry run logs for one decision: the message (its area, number,
// sender and subject), the destination, and the criterion that decided.
void LogDecision(const std::string& area_tag, int32_t number, const TMessage& seen,
                 const FilterDef& filter, const FilterDecision& decision) {
  std::string line = GetMessage(decision.selected ? kMsgWouldCopy : kMsgWouldNotCopy) + " " +
                     area_tag + " #" + IntToStr(number) + " " + GetMessage(kMsgDryFrom) + " \"" +
                     BlankControls(std::string(HeaderText(seen.From))) + "\", " +
                     GetMessage(kMsgDrySubject) + " \"" +
                     BlankControls(std::string(HeaderText(seen.Subject))) + "\", " +
                     GetMessage(kMsgDryTo) + " " + filter.Destination + ", ";
  if (decision.criterion) {
    line += GetMessage(kMsgDecidedBy) + " " + IntToStr(static_cast<int64_t>(FilterNumber(filter))) +
            " : " + CriterionText(*decision.criterion);
  } else {
    line +=
        GetMessage(kMsgNothingMatched) + " " + IntToStr(static_cast<int64_t>(FilterNumber(filter)));
  }
  LogLine(line);
}

void CountForStatistics(const TMessage& msg, const std::vector<FilterDef*>& active) {
  for (FilterDef* filter : active) {
    if (filter->FromStats) CountName(msg.From, filter->FromStats.get());
    if (filter->ToStats) CountName(msg.To, filter->ToStats.get());
    if (filter->SubjectStats) CountName(msg.Subject, filter->SubjectStats.get());
    if (filter->PidStats) CountName(msg.GetKludge("PID:"), filter->PidStats.get());
  }
}

// Ends the run on a message of the area being processed that cannot be
// read.
[[noreturn]] void StopUnreadable(int32_t number) {
  GetEnv()->ConsoleWrite("\n");
  if (DebugMode) LogLine("Message #" + IntToStr(number));
  FatalError(GetMessage(kMsgUnableToRead) + " (" + IntToStr(MsgBErr) + ")");
}

TMsgBase* DestinationBase(const std::vector<std::unique_ptr<TOB>>& destinations,
                          const std::string& tag) {
  const std::string wanted = tag.substr(0, kMaxTagLength);
  for (const auto& tob : destinations) {
    if (tob->Tag == wanted) return tob->Base.get();
  }
  FatalError("zlika");  // every destination was opened before the area
}

// Adds copy, already marked for the first selecting filter, to the
// destination of filter.  The KWRD line is written in the copy's own
// character set.
void CopyMessage(TMessage* copy, const std::string& area_tag, const FilterDef& filter,
                 const std::vector<std::unique_ptr<TOB>>& destinations, Charset set) {
  if (copy->GetKludge("AREA:").empty()) copy->AddKludge("AREA:" + area_tag);
  copy->DeleteKludge("KWRD:");
  if (TrackKeyword) copy->AddKludge("KWRD:" + FromCp850(MatchedKeyword, set));
  copy->ReplyTo = 0;
  copy->NextReply = 0;
  if (!DestinationBase(destinations, filter.Destination)->AddMessage(copy)) {
    FatalError(GetMessage(kMsgCouldNotAdd) + " (" + IntToStr(MsgBErr) + ")");
  }
  RecordWrittenArea(filter.Destination);
  ++MsgsCopied;
}

}  // namespace

long FindSubstring(const char* start, size_t length, const std::string& pattern) {
  if (pattern.empty() || pattern.size() > length) return -1;
  size_t pos = std::string_view(start, length).find(pattern);
  return pos == std::string_view::npos ? -1 : static_cast<long>(pos);
}

void FoldMessage(TMessage* msg) {
  FoldInPlace(&msg->From);
  FoldInPlace(&msg->To);
  FoldInPlace(&msg->Subject);
  FoldInPlace(&msg->Text);
  for (std::string& line : msg->Kludges) FoldInPlace(&line);
}

bool MatchCriterion(const TMessage& msg, const FilterCriterion& criterion) {
  const std::string& text = criterion.SearchText;
  const uint8_t fields = criterion.Fields;
  if ((fields & kFieldTo) && Contains(HeaderText(msg.To), text)) return true;
  if ((fields & kFieldFrom) && Contains(HeaderText(msg.From), text)) return true;
  if ((fields & kFieldSubject) && Contains(HeaderText(msg.Subject), text)) return true;
  if ((fields & kFieldMessage) && Contains(msg.Text, text)) return true;
  if (fields & kFieldKludges) {
    for (const std::string& line : msg.Kludges) {
      if (Contains(line, text)) return true;
    }
  }
  if ((fields & kFieldOrgAddr) &&
      AddressMatches(text, msg.OrigZone, msg.OrigNet, msg.OrigNode, msg.OrigPoint)) {
    return true;
  }
  if ((fields & kFieldDestAddr) &&
      AddressMatches(text, msg.DestZone, msg.DestNet, msg.DestNode, msg.DestPoint)) {
    return true;
  }
  return false;
}

FilterDecision DecideFilter(const TMessage& msg, const FilterDef& filter) {
  FilterDecision decision;
  for (const FilterCriterion& criterion : filter.Criteria) {
    // A criterion of the kind already decided cannot change anything.
    const bool decided_alike =
        decision.criterion && decision.criterion->Exclude == criterion.Exclude;
    if (!decided_alike && MatchCriterion(msg, criterion)) decision.criterion = &criterion;
  }
  decision.selected = decision.criterion && !decision.criterion->Exclude;
  return decision;
}

bool MatchFilter(const TMessage& msg, const FilterDef& filter) {
  const FilterDecision decision = DecideFilter(msg, filter);
  if (decision.criterion) MatchedKeyword = decision.criterion->SearchText;
  return decision.selected;
}

Charset MessageCharset(const TMessage& msg) {
  std::string line = msg.GetKludge("CHRS:");
  if (line.empty()) line = msg.GetKludge("CHARSET:");
  if (line.empty()) return Charset::kCp850;
  return CharsetFromChrs(Trim(line.substr(line.find(':') + 1)));
}

bool ConvertsForMatching(Charset set) {
  return set == Charset::kUtf8 || set == Charset::kLatin1 || set == Charset::kCp437;
}

void ConvertForMatching(const TMessage& msg, Charset set, TMessage* seen) {
  seen->From = ToCp850(msg.From, set);
  seen->To = ToCp850(msg.To, set);
  seen->Subject = ToCp850(msg.Subject, set);
  seen->Text = ToCp850(msg.Text, set);
  seen->Kludges.clear();
  for (const std::string& line : msg.Kludges) seen->Kludges.push_back(ToCp850(line, set));
  seen->OrigZone = msg.OrigZone;
  seen->OrigNet = msg.OrigNet;
  seen->OrigNode = msg.OrigNode;
  seen->OrigPoint = msg.OrigPoint;
  seen->DestZone = msg.DestZone;
  seen->DestNet = msg.DestNet;
  seen->DestNode = msg.DestNode;
  seen->DestPoint = msg.DestPoint;
}

void ProcessArea(size_t area_index, const std::vector<FilterDef*>& active,
                 const std::vector<std::unique_ptr<TOB>>& destinations) {
  const MsgAreaDef& area = *MsgAreas[area_index];
  const std::string& tag = area.Tag;
  Env* env = GetEnv();
  env->ConsoleWrite(
      PadRight(std::string(16, ' ') + GetMessage(kMsgProcessingArea) + " " + tag, kProgressWidth) +
      "\r");
  if (LogLevel >= 3) LogLine("  Processing area " + tag);
  const int32_t read_before = MsgsRead;
  const int32_t copied_before = MsgsCopied;

  {
    auto source = std::make_unique<TOB>(tag);
    if (!source->Base) FatalError(GetMessage(kMsgCantHappen) + "3");
    TMsgBase* base = source->Base.get();
    const int32_t count = base->MessageCount();
    const int32_t start = RescanMode ? 0 : base->GetLastRead();
    if (DebugMode) {
      for (const FilterDef* filter : active) LogLine("  - dest : " + filter->Destination);
    }

    TMessage folded;
    const uint8_t fields = FieldsLookedAt(active);
    // Without a criterion on the text or the control lines, a message of a
    // JAM or Squish area is decided on without its text, which is then not
    // read; a message that is copied is read whole.
    const bool whole_read =
        (fields & (kFieldMessage | kFieldKludges)) != 0 || !base->ReadsHeaderAlone();
    TMessage converted;
    for (int32_t n = start + 1; n <= count; ++n) {
      if (n % kProgressStep == 0) {
        env->ConsoleWrite("Msg " + IntToStr(n) + "/" + IntToStr(count) + "\r");
      }
      const uint16_t error_before = MsgBErr;
      std::unique_ptr<TMessage> msg = whole_read ? base->ReadMessage(n) : base->ReadHeader(n);
      if (!msg) {
        if (PassOverUnreadable(area, n, error_before)) continue;
        StopUnreadable(n);
      }
      ++MsgsRead;

      // Statistics see the texts as they were written, in code page 850;
      // the criteria see them upper-cased.  The copy that is written (msg,
      // or the message read whole for it) keeps its bytes as they are.
      const Charset set = MessageCharset(*msg);
      const TMessage* seen = msg.get();
      if (ConvertsForMatching(set)) {
        ConvertForMatching(*msg, set, &converted);
        seen = &converted;
      }
      CountForStatistics(*seen, active);
      FoldInto(*seen, fields, &folded);
      std::unique_ptr<TMessage> whole;  // read for the first copy, when msg has no text
      for (FilterDef* filter : active) {
        ++filter->ReadCount;
        const FilterDecision decision = DecideFilter(folded, *filter);
        // The copies at level 2; with DEBUG, whatever the level, the
        // messages left too, which make no sense without the copies.
        if (DryRun && (DebugMode || (decision.selected && LogLevel >= 2))) {
          LogDecision(tag, n, *seen, *filter, decision);
        }
        if (!decision.selected) continue;
        MatchedKeyword = decision.criterion->SearchText;
        if (whole_read) {
          CopyMessage(msg.get(), tag, *filter, destinations, set);
          continue;
        }
        if (!whole) {
          whole = base->ReadMessage(n);
          if (!whole) StopUnreadable(n);
        }
        CopyMessage(whole.get(), tag, *filter, destinations, MessageCharset(*whole));
      }
    }

    if (count != start) base->SetLastRead(count);
  }

  if (LogLevel >= 4) {
    LogLine(". stats for message area " + tag + " :");
    LogLine("  " + IntToStr(MsgsRead - read_before) + " messages read");
    LogLine("  " + IntToStr(MsgsCopied - copied_before) + " messages copied");
  }
}

void ProcessFilters() {
  if (LogLevel >= 2) LogLine("Processing filters");
  for (size_t i = 0; i < MsgAreas.size(); ++i) {
    const std::string& tag = MsgAreas[i]->Tag;
    std::vector<std::unique_ptr<TOB>> destinations;
    std::vector<FilterDef*> active;
    for (const auto& filter : Filters) {
      if (!filter->Scans(tag)) continue;
      const std::string destination = filter->Destination.substr(0, kMaxTagLength);
      bool open = false;
      for (const auto& tob : destinations) open = open || tob->Tag == destination;
      if (!open) {
        auto tob = std::make_unique<TOB>(filter->Destination);
        if (!tob->Base) FatalError("zlika");
        if (tob->Base->GetMaxMessages() < 2) tob->Base->SetMaxMessages(SquishMaxMsg);
        if (filter->MaxMsgs > 0) tob->Base->SetMaxMessages(filter->MaxMsgs);
        destinations.push_back(std::move(tob));
      }
      active.push_back(filter.get());
    }
    if (!active.empty()) ProcessArea(i, active, destinations);
    for (auto& tob : destinations) tob.reset();  // closed in the order they were opened
  }
  if (LogLevel >= 2) LogLine("Filters processed");
}

}  // namespace kes
