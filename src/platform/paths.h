// From a path as the program's users write it to the path on disk.
//
// Both '\' and '/' separate components; empty components are dropped; a
// trailing separator is kept (a *.MSG directory is written with one).  Each
// existing component is found in any case: the exact name first, then a
// case-insensitive match in its parent (DirCache).  The first component that
// does not exist, and every one after it, is given in lower case (ASCII
// letters only), which is how the program names what it creates.
//
// A drive letter ("C:\...") means nothing here: it stays an ordinary first
// component "c:", which normally does not exist, so the path fails to open
// with "path not found".
#ifndef KESTRUNE_PLATFORM_PATHS_H_
#define KESTRUNE_PLATFORM_PATHS_H_

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dir_cache.h"

namespace kes {

struct ResolvedPath {
  std::string path;         // the path on disk, '/' separators
  std::string dir;          // the directory holding the last component ("." when relative)
  std::string name;         // the last component; empty for "/" or an empty path
  bool exists = false;      // every component was found
  bool dir_known = false;   // dir was checked to exist as a directory
  bool stat_valid = false;  // st holds the stat of path (it exists)
  struct stat st {};
  timespec dir_mtime{};  // dir's modification time, read when dir_known was set
};

class PathResolver {
 public:
  // last_missing: the caller has just found path itself missing, so its
  // last component as written is not looked for again (only other
  // spellings of it are).
  ResolvedPath Resolve(const std::string& path, bool last_missing = false);
  // Without a system call: path with its directory part as resolved before
  // and its last component as written, for a caller that tries it directly
  // and resolves the path when that fails.  Fills path, dir and name; false
  // when the directory was not resolved before (or path ends with a
  // separator, or its last component is "." or "..").
  bool Known(const std::string& path, ResolvedPath* r) const;
  DirCache& cache() { return cache_; }

 private:
  // Resolves the last component in the directory dir (on disk); false when
  // that directory does not exist (any more).
  bool ResolveLast(const std::string& dir_on_disk, const std::string& name, bool trailing,
                   bool last_missing, ResolvedPath* r);

  DirCache cache_;
  // Directories resolved before, by their spelling in the program (the
  // configuration gives its paths in upper case): a message base directory is
  // looked up for every message, and matching each of its components again
  // would cost a stat per component.  An entry is used while the directory it
  // names still exists.
  std::unordered_map<std::string, std::string> dirs_;

  // Known's memory of dirs_ by the directory part exactly as written
  // (separator included), so that a message base naming its files the same
  // way each time finds its directory without building a key; emptied
  // whenever dirs_ changes.
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  mutable std::unordered_map<std::string, std::string, StringHash, std::equal_to<>> written_;
};

// Only 'A'..'Z' made lower case.
std::string LowerAsciiName(std::string s);
// True when path names an existing directory.
bool IsDirectory(const std::string& path);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_PATHS_H_
