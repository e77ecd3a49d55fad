// An in-memory file system behind the Env interface, for the fuzz targets
// and for tests that want no disk: files and directories live in this
// object, with the semantics of the real Env that the program relies on.
//
//   * paths use '/' or '\'; a relative path is taken from the root "/";
//   * an existing component is found whatever the case of its ASCII
//     letters; missing components are created in lower case;
//   * failures are OS/2 error numbers with LastFailure() telling the path
//     and reason; a read-only open of a directory is refused (5);
//   * unnamed files (CreateUnnamedFile) appear only when linked.
//
// Locks always succeed (one process; FakeEnv plays other programs), Sync
// does nothing.  Everything that is not a file (clock, console...) goes to
// the real Env; wrap the MemEnv in a FakeEnv to fake those as well:
//
//   kes::test::MemEnv mem;
//   kes::test::FakeEnv env(&mem);            // installs itself
//   mem.Put("/area/1.msg", bytes);           // creates /area
//   auto base = TFidoBase::Init("/AREA", 2); // found in any case
//   mem.SetCapacity(4096);                   // then writes fail with 112
#ifndef KESTRUNE_TESTS_UTIL_MEM_ENV_H_
#define KESTRUNE_TESTS_UTIL_MEM_ENV_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace kes::test {

class MemEnv : public EnvWrapper {
 public:
  MemEnv();
  MemEnv(const MemEnv&) = delete;
  MemEnv& operator=(const MemEnv&) = delete;

  // ---- for the test ----
  // Writes a whole file, creating its directories; replaces an existing one
  // (found in any case).  New names are spelt as given.
  void Put(const std::string& path, const std::string& bytes);
  // The bytes of a file; false when there is none.
  bool Get(const std::string& path, std::string* bytes);
  // Every file by its path, with its bytes.
  std::map<std::string, std::string> Files() const;
  // Removes every file and directory.
  void Clear();
  // Total bytes the files may hold; a write past it fails with 112 and
  // writes nothing.  -1 (the default): no limit.
  void SetCapacity(int64_t bytes) { capacity_ = bytes; }
  // The modification time new files get (Unix seconds).
  void SetFileTime(int64_t mtime) { mtime_ = mtime; }

  // ---- Env ----
  int OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  int FindFile(const std::string& path, DirEntry* entry) override;
  bool DirectoryExists(const std::string& path) override;
  int ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override;
  int DeleteFile(const std::string& path) override;
  int RenameFile(const std::string& from, const std::string& to) override;
  int ReplaceFile(const std::string& from, const std::string& to) override;
  int CreateDirectory(const std::string& path) override;
  int CreateUnnamedFile(const std::string& dir, std::unique_ptr<File>* file) override;
  int LinkUnnamedFile(File* file, const std::string& path) override;
  std::string ResolvePath(const std::string& path) override;
  int64_t DiskFree(const std::string& path) override;
  OsFailure LastFailure() override { return failure_; }

  // Used by the open files.
  struct Node {
    bool dir = false;
    std::string bytes;
    int64_t mtime = 0;
  };
  // Whether a file may grow by extra bytes.
  bool Room(int64_t extra) const;
  void Used(int64_t delta) { used_ += delta; }

 private:
  struct Resolved {
    std::string path;  // on "disk": '/' separators, from the root
    std::string dir;   // its directory
    std::string name;  // the last component; empty for the root
    bool exists = false;
    bool dir_exists = false;
  };
  // keep_case: missing components as written rather than in lower case.
  Resolved Resolve(const std::string& path, bool keep_case = false) const;
  int Fail(int code, const std::string& path, const std::string& reason);
  int Missing(const Resolved& r);
  void Insert(const std::string& path, std::shared_ptr<Node> node);
  void Erase(const std::string& path);
  std::shared_ptr<Node> Find(const std::string& path) const;

  // Every node by its path, and the paths by their upper-case form.
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<std::string, std::string> folded_;
  OsFailure failure_;
  int64_t capacity_ = -1;
  int64_t used_ = 0;
  int64_t mtime_ = 1767268800;  // 2026-01-01 12:00 UTC
};

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_MEM_ENV_H_
