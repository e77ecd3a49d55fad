// Area definitions taken from other programs' files: Areas.BBS, Squish.Cfg
// and Lora SysMsg.Dat (the AREAFILE keyword).
#ifndef KESTRUNE_AREAS_AREA_FILES_H_
#define KESTRUNE_AREAS_AREA_FILES_H_

#include <string>

namespace kes {

// The AREAFILE keyword with its upper-case argument: "<type> <file>".
void KeywordAreaFile(const std::string& upper_argument);

}  // namespace kes

#endif  // KESTRUNE_AREAS_AREA_FILES_H_
