// Message statistics: the senders, addressees, subjects and PID lines a
// filter counts while it reads messages, and the statistics message it posts
// to its destination area at the end of the run.
#ifndef KESTRUNE_FILTERS_STATISTICS_H_
#define KESTRUNE_FILTERS_STATISTICS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/text.h"

namespace kes {

struct FilterDef;

struct CountEntry {
  int32_t Count = 0;
  std::string Name;  // as first met, case and accents kept
};

// Counts per distinct name; two names that are equal once upper-cased are
// one entry.  Memory grows with the number of distinct names only.
class CountingList {
 public:
  // One more occurrence of name (already trimmed, not empty).
  void Add(const std::string& name);
  size_t size() const { return entries_.size(); }
  // The entries in ascending order of their upper-cased names.
  std::vector<const CountEntry*> Entries() const;

 private:
  std::map<std::string, CountEntry> entries_;  // key: upper-cased name
};

// Counts one occurrence of text: a leading "RE:" (any case) is removed once,
// blanks and control characters are trimmed, and an empty result is not
// counted.
void CountName(const std::string& text, CountingList* list);

// Appends the section of one counting list to body: the title, a line of
// minus signs as long as it, the first filter.TopCount entries by count
// (ties: descending upper-cased name) with count and share of
// filter.ReadCount, and an empty line.  Nothing when list is null.
void AddTopList(const CountingList* list, const std::string& title, const FilterDef& filter,
                StringList* body);

// Builds the body of the statistics message of filter (without the footer).
StringList StatisticsBody(const FilterDef& filter);

// Posts the statistics message of filter to its destination area.  Nothing
// when the filter counts nothing; the destination is opened but nothing is
// written when no message was read for it.  Failing to add the message is
// fatal.  A dry run logs the message (LogWouldPost) instead.
void WriteStatisticsMessage(const FilterDef& filter);

// The statistics message of every filter, in the order of Filters.
void WriteAllStatisticsMessages();

}  // namespace kes

#endif  // KESTRUNE_FILTERS_STATISTICS_H_
