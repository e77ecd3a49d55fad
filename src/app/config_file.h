// The configuration file: every keyword, checked and stored in the settings
// (frame/settings.h) and the global lists of the other modules.
#ifndef KESTRUNE_APP_CONFIG_FILE_H_
#define KESTRUNE_APP_CONFIG_FILE_H_

#include <string>
#include <vector>

namespace kes {

// Reads the file to its end, applying each keyword as it comes; INCLUDE
// reads another file at that point.  ConfigLineNo counts the lines of the
// file being read and gets its earlier value back at the end, so an included
// file counts its own lines from 1.  Every fault is fatal.
void ReadConfigFile(const std::string& name);

// The keywords the reader knows, in the order it tests them.
std::vector<std::string> ConfigKeywordNames();

// Ends the run (seven console lines, then a fatal error) when the
// configuration did not state V128OK.
void CheckV128();

}  // namespace kes

#endif  // KESTRUNE_APP_CONFIG_FILE_H_
