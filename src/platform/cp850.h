// Conversion of code-page 850 console text to UTF-8 for terminals whose
// locale uses UTF-8.  Bytes 0..127 stay as they are (control characters
// included); 128..255 become the characters of code page 850.
#ifndef KESTRUNE_PLATFORM_CP850_H_
#define KESTRUNE_PLATFORM_CP850_H_

#include <cstdint>
#include <string>

namespace kes {

// Unicode code point of a code-page 850 byte.
char32_t Cp850ToUnicode(unsigned char c);
std::string Cp850ToUtf8(const std::string& text);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_CP850_H_
