// Area definitions taken from other programs' files: Areas.BBS, Squish.Cfg
// and Lora SysMsg.Dat (the AREAFILE keyword).
#ifndef KESTRUNE_AREAS_AREA_FILES_H_
#define KESTRUNE_AREAS_AREA_FILES_H_

#include <string>

namespace kes {

// The AREAFILE keyword with its upper-case argument: "<type> <file>".
void KeywordAreaFile(const std::string& upper_argument);

// The readers behind AREAFILE.  Each appends the usable areas of its file to
// MsgAreas; every fault is fatal, reported with the area file's own line
// number for the two text formats.
void ReadAreasBbs(const std::string& file_name);
void ReadSquishCfg(const std::string& file_name);
void ReadLoraSysMsg(const std::string& file_name);

}  // namespace kes

#endif  // KESTRUNE_AREAS_AREA_FILES_H_
