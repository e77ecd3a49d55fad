// The filter engine: reads the messages that arrived in the scanned areas
// since the last run, counts them for the filters' statistics, and copies
// the messages the filters select into their destination areas.
//
// A message whose CHRS control line names UTF-8, Latin-1 or code page 437
// is matched and counted in its code page 850 conversion; the copy keeps its
// bytes and control lines (a KWRD line added to it is in its own set).
//
// In a dry run (DryRun) each copy that would be made is logged at level 2
// with the criterion that decided it; with DebugMode, so is each message a
// filter does not copy, with the EXCLUDE that decided it or the word that
// nothing matched.
#ifndef KESTRUNE_FILTERS_FILTER_ENGINE_H_
#define KESTRUNE_FILTERS_FILTER_ENGINE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "areas/tob.h"
#include "bases/message.h"
#include "filters/filterdef.h"
#include "support/charset.h"

namespace kes {

// The search text of the criterion that last changed a filter's decision;
// meaningful right after MatchFilter selected a message.
extern std::string MatchedKeyword;

// Runs every filter of Filters over every area of MsgAreas that it scans.
// Each area is read from its last-read pointer + 1 (from 1 with RescanMode)
// to its message count; its pointer moves to the count only once the area
// has been read completely.  Every failure is fatal.
void ProcessFilters();

// Reads the new messages of MsgAreas[area_index] for the filters of active,
// whose destinations are open in destinations.
void ProcessArea(size_t area_index, const std::vector<FilterDef*>& active,
                 const std::vector<std::unique_ptr<TOB>>& destinations);

// What a filter decides for a message: whether it selects it, and the
// criterion that decided (the last one that changed the decision; null when
// none matched).
struct FilterDecision {
  bool selected = false;
  const FilterCriterion* criterion = nullptr;
};

// The decision of filter for msg, whose texts are already upper-cased: the
// last criterion that matches decides, and a message no INCLUDE matches is
// never selected.
FilterDecision DecideFilter(const TMessage& msg, const FilterDef& filter);

// Whether filter selects msg (DecideFilter).  Sets MatchedKeyword.
bool MatchFilter(const TMessage& msg, const FilterDef& filter);

// Whether the search text of criterion occurs in a part of msg that its
// Fields select (address fields: the text read as an address whose
// unreadable parts match anything).
bool MatchCriterion(const TMessage& msg, const FilterCriterion& criterion);

// 0-based position of the first occurrence of pattern in the length bytes
// from start; -1 when there is none or pattern is empty or longer.
long FindSubstring(const char* start, size_t length, const std::string& pattern);

// Upper-cases From, To, Subject, Text and every kludge of msg in place.
void FoldMessage(TMessage* msg);

// The character set of msg's texts, named by its CHRS control line (CHARSET
// for older programs); code page 850 when it has none.
Charset MessageCharset(const TMessage& msg);

// Whether the texts of a message in set are converted to code page 850
// before the filters look at them: UTF-8, Latin-1 and code page 437.
bool ConvertsForMatching(Charset set);

// Copies into *seen what the criteria and the statistics look at in msg (the
// names, subject, text, control lines and addresses), the texts converted
// from set to code page 850.
void ConvertForMatching(const TMessage& msg, Charset set, TMessage* seen);

}  // namespace kes

#endif  // KESTRUNE_FILTERS_FILTER_ENGINE_H_
