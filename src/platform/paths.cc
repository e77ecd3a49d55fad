#include "platform/paths.h"

#include <sys/stat.h>

#include <vector>

namespace kes {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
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

ResolvedPath PathResolver::Resolve(const std::string& input) {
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

  // The exact spelling is by far the most common case: one stat.
  std::string joined = prefix;
  for (size_t k = 0; k < parts.size(); ++k) joined += (k ? "/" : "") + parts[k];
  bool all_exact = Exists(joined);

  bool missing = false;
  std::string dir_prefix = prefix;
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& c = parts[k];
    std::string taken;
    if (all_exact || c == "." || c == "..") {
      taken = c;
    } else if (missing) {
      taken = LowerAsciiName(c);
    } else if (Exists(dir_prefix + c)) {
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
  r.exists = !missing;
  r.path = dir_prefix.substr(0, dir_prefix.size() - 1);
  if (trailing) r.path += '/';
  return r;
}

}  // namespace kes
