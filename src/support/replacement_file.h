// A file written anew without ever being lost half-written.
//
// The new contents go to a temporary file beside the old one (the same name
// followed by ".tmp", so on the same file system); Commit puts it on the disk
// and in the place of the old file in one step (Env::ReplaceFile).  Until
// then the old file stays as it was, and a reader (a BBS serving a listing)
// sees either the whole old file or the whole new one.  Without a successful
// Commit the temporary file is removed and the old file is untouched.
//
//   ReplacementFile out;
//   if (int rc = out.Create(path)) ...;      // the directory cannot be written
//   out.Write("line\r\n");
//   if (int rc = out.Commit()) ...;          // old file as it was
#ifndef KESTRUNE_SUPPORT_REPLACEMENT_FILE_H_
#define KESTRUNE_SUPPORT_REPLACEMENT_FILE_H_

#include <memory>
#include <string>

#include "platform/env.h"

namespace kes {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // without Commit: the temporary file is removed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file for path (a stale one of an interrupted run
  // is emptied).  Returns an OS error number (0 = success).
  int Create(const std::string& path);
  // Adds bytes.  Writing is buffered; the first error is kept, returned by
  // this call or a later one, and makes Commit fail.
  int Write(const std::string& bytes);
  // Writes what is buffered, puts it on the disk and replaces the file.
  // Returns the first error met since Create (0 = the new file is in place).
  int Commit();

  const std::string& path() const { return path_; }

 private:
  int Flush();
  // Closes and removes the temporary file unless Commit renamed it.
  void Discard();

  std::string path_;
  std::string temp_path_;
  std::unique_ptr<File> file_;
  std::string buffer_;
  int error_ = 0;
  bool temp_exists_ = false;
};

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_REPLACEMENT_FILE_H_
