// The record of the areas written to in a run (AREASWRITTENTO), appended to
// its file at the end of the run.
#ifndef KESTRUNE_AREAS_WRITTEN_AREAS_H_
#define KESTRUNE_AREAS_WRITTEN_AREAS_H_

#include <set>
#include <string>

namespace kes {

// The AREASWRITTENTO keyword (argument with its case kept).
void KeywordAreasWrittenTo(const std::string& argument);
// True when AREASWRITTENTO created the record.
bool WrittenAreasDefined();
// Records a tag (cut to 50) when the record exists; no-op otherwise.
void RecordWrittenArea(const std::string& tag);
// Appends the recorded tags to the file and frees the record.  A dry run
// logs the tags it would append instead.
void WriteWrittenAreas();

}  // namespace kes

#endif  // KESTRUNE_AREAS_WRITTEN_AREAS_H_
