#include "platform/dir_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/case_fold.h"
#include "platform/cp850.h"

namespace kes {
namespace {

// How long after its last change a directory scan is trusted: 50 ms where
// the file system keeps fine timestamps; 2 s where they have whole seconds
// only (ext3, FAT with its 2-second steps, many network mounts), since a
// second change within the same second would leave the time unmoved.
constexpr int64_t kSettleNanos = 50 * 1000 * 1000;
constexpr int64_t kCoarseSettleNanos = 2000 * 1000 * 1000;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool HasAsciiCapital(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool DirTime(const std::string& dir, timespec* t) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *t = st.st_mtim;
  return true;
}

// For each folded byte, the smallest byte outside 'A'..'Z' that folds to it.
// Every folded byte has one: a capital comes from its small letter, and every
// other folded byte from itself or a smaller one.
std::array<unsigned char, 256> MakeSmallest() {
  std::array<unsigned char, 256> smallest{};
  std::array<bool, 256> seen{};
  for (int b = 0; b < 256; ++b) {
    if (b >= 'A' && b <= 'Z') continue;
    unsigned char f = FoldCase850(static_cast<unsigned char>(b));
    if (!seen[f]) {
      seen[f] = true;
      smallest[f] = static_cast<unsigned char>(b);
    }
  }
  return smallest;
}

// The keys under which a scan keeps name: its fold and, for a name written
// in UTF-8 (as Linux programs write accented names), the fold of its code
// page 850 spelling, which is how the program, whose texts are code page
// 850, spells it.
std::vector<std::string> FoldKeys(const std::string& name) {
  std::vector<std::string> keys = {FoldCase850(name)};
  if (std::optional<std::string> cp850 = Utf8TextToCp850(name)) {
    std::string key = FoldCase850(*cp850);
    if (key != keys[0]) keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

std::string DirCache::Preferred(const std::string& name) {
  static const std::array<unsigned char, 256> kSmallest = MakeSmallest();
  std::string out(name);
  for (char& c : out) {
    c = static_cast<char>(kSmallest[FoldCase850(static_cast<unsigned char>(c))]);
  }
  return out;
}

bool DirCache::Kept(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  });
}

size_t DirCache::kept_names() const {
  size_t n = 0;
  for (const auto& [dir, scan] : dirs_) {
    for (const auto& [fold, names] : scan.by_fold) n += names.size();
  }
  return n;
}

const std::string& DirCache::Choose(const std::vector<std::string>& names) {
  const std::string* best = nullptr;
  for (const std::string& n : names) {
    if (best == nullptr) {
      best = &n;
      continue;
    }
    bool n_lower = !HasAsciiCapital(n), best_lower = !HasAsciiCapital(*best);
    if (n_lower != best_lower) {
      if (n_lower) best = &n;
    } else if (n < *best) {
      best = &n;
    }
  }
  return *best;
}

bool DirCache::Rescan(const std::string& dir, Scan* scan) {
  scan->by_fold.clear();
  scan->reusable = false;
  timespec before;
  if (!DirTime(dir, &before)) return false;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  ++scans_;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string name(e->d_name);
    if (!Kept(name)) continue;
    for (const std::string& key : FoldKeys(name)) scan->by_fold[key].push_back(name);
  }
  closedir(d);
  scan->mtime = before;
  // A directory changed within the last timestamp tick may change again
  // without its time moving: such a scan is used once and made again next
  // time.
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  scan->reusable = Settled(before, now);
  return true;
}

// File system times move in ticks of the kernel's coarse clock (a few
// milliseconds), where kSettleNanos leaves a wide margin.  A time without a
// fraction of a second most likely comes from a file system that keeps whole
// seconds; on a fine one it only costs a few more scans.
bool DirCache::Settled(const timespec& changed, const timespec& now) {
  int64_t age = (static_cast<int64_t>(now.tv_sec) - changed.tv_sec) * 1000000000LL +
                (static_cast<int64_t>(now.tv_nsec) - changed.tv_nsec);
  return age >= (changed.tv_nsec == 0 ? kCoarseSettleNanos : kSettleNanos);
}

bool DirCache::Spellings(const std::string& name, std::vector<std::string>* out) {
  // The bytes that fold to each folded byte.
  static const std::array<std::vector<unsigned char>, 256> kAlike = [] {
    std::array<std::vector<unsigned char>, 256> alike;
    for (int b = 0; b < 256; ++b) {
      alike[FoldCase850(static_cast<unsigned char>(b))].push_back(static_cast<unsigned char>(b));
    }
    return alike;
  }();
  size_t count = 1;
  for (char c : name) {
    count *= kAlike[FoldCase850(static_cast<unsigned char>(c))].size();
    if (count > kMaxSpellings) return false;
  }
  out->assign(1, std::string());
  for (char c : name) {
    const auto& alike = kAlike[FoldCase850(static_cast<unsigned char>(c))];
    std::vector<std::string> next;
    next.reserve(out->size() * alike.size());
    for (const std::string& head : *out) {
      for (unsigned char b : alike) next.push_back(head + static_cast<char>(b));
    }
    out->swap(next);
  }
  return true;
}

std::optional<std::string> DirCache::LookupSpellings(const std::string& dir,
                                                     const std::string& name,
                                                     const std::vector<std::string>& spellings) {
  ++spelled_[dir];
  ++spelled_total_;
  const std::string prefix = dir == "/" ? "/" : dir + "/";
  std::vector<std::string> found;
  for (const std::string& s : spellings) {
    struct stat st;
    if (s != name && ::lstat((prefix + s).c_str(), &st) == 0) found.push_back(s);
  }
  if (found.empty()) return std::nullopt;
  return Choose(found);
}

std::optional<std::string> DirCache::Lookup(const std::string& dir, const std::string& name,
                                            const struct stat* dir_st) {
  struct stat own_st;
  if (dir_st == nullptr) {
    if (::stat(dir.c_str(), &own_st) != 0 || !S_ISDIR(own_st.st_mode)) return std::nullopt;
    dir_st = &own_st;
  }
  const timespec t = dir_st->st_mtim;
  // The preferred spelling, when a scan would not keep it, is looked for on
  // its own: when it exists no other spelling can be chosen.  (A name a scan
  // would not keep is its own preferred spelling, which the caller tried.)
  if (Kept(name)) {
    std::string preferred = Preferred(name);
    if (!Kept(preferred)) {
      struct stat st;
      std::string path = dir == "/" ? "/" + preferred : dir + "/" + preferred;
      if (::lstat(path.c_str(), &st) == 0) return preferred;
    }
  }
  auto known = dirs_.find(dir);
  if (known == dirs_.end() || !known->second.reusable || !SameTime(known->second.mtime, t)) {
    // No scan to use: in a large directory, a name of few spellings is
    // looked for spelling by spelling.
    std::vector<std::string> spellings;
    if (spelled_[dir] < kSpellingBudget && dir_st->st_size > kLargeDirectoryBytes &&
        Spellings(name, &spellings)) {
      return LookupSpellings(dir, name, spellings);
    }
  }
  Scan& scan = dirs_[dir];
  if (!scan.reusable || !SameTime(scan.mtime, t)) {
    if (!Rescan(dir, &scan)) {
      dirs_.erase(dir);
      return std::nullopt;
    }
  }
  if (scan.by_fold.empty()) return std::nullopt;
  auto it = scan.by_fold.find(FoldCase850(name));
  if (it == scan.by_fold.end() || it->second.empty()) return std::nullopt;
  return Choose(it->second);
}

bool DirCache::Fresh(const std::string& dir, const timespec* dir_mtime) {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return false;
  timespec t;
  if (dir_mtime != nullptr) {
    t = *dir_mtime;
  } else if (!DirTime(dir, &t)) {
    return false;
  }
  if (!SameTime(t, it->second.mtime)) return false;
  if (it->second.reusable) return true;
  // A scan made too soon after another program's change may miss a second
  // change made within the same tick.  The program's own change is about to
  // make the scan trusted (Settle), so it is made again first.
  if (Rescan(dir, &it->second)) return true;
  dirs_.erase(it);
  return false;
}

void DirCache::Settle(const std::string& dir, bool was_fresh) {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return;
  timespec t;
  if (!was_fresh || !DirTime(dir, &t)) {
    dirs_.erase(it);
    return;
  }
  // The program knows what it changed: the updated scan stays in use even
  // though the directory has only just been modified.
  it->second.mtime = t;
  it->second.reusable = true;
}

void DirCache::Added(const std::string& dir, const std::string& name, bool was_fresh) {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return;
  if (was_fresh && Kept(name)) {
    for (const std::string& key : FoldKeys(name)) {
      auto& names = it->second.by_fold[key];
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  Settle(dir, was_fresh);
}

void DirCache::Removed(const std::string& dir, const std::string& name, bool was_fresh) {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return;
  if (was_fresh && Kept(name)) {
    for (const std::string& key : FoldKeys(name)) {
      auto f = it->second.by_fold.find(key);
      if (f == it->second.by_fold.end()) continue;
      auto& names = f->second;
      names.erase(std::remove(names.begin(), names.end(), name), names.end());
      if (names.empty()) it->second.by_fold.erase(f);
    }
  }
  Settle(dir, was_fresh);
}

}  // namespace kes
