/*
 * Holds a file tree in two maps: nodes_ keeps each file and directory under its exact path, and
 * folded_ maps the upper-case path to the stored spelling, so Resolve finds existing components in
 * any case. The Env calls resolve their path first and then act on the nodes, and their failures
 * go through Fail, which records code, path and reason for LastFailure. MemFile handles share
 * their node with the tree, so writes show in Get and Files at once. Growth is reported back into
 * used_, which Room checks against capacity_.
 */
#include "util/mem_env.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_time.h"

namespace kes::test {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Keeps the root from doubling its slash: Join("/", "a") gives "/a", and Join("/a", "b") gives
// "/a/b".
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// One open handle on a node, with its own position. Size changes are checked with Room and
// reported through Used, so used_ follows the file's growth and shrinking.
class MemFile final : public File {
 public:
  MemFile(MemEnv* env, std::shared_ptr<MemEnv::Node> node, std::string path, bool writable)
      : env_(env), node_(std::move(node)), path_(std::move(path)), writable_(writable) {}
  ~MemFile() override {
    // An unnamed file closed without a name is gone, and so is its room.
    if (unnamed) env_->Used(-static_cast<int64_t>(node_->bytes.size()));
  }

  int Read(void* buf, size_t n, size_t* got) override {
    const std::string& bytes = node_->bytes;
    // At or past the end nothing is read: at is clamped to the size, so got is 0.
    size_t at = pos_ < static_cast<int64_t>(bytes.size()) ? static_cast<size_t>(pos_) : bytes.size();
    *got = std::min(n, bytes.size() - at);
    if (*got > 0) std::memcpy(buf, bytes.data() + at, *got);
    pos_ += static_cast<int64_t>(*got);
    return kOsOk;
  }
  int Write(const void* buf, size_t n) override {
    if (!writable_) return kOsAccessDenied;
    std::string& bytes = node_->bytes;
    int64_t end = pos_ + static_cast<int64_t>(n);
    // Room is asked before anything changes, so a write past the capacity returns disk full with
    // bytes and position untouched. A write after a seek past the end fills the gap with NULs.
    int64_t grow = end - static_cast<int64_t>(bytes.size());
    if (grow > 0) {
      if (!env_->Room(grow)) return kOsDiskFull;
      bytes.resize(static_cast<size_t>(end), '\0');
      env_->Used(grow);
    }
    if (n > 0) std::memcpy(bytes.data() + pos_, buf, n);
    pos_ = end;
    return kOsOk;
  }
  int Seek(int64_t pos) override {
    if (pos < 0) return kOsGeneralFailure;
    pos_ = pos;
    return kOsOk;
  }
  int64_t Tell() const override { return pos_; }
  int Size(int64_t* size) override {
    *size = static_cast<int64_t>(node_->bytes.size());
    return kOsOk;
  }
  int Truncate() override {
    if (!writable_) return kOsAccessDenied;
    int64_t size = static_cast<int64_t>(node_->bytes.size());
    // The size becomes the position in either direction: shrinking frees room, while growing
    // (position past the end) is checked for room and zero-filled.
    if (pos_ > size && !env_->Room(pos_ - size)) return kOsDiskFull;
    env_->Used(pos_ - size);
    node_->bytes.resize(static_cast<size_t>(pos_), '\0');
    return kOsOk;
  }
  int LockRegion(uint32_t, uint32_t) override { return kOsOk; }
  int UnlockRegion(uint32_t, uint32_t) override { return kOsOk; }
  const std::string& path() const override { return path_; }

  // An unnamed file: its directory and the node it will be linked as.
  bool unnamed = false;
  std::shared_ptr<MemEnv::Node> node() const { return node_; }
  // Called once the file is linked: the cleared flag keeps the destructor from freeing the counted
  // bytes, and path() now reports the link name.
  void Named(std::string path) {
    unnamed = false;
    path_ = std::move(path);
  }

 private:
  MemEnv* env_;
  std::shared_ptr<MemEnv::Node> node_;
  std::string path_;
  bool writable_;
  int64_t pos_ = 0;
};

}  // namespace

MemEnv::MemEnv() : EnvWrapper(PosixEnv()) { Clear(); }

void MemEnv::Clear() {
  nodes_.clear();
  folded_.clear();
  used_ = 0;
  auto root = std::make_shared<Node>();
  root->dir = true;
  nodes_["/"] = root;
  folded_["/"] = "/";
  failure_ = OsFailure();
}

bool MemEnv::Room(int64_t extra) const { return capacity_ < 0 || used_ + extra <= capacity_; }

std::shared_ptr<MemEnv::Node> MemEnv::Find(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

// The node's bytes are added to used_, so a caller whose bytes are already counted subtracts them
// first. emplace keeps the first spelling recorded, so after "/a" then "/A", case-insensitive
// lookups still lead to "/a".
void MemEnv::Insert(const std::string& path, std::shared_ptr<Node> node) {
  used_ += static_cast<int64_t>(node->bytes.size());
  nodes_[path] = std::move(node);
  folded_.emplace(Upper(path), path);
}

// Removing the spelling folded_ pointed at hands its key to a remaining spelling, the first in map
// order, so that file stays reachable in any case.
void MemEnv::Erase(const std::string& path) {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return;
  used_ -= static_cast<int64_t>(it->second->bytes.size());
  nodes_.erase(it);
  auto f = folded_.find(Upper(path));
  if (f != folded_.end() && f->second == path) {
    folded_.erase(f);
    // Another spelling of the same name may remain.
    for (const auto& [p, n] : nodes_) {
      if (Upper(p) == Upper(path)) {
        folded_[Upper(p)] = p;
        break;
      }
    }
  }
}

// Splits on either separator, drops "." and empty parts, and lets ".." pop one part, never above
// the root: "x\..\AREA/./1.MSG" yields AREA and 1.MSG. Each part is matched exactly, else through
// folded_. The first miss turns found off for the rest, whose parts are joined lowered unless
// keep_case.
MemEnv::Resolved MemEnv::Resolve(const std::string& input, bool keep_case) const {
  std::vector<std::string> parts;
  std::string part;
  for (char c : input + "/") {
    if (c == '/' || c == '\\') {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += c;
    }
  }
  Resolved r;
  std::string at = "/";
  bool found = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The directory is taken before the last part is added; it exists only if every earlier part
    // was found and the last of them is a directory.
    if (i + 1 == parts.size()) {
      r.dir = at;
      auto d = Find(at);
      r.dir_exists = found && d != nullptr && d->dir;
    }
    std::string next = Join(at, parts[i]);
    if (found) {
      if (nodes_.count(next) == 0) {
        // With "/area" stored, "/AREA" misses nodes_ but folded_ maps it to "/area", and the next
        // part is then looked up under "/area/".
        auto f = folded_.find(Upper(next));
        if (f != folded_.end()) {
          next = f->second;
        } else {
          found = false;
        }
      }
    }
    if (!found) next = Join(at, keep_case ? parts[i] : Lower(parts[i]));
    at = next;
  }
  r.path = at;
  r.exists = found;
  if (parts.empty()) {
    r.dir = "/";
    r.dir_exists = true;
  } else {
    r.name = at.substr(at.find_last_of('/') + 1);
  }
  return r;
}

int MemEnv::Fail(int code, const std::string& path, const std::string& reason) {
  failure_ = OsFailure{code, path, reason};
  return code;
}

// A missing directory gives path-not-found on the directory with a trailing slash; a missing file
// in an existing directory gives file-not-found on the file.
int MemEnv::Missing(const Resolved& r) {
  if (!r.dir_exists) return Fail(kOsPathNotFound, r.dir + "/", std::strerror(ENOENT));
  return Fail(kOsFileNotFound, r.path, std::strerror(ENOENT));
}

void MemEnv::Put(const std::string& path, const std::string& bytes) {
  // keep_case spells new components as given, while existing ones keep their stored spelling.
  Resolved r = Resolve(path, true);
  std::string at = "/";
  // Each missing directory on the way.
  for (size_t pos = 1; pos < r.path.size();) {
    size_t slash = r.path.find('/', pos);
    if (slash == std::string::npos) break;
    at = r.path.substr(0, slash);
    if (!Find(at)) {
      auto dir = std::make_shared<Node>();
      dir->dir = true;
      Insert(at, dir);
    }
    pos = slash + 1;
  }
  Erase(r.path);
  auto node = std::make_shared<Node>();
  node->bytes = bytes;
  node->mtime = mtime_;
  Insert(r.path, node);
}

bool MemEnv::Get(const std::string& path, std::string* bytes) {
  Resolved r = Resolve(path);
  auto node = r.exists ? Find(r.path) : nullptr;
  if (!node || node->dir) return false;
  *bytes = node->bytes;
  return true;
}

std::map<std::string, std::string> MemEnv::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& [path, node] : nodes_) {
    if (!node->dir) files[path] = node->bytes;
  }
  return files;
}

int MemEnv::OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  failure_ = OsFailure();
  Resolved r = Resolve(path);
  if (r.name.empty()) return Fail(kOsAccessDenied, r.path, std::strerror(EISDIR));
  std::shared_ptr<Node> node = r.exists ? Find(r.path) : nullptr;
  if (node && node->dir) return Fail(kOsAccessDenied, r.path, std::strerror(EISDIR));
  bool writable = mode != OpenMode::kReadOnly;
  switch (mode) {
    case OpenMode::kReadOnly:
    case OpenMode::kReadWrite:
    case OpenMode::kAppend:
      if (!node) return Missing(r);
      break;
    case OpenMode::kCreateNew:
      if (node) return Fail(kOsFileExists, r.path, std::strerror(EEXIST));
      // kCreateNew differs from kOpenOrCreate only by refusing an existing file. kCreate also
      // empties an existing one and frees its bytes from used_.
      [[fallthrough]];
    case OpenMode::kCreate:
    case OpenMode::kOpenOrCreate:
      // A new file needs its directory: creating "/no/x" without "/no" fails with path-not-found.
      if (!r.dir_exists) return Missing(r);
      if (!node) {
        node = std::make_shared<Node>();
        node->mtime = mtime_;
        Insert(r.path, node);
      } else if (mode == OpenMode::kCreate) {
        used_ -= static_cast<int64_t>(node->bytes.size());
        node->bytes.clear();
      }
      break;
  }
  auto f = std::make_unique<MemFile>(this, node, r.path, writable);
  if (mode == OpenMode::kAppend) f->Seek(static_cast<int64_t>(node->bytes.size()));
  *file = std::move(f);
  return kOsOk;
}

int MemEnv::FindFile(const std::string& path, DirEntry* entry) {
  Resolved r = Resolve(path);
  std::shared_ptr<Node> node = r.exists ? Find(r.path) : nullptr;
  if (!node || node->dir || r.name.empty()) {
    return r.dir_exists ? kOsFileNotFound : kOsPathNotFound;
  }
  entry->name = r.name;
  entry->size = static_cast<int64_t>(node->bytes.size());
  entry->mtime = node->mtime;
  entry->is_dir = false;
  PackDosDateTime(static_cast<time_t>(node->mtime), &entry->dos_date, &entry->dos_time);
  return kOsOk;
}

bool MemEnv::DirectoryExists(const std::string& path) {
  Resolved r = Resolve(path);
  auto node = r.exists ? Find(r.path) : nullptr;
  return node && node->dir;
}

int MemEnv::ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) {
  entries->clear();
  failure_ = OsFailure();
  Resolved r = Resolve(dir);
  auto node = r.exists ? Find(r.path) : nullptr;
  if (!node) return Fail(kOsPathNotFound, r.path + "/", std::strerror(ENOENT));
  if (!node->dir) return Fail(kOsPathNotFound, r.path, std::strerror(ENOTDIR));
  for (const auto& [path, n] : nodes_) {
    if (path == "/" || Parent(path) != r.path) continue;
    DirEntry e;
    e.name = path.substr(path.find_last_of('/') + 1);
    e.size = static_cast<int64_t>(n->bytes.size());
    e.mtime = n->mtime;
    e.is_dir = n->dir;
    PackDosDateTime(static_cast<time_t>(n->mtime), &e.dos_date, &e.dos_time);
    entries->push_back(std::move(e));
  }
  return kOsOk;
}

int MemEnv::DeleteFile(const std::string& path) {
  failure_ = OsFailure();
  Resolved r = Resolve(path);
  auto node = r.exists ? Find(r.path) : nullptr;
  if (!node) return Missing(r);
  if (node->dir) return Fail(kOsAccessDenied, r.path, std::strerror(EISDIR));
  Erase(r.path);
  return kOsOk;
}

int MemEnv::RenameFile(const std::string& from, const std::string& to) {
  failure_ = OsFailure();
  Resolved a = Resolve(from), b = Resolve(to);
  auto node = a.exists ? Find(a.path) : nullptr;
  if (!node) return Missing(a);
  // Names differing only in case resolve to one path, so such a rename succeeds and keeps the
  // stored spelling.
  if (a.path == b.path) return kOsOk;
  if (b.exists) return Fail(kOsAccessDenied, b.path, std::strerror(EEXIST));
  if (!b.dir_exists) return Missing(b);
  Erase(a.path);
  Insert(b.path, node);
  return kOsOk;
}

int MemEnv::ReplaceFile(const std::string& from, const std::string& to) {
  failure_ = OsFailure();
  Resolved a = Resolve(from), b = Resolve(to);
  auto node = a.exists ? Find(a.path) : nullptr;
  if (!node) return Missing(a);
  if (a.path == b.path) return kOsOk;
  if (!b.dir_exists) return Missing(b);
  auto old = b.exists ? Find(b.path) : nullptr;
  if (old && old->dir) return Fail(kOsAccessDenied, b.path, std::strerror(EISDIR));
  // A destination file is dropped, and its bytes leave used_, before the source node takes its
  // path; open handles on the source stay on the moved node.
  Erase(a.path);
  Erase(b.path);
  Insert(b.path, node);
  return kOsOk;
}

int MemEnv::CreateDirectory(const std::string& path) {
  failure_ = OsFailure();
  Resolved r = Resolve(path);
  if (r.name.empty()) return Fail(kOsAccessDenied, r.path, std::strerror(EISDIR));
  if (r.exists) return Fail(kOsFileExists, r.path, std::strerror(EEXIST));
  if (!r.dir_exists) return Missing(r);
  auto node = std::make_shared<Node>();
  node->dir = true;
  node->mtime = mtime_;
  Insert(r.path, node);
  return kOsOk;
}

int MemEnv::CreateUnnamedFile(const std::string& dir, std::unique_ptr<File>* file) {
  file->reset();
  failure_ = OsFailure();
  Resolved r = Resolve(dir);
  auto node = r.exists ? Find(r.path) : nullptr;
  // The unnamed node is kept out of nodes_ until linked, so Files and ListDirectory do not show
  // it, though its written bytes count in used_.
  if (!node || !node->dir) return Fail(kOsPathNotFound, r.path + "/", std::strerror(ENOENT));
  auto unnamed = std::make_shared<Node>();
  unnamed->mtime = mtime_;
  auto f = std::make_unique<MemFile>(this, unnamed, r.path == "/" ? "/" : r.path + "/", true);
  f->unnamed = true;
  *file = std::move(f);
  return kOsOk;
}

int MemEnv::LinkUnnamedFile(File* file, const std::string& path) {
  failure_ = OsFailure();
  auto* f = dynamic_cast<MemFile*>(file);
  // Only an unnamed MemFile can be linked, and only once, since Named clears the flag.
  if (f == nullptr || !f->unnamed) return kOsInvalidHandle;
  Resolved r = Resolve(path);
  if (r.name.empty()) return Fail(kOsAccessDenied, r.path, std::strerror(EISDIR));
  if (r.exists) return Fail(kOsFileExists, r.path, std::strerror(EEXIST));
  if (!r.dir_exists) return Missing(r);
  // The bytes were counted while written; Insert counts them again.
  used_ -= static_cast<int64_t>(f->node()->bytes.size());
  Insert(r.path, f->node());
  f->Named(r.path);
  return kOsOk;
}

std::string MemEnv::ResolvePath(const std::string& path) { return Resolve(path).path; }

int64_t MemEnv::DiskFree(const std::string&) {
  // With no capacity the reported free space is 2^40 bytes. With a capacity it is what is left,
  // never below zero.
  return capacity_ < 0 ? int64_t{1} << 40 : std::max<int64_t>(0, capacity_ - used_);
}

}  // namespace kes::test
