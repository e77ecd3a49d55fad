// Character sets of texts from outside the code page 850 world: UTF-8 files
// written by today's editors, and messages whose CHRS control line names
// UTF-8, Latin-1 or code page 437.  Everything inside the program stays code
// page 850; these functions bring other texts to it (and the log to UTF-8
// when the operator asks for it, through Cp850ToUtf8).
#ifndef KESTRUNE_SUPPORT_CHARSET_H_
#define KESTRUNE_SUPPORT_CHARSET_H_

#include <cstddef>
#include <string>

namespace kes {

enum class Charset {
  kCp850,   // the program's own; also IBMPC as this program writes it
  kUtf8,
  kLatin1,  // ISO-8859-1
  kCp437,
  kOther,   // a set this program does not convert
};

// The set named by the value of a CHRS (or CHARSET) control line, such as
// "UTF-8 4", "LATIN-1 2", "CP437 2", "IBMPC 2"; the level is ignored.  An
// unknown name gives kOther; an empty value kCp850.
Charset CharsetFromChrs(const std::string& value);

// Whether text is well-formed UTF-8 holding at least one multi-byte
// sequence: such a text is practically never code page 850, while a text of
// plain ASCII reads the same either way.
bool LooksLikeUtf8(const std::string& text);

// text in the given set converted to code page 850.  A character without a
// code page 850 form, and a malformed UTF-8 sequence, become '?'; *unmapped
// (when given) is increased by their number.  kCp850 and kOther give the
// text unchanged.
std::string ToCp850(const std::string& text, Charset from, size_t* unmapped = nullptr);

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_CHARSET_H_
