// Text and number helpers shared by the whole program.
//
// Texts are byte strings of code page 850 (std::string, never re-encoded).
// Unless a field gives another limit a text holds at most 255 characters;
// functions that build a text cut it where noted.
#ifndef KESTRUNE_SUPPORT_TEXT_H_
#define KESTRUNE_SUPPORT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/case_fold.h"

namespace kes {

constexpr size_t kMaxText = 255;

// The limits fields give, declared once; longer values are cut, never
// refused.  Area tags (message and file areas, filter and service
// settings):
constexpr size_t kMaxTagLength = 50;
// Paths of areas, directories and files as configured or read from area
// files:
constexpr size_t kMaxPathLength = 79;
// The NUL-terminated name and subject fields of a message header, NUL
// included (a name keeps 35 characters, a subject 71).  The settings that
// fill them (STATMSGFROM, STATMSGSUBJECT...) are kept at the width; the
// formats cut them when they store them.
constexpr size_t kNameFieldSize = 36;
constexpr size_t kSubjectFieldSize = 72;

// An ordered list of owned lines; duplicates allowed.  AddLine stores an
// empty text as a single blank.
using StringList = std::vector<std::string>;
void AddLine(StringList* list, const std::string& text);
// The line at 0-based position i, or an empty text outside the list.
std::string GetLine(const StringList& list, long i);

// Removes every character with a code up to 32 at the end, then at the start.
std::string Trim(const std::string& s);
// The same without a copy: a view into s.
std::string_view TrimView(std::string_view s);
// Every byte below 32 (control characters, CR, NUL) replaced by a blank:
// for texts from outside (files lists, request messages) that go into
// messages and the log, where they could start lines of their own.
std::string BlankControls(const std::string& s);
// Splits text at the first delimiter: part = Trim(before), rest = Trim(after).
// When the delimiter does not occur, part = Trim(text) and rest is empty.
// part and rest are cut to max_part / max_rest characters.  text may be the
// same object as rest.
void SplitAt(const std::string& text, std::string* part, std::string* rest, char delimiter,
             size_t max_part = kMaxText, size_t max_rest = kMaxText);
// SplitAt without copies: part and rest are views into text.
void SplitView(std::string_view text, std::string_view* part, std::string_view* rest,
               char delimiter, size_t max_part = kMaxText, size_t max_rest = kMaxText);

// The code-page upper-case conversion: a..z and the accented letters of code
// page 850 folded to their base upper-case letter (0x82 e-acute -> 'E').
inline unsigned char UpCase(unsigned char c) { return FoldCase850(c); }
std::string UpperCase(const std::string& s);
void UpperCaseInPlace(std::string* s);
// Whether text begins with upper_prefix once upper-cased (compares in
// place, without a copy).
bool StartsWithUpper(std::string_view text, std::string_view upper_prefix);
// Only 'A'..'Z' become 'a'..'z'.
std::string LowerCaseAscii(const std::string& s);
void LowerCaseAscii(char* buf, size_t length);

// Pads to width with fill at the end / at the start; never cuts.
std::string PadRight(const std::string& s, size_t width, char fill = ' ');
std::string PadLeft(const std::string& s, size_t width, char fill = ' ');

// Wraps text into lines of at most width characters, breaking at blanks.
StringList WrapText(const std::string& text, size_t width);

// Bytes up to the first NUL (at most 255).
std::string CStrToText(const char* s);

// Position (0-based) of the last '.' of the last path component; false when
// the name has none.  Both '\' and '/' count as path separators.
bool FindExtension(const std::string& name, size_t* dot);
// name with its extension replaced by ext (given without its dot), or ".ext"
// appended when it has none.
std::string ForceExtension(const std::string& name, const std::string& ext);

// Numbers to text.
std::string IntToStr(long long v);
std::string Hex2(uint8_t v);
std::string Hex4(uint16_t v);
std::string Hex8(uint16_t high, uint16_t low);
std::string Hex8(uint32_t v);
// A value 0..99 as two digits with a leading zero.
std::string TwoDigits(int v);

// Text to numbers: blanks around, optional sign, decimal digits or '$' and
// hexadecimal digits; must fit 32 bits.  On success value = the number (the
// 16-bit forms keep its low 16 bits) and true; on failure value = the 1-based
// position of the offending character (1 for an empty text) and false.
bool StrToInt(const std::string& s, int16_t* value);
bool StrToWord(std::string_view s, uint16_t* value);
bool StrToLong(const std::string& s, int32_t* value);

// CRC-32 (IEEE 802.3 reflected, polynomial 0xEDB88320) over count bytes from
// the start value, without final inversion.  Callers start from 0xFFFFFFFF.
uint32_t Crc32Update(const void* data, size_t count, uint32_t start);
// The JAM CRC of a text, the one used for JAM user names (JAMUSERNAME, the
// addressee of index records) and MSGID/REPLY values: Crc32Update from
// 0xFFFFFFFF of the text with only A..Z lower-cased, without final
// inversion.
uint32_t JamCrc(const std::string& text);

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_TEXT_H_
