// An Env under which nothing on disk changes: the file system as a dry run
// (the TEST word) sees it.
//
// Existing files are opened, read and locked as usual, so that a dry run
// reads what a real run reads under the same locks.  Writing to them,
// cutting them, creating one anew over an existing one, deleting, renaming
// or replacing files and creating directories fail with 5 (access denied),
// so that a step that would change the board stops loudly instead of
// changing it.  A file opened with a mode that creates it, where it does not
// exist and its directory does, is made in memory: empty, readable and
// writable while it is open, gone when it is closed.  The message bases
// make such files as a side effect of opening a base that lacks one (the
// lastread file of a *.MSG area, the .sql of a Squish base, the .jlr of a
// JAM base); a side effect on an existing file (a JAM base's new last-read
// record) fails, which the bases take as a record they could not store.
//
// Files opened before the wrapper was installed (the log) are not touched.
#ifndef KESTRUNE_PLATFORM_READ_ONLY_ENV_H_
#define KESTRUNE_PLATFORM_READ_ONLY_ENV_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace kes {

class ReadOnlyEnv : public EnvWrapper {
 public:
  explicit ReadOnlyEnv(Env* target) : EnvWrapper(target) {}

  int OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  int DeleteFile(const std::string& path) override { return Refuse(path); }
  int RenameFile(const std::string& from, const std::string&) override { return Refuse(from); }
  int ReplaceFile(const std::string& from, const std::string& to) override { return Refuse(to); }
  int CreateDirectory(const std::string& path) override { return Refuse(path); }
  int ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override {
    last_was_refusal_ = false;
    return target()->ListDirectory(dir, entries);
  }
  // A refusal of this wrapper names the path and "not changed by a dry run";
  // otherwise the target's.
  OsFailure LastFailure() override;

 private:
  // Records and gives the refusal of a change to path.
  int Refuse(const std::string& path);

  OsFailure refused_;
  bool last_was_refusal_ = false;
};

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_READ_ONLY_ENV_H_
