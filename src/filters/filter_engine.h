// The filter engine: reads the messages that arrived in the scanned areas
// since the last run, counts them for the filters' statistics, and copies
// the messages the filters select into their destination areas.
#ifndef KESTRUNE_FILTERS_FILTER_ENGINE_H_
#define KESTRUNE_FILTERS_FILTER_ENGINE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "areas/tob.h"
#include "bases/message.h"
#include "filters/filterdef.h"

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

// Whether filter selects msg, whose texts are already upper-cased: the last
// criterion that matches decides, and a message no INCLUDE matches is never
// selected.  Sets MatchedKeyword.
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

}  // namespace kes

#endif  // KESTRUNE_FILTERS_FILTER_ENGINE_H_
