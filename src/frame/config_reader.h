// The line reader shared by the configuration file, filter blocks and the
// text area files of other programs.
#ifndef KESTRUNE_FRAME_CONFIG_READER_H_
#define KESTRUNE_FRAME_CONFIG_READER_H_

#include <memory>
#include <string>

#include "platform/env.h"
#include "support/text.h"

namespace kes {

// A text file read line by line (lines end with LF, CR LF or CR; each line
// is at most 255 characters, the rest of a longer line is dropped).
class TextFile {
 public:
  // Opens path for reading; returns an OS error number.
  int Open(const std::string& path);
  // Next physical line without its end; false at the end of the file.  A
  // failing read is a run-time fault 100 (disk read error).
  bool ReadRawLine(std::string* line);
  bool AtEnd();
  const std::string& name() const { return name_; }

 private:
  bool Fill();
  std::unique_ptr<File> file_;
  std::string name_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
};

// The argument of the last significant line with its case kept.
extern std::string ConfigArgument;

// Reads the next significant line of file (every physical line read adds 1 to
// ConfigLineNo): blank and comment lines (first character ';', or '%' when
// comment is '%') are skipped, tabs become blanks, and the line is upper-cased
// and split at its first blank into *keyword and *argument.  At the end of the
// file both are empty.  Sets ConfigArgument.
void ReadConfigLine(TextFile& file, std::string* keyword, std::string* argument,
                    char comment = ';');

// An operator's multi-line text: lines kept as they were read.
using TextBlock = StringList;
// Reads lines up to a line that, trimmed and upper-cased, is ENDTXT.  A file
// that ends first is fatal ("Missing "EndTxt" keyword").
TextBlock ReadTextBlock(TextFile& file);

}  // namespace kes

#endif  // KESTRUNE_FRAME_CONFIG_READER_H_
