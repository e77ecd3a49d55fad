// Character sets of texts from outside the code page 850 world: UTF-8 files
// written by today's editors, and messages whose CHRS control line names
// UTF-8, Latin-1 or code page 437.  Everything inside the program stays code
// page 850; these functions bring other texts to it, and code page 850 texts
// to another set where one must be written in it (the log in UTF-8, a control
// line added to a UTF-8 message).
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

// The same decision for a text that comes in pieces (a file read block by
// block): a sequence cut between two pieces is judged once the next piece
// has come.  Stops looking once the answer is no.
class Utf8Detector {
 public:
  void Feed(const char* data, size_t size);
  // Whether everything fed so far LooksLikeUtf8, a sequence cut at the very
  // end counting as malformed.
  bool LooksLikeUtf8() const { return valid_ && multibyte_ && pending_.empty(); }
  // The answer can no longer become yes.
  bool Refused() const { return !valid_; }

 private:
  std::string pending_;  // the start of a sequence cut by the end of a piece
  bool valid_ = true;
  bool multibyte_ = false;
};

// text in the given set converted to code page 850.  A character without a
// code page 850 form, and a malformed UTF-8 sequence, become '?'; *unmapped
// (when given) is increased by their number.  kCp850 and kOther give the
// text unchanged.
std::string ToCp850(const std::string& text, Charset from, size_t* unmapped = nullptr);
// The same, appending to *missing each character that has no code page 850
// form (U+FFFD for a malformed UTF-8 sequence).
std::string ToCp850(const std::string& text, Charset from, std::u32string* missing);

// Code page 850 text converted to the given set; a character the set does
// not have becomes '?'.  kCp850 and kOther give the text unchanged.
std::string FromCp850(const std::string& text, Charset to);

// "U+20AC": how a log line names a character.
std::string CodePointText(char32_t code_point);

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_CHARSET_H_
