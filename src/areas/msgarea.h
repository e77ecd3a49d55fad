// Message area definitions: what a configured message area is, the global
// list of them, and their lookup by tag.
#ifndef KESTRUNE_AREAS_MSGAREA_H_
#define KESTRUNE_AREAS_MSGAREA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kes {

enum MsgBaseType : uint8_t { btSquish = 0, btFido = 1, btJam = 2, btHudson = 3 };
enum MsgAreaKind : uint8_t { akLocal = 0, akEchoMail = 1, akNetMail = 2 };

struct MsgAreaDef {
  virtual ~MsgAreaDef() = default;
  std::string Tag;       // upper case, at most 50 characters
  std::string Path;      // as given (a *.MSG directory ends with '\'); Hudson: board number
  uint8_t BaseType = btFido;
  uint8_t Kind = akLocal;
};

// Every defined message area, in order of definition; owns its elements.
extern std::vector<std::unique_ptr<MsgAreaDef>> MsgAreas;

// Parses "<tag> "<description>" <type><kind> <location> [ignored]".  A fault
// in the line is fatal.  Does not touch MsgAreas.
std::unique_ptr<MsgAreaDef> ParseMsgAreaLine(const std::string& line);
// 0-based index in MsgAreas of the upper-cased tag, or -1.
int FindMsgArea(const std::string& tag);
// The AREA keyword: parse, refuse a duplicate tag, append.
void KeywordArea(const std::string& upper_argument);

}  // namespace kes

#endif  // KESTRUNE_AREAS_MSGAREA_H_
