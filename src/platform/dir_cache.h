// Case-insensitive lookup of names in directories, with the directory scans
// cached for the run.
//
// Names are compared after the code-page 850 upper-case folding; a name
// written in UTF-8 on disk is also found under its code page 850 spelling
// (a configuration read from UTF-8 gives its paths in code page 850).  When
// several entries fold to the same name, the one chosen is the byte-wise
// smallest among those without an ASCII capital (the spelling the program and
// the Linux FidoNet tools create), or the byte-wise smallest of all when every
// one has a capital.
//
// That preferred spelling is tried first with a single stat: for a name that
// folds to ASCII it is the name in ASCII lower case ("1.msg" for "1.MSG"),
// which no other entry can beat.  So a scan only keeps the entries that can
// never be found that way, the names with an ASCII capital or a byte of 0x80
// or more ("Lastread", "AREA.DAT", accented names): a message area of
// lower-case "N.msg" files costs no memory however large it grows.
//
// In a large directory (kLargeDirectoryBytes), where a scan costs more than
// looking for each spelling, a name with few spellings (at most
// kMaxSpellings: "1234.msg" has eight) is looked for spelling by spelling
// instead, up to kSpellingBudget lookups per directory, after which the
// scan is made: so counting the messages of a large area (a few dozen
// numbers that do not exist) costs the same however many files it holds.
//
// A scan is reused as long as the directory's modification time is the one
// seen when it was made, so files that other programs add or remove are
// noticed; changes the program makes itself are applied to the cached scan
// directly (Added / Removed), so writing many files into one directory does
// not rescan it each time.  A scan of a directory modified within the last
// 50 milliseconds (2 seconds when its time has no fraction of a second, as on
// file systems that keep whole seconds) is used only once, and made again
// before the program's own change is applied to it: another change within the
// same timestamp tick would not move the modification time.  (A change by
// another program in the same tick as one of the program's own changes is
// not noticed until the directory changes again; exact names are always
// found, the cache only serves names given in another case.)
#ifndef KESTRUNE_PLATFORM_DIR_CACHE_H_
#define KESTRUNE_PLATFORM_DIR_CACHE_H_

#include <sys/stat.h>
#include <time.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kes {

class DirCache {
 public:
  // The name on disk in dir, other than name itself, that matches name in any
  // case, if there is one.  The caller has found that name itself does not
  // exist (the exact name always wins).  dir_st, when given, is the
  // directory's stat the caller has just read (saves a stat: its time and
  // its size are used).
  std::optional<std::string> Lookup(const std::string& dir, const std::string& name,
                                    const struct stat* dir_st = nullptr);

  // Call before the program itself changes dir; the result goes to Added /
  // Removed after the change.  dir_mtime, when given, is the directory's
  // modification time the caller has just read (saves a stat).
  bool Fresh(const std::string& dir, const timespec* dir_mtime = nullptr);
  void Added(const std::string& dir, const std::string& name, bool was_fresh);
  void Removed(const std::string& dir, const std::string& name, bool was_fresh);

  void Clear() {
    dirs_.clear();
    spelled_.clear();
  }
  // Number of directory scans made so far.
  int scans() const { return scans_; }
  // Number of names the scans hold (those Kept).
  size_t kept_names() const;

  // The choice among names that fold alike (see above).
  static const std::string& Choose(const std::vector<std::string>& names);
  // The spelling Choose prefers over every other spelling of name: each byte
  // replaced by the smallest byte outside 'A'..'Z' that folds like it.
  static std::string Preferred(const std::string& name);
  // Whether a scan keeps name: it has an ASCII capital or a byte of 0x80 or
  // more.  Every other name is the Preferred spelling of itself.
  static bool Kept(const std::string& name);
  // Whether a scan made at now of a directory last changed at changed can be
  // trusted for as long as the directory's time stays changed.
  static bool Settled(const timespec& changed, const timespec& now);
  // Every spelling of name (name itself included) that folds like it, when
  // there are at most kMaxSpellings; false otherwise.
  static bool Spellings(const std::string& name, std::vector<std::string>* out);
  // Number of lookups made spelling by spelling so far.
  int spelled() const { return spelled_total_; }

  static constexpr size_t kMaxSpellings = 16;
  static constexpr int64_t kLargeDirectoryBytes = 32 * 1024;
  static constexpr int kSpellingBudget = 256;

 private:
  struct Scan {
    timespec mtime{};
    bool reusable = false;
    // The Kept names, by their folded form.
    std::map<std::string, std::vector<std::string>> by_fold;
  };
  bool Rescan(const std::string& dir, Scan* scan);
  // Refreshes the recorded modification time after the program's own change.
  void Settle(const std::string& dir, bool was_fresh);

  // The name on disk of another spelling of name in dir, looked for one
  // spelling at a time; nullopt when there is none.
  std::optional<std::string> LookupSpellings(const std::string& dir, const std::string& name,
                                             const std::vector<std::string>& spellings);

  std::map<std::string, Scan> dirs_;
  std::map<std::string, int> spelled_;  // lookups by spelling, by directory
  int scans_ = 0;
  int spelled_total_ = 0;
};

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_DIR_CACHE_H_
