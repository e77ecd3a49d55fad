// Code page 850 and Unicode: console text converted to UTF-8 for terminals
// whose locale uses UTF-8, and the UTF-8 decoding that the support library's
// character sets and the matching of file names written in UTF-8 share.
// Bytes 0..127 are themselves (control characters included); 128..255 are
// the characters of code page 850.
#ifndef KESTRUNE_PLATFORM_CP850_H_
#define KESTRUNE_PLATFORM_CP850_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kes {

// Unicode code point of a code-page 850 byte.
char32_t Cp850ToUnicode(unsigned char c);
std::string Cp850ToUtf8(const std::string& text);

// The code page 850 byte of a code point; '?' when the code page has none.
char UnicodeToCp850(char32_t u);

// Length of the UTF-8 sequence that lead begins: 1 for ASCII, 2 to 4, or 0
// for a byte that begins none (a continuation byte, or the lead of an
// overlong or too large form).
size_t Utf8SequenceLength(unsigned char lead);

// Decodes the UTF-8 sequence at data[*pos] (size bytes in all), advancing
// *pos; false (and one byte consumed) for a malformed, cut or overlong
// sequence or a surrogate.
bool DecodeUtf8(const char* data, size_t size, size_t* pos, char32_t* out);

// text, written in UTF-8 with at least one multi-byte character, in code
// page 850; nothing when it is not well-formed UTF-8, holds no multi-byte
// character, or holds one code page 850 lacks.
std::optional<std::string> Utf8TextToCp850(const std::string& text);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_CP850_H_
