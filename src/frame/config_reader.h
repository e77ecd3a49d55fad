// The line reader shared by the configuration file, filter blocks and the
// text area files of other programs.
#ifndef KESTRUNE_FRAME_CONFIG_READER_H_
#define KESTRUNE_FRAME_CONFIG_READER_H_

#include <memory>
#include <string>

#include "frame/log.h"
#include "platform/env.h"
#include "support/text.h"

namespace kes {

// A text file read line by line (lines end with LF, CR LF or CR; each line
// is at most 255 characters, the rest of a longer line is dropped).
//
// A file written in UTF-8 (well-formed UTF-8 with at least one multi-byte
// sequence: a code page 850 file with accented letters practically never
// is) is converted to code page 850 line by line, so that nothing above
// sees anything but code page 850; a leading byte order mark is dropped.  A
// character without a code page 850 form becomes '?' with a WARNING line
// naming it, the file and the line (the first ten of a file, then a count;
// only the first time the file is read in the run).
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens path for reading and decides its character set (at log level 3,
  // a line says when it is read as UTF-8, the first time in the run);
  // returns an OS error number.
  int Open(const std::string& path);
  // Next physical line without its end; false at the end of the file.  A
  // failing read is a run-time fault 100 (disk read error).
  bool ReadRawLine(std::string* line);
  bool AtEnd();
  const std::string& name() const { return name_; }
  // The file is read as UTF-8.
  bool utf8() const { return utf8_; }

 private:
  bool Fill();
  // Reads the whole file once to decide whether it is UTF-8, then goes back
  // to its start.
  bool DetectUtf8();
  // The line in code page 850, with the warnings of what it lost.
  void ConvertLine(std::string* line);
  void FinishWarnings();

  std::unique_ptr<File> file_;
  std::string name_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool utf8_ = false;
  int32_t line_no_ = 0;  // physical lines read
  std::unique_ptr<RecordLines> warnings_;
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
