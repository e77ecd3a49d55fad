// File-area statistics: one message on the areas of FStScan with the
// operator's per-area template and two bar charts, the relative number of
// files and the relative space occupied.
#ifndef KESTRUNE_FILESERVICES_FILE_STATS_H_
#define KESTRUNE_FILESERVICES_FILE_STATS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "areas/tob.h"
#include "fileservices/filearea.h"
#include "support/text.h"

namespace kes {

constexpr size_t BarWidth = 30;

// A bar of value against maximum, width characters long at most: h = value
// * width * 2 div maximum half-blocks, drawn as h div 2 full blocks (0xDB)
// and one half block (0xDD) when h is odd.  Empty when maximum is 0.
std::string DrawBar(int64_t value, int64_t maximum, size_t width);

// Splits a message body into the bodies of as many messages as needed, so
// that none holds more than budget bytes (each line counted with its CR).
// A group of lines stays in one message unless it alone passes the budget.
// Always at least one body.
std::vector<StringList> SplitBody(const std::vector<StringList>& groups, size_t budget);

// The service: FSTAREATPL for each area, the two charts, FSTFTR, posted to
// the area of stats with FSTSUBJECT as subject.  A body that would pass the
// largest message is posted in parts, the part number after the subject.
// A refused message is fatal.
void MakeFileStats(const std::vector<FileAreaDef*>& scan_list, TOB& stats);

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_FILE_STATS_H_
