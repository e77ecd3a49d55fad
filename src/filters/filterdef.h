// Filter definitions: the BEGINFILTER ... ENDFILTER blocks of the
// configuration file.  A filter names the message areas it scans, the
// include and exclude criteria that select messages for copying, the
// destination area of the copies and the statistics it gathers.
#ifndef KESTRUNE_FILTERS_FILTERDEF_H_
#define KESTRUNE_FILTERS_FILTERDEF_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filters/statistics.h"
#include "frame/config_reader.h"
#include "support/text.h"

namespace kes {

// Parts of a message a criterion searches; field words combine by bitwise or.
enum CriterionField : uint8_t {
  kFieldTo = 1,
  kFieldFrom = 2,
  kFieldSubject = 4,
  kFieldMessage = 8,
  kFieldKludges = 16,
  kFieldOrgAddr = 32,
  kFieldDestAddr = 64,
  kFieldHeader = 7,
  // TO, FROM, SUBJECT, MESSAGE, KLUDGES and bit 128, which selects nothing
  // by itself.  The addresses are not part of it.
  kFieldAll = 159,
};

constexpr size_t kMaxSearchText = 80;

// One INCLUDE or EXCLUDE line.
struct FilterCriterion {
  bool Exclude = false;
  uint8_t Fields = 0;
  std::string SearchText;  // upper case, at most 80 characters
};

struct FilterDef {
  virtual ~FilterDef() = default;

  int32_t ReadCount = 0;  // messages read for this filter in this run
  std::vector<FilterCriterion> Criteria;
  StringList ScanAreas;  // sorted by byte value, no duplicates
  std::string Destination;
  int32_t MaxMsgs = 0;  // 0: not given
  std::unique_ptr<CountingList> ToStats;
  std::unique_ptr<CountingList> FromStats;
  std::unique_ptr<CountingList> SubjectStats;
  std::unique_ptr<CountingList> PidStats;
  uint16_t TopCount = 10;

  bool HasStats() const { return ToStats || FromStats || SubjectStats || PidStats; }
  bool Scans(const std::string& tag) const;
};

// Every filter of the configuration, in order of definition; owns them.
extern std::vector<std::unique_ptr<FilterDef>> Filters;

// Parses "INCLUDE|EXCLUDE [field words] "search text"".  A fault is fatal.
FilterCriterion ParseCriterion(const std::string& line);

// The criterion as a configuration line would give it: INCLUDE or EXCLUDE,
// its field words (ALL for the default) and the search text in quotes.
std::string CriterionText(const FilterCriterion& criterion);

// Reads the lines of a filter block from file (positioned after the
// BEGINFILTER line) up to and including ENDFILTER and gives the new filter.
// Any fault is fatal, with the configuration line number.
std::unique_ptr<FilterDef> ParseFilterBlock(TextFile& file);

// The BEGINFILTER keyword: parses the block and appends it to Filters.
void KeywordBeginFilter(TextFile& file);

}  // namespace kes

#endif  // KESTRUNE_FILTERS_FILTERDEF_H_
