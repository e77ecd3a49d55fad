// The Linux implementation of Env.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/country.h"
#include "platform/cp850.h"
#include "platform/dir_cache.h"
#include "platform/dos_time.h"
#include "platform/env.h"
#include "platform/lock_errors.h"
#include "platform/os_errors.h"
#include "platform/paths.h"

namespace kes {
namespace {

class PosixFile final : public File {
 public:
  // regular: the file is known to be a regular file.
  PosixFile(int fd, std::string path, bool writable, bool regular)
      : fd_(fd), path_(std::move(path)), writable_(writable), regular_(regular) {}
  ~PosixFile() override {
    ::close(fd_);
    // A stand-in for an unnamed file that never got its name.
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  }

  // An unnamed file of CreateUnnamedFile (path: its directory), or its
  // stand-in under the temporary name temp_path.
  static std::unique_ptr<PosixFile> Unnamed(int fd, std::string dir, std::string temp_path) {
    auto file = std::make_unique<PosixFile>(fd, std::move(dir), true, true);
    file->unnamed_ = true;
    file->temp_path_ = std::move(temp_path);
    return file;
  }
  int fd() const { return fd_; }
  bool unnamed() const { return unnamed_; }
  const std::string& temp_path() const { return temp_path_; }
  // The file got its name path.
  void Named(std::string path) {
    unnamed_ = false;
    temp_path_.clear();
    path_ = std::move(path);
  }

  int Read(void* buf, size_t n, size_t* got) override {
    return ReadLoop(buf, n, got, [this](char* p, size_t k, size_t) { return ::read(fd_, p, k); });
  }

  int Write(const void* buf, size_t n) override {
    return WriteLoop(buf, n,
                     [this](const char* p, size_t k, size_t) { return ::write(fd_, p, k); });
  }

  // pread and pwrite: one system call, the position left where it was.
  int ReadAt(int64_t pos, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (pos < 0) return kOsGeneralFailure;
    return ReadLoop(buf, n, got, [this, pos](char* p, size_t k, size_t done) {
      return ::pread(fd_, p, k, static_cast<off_t>(pos + static_cast<int64_t>(done)));
    });
  }

  int WriteAt(int64_t pos, const void* buf, size_t n) override {
    if (pos < 0) return kOsGeneralFailure;
    return WriteLoop(buf, n, [this, pos](const char* p, size_t k, size_t done) {
      return ::pwrite(fd_, p, k, static_cast<off_t>(pos + static_cast<int64_t>(done)));
    });
  }

  int Seek(int64_t pos) override {
    if (pos < 0) return kOsGeneralFailure;
    if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return OsErrorFromErrno(errno);
    return kOsOk;
  }

  int64_t Tell() const override { return ::lseek(fd_, 0, SEEK_CUR); }

  int Size(int64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return OsErrorFromErrno(errno);
    *size = st.st_size;
    return kOsOk;
  }

  int Truncate() override {
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd_, pos) != 0) return OsErrorFromErrno(errno);
    return kOsOk;
  }

  int Sync() override {
    if (::fdatasync(fd_) != 0) {
      // Pipes, terminals and some special files cannot be synchronised.
      if (errno == EINVAL || errno == EROFS) return kOsOk;
      return OsErrorFromErrno(errno);
    }
    return kOsOk;
  }

  // Open-file-description locks: they conflict with classic fcntl locks of
  // other processes and stay until released or until this file is closed,
  // whatever other descriptors of the same file do.  A file open for reading
  // only cannot hold a write lock; it takes a read lock, which still keeps
  // writers that lock out.
  int LockRegion(uint32_t offset, uint32_t length) override {
    return SetLock(writable_ ? F_WRLCK : F_RDLCK, offset, length);
  }
  int UnlockRegion(uint32_t offset, uint32_t length) override {
    return SetLock(F_UNLCK, offset, length);
  }

  const std::string& path() const override { return path_; }

 private:
  int SetLock(short type, uint32_t offset, uint32_t length) {
    if (length == 0) return kOsOk;  // an empty range: nothing to lock
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      return OsLockErrorFromErrno(errno);
    }
    return kOsOk;
  }

  static constexpr size_t kLargestRead = 0x7ffff000;

  // Reads until n bytes or the end of the file, with read_some(p, k, done)
  // reading at most k bytes to p after the done bytes already read.
  template <typename ReadSome>
  int ReadLoop(void* buf, size_t n, size_t* got, ReadSome read_some) {
    size_t done = 0;
    char* p = static_cast<char*>(buf);
    while (done < n) {
      ssize_t r = read_some(p + done, n - done, done);
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return OsErrorFromErrno(errno);
      }
      if (r == 0) break;
      size_t asked = n - done;
      done += static_cast<size_t>(r);
      // A regular file gives less than asked for only at its end, so the
      // read that would return nothing is spared (the kernel cuts a single
      // read just below 2 GB, which is no end).
      if (regular_ && static_cast<size_t>(r) < asked && asked < kLargestRead) break;
    }
    *got = done;
    return kOsOk;
  }

  // Writes all n bytes, with write_some(p, k, done) as ReadLoop's reader.
  template <typename WriteSome>
  int WriteLoop(const void* buf, size_t n, WriteSome write_some) {
    size_t done = 0;
    const char* p = static_cast<const char*>(buf);
    while (done < n) {
      ssize_t r = write_some(p + done, n - done, done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return OsErrorFromErrno(errno);
      }
      if (r == 0) return kOsDiskFull;
      done += static_cast<size_t>(r);
    }
    return kOsOk;
  }

  int fd_;
  std::string path_;
  bool writable_;
  bool regular_;
  bool unnamed_ = false;
  std::string temp_path_;  // the stand-in's name while it has no other
};

// ENOENT means "path not found" (3) when the directory part is missing.
int NotFoundError(int err, const ResolvedPath& r) {
  if (err == ENOENT && !r.dir_known && !IsDirectory(r.dir)) return kOsPathNotFound;
  return OsErrorFromErrno(err);
}

// The first directory of dir, from the top, that does not exist: what the
// operator has to create or correct.
std::string FirstMissingDirectory(std::string dir) {
  for (;;) {
    size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) return dir;
    std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
    if (parent == dir || IsDirectory(parent)) return dir;
    dir = parent;
  }
}

// What a file that is neither regular nor a directory is.
const char* FileKind(mode_t mode) {
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  return "special file";
}

// Writes all of text to fd, as far as it goes.
void WriteFully(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t r = ::write(fd, text.data() + done, text.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
}

void FillEntry(const std::string& name, const struct stat& st, DirEntry* e) {
  e->name = name;
  e->size = st.st_size;
  e->mtime = st.st_mtime;
  e->is_dir = S_ISDIR(st.st_mode);
  PackDosDateTime(st.st_mtime, &e->dos_date, &e->dos_time);
}

class PosixEnvImpl final : public Env {
 public:
  int OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    file->reset();
    failure_.error = kOsOk;
    int flags = O_CLOEXEC;
    bool creates = false, writable = true;
    switch (mode) {
      case OpenMode::kReadOnly:
        // Never blocking: a FIFO without writer would wait in open.  The
        // file is checked to be regular once open (Opened).
        flags |= O_RDONLY | O_NONBLOCK;
        writable = false;
        break;
      case OpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        creates = true;
        break;
      case OpenMode::kOpenOrCreate:
        flags |= O_RDWR | O_CREAT;
        creates = true;
        break;
      case OpenMode::kCreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        creates = true;
        break;
      case OpenMode::kAppend:
        // Positioned at the end once; later writes go where the caller puts
        // them (no O_APPEND), so Seek and Truncate keep their meaning.
        flags |= O_WRONLY;
        break;
    }

    // In a directory resolved before, the name as written is tried first:
    // the exact name wins anyway, and a message base opens its files by the
    // names it created.  Any failure resolves the path as below, which also
    // gives the failure its meaning.
    ResolvedPath k;
    if (resolver_.Known(path, &k)) {
      int fd = -1;
      if (!creates) {
        fd = ::open(k.path.c_str(), flags);
      } else if (mode == OpenMode::kCreateNew && !DirCache::Kept(k.name)) {
        fd = CreateNewKnown(k, flags);
      }
      if (fd >= 0) return Opened(fd, std::move(k.path), mode, writable, file);
    }

    ResolvedPath r = resolver_.Resolve(path);
    if (r.name.empty()) return EmptyName(r);
    bool new_name = creates && !r.exists;
    bool fresh = new_name && resolver_.cache().Fresh(r.dir, r.dir_known ? &r.dir_mtime : nullptr);
    int fd = ::open(r.path.c_str(), flags, 0666);
    if (fd < 0) return Fail(errno, r);
    if (new_name) resolver_.cache().Added(r.dir, r.name, fresh);
    return Opened(fd, std::move(r.path), mode, writable, file);
  }

  int FindFile(const std::string& path, DirEntry* entry) override {
    // As in OpenFile: the name as written in a directory resolved before.
    ResolvedPath k;
    struct stat known_st;
    bool missing = false;  // the name as written is not there: other spellings are
    if (resolver_.Known(path, &k)) {
      if (::stat(k.path.c_str(), &known_st) == 0) {
        if (S_ISREG(known_st.st_mode)) {
          FillEntry(k.name, known_st, entry);
          return kOsOk;
        }
      } else {
        missing = errno == ENOENT;
      }
    }
    ResolvedPath r = resolver_.Resolve(path, missing);
    if (r.name.empty()) return kOsFileNotFound;
    struct stat st;
    if (r.stat_valid) {
      st = r.st;
    } else if (!r.exists && r.dir_known) {
      return kOsFileNotFound;
    } else if (::stat(r.path.c_str(), &st) != 0) {
      return NotFoundError(errno, r);
    }
    if (!S_ISREG(st.st_mode)) return kOsFileNotFound;
    FillEntry(r.name, st, entry);
    return kOsOk;
  }

  bool DirectoryExists(const std::string& path) override {
    return IsDirectory(resolver_.Resolve(path).path);
  }

  int ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override {
    entries->clear();
    failure_.error = kOsOk;
    std::string d = resolver_.Resolve(dir).path;
    if (d.empty()) d = ".";
    DIR* handle = ::opendir(d.c_str());
    if (handle == nullptr) {
      int err = errno;
      int code = err == ENOENT ? kOsPathNotFound : OsErrorFromErrno(err);
      Record(code, err == ENOENT ? FirstMissingDirectory(d) + "/" : d, std::strerror(err));
      return code;
    }
    std::string prefix = d.back() == '/' ? d : d + "/";
    while (dirent* e = ::readdir(handle)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      struct stat st;
      if (::stat((prefix + e->d_name).c_str(), &st) != 0) continue;
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
      DirEntry entry;
      FillEntry(e->d_name, st, &entry);
      entries->push_back(std::move(entry));
    }
    ::closedir(handle);
    std::sort(entries->begin(), entries->end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return kOsOk;
  }

  int DeleteFile(const std::string& path) override {
    failure_.error = kOsOk;
    ResolvedPath r = resolver_.Resolve(path);
    if (r.name.empty()) return EmptyName(r, kOsFileNotFound);
    bool fresh = resolver_.cache().Fresh(r.dir, r.dir_known ? &r.dir_mtime : nullptr);
    if (::unlink(r.path.c_str()) != 0) return Fail(errno, r);
    resolver_.cache().Removed(r.dir, r.name, fresh);
    return kOsOk;
  }

  // Like the OS/2 move, the target must not exist: an existing file is never
  // replaced (access denied).
  int RenameFile(const std::string& from, const std::string& to) override {
    return MoveFile(from, to, false);
  }

  // rename(2) replaces an existing target in one step.
  int ReplaceFile(const std::string& from, const std::string& to) override {
    return MoveFile(from, to, true);
  }

  int CreateDirectory(const std::string& path) override {
    failure_.error = kOsOk;
    ResolvedPath r = resolver_.Resolve(path);
    if (r.name.empty()) return EmptyName(r);
    if (r.exists) {
      Record(kOsFileExists, r.path, std::strerror(EEXIST));
      return kOsFileExists;
    }
    bool fresh = resolver_.cache().Fresh(r.dir, r.dir_known ? &r.dir_mtime : nullptr);
    if (::mkdir(r.path.c_str(), 0777) != 0) return Fail(errno, r);
    resolver_.cache().Added(r.dir, r.name, fresh);
    return kOsOk;
  }

  // O_TMPFILE where the file system has it; elsewhere a hidden name that
  // LinkUnnamedFile moves without replacing anything.
  int CreateUnnamedFile(const std::string& dir, std::unique_ptr<File>* file) override {
    file->reset();
    failure_.error = kOsOk;
    // A run writes its messages into few directories: the one resolved last
    // is used as it is, and resolved again only when it has gone.
    bool cached = dir == unnamed_dir_written_;
    for (;;) {
      if (!cached) {
        ResolvedPath r = resolver_.Resolve(dir);
        std::string d = r.path.empty() ? "." : r.path;
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        unnamed_dir_written_ = dir;
        unnamed_dir_ = d;
      }
      int fd = ::open(unnamed_dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (fd >= 0) {
        *file = PosixFile::Unnamed(fd, unnamed_dir_ + "/", std::string());
        return kOsOk;
      }
      int err = errno;
      if (err == ENOENT && cached) {
        cached = false;
        continue;
      }
      if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) return CreateStandIn(file);
      int code = err == ENOENT ? kOsPathNotFound : OsErrorFromErrno(err);
      Record(code, err == ENOENT ? FirstMissingDirectory(unnamed_dir_) + "/" : unnamed_dir_,
             std::strerror(err));
      unnamed_dir_written_.clear();
      return code;
    }
  }

  int LinkUnnamedFile(File* file, const std::string& path) override {
    failure_.error = kOsOk;
    auto* f = dynamic_cast<PosixFile*>(file);
    if (f == nullptr || !f->unnamed()) return kOsInvalidHandle;
    // The target in its directory, and whether another spelling of it
    // exists (the exact name is left to the system call, which refuses to
    // replace it).
    ResolvedPath k;
    bool known = resolver_.Known(path, &k);
    struct stat dir_st;
    if (known && (::stat(k.dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode))) known = false;
    if (!known) {
      k = resolver_.Resolve(path);
      if (k.name.empty()) return EmptyName(k);
      if (k.exists) return Taken(k.path);
      if (::stat(k.dir.c_str(), &dir_st) != 0) return Fail(errno, k);
    } else if (DirCache::Kept(k.name) || resolver_.cache().Lookup(k.dir, k.name, &dir_st)) {
      // A name the cache cannot vouch for, or another spelling exists: ask
      // the resolver, which looks at the directory itself.
      ResolvedPath r = resolver_.Resolve(path);
      if (r.exists) return Taken(r.path);
      k = std::move(r);
    }
    bool fresh = resolver_.cache().Fresh(k.dir, &dir_st.st_mtim);
    int err = f->temp_path().empty() ? LinkDescriptor(f->fd(), k.path)
                                     : MoveStandIn(f->temp_path(), k.path);
    if (err != 0) {
      if (err == EEXIST) return Taken(k.path);
      return Fail(err, k);
    }
    resolver_.cache().Added(k.dir, k.name, fresh);
    f->Named(k.path);
    return kOsOk;
  }

  std::string ResolvePath(const std::string& path) override { return resolver_.Resolve(path).path; }

  OsFailure LastFailure() override { return failure_; }

  // Free space of the file system holding path, or holding its nearest
  // existing parent directory.
  int64_t DiskFree(const std::string& path) override {
    std::string p = resolver_.Resolve(path).path;
    for (int guard = 0; guard < 256; ++guard) {
      struct statvfs vfs;
      if (::statvfs(p.empty() ? "." : p.c_str(), &vfs) == 0) {
        return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
      }
      if (p.empty() || p == "/" || p == ".") return -1;
      while (p.size() > 1 && p.back() == '/') p.pop_back();
      size_t slash = p.rfind('/');
      if (slash == std::string::npos) {
        p = ".";
      } else {
        p = slash == 0 ? "/" : p.substr(0, slash);
      }
    }
    return -1;
  }

  LocalTime Now() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    t.weekday = tm.tm_wday;
    return t;
  }

  void SleepMs(int milliseconds) override {
    if (milliseconds <= 0) return;
    timespec req{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    timespec rem;
    while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
  }

  CountryInfo Country() override { return CountryInfoForLocale(LocaleNameFromEnvironment()); }

  void ConsoleWrite(const std::string& text) override {
    WriteFully(STDOUT_FILENO, ForConsole(StdoutIsTerminal() ? text : WithoutProgressLines(text)));
  }

  void ConsoleErrorWrite(const std::string& text) override {
    ConsoleWrite(text);
    if (!ErrorsAlsoToStderr()) return;
    // The empty line that sets an error apart from the progress lines of
    // standard output has no use there.
    size_t start = text.find_first_not_of('\n');
    if (start != std::string::npos) WriteFully(STDERR_FILENO, ForConsole(text.substr(start)));
  }

  bool ReadLine(std::string* line) override {
    char* buf = nullptr;
    size_t cap = 0;
    ssize_t n = ::getline(&buf, &cap, stdin);
    if (n < 0) {
      free(buf);
      line->clear();
      return false;
    }
    line->assign(buf, static_cast<size_t>(n));
    free(buf);
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
  }

  bool HasTerminal() override { return ::isatty(0) && ::isatty(1); }

  std::string ProgramPath() override {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
  }

  // The kernel release: "6.1.0-18-amd64" gives 6 and 1.
  void OsVersion(uint8_t* major, uint8_t* minor) override {
    *major = 0;
    *minor = 0;
    struct utsname u;
    if (::uname(&u) != 0) return;
    unsigned a = 0, b = 0;
    if (std::sscanf(u.release, "%u.%u", &a, &b) >= 1) {
      *major = static_cast<uint8_t>(std::min(a, 255u));
      *minor = static_cast<uint8_t>(std::min(b, 255u));
    }
  }

  // Bytes free in the blocks the allocator holds (free chunks of the heap,
  // fast bins included); memory the allocator has not yet taken from the
  // system does not count.
  int64_t FreeHeap() override { return static_cast<int64_t>(mallinfo2().fordblks); }

 private:
  // The exclusive creation of name (no capital, no byte of 0x80 or more, so
  // created as it is) in a directory resolved before.  The name itself is
  // left to the exclusive open; a spelling in another case is looked for in
  // the cached scan, which holds every such spelling.  -1 when the name or
  // another spelling of it exists, or anything fails.
  int CreateNewKnown(const ResolvedPath& k, int flags) {
    struct stat dir_st;
    if (::stat(k.dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) return -1;
    DirCache& cache = resolver_.cache();
    if (cache.Lookup(k.dir, k.name, &dir_st)) return -1;
    bool fresh = cache.Fresh(k.dir, &dir_st.st_mtim);
    int fd = ::open(k.path.c_str(), flags, 0666);
    if (fd >= 0) cache.Added(k.dir, k.name, fresh);
    return fd;
  }

  // The stand-in for an unnamed file: a new hidden name in unnamed_dir_.
  int CreateStandIn(std::unique_ptr<File>* file) {
    for (int attempt = 0;; ++attempt) {
      std::string temp = unnamed_dir_ + "/.kes-" + std::to_string(::getpid()) + "-" +
                         std::to_string(++stand_ins_) + ".tmp";
      int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        *file = PosixFile::Unnamed(fd, unnamed_dir_ + "/", temp);
        return kOsOk;
      }
      int err = errno;
      if (err != EEXIST || attempt == 100) {
        Record(OsErrorFromErrno(err), temp, std::strerror(err));
        return failure_.error;
      }
    }
  }

  // Links the unnamed file fd to path; an errno value, 0 on success.  The
  // link through /proc needs no privilege; AT_EMPTY_PATH serves where /proc
  // is not mounted.
  static int LinkDescriptor(int fd, const std::string& path) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int err = errno;
    if (err != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return err;
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
  }

  // Moves the stand-in temp to path without replacing a file there; an
  // errno value, 0 on success.
  static int MoveStandIn(const std::string& temp, const std::string& path) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      return 0;
    }
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    // No such flag here: a second link refuses an existing name as well.
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return 0;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP) return err;
    // No links either (FAT): the name was checked to be free just before.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return EEXIST;
    return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  }

  // The name an unnamed file was to get is taken.
  int Taken(std::string path) {
    Record(kOsFileExists, std::move(path), std::strerror(EEXIST));
    return kOsFileExists;
  }

  // RenameFile, or ReplaceFile when replace is set.
  int MoveFile(const std::string& from, const std::string& to, bool replace) {
    failure_.error = kOsOk;
    ResolvedPath a = resolver_.Resolve(from);
    ResolvedPath b = resolver_.Resolve(to);
    if (a.name.empty()) return EmptyName(a, kOsFileNotFound);
    if (b.name.empty()) return EmptyName(b, kOsFileNotFound);
    if (!a.exists) {
      struct stat st;
      if (::stat(a.path.c_str(), &st) != 0) return Fail(errno, a);
    }
    if (a.path == b.path) return kOsOk;
    if (b.exists && !replace) {
      Record(kOsAccessDenied, b.path, std::strerror(EEXIST));
      return kOsAccessDenied;
    }
    bool fresh_a = resolver_.cache().Fresh(a.dir);
    bool fresh_b = a.dir == b.dir ? fresh_a : resolver_.cache().Fresh(b.dir);
    if (replace) {
      if (::rename(a.path.c_str(), b.path.c_str()) != 0) return Fail(errno, b);
    } else if (::renameat2(AT_FDCWD, a.path.c_str(), AT_FDCWD, b.path.c_str(), RENAME_NOREPLACE) !=
               0) {
      int err = errno;
      if (err != EINVAL && err != ENOSYS) {
        if (err != EEXIST) return Fail(err, b);
        Record(kOsAccessDenied, b.path, std::strerror(err));
        return kOsAccessDenied;
      }
      // File systems without the no-replace flag: the target was checked
      // above.
      if (::rename(a.path.c_str(), b.path.c_str()) != 0) return Fail(errno, b);
    }
    resolver_.cache().Removed(a.dir, a.name, fresh_a);
    resolver_.cache().Added(b.dir, b.name,
                            a.dir == b.dir ? resolver_.cache().Fresh(b.dir) : fresh_b);
    return kOsOk;
  }

  // The rest of an open that succeeded.  Only a file opened for reading can
  // be a directory: opening one for writing fails with EISDIR.
  int Opened(int fd, std::string path, OpenMode mode, bool writable, std::unique_ptr<File>* file) {
    bool regular = false;
    if (!writable) {
      // Read only: a regular file, checked on the descriptor itself (the
      // name may have been replaced since it was resolved).
      struct stat st;
      if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        Record(OsErrorFromErrno(err), std::move(path), std::strerror(err));
        return failure_.error;
      }
      if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        Record(kOsAccessDenied, std::move(path),
               S_ISDIR(st.st_mode)
                   ? std::string(std::strerror(EISDIR))
                   : std::string("Not a regular file (") + FileKind(st.st_mode) + ")");
        return kOsAccessDenied;
      }
      // O_NONBLOCK stays: it changes nothing for a regular file (reads of
      // regular files never wait for a writer), and clearing it would cost
      // two system calls per message file read.
      regular = true;
    }
    if (mode == OpenMode::kAppend && ::lseek(fd, 0, SEEK_END) < 0) {
      int err = errno;
      ::close(fd);
      return OsErrorFromErrno(err);
    }
    *file = std::make_unique<PosixFile>(fd, std::move(path), writable, regular);
    return kOsOk;
  }

  // Console text in the character set of the locale: UTF-8 when it says
  // so, the code page 850 bytes as they are otherwise.
  std::string ForConsole(const std::string& text) {
    if (convert_console_ < 0) convert_console_ = LocaleUsesUtf8() ? 1 : 0;
    return convert_console_ == 1 ? Cp850ToUtf8(text) : text;
  }

  // The path is made absolute: the operator reads it in a log, maybe of a
  // run from cron that started in another directory.
  void Record(int code, std::string path, std::string reason) {
    if (!path.empty() && path[0] != '/') {
      while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd) != nullptr) {
        std::string dir = cwd;
        path = path == "." ? dir : (dir == "/" ? "/" : dir + "/") + path;
      }
    }
    failure_.error = code;
    failure_.path = std::move(path);
    failure_.reason = std::move(reason);
  }

  // Records the failure of an operation on r with errno err and gives its
  // OS/2 number.  A missing directory is named rather than the file in it.
  int Fail(int err, const ResolvedPath& r) {
    int code = NotFoundError(err, r);
    bool missing_dir = code == kOsPathNotFound && err == ENOENT;
    Record(code, missing_dir ? FirstMissingDirectory(r.dir) + "/" : r.path, std::strerror(err));
    return code;
  }

  // A path without a last component: nothing, or a directory ("/").
  int EmptyName(const ResolvedPath& r, int directory_code = kOsAccessDenied) {
    if (r.path.empty()) {
      failure_ = OsFailure{kOsFileNotFound, "\"\"", std::strerror(ENOENT)};
      return kOsFileNotFound;
    }
    Record(directory_code, r.path, std::strerror(EISDIR));
    return directory_code;
  }

  PathResolver resolver_;
  // The directory of the last CreateUnnamedFile, as written and on disk.
  std::string unnamed_dir_written_;
  std::string unnamed_dir_;
  int stand_ins_ = 0;
  int convert_console_ = -1;
  OsFailure failure_;
};

}  // namespace

Env* PosixEnv() {
  static Env* env = new PosixEnvImpl;
  return env;
}

}  // namespace kes
