/*
 * Parses BEGINFILTER ... ENDFILTER blocks of the configuration into FilterDef objects and appends
 * them to Filters. ParseFilterBlock reads keyword and argument pairs with ReadConfigLine until
 * ENDFILTER. It hands SCAN and UNSCAN to sorted merges into ScanAreas, TO to the destination and
 * maximum, INCLUDE and EXCLUDE to ParseCriterion, and STAT to the counting lists. After the block
 * it drops the destination from the scan list and demands a destination plus at least one
 * criterion or statistic. Every fault ends in FatalError, and at LogLevel 4 or more the finished
 * definition is written to the log.
 */
#include "filters/filterdef.h"

#include <algorithm>

#include "areas/msgarea.h"
#include "fileservices/filearea.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "platform/env.h"

namespace kes {

std::vector<std::unique_ptr<FilterDef>> Filters;

namespace {

// The guillemets around a search text in the definition log (code page 850).
constexpr char kOpenQuote = '\xAE';
constexpr char kCloseQuote = '\xAF';

// A configuration word and its field bits; the same table serves parsing in ParseCriterion and
// writing back in CriterionText.
struct FieldWord {
  const char* word;
  uint8_t bits;
};
// The order here is the order CriterionText writes single-bit words in, so TO always comes before
// FROM.
constexpr FieldWord kFieldWords[] = {
    {"TO", kFieldTo},
    {"FROM", kFieldFrom},
    {"SUBJECT", kFieldSubject},
    {"MESSAGE", kFieldMessage},
    {"KLUDGES", kFieldKludges},
    {"ORGADDR", kFieldOrgAddr},
    {"DESTADDR", kFieldDestAddr},
    {"HEADER", kFieldHeader},
    {"ALL", kFieldAll},
};

// A filter error naming what it refuses: message + " (" + word + ")".
[[noreturn]] void FilterError(int message, const std::string& word) {
  // For example, kMsgUnknownScan with "NOPE" gives "Unknown base to scan in filter definition
  // (NOPE)", and the tests show " line #2" appended after it.
  FatalError(GetMessage(message) + " (" + word + ")");
}

// Labels of the definition log, in the order they are written.
constexpr FieldWord kFieldLabels[] = {
    {"from ", kFieldFrom},         {"to ", kFieldTo},           {"orgaddr ", kFieldOrgAddr},
    {"destaddr ", kFieldDestAddr}, {"subject ", kFieldSubject}, {"message ", kFieldMessage},
    {"kludges ", kFieldKludges},
};

// Keeps the list sorted by byte value and free of duplicates, and relies on it already being so.
// With {"ECHO", "ECHO.TWO"}, inserting "ECHO.ONE" lands before "ECHO.TWO"; inserting "ECHO" again
// changes nothing.
void InsertSorted(StringList* list, const std::string& tag) {
  auto it = std::lower_bound(list->begin(), list->end(), tag);
  if (it == list->end() || *it != tag) list->insert(it, tag);
}

// Gives false and leaves the list untouched when tag is absent.
bool RemoveSorted(StringList* list, const std::string& tag) {
  auto it = std::lower_bound(list->begin(), list->end(), tag);
  if (it == list->end() || *it != tag) return false;
  list->erase(it);
  return true;
}

void ParseScan(const std::string& pattern, FilterDef* filter) {
  // The pattern may select several areas, as "ECHO.*" does in the tests; a pattern that selects
  // none is fatal.
  StringList tags = SelectAreasByTag(MsgAreas, pattern);
  if (tags.empty()) FilterError(kMsgUnknownScan, pattern);
  for (const std::string& tag : tags) InsertSorted(&filter->ScanAreas, tag);
}

void ParseUnscan(const std::string& pattern, FilterDef* filter) {
  StringList tags = SelectAreasByTag(MsgAreas, pattern);
  if (tags.empty()) FilterError(kMsgUnknownUnscan, pattern);
  for (const std::string& tag : tags) {
    // An area the pattern matches but the filter does not scan is only reported on the console,
    // and parsing goes on.
    if (!RemoveSorted(&filter->ScanAreas, tag)) {
      GetEnv()->ConsoleWrite("Can't unscan " + tag + "\n");
    }
  }
}

void ParseDestination(const std::string& argument, FilterDef* filter) {
  if (!filter->Destination.empty()) FilterError(kMsgOneDestination, argument);
  std::string maximum;
  // Splits at the first space, so "DEST 100" gives tag DEST (cut to kMaxTagLength) and maximum
  // "100". The tests show "dest $20" giving DEST and 32, so the argument arrives upper-cased and
  // StrToLong accepts a $ hex prefix.
  SplitAt(argument, &filter->Destination, &maximum, ' ', kMaxTagLength);
  if (!maximum.empty() && !StrToLong(maximum, &filter->MaxMsgs)) {
    FilterError(kMsgInvalidMaximum, maximum);
  }
  // The maximum is checked first, so when both the maximum and the tag are bad, the maximum error
  // is the one reported.
  if (FindMsgArea(filter->Destination) < 0) {
    FilterError(kMsgUnknownDestination, filter->Destination);
  }
}

void ParseStat(const std::string& argument, FilterDef* filter) {
  if (argument.empty()) FatalError(GetMessage(kMsgUnknownStatOption));
  std::string rest = argument;
  // Words are taken left to right. A field word allocates its list only once, so repeating it
  // keeps the list, and for counts the last one wins: "FROM TO 25" gives two lists and TopCount
  // 25.
  while (!rest.empty()) {
    std::string word;
    SplitAt(rest, &word, &rest, ' ');
    if (word == "FROM") {
      if (!filter->FromStats) filter->FromStats = std::make_unique<CountingList>();
    } else if (word == "TO") {
      if (!filter->ToStats) filter->ToStats = std::make_unique<CountingList>();
    } else if (word == "SUBJECT") {
      if (!filter->SubjectStats) filter->SubjectStats = std::make_unique<CountingList>();
    } else if (word == "PID") {
      if (!filter->PidStats) filter->PidStats = std::make_unique<CountingList>();
    } else {
      // A count of entries; a negative or too large one is refused rather
      // than wrapped into a surprising value.
      int32_t count = 0;
      if (!StrToLong(word, &count) || count < 0 || count > 0xFFFF) {
        FilterError(kMsgUnknownStatOption, word);
      }
      filter->TopCount = static_cast<uint16_t>(count);
    }
  }
}

void LogDefinition(const FilterDef& filter) {
  LogLine("  Destination is " + filter.Destination + ", maximum msgs=" + IntToStr(filter.MaxMsgs));
  LogLine("  Top " + IntToStr(filter.TopCount) + " listing :");
  if (filter.FromStats) LogLine("  . message senders");
  if (filter.ToStats) LogLine("  . message recipients");
  if (filter.SubjectStats) LogLine("  . message subjects");
  if (filter.PidStats) LogLine("  . PID kludge");
  if (!filter.HasStats()) LogLine("   none");
  for (const std::string& tag : filter.ScanAreas) LogLine("  Scan area " + tag);
  for (const FilterCriterion& criterion : filter.Criteria) {
    std::string line = criterion.Exclude ? "  Exclude " : "  Include ";
    // Labels are written in the fixed table order, whatever the configuration order. "ORGADDR
    // SUBJECT TO" logs "to orgaddr subject", and ALL (159) logs the five labels its bits name.
    for (const FieldWord& label : kFieldLabels) {
      if (criterion.Fields & label.bits) line += label.word;
    }
    LogLine(line + kOpenQuote + criterion.SearchText + kCloseQuote);
  }
  LogLine("< Off filter definition");
}

}  // namespace

bool FilterDef::Scans(const std::string& tag) const {
  // binary_search is only correct because InsertSorted and RemoveSorted keep ScanAreas sorted.
  return std::binary_search(ScanAreas.begin(), ScanAreas.end(), tag);
}

FilterCriterion ParseCriterion(const std::string& line) {
  FilterCriterion criterion;
  std::string command;
  std::string rest;
  SplitAt(line, &command, &rest, ' ');
  if (command == "INCLUDE") {
    criterion.Exclude = false;
  } else if (command == "EXCLUDE") {
    criterion.Exclude = true;
  } else {
    FilterError(kMsgNotIncludeExclude, command);
  }

  // Field words are consumed until the rest is empty or starts with a quote. The tests show runs
  // of spaces between words are accepted.
  while (!rest.empty() && rest[0] != '"') {
    std::string word;
    SplitAt(rest, &word, &rest, ' ');
    const FieldWord* found = nullptr;
    for (const FieldWord& field : kFieldWords) {
      // The loop does not stop at the first match; each word equals at most one entry, so found is
      // that entry.
      if (word == field.word) found = &field;
    }
    if (!found) FilterError(kMsgInvalidField, word);
    // Or-ing makes repeats harmless. HEADER adds 7, that is TO, FROM and SUBJECT.
    criterion.Fields |= found->bits;
  }
  // No field word means every field, so INCLUDE "x" gets 159.
  if (criterion.Fields == 0) criterion.Fields = kFieldAll;

  // Fewer than three characters cannot hold a quote, a text and a quote. "" and an empty rest are
  // a missing search, while "a is a quote fault.
  if (rest.size() < 3) {
    // A search text that opens with a quote and never closes it is a quote
    // fault, even when it is short ("a); otherwise it is missing altogether.
    if (rest.size() == 2 && rest.front() == '"' && rest.back() != '"') {
      FilterError(kMsgMissingQuote, rest);
    }
    FatalError(GetMessage(kMsgMissingSearch));
  }
  if (rest.front() != '"' || rest.back() != '"') FilterError(kMsgMissingQuote, rest);
  // Only the outer quotes are stripped, so inner quotes and spaces stay: "Jean "Bob" Doe" gives
  // JEAN "BOB" DOE. A 100-character text is cut to 80.
  criterion.SearchText = UpperCase(rest.substr(1, rest.size() - 2)).substr(0, kMaxSearchText);
  return criterion;
}

std::string CriterionText(const FilterCriterion& criterion) {
  std::string text = criterion.Exclude ? "EXCLUDE" : "INCLUDE";
  if (criterion.Fields == kFieldAll) {
    text += " ALL";
  } else {
    for (const FieldWord& field : kFieldWords) {
      // One bit each: HEADER and ALL are spelled out by their parts.
      if ((field.bits & (field.bits - 1)) == 0 && (criterion.Fields & field.bits)) {
        text += std::string(" ") + field.word;
      }
    }
  }
  return text + " \"" + criterion.SearchText + "\"";
}

std::unique_ptr<FilterDef> ParseFilterBlock(TextFile& file) {
  if (LogLevel >= 4) LogLine("> Filter definition");
  auto filter = std::make_unique<FilterDef>();

  for (;;) {
    std::string keyword;
    std::string argument;
    // An empty keyword means the file ended before ENDFILTER. The tests show that comment and
    // blank lines still advance the line count in errors.
    ReadConfigLine(file, &keyword, &argument);
    if (keyword.empty()) FatalError(GetMessage(kMsgMissingEndFilter));
    if (keyword == "ENDFILTER") break;
    if (keyword == "SCAN") {
      ParseScan(argument, filter.get());
    } else if (keyword == "UNSCAN") {
      ParseUnscan(argument, filter.get());
    } else if (keyword == "TO") {
      ParseDestination(argument, filter.get());
    } else if (keyword == "INCLUDE" || keyword == "EXCLUDE") {
      // The keyword is put back in front because ParseCriterion expects the command word itself.
      filter->Criteria.push_back(ParseCriterion(keyword + " " + argument));
    } else if (keyword == "STAT") {
      ParseStat(argument, filter.get());
    } else {
      FilterError(kMsgInvalidLine, keyword);
    }
  }

  if (filter->Destination.empty()) FatalError(GetMessage(kMsgNoDestination));
  // A filter never scans the area it writes to.
  RemoveSorted(&filter->ScanAreas, filter->Destination);
  // A filter that only gathers statistics is valid, since it needs no criterion.
  if (filter->Criteria.empty() && !filter->HasStats()) {
    FatalError(GetMessage(kMsgNothingDefined));
  }
  if (LogLevel >= 4) LogDefinition(*filter);
  return filter;
}

// The file is left after ENDFILTER, so later keywords and further blocks continue from there.
void KeywordBeginFilter(TextFile& file) { Filters.push_back(ParseFilterBlock(file)); }

}  // namespace kes
