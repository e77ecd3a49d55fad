// TMsgFile: the files of one *.MSG area.  The area is a directory holding
// one file per message, named by its number ("1.msg", "2.msg", ...), and a
// last-read file ("lastread").  It reads and writes those files whole or
// one record at a time; it knows nothing of TMessage: TFidoBase builds on
// it.
//
// Every operation gives a BaseStatus (bases/base_status.h): a failed file
// call is BaseStatus::Io of its OS error.  Existing names are matched in any
// case; new files are created in lower case.
#ifndef KESTRUNE_BASES_MSG_MSG_FILE_H_
#define KESTRUNE_BASES_MSG_MSG_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bases/base_status.h"
#include "platform/env.h"

namespace kes {

class TMsgFile {
 public:
  // Opens the area in directory dir (at most 79 characters are kept; '\' or
  // '/' separators, with or without a trailing one).  The last-read file is
  // opened, or created as "lastread" when the directory has none in any
  // case; an existing one is never truncated.  Fails with the OS error when
  // it can be neither opened nor created (3: no such directory).
  static BaseStatus Open(const std::string& dir, std::unique_ptr<TMsgFile>* file);

  // The directory as used, always ending with a separator.
  const std::string& path() const { return path_; }
  // The path of message file number ("<dir>N.msg").
  std::string MessagePath(int32_t number) const;
  // Whether message file number exists (any case); one cached lookup.
  bool MessageExists(int32_t number);

  // Reads up to size bytes from the start of message file number; *got is
  // the count.  Reading never changes the file.
  BaseStatus ReadMessageFile(int32_t number, uint8_t* buf, size_t size, size_t* got);
  // A new message file is written whole before it gets its number, so that
  // no other program (nor this one, after a kill) ever sees it half-written:
  // WriteMessageFile puts bytes into an unnamed file of the area, which
  // NameMessageFile then gives a number in one step.  A file that is never
  // named leaves nothing behind.
  BaseStatus WriteMessageFile(const std::string& bytes, std::unique_ptr<File>* file);
  // Names file (from WriteMessageFile) as message file number, which must
  // not exist yet in any case: when it does, Io(80) with *taken true, and
  // the file stays unnamed for another number.
  BaseStatus NameMessageFile(File* file, int32_t number, bool* taken);

  // The last-read record of user user_no.  Io(38) when the file ends
  // before the record is complete.
  BaseStatus ReadLastRead(uint16_t user_no, uint16_t* number);
  // Writes the record of user_no; the file grows when it lies past the end.
  BaseStatus WriteLastRead(uint16_t user_no, uint16_t number);

 private:
  TMsgFile(std::string path, std::unique_ptr<File> last_read);

  std::string path_;
  std::unique_ptr<File> last_read_;
};

}  // namespace kes

#endif  // KESTRUNE_BASES_MSG_MSG_FILE_H_
