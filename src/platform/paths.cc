#include "platform/paths.h"

#include <sys/stat.h>

#include <vector>

namespace kes {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The key under which Resolve remembers the directory part of a path: its
// components joined by '/', after a '/' when the path is absolute.
std::string DirSpelling(const std::string& s, size_t end) {
  std::string key;
  size_t i = 0;
  if (end > 0 && (s[0] == '/' || s[0] == '\\')) key = "/";
  bool first = true;
  while (i < end) {
    while (i < end && (s[i] == '/' || s[i] == '\\')) ++i;
    size_t j = i;
    while (j < end && s[j] != '/' && s[j] != '\\') ++j;
    if (j > i) {
      if (!first) key += '/';
      key.append(s, i, j - i);
      first = false;
    }
    i = j;
  }
  return key;
}

// The cache key of the directory that prefix (with its trailing '/') names.
std::string DirKey(const std::string& prefix) {
  if (prefix.empty()) return ".";
  if (prefix == "/") return "/";
  return prefix.substr(0, prefix.size() - 1);
}

}  // namespace

std::string LowerAsciiName(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool StatDir(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return StatDir(path, &st);
}

bool PathResolver::ResolveLast(const std::string& dir_on_disk, const std::string& name,
                               bool trailing, bool last_missing, ResolvedPath* r) {
  std::string prefix = dir_on_disk == "/" ? "/" : dir_on_disk + "/";
  std::string taken;
  bool exists = true;
  if (name == "." || name == "..") {
    taken = name;
  } else if (!last_missing && ::stat((prefix + name).c_str(), &r->st) == 0) {
    taken = name;
    r->stat_valid = true;
  } else {
    struct stat dir_st;
    if (!StatDir(dir_on_disk, &dir_st)) return false;
    r->dir_known = true;
    r->dir_mtime = dir_st.st_mtim;
    if (auto m = cache_.Lookup(dir_on_disk, name, &dir_st)) {
      taken = *m;
    } else {
      exists = false;
      taken = LowerAsciiName(name);
    }
  }
  r->dir = dir_on_disk;
  r->name = taken;
  r->exists = exists;
  r->path = prefix + taken;
  if (trailing) r->path += '/';
  return true;
}

bool PathResolver::Known(const std::string& input, ResolvedPath* r) const {
  size_t sep = input.find_last_of("/\\");
  if (sep == std::string::npos || sep + 1 == input.size()) return false;
  std::string name = input.substr(sep + 1);
  if (name == "." || name == "..") return false;
  std::string_view written(input.data(), sep + 1);
  auto memo = written_.find(written);
  if (memo == written_.end()) {
    auto known = dirs_.find(DirSpelling(input, sep));
    if (known == dirs_.end()) return false;
    memo = written_.emplace(std::string(written), known->second).first;
  }
  r->dir = memo->second;
  r->name = std::move(name);
  r->path = (r->dir == "/" ? "/" : r->dir + "/") + r->name;
  return true;
}

ResolvedPath PathResolver::Resolve(const std::string& input, bool last_missing) {
  ResolvedPath r;
  if (input.empty()) {
    r.dir = ".";
    return r;
  }
  std::string p(input);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  bool absolute = p[0] == '/';
  bool trailing = p.size() > 1 && p.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) parts.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  std::string prefix = absolute ? "/" : "";
  if (parts.empty()) {
    r.path = prefix;
    r.dir = prefix.empty() ? "." : prefix;
    r.exists = Exists(r.path);
    return r;
  }

  // A directory resolved before that still exists: only the last component
  // is left to find.
  std::string parent_key;
  if (parts.size() > 1) {
    parent_key = prefix;
    for (size_t k = 0; k + 1 < parts.size(); ++k) parent_key += (k ? "/" : "") + parts[k];
    auto known = dirs_.find(parent_key);
    if (known != dirs_.end()) {
      if (ResolveLast(known->second, parts.back(), trailing, last_missing, &r)) return r;
      dirs_.erase(known);  // gone since: resolve it again below
      written_.clear();
      r = ResolvedPath();
      last_missing = false;  // the caller looked in the directory that went
    }
  }

  // The exact spelling is by far the most common case: one stat.
  std::string joined = prefix;
  for (size_t k = 0; k < parts.size(); ++k) joined += (k ? "/" : "") + parts[k];
  bool all_exact = !last_missing && Exists(joined);

  // Next most common: a new or differently spelt name in a directory that
  // is itself spelt exactly (a message number probed in an area).  One more
  // stat settles every component but the last.
  size_t exact_parts = all_exact ? parts.size() : 0;
  if (!all_exact && parts.size() > 1 && Exists(parent_key)) exact_parts = parts.size() - 1;

  bool missing = false;
  std::string dir_prefix = prefix;
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& c = parts[k];
    std::string taken;
    if (k < exact_parts || c == "." || c == "..") {
      taken = c;
    } else if (missing) {
      taken = LowerAsciiName(c);
    } else if (!(last_missing && k + 1 == parts.size()) && Exists(dir_prefix + c)) {
      taken = c;
    } else if (auto m = cache_.Lookup(DirKey(dir_prefix), c)) {
      taken = *m;
    } else {
      missing = true;
      taken = LowerAsciiName(c);
    }
    if (k + 1 == parts.size()) {
      r.dir = DirKey(dir_prefix);
      r.name = taken;
    }
    dir_prefix += taken + "/";
  }
  // The directory above the last component exists: remember its spelling.
  if (!parent_key.empty() && IsDirectory(r.dir)) {
    auto [it, added] = dirs_.try_emplace(parent_key, r.dir);
    if (!added && it->second != r.dir) {
      it->second = r.dir;
      written_.clear();
    }
  }
  r.exists = !missing;
  r.path = dir_prefix.substr(0, dir_prefix.size() - 1);
  if (trailing) r.path += '/';
  return r;
}

}  // namespace kes
