#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/env.h"
#include "platform/paths.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::FileExists;
using test::MakeDirs;
using test::ReadFile;
using test::WriteFile;

std::string ReadAll(File* f) {
  std::string out;
  char buf[256];
  size_t got = 0;
  EXPECT_EQ(f->Seek(0), 0);
  do {
    EXPECT_EQ(f->Read(buf, sizeof buf, &got), 0);
    out.append(buf, got);
  } while (got == sizeof buf);
  return out;
}

class PosixEnvTest : public ::testing::Test {
 protected:
  Env* env_ = PosixEnv();
  test::TempDir dir_;
};

TEST_F(PosixEnvTest, ExistingNamesAreFoundInAnyCaseWithEitherSeparator) {
  MakeDirs(dir_ / "Fido/Squish");
  WriteFile(dir_ / "Fido/Squish/Sysop.sqd", "data");
  // The second name is tried in the directory known from the first.
  for (std::string name : {"/Fido/Squish/Sysop.sqd", "/Fido/Squish/SYSOP.SQD",
                           "/FIDO/SQUISH/SYSOP.SQD", "\\fido\\squish\\sysop.SQD",
                           "//FIDO\\\\squish/SysOp.sqd"}) {
    std::unique_ptr<File> f;
    ASSERT_EQ(env_->OpenFile(dir_.path() + name, OpenMode::kReadOnly, &f), 0) << name;
    EXPECT_EQ(f->path(), dir_ / "Fido/Squish/Sysop.sqd");
    EXPECT_EQ(ReadAll(f.get()), "data");
  }
  EXPECT_TRUE(env_->DirectoryExists(dir_.path() + "/FIDO/squish/"));
  EXPECT_EQ(env_->ResolvePath(dir_.path() + "\\FIDO\\SQUISH\\"), dir_ / "Fido/Squish/");
}

TEST_F(PosixEnvTest, NewComponentsAreCreatedInLowerCase) {
  MakeDirs(dir_ / "Fido");
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->OpenFile(dir_.path() + "/FIDO/Sysop.SQD", OpenMode::kCreate, &f), 0);
  EXPECT_EQ(f->path(), dir_ / "Fido/sysop.sqd");
  EXPECT_TRUE(FileExists(dir_ / "Fido/sysop.sqd"));

  EXPECT_EQ(env_->CreateDirectory(dir_.path() + "/FIDO/NetMail"), 0);
  EXPECT_TRUE(FileExists(dir_ / "Fido/netmail"));
  EXPECT_EQ(env_->ResolvePath(dir_.path() + "/FIDO/NEW/Deeper/X.MSG"),
            dir_ / "Fido/new/deeper/x.msg");
  // The next lookup in another case finds the file just created.
  DirEntry e;
  EXPECT_EQ(env_->FindFile(dir_.path() + "/fido/SYSOP.sqd", &e), 0);
  EXPECT_EQ(e.name, "sysop.sqd");
}

TEST_F(PosixEnvTest, NamesThatDifferOnlyInCase) {
  WriteFile(dir_ / "BASE.JHR", "upper");
  WriteFile(dir_ / "Base.jhr", "mixed");
  WriteFile(dir_ / "base.jhr", "lower");
  WriteFile(dir_ / "AREA.DAT", "upper");
  WriteFile(dir_ / "Area.dat", "mixed");
  // The exact name wins; otherwise the lower-case spelling, otherwise the
  // byte-wise smallest.
  EXPECT_EQ(env_->ResolvePath(dir_ / "Base.jhr"), dir_ / "Base.jhr");
  EXPECT_EQ(env_->ResolvePath(dir_ / "BASE.jHR"), dir_ / "base.jhr");
  EXPECT_EQ(env_->ResolvePath(dir_ / "area.DAT"), dir_ / "AREA.DAT");
}

TEST_F(PosixEnvTest, CodePageLettersMatchTheirCapitals) {
  WriteFile(dir_ / "\x82l\x8Ave.txt", "x");  // e-acute, e-grave in code page 850
  EXPECT_EQ(env_->ResolvePath(dir_ / "ELEVE.TXT"), dir_ / "\x82l\x8Ave.txt");
}

// The choice among names that fold alike, for names given with and without
// accented letters (0x82 e-acute, 0x8A e-grave, 0x90 E-acute, 0x91 ae,
// 0x92 AE): the exact name, then the smallest spelling without an ASCII
// capital, then the smallest of all.
TEST_F(PosixEnvTest, AccentedNamesFollowTheSameChoice) {
  struct Case {
    std::vector<std::string> files;
    std::string asked, found;
  } cases[] = {
      {{"cafe", "caf\x82"}, "CAF\x90", "cafe"},
      {{"cafe", "caf\x82"}, "caf\x8A", "cafe"},
      {{"caf\x8A", "caf\x82"}, "CAFE", "caf\x82"},
      {{"CAF\x90", "caf\x82"}, "cafe", "caf\x82"},
      {{"CAF\x90", "CAFE"}, "caf\x82", "CAFE"},
      {{"CAF\x90", "cafe"}, "CAF\x90", "CAF\x90"},
      {{"\x91x", "\x92x"}, "\x92X", "\x91x"},
      {{"\x92X"}, "\x91x", "\x92X"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string sub = dir_ / std::to_string(++n);
    MakeDirs(sub);
    for (const std::string& f : c.files) WriteFile(sub + "/" + f, f);
    PathResolver resolver;
    ResolvedPath r = resolver.Resolve(sub + "/" + c.asked);
    EXPECT_TRUE(r.exists) << n;
    EXPECT_EQ(r.name, c.found) << n;
  }
}

TEST_F(PosixEnvTest, OpenErrors) {
  std::unique_ptr<File> f;
  EXPECT_EQ(env_->OpenFile(dir_ / "missing.jhr", OpenMode::kReadWrite, &f), 2);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(env_->OpenFile(dir_ / "nodir/x.jhr", OpenMode::kReadOnly, &f), 3);
  EXPECT_EQ(env_->OpenFile(dir_ / "nodir/x.jhr", OpenMode::kCreate, &f), 3);
  EXPECT_EQ(env_->OpenFile(dir_ / "missing.log", OpenMode::kAppend, &f), 2);
  MakeDirs(dir_ / "sub");
  EXPECT_EQ(env_->OpenFile(dir_ / "SUB", OpenMode::kReadOnly, &f), 5);
  EXPECT_EQ(env_->OpenFile(dir_ / "sub", OpenMode::kReadOnly, &f), 5);
  EXPECT_EQ(env_->OpenFile(dir_ / "sub", OpenMode::kReadWrite, &f), 5);
  EXPECT_EQ(env_->OpenFile(dir_ / "sub", OpenMode::kCreateNew, &f), 80);
  EXPECT_EQ(env_->OpenFile("", OpenMode::kReadOnly, &f), 2);
  // A drive letter means nothing here.
  EXPECT_EQ(env_->OpenFile("C:\\FIDO\\KES.CFG", OpenMode::kReadOnly, &f), 3);
  WriteFile(dir_ / "plain", "x");
  EXPECT_EQ(env_->OpenFile(dir_ / "plain/x", OpenMode::kReadOnly, &f), 3);
  EXPECT_EQ(env_->OpenFile(dir_ / std::string(300, 'a'), OpenMode::kReadOnly, &f), 206);
  // An exclusive creation never touches an existing file, whatever its case.
  WriteFile(dir_ / "7.MSG", "kept");
  EXPECT_EQ(env_->OpenFile(dir_ / "7.msg", OpenMode::kCreateNew, &f), 80);
  EXPECT_EQ(ReadFile(dir_ / "7.MSG"), "kept");
  EXPECT_EQ(env_->OpenFile(dir_ / "8.msg", OpenMode::kCreateNew, &f), 0);
  EXPECT_EQ(env_->OpenFile(dir_ / "8.msg", OpenMode::kCreateNew, &f), 80);
  WriteFile(dir_ / "9.Msg", "other");  // another program, after the program's own change
  EXPECT_EQ(env_->OpenFile(dir_ / "9.msg", OpenMode::kCreateNew, &f), 80);
  EXPECT_EQ(ReadFile(dir_ / "9.Msg"), "other");
  EXPECT_FALSE(FileExists(dir_ / "9.msg"));
  if (geteuid() != 0) {
    WriteFile(dir_ / "ro", "x");
    chmod((dir_ / "ro").c_str(), 0444);
    EXPECT_EQ(env_->OpenFile(dir_ / "ro", OpenMode::kReadWrite, &f), 5);
  }
}

// A configuration, area file or files list is read to its end: a device or
// a FIFO would be read forever (or block in open), so a read-only open takes
// regular files only, and says why it refuses the rest.
TEST_F(PosixEnvTest, ReadOnlyOpenTakesRegularFilesOnlyAndSaysWhy) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // no writer: open must not wait
  MakeDirs(dir_ / "sub");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/dev/zero", "Not a regular file (character device)"},
      {dir_ / "fifo", "Not a regular file (FIFO)"},
      {dir_ / "sub", "Is a directory"},
  };
  std::unique_ptr<File> f;
  for (const Case& c : cases) {
    EXPECT_EQ(env_->OpenFile(c.path, OpenMode::kReadOnly, &f), 5) << c.path;
    EXPECT_EQ(f, nullptr);
    OsFailure failure = env_->LastFailure();
    EXPECT_EQ(failure.error, 5);
    EXPECT_EQ(failure.path, c.path);
    EXPECT_EQ(failure.reason, c.reason);
  }
  // A regular file opens, and the record of the failure is gone.
  WriteFile(dir_ / "plain", "x");
  ASSERT_EQ(env_->OpenFile(dir_ / "PLAIN", OpenMode::kReadOnly, &f), 0);
  EXPECT_EQ(env_->LastFailure().error, 0);
  char c = 0;
  size_t got = 0;
  EXPECT_EQ(f->Read(&c, 1, &got), 0);
  EXPECT_EQ(got, 1u);
}

// The failure names the first directory that is missing, in the case it
// would be created in, or the file itself.
TEST_F(PosixEnvTest, LastFailureNamesWhatIsMissing) {
  MakeDirs(dir_ / "Fido");
  std::unique_ptr<File> f;
  EXPECT_EQ(env_->OpenFile(dir_ / "FIDO/MSG/SYSOP/lastread", OpenMode::kOpenOrCreate, &f), 3);
  OsFailure failure = env_->LastFailure();
  EXPECT_EQ(failure.error, 3);
  EXPECT_EQ(failure.path, dir_ / "Fido/msg/");
  EXPECT_EQ(failure.reason, "No such file or directory");
  EXPECT_EQ(env_->OpenFile(dir_ / "FIDO/none.cfg", OpenMode::kReadOnly, &f), 2);
  EXPECT_EQ(env_->LastFailure().path, dir_ / "Fido/none.cfg");
  EXPECT_EQ(env_->CreateDirectory(dir_ / "FIDO/A/B"), 3);
  EXPECT_EQ(env_->LastFailure().path, dir_ / "Fido/a/");
  EXPECT_EQ(env_->CreateDirectory(dir_ / "FIDO/A"), 0);
  EXPECT_EQ(env_->LastFailure().error, 0);
}

TEST_F(PosixEnvTest, OpenModes) {
  WriteFile(dir_ / "file", "0123456789");
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->OpenFile(dir_ / "FILE", OpenMode::kOpenOrCreate, &f), 0);
  EXPECT_EQ(ReadAll(f.get()), "0123456789");
  ASSERT_EQ(env_->OpenFile(dir_ / "FILE", OpenMode::kAppend, &f), 0);
  EXPECT_EQ(f->Tell(), 10);
  ASSERT_EQ(f->Write("ab", 2), 0);
  f.reset();
  EXPECT_EQ(ReadFile(dir_ / "file"), "0123456789ab");

  ASSERT_EQ(env_->OpenFile(dir_ / "file", OpenMode::kReadWrite, &f), 0);
  ASSERT_EQ(f->Seek(4), 0);
  ASSERT_EQ(f->Write("xy", 2), 0);
  EXPECT_EQ(f->Truncate(), 0);
  EXPECT_EQ(f->Sync(), 0);
  int64_t size = 0;
  EXPECT_EQ(f->Size(&size), 0);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(ReadAll(f.get()), "0123xy");
  // Reading at the end gives a short count, not an error.
  char buf[4];
  size_t got = 9;
  ASSERT_EQ(f->Seek(5), 0);
  EXPECT_EQ(f->Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 1u);

  ASSERT_EQ(env_->OpenFile(dir_ / "file", OpenMode::kReadOnly, &f), 0);
  EXPECT_NE(f->Write("z", 1), 0);

  ASSERT_EQ(env_->OpenFile(dir_ / "FILE", OpenMode::kCreate, &f), 0);
  EXPECT_EQ(f->path(), dir_ / "file");
  EXPECT_EQ(ReadFile(dir_ / "file"), "");  // kCreate truncates
  ASSERT_EQ(env_->OpenFile(dir_ / "new", OpenMode::kOpenOrCreate, &f), 0);
  EXPECT_TRUE(FileExists(dir_ / "new"));
}

TEST_F(PosixEnvTest, FindFileFindsRegularFilesOnly) {
  WriteFile(dir_ / "Files.bbs", "12345");
  MakeDirs(dir_ / "sub");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1772705131, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "Files.bbs").c_str(), times, 0), 0);
  DirEntry e;
  ASSERT_EQ(env_->FindFile(dir_ / "FILES.BBS", &e), 0);
  EXPECT_EQ(e.name, "Files.bbs");
  EXPECT_EQ(e.size, 5);
  EXPECT_EQ(e.mtime, 1772705131);
  struct tm tm;
  time_t t = 1772705131;
  localtime_r(&t, &tm);
  EXPECT_EQ(e.dos_date, ((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  EXPECT_EQ(e.dos_time, (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  EXPECT_FALSE(e.is_dir);
  EXPECT_EQ(env_->FindFile(dir_ / "sub", &e), 2);
  EXPECT_EQ(env_->FindFile(dir_ / "missing", &e), 2);
  EXPECT_EQ(env_->FindFile(dir_ / "nodir/missing", &e), 3);
}

TEST_F(PosixEnvTest, ListDirectory) {
  WriteFile(dir_ / "b.msg", "bb");
  WriteFile(dir_ / "A.MSG", "a");
  MakeDirs(dir_ / "sub");
  symlink("/nonexistent", (dir_ / "dangling").c_str());
  std::vector<DirEntry> entries;
  ASSERT_EQ(env_->ListDirectory(dir_.path() + "\\", &entries), 0);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "A.MSG");
  EXPECT_EQ(entries[1].name, "b.msg");
  EXPECT_EQ(entries[1].size, 2);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].is_dir);
  EXPECT_EQ(env_->ListDirectory(dir_ / "nodir", &entries), 3);
  EXPECT_TRUE(entries.empty());
}

TEST_F(PosixEnvTest, DeleteAndRename) {
  WriteFile(dir_ / "Old.txt", "x");
  WriteFile(dir_ / "other.txt", "y");
  EXPECT_EQ(env_->RenameFile(dir_ / "OLD.TXT", dir_ / "NEW.TXT"), 0);
  EXPECT_TRUE(FileExists(dir_ / "new.txt"));
  EXPECT_FALSE(FileExists(dir_ / "Old.txt"));
  // An existing target is never replaced.
  EXPECT_EQ(env_->RenameFile(dir_ / "new.txt", dir_ / "OTHER.TXT"), 5);
  EXPECT_EQ(ReadFile(dir_ / "other.txt"), "y");
  EXPECT_EQ(env_->RenameFile(dir_ / "missing", dir_ / "x"), 2);
  EXPECT_EQ(env_->DeleteFile(dir_ / "NEW.txt"), 0);
  EXPECT_FALSE(FileExists(dir_ / "new.txt"));
  EXPECT_EQ(env_->DeleteFile(dir_ / "NEW.txt"), 2);
  EXPECT_EQ(env_->DeleteFile(dir_ / "nodir/x"), 3);
  EXPECT_EQ(env_->CreateDirectory(dir_ / "Sub"), 0);
  EXPECT_EQ(env_->CreateDirectory(dir_ / "SUB"), 80);
  EXPECT_EQ(env_->CreateDirectory(dir_ / "a/b"), 3);
}

// A file written anew under a temporary name takes the place of the old one
// whatever the case of its name, or becomes a new file.
TEST_F(PosixEnvTest, ReplaceFile) {
  WriteFile(dir_ / "List.txt", "old");
  WriteFile(dir_ / "list.tmp", "new");
  EXPECT_EQ(env_->ReplaceFile(dir_ / "LIST.TMP", dir_ / "LIST.TXT"), 0);
  EXPECT_EQ(ReadFile(dir_ / "List.txt"), "new");
  EXPECT_FALSE(FileExists(dir_ / "list.tmp"));
  EXPECT_FALSE(FileExists(dir_ / "list.txt"));
  DirEntry e;
  EXPECT_EQ(env_->FindFile(dir_ / "List.Tmp", &e), 2);

  // A missing target is a new name, in lower case.
  WriteFile(dir_ / "memo.tmp", "keys");
  EXPECT_EQ(env_->ReplaceFile(dir_ / "memo.tmp", dir_ / "KES.NFA"), 0);
  EXPECT_EQ(ReadFile(dir_ / "kes.nfa"), "keys");
  EXPECT_EQ(env_->FindFile(dir_ / "Kes.Nfa", &e), 0);

  EXPECT_EQ(env_->ReplaceFile(dir_ / "missing", dir_ / "List.txt"), 2);
  EXPECT_EQ(env_->ReplaceFile(dir_ / "kes.nfa", dir_ / "nodir/x"), 3);
  EXPECT_EQ(ReadFile(dir_ / "List.txt"), "new");
  EXPECT_EQ(ReadFile(dir_ / "kes.nfa"), "keys");
  // A directory is not replaced by a file.
  MakeDirs(dir_ / "Sub");
  EXPECT_EQ(env_->ReplaceFile(dir_ / "kes.nfa", dir_ / "SUB"), 5);
  EXPECT_EQ(ReadFile(dir_ / "kes.nfa"), "keys");
}

// The directory cache follows the program's own changes and those of other
// programs.
TEST_F(PosixEnvTest, CacheStaysRight) {
  PathResolver resolver;  // a private cache, so that the test controls it
  WriteFile(dir_ / "One.msg", "1");
  EXPECT_TRUE(resolver.Resolve(dir_ / "ONE.MSG").exists);
  EXPECT_FALSE(resolver.Resolve(dir_ / "TWO.MSG").exists);
  WriteFile(dir_ / "Two.msg", "2");  // another program
  EXPECT_EQ(resolver.Resolve(dir_ / "TWO.MSG").path, dir_ / "Two.msg");
  unlink((dir_ / "One.msg").c_str());
  EXPECT_FALSE(resolver.Resolve(dir_ / "ONE.MSG").exists);
  EXPECT_EQ(resolver.Resolve(dir_ / "ONE.MSG").path, dir_ / "one.msg");

  // Through the Env: create, rename, delete, then look up in another case.
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->OpenFile(dir_ / "THREE.MSG", OpenMode::kCreate, &f), 0);
  EXPECT_TRUE(env_->DirectoryExists(dir_.path()));
  DirEntry e;
  EXPECT_EQ(env_->FindFile(dir_ / "Three.Msg", &e), 0);
  EXPECT_EQ(env_->RenameFile(dir_ / "three.msg", dir_ / "FOUR.MSG"), 0);
  EXPECT_EQ(env_->FindFile(dir_ / "Three.Msg", &e), 2);
  EXPECT_EQ(env_->FindFile(dir_ / "Four.Msg", &e), 0);
  EXPECT_EQ(env_->DeleteFile(dir_ / "FOUR.msg"), 0);
  EXPECT_EQ(env_->FindFile(dir_ / "Four.Msg", &e), 2);
}

TEST_F(PosixEnvTest, ProcessAndClock) {
  EXPECT_GT(env_->DiskFree(dir_.path()), 0);
  EXPECT_GT(env_->DiskFree(dir_ / "not/yet/there"), 0);
  EXPECT_NE(env_->ProgramPath().find("test_kes_platform"), std::string::npos);
  uint8_t major = 0, minor = 0;
  env_->OsVersion(&major, &minor);
  EXPECT_GE(major, 2);
  EXPECT_GE(env_->FreeHeap(), 0);
  LocalTime t = env_->Now();
  EXPECT_GE(t.year, 2024);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.hundredths >= 0 && t.hundredths <= 99);
}

// ---- byte-range locks against another process ----

// A child process that takes a classic fcntl lock on byte 0 of path and
// keeps it until told to go.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int to_child[2], from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(from_child[0]);
      int fd = open(path.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 1;
      char ok = fcntl(fd, F_SETLK, &fl) == 0 ? 'L' : 'F';
      (void)!write(from_child[1], &ok, 1);
      char c;
      (void)!read(to_child[0], &c, 1);
      fl.l_type = F_UNLCK;
      fcntl(fd, F_SETLK, &fl);
      (void)!write(from_child[1], "U", 1);
      _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    to_child_ = to_child[1];
    from_child_ = from_child[0];
    char c = 0;
    EXPECT_EQ(read(from_child_, &c, 1), 1);
    locked_ = c == 'L';
  }
  bool locked() const { return locked_; }
  void Release() {
    if (pid_ <= 0) return;
    (void)!write(to_child_, "x", 1);
    char c;
    EXPECT_EQ(read(from_child_, &c, 1), 1);
    waitpid(pid_, nullptr, 0);
    close(to_child_);
    close(from_child_);
    pid_ = -1;
  }
  ~LockHolder() { Release(); }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1, from_child_ = -1;
  bool locked_ = false;
};

// Whether a classic fcntl lock on byte 0 can be taken by another process.
bool OtherProcessCanLock(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    _exit(fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixEnvTest, RegionHeldByAnotherProcessIsRefused) {
  WriteFile(dir_ / "base.sqd", "data");
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->OpenFile(dir_ / "BASE.SQD", OpenMode::kReadWrite, &f), 0);
  LockHolder holder(dir_ / "base.sqd");
  ASSERT_TRUE(holder.locked());
  EXPECT_EQ(f->LockRegion(0, 1), 33);
  EXPECT_EQ(f->LockRegion(1, 10), 0);  // other bytes are free
  holder.Release();
  EXPECT_EQ(f->LockRegion(0, 1), 0);
}

TEST_F(PosixEnvTest, OurLockKeepsOtherProcessesOut) {
  WriteFile(dir_ / "base.jhr", "data");
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->OpenFile(dir_ / "base.jhr", OpenMode::kReadWrite, &f), 0);
  ASSERT_EQ(f->LockRegion(0, 1), 0);
  EXPECT_FALSE(OtherProcessCanLock(dir_ / "base.jhr"));
  // Closing another descriptor of the same file does not drop our lock.
  int fd = open((dir_ / "base.jhr").c_str(), O_RDONLY);
  close(fd);
  EXPECT_FALSE(OtherProcessCanLock(dir_ / "base.jhr"));
  // A second open of the same file in this process is somebody else, too.
  std::unique_ptr<File> g;
  ASSERT_EQ(env_->OpenFile(dir_ / "base.jhr", OpenMode::kReadWrite, &g), 0);
  EXPECT_EQ(g->LockRegion(0, 1), 33);
  EXPECT_EQ(f->UnlockRegion(0, 1), 0);
  EXPECT_TRUE(OtherProcessCanLock(dir_ / "base.jhr"));
  EXPECT_EQ(g->LockRegion(0, 1), 0);
  g.reset();  // closing the file releases its lock
  EXPECT_TRUE(OtherProcessCanLock(dir_ / "base.jhr"));
}

TEST_F(PosixEnvTest, ReadOnlyFileTakesAReadLock) {
  WriteFile(dir_ / "msginfo.bbs", "data");
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->OpenFile(dir_ / "msginfo.bbs", OpenMode::kReadOnly, &f), 0);
  ASSERT_EQ(f->LockRegion(0, 1), 0);
  EXPECT_FALSE(OtherProcessCanLock(dir_ / "msginfo.bbs"));
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

void SetOldTime(const std::string& dir) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// Names written in UTF-8 on disk (as Linux programs write accented names)
// are found under their code page 850 spelling in any case, as the paths of
// a configuration read from UTF-8 give them.
TEST(DirCacheTest, Utf8NamesAreFoundUnderTheirCodePage850Spelling) {
  const std::string utf8_E = "\xC3\x89", utf8_e = "\xC3\xA9";  // E and e acute
  const std::string cp850_E = "\x90", cp850_e = "\x82";
  const std::string euro = "\xE2\x82\xAC";  // no code page 850 form
  test::TempDir dir;
  MakeDirs(dir / (utf8_E + "chos"));
  const std::string file = dir / (utf8_E + "chos/R" + utf8_e + "seau.txt");
  WriteFile(file, "x");
  WriteFile(dir / (euro + "uro"), "y");
  PathResolver r;
  for (const std::string& path : {"/" + cp850_E + "chos/r" + cp850_e + "seau.txt",
                                  "/" + cp850_e + "CHOS/R" + cp850_E + "SEAU.TXT",
                                  std::string("/ECHOS/RESEAU.TXT"),  // upper case drops accents
                                  "/" + utf8_E + "chos/R" + utf8_e + "seau.txt"}) {
    SCOPED_TRACE(path);
    ResolvedPath found = r.Resolve(dir.path() + path);
    EXPECT_TRUE(found.exists);
    EXPECT_EQ(found.path, file);
  }
  EXPECT_TRUE(r.Resolve(dir / (euro + "URO")).exists);
  EXPECT_FALSE(r.Resolve(dir / "?uro").exists);
}

// A settled directory is scanned once for any number of lookups; the
// program's own changes keep the scan, other programs' changes renew it.
TEST(DirCacheTest, ScansAreReusedUntilTheDirectoryChanges) {
  test::TempDir dir;
  test::WriteFile(dir / "1.msg", "");
  test::WriteFile(dir / "Lastread", "");
  SetOldTime(dir.path());
  PathResolver r;
  for (int i = 2; i < 20; ++i) EXPECT_FALSE(r.Resolve(dir / (std::to_string(i) + ".MSG")).exists);
  EXPECT_EQ(r.Resolve(dir / "LASTREAD").path, dir / "Lastread");
  EXPECT_EQ(r.cache().scans(), 1);
  // Lower-case names are found without the scan, which keeps only the
  // others: an area of N.msg files costs nothing however large.
  EXPECT_EQ(r.cache().kept_names(), 1u);

  // The program creates 2.msg itself.
  bool fresh = r.cache().Fresh(dir.path());
  EXPECT_TRUE(fresh);
  test::WriteFile(dir / "2.msg", "");
  r.cache().Added(dir.path(), "2.msg", fresh);
  EXPECT_EQ(r.Resolve(dir / "2.MSG").path, dir / "2.msg");
  EXPECT_FALSE(r.Resolve(dir / "3.MSG").exists);
  fresh = r.cache().Fresh(dir.path());
  unlink((dir / "1.msg").c_str());
  r.cache().Removed(dir.path(), "1.msg", fresh);
  EXPECT_FALSE(r.Resolve(dir / "1.MSG").exists);
  EXPECT_EQ(r.cache().scans(), 1);

  // Another program adds a file: the directory time moves, the scan is made
  // again.  A lower-case name is found without it.
  test::WriteFile(dir / "6.msg", "");
  EXPECT_EQ(r.Resolve(dir / "6.MSG").path, dir / "6.msg");
  EXPECT_EQ(r.cache().scans(), 1);
  test::WriteFile(dir / "5.MSG", "");
  EXPECT_EQ(r.Resolve(dir / "5.msg").path, dir / "5.MSG");
  EXPECT_EQ(r.cache().scans(), 2);
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

// When a directory scan can be kept: fine timestamps once they are 50 ms
// old, whole-second ones (file systems that keep no fraction) only after two
// seconds, never when the directory's time lies ahead of the clock.
TEST(DirCacheTest, SettledDirectories) {
  struct Case {
    timespec changed, now;
    bool settled;
  } cases[] = {
      {{100, 500000000}, {100, 510000000}, false},
      {{100, 500000000}, {100, 560000000}, true},
      {{100, 990000000}, {101, 50000000}, true},
      {{100, 0}, {100, 900000000}, false},
      {{100, 0}, {101, 500000000}, false},  // the same second may change again
      {{100, 0}, {102, 0}, true},
      {{100, 500000000}, {99, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirCache::Settled(c.changed, c.now), c.settled)
        << c.changed.tv_sec << "." << c.changed.tv_nsec << " at " << c.now.tv_sec << "."
        << c.now.tv_nsec;
  }
}

// A scan made right after another program changed the directory may miss a
// second change of that program within the same timestamp tick; the
// program's own change must not make that scan permanent.
TEST(DirCacheTest, OwnChangeDoesNotKeepAnUnsettledScan) {
  test::TempDir dir;
  // A directory time ahead of the clock: the scan is not settled.
  struct timespec ahead[2] = {{0, UTIME_OMIT}, {time(nullptr) + 3600, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.path().c_str(), ahead, 0), 0);
  PathResolver r;
  EXPECT_FALSE(r.Resolve(dir / "OTHER.MSG").exists);
  // Another program adds a file within the same tick: the time stays.
  test::WriteFile(dir / "Other.MSG", "x");
  ASSERT_EQ(utimensat(AT_FDCWD, dir.path().c_str(), ahead, 0), 0);
  // Then the program adds one of its own.
  bool fresh = r.cache().Fresh(dir.path());
  test::WriteFile(dir / "1.msg", "");
  r.cache().Added(dir.path(), "1.msg", fresh);
  EXPECT_EQ(r.Resolve(dir / "OTHER.MSG").path, dir / "Other.MSG");
  EXPECT_EQ(r.Resolve(dir / "1.MSG").path, dir / "1.msg");

  // From then on the program's own changes keep the scan: writing message
  // after message does not scan the directory for each one.
  int scans = r.cache().scans();
  for (int n = 2; n < 30; ++n) {
    std::string name = std::to_string(n) + ".msg";
    fresh = r.cache().Fresh(dir.path());
    test::WriteFile(dir / name, "");
    r.cache().Added(dir.path(), name, fresh);
    EXPECT_TRUE(r.Resolve(dir / (std::to_string(n) + ".MSG")).exists);
    EXPECT_FALSE(r.Resolve(dir / (std::to_string(n + 1) + ".MSG")).exists);
  }
  EXPECT_EQ(r.cache().scans(), scans);
}

// Runs the body with the working directory changed, and changes it back.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~ScopedWorkingDirectory() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

// The resolver remembers the directories it has matched; another program
// that removes, renames or recreates one of them in another case must not
// leave the program on the old one.
TEST(PathResolverTest, RememberedDirectoriesFollowOtherPrograms) {
  test::TempDir dir;
  MakeDirs(dir / "Fido/Area");
  WriteFile(dir / "Fido/Area/1.msg", "1");
  for (bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative" : "absolute");
    std::unique_ptr<ScopedWorkingDirectory> cwd;
    std::string base = dir.path() + "/";
    if (relative) {
      cwd = std::make_unique<ScopedWorkingDirectory>(dir.path());
      base = "";
    }
    PathResolver r;
    ResolvedPath p = r.Resolve(base + "FIDO\\AREA\\1.MSG");
    EXPECT_TRUE(p.exists);
    EXPECT_EQ(p.path, base + "Fido/Area/1.msg");
    EXPECT_EQ(r.Resolve(base + "FIDO\\AREA\\").path, base + "Fido/Area/");
    EXPECT_EQ(r.Resolve(base + "FIDO\\AREA\\2.MSG").path, base + "Fido/Area/2.msg");

    // Renamed away, and a new directory of the same name in another case.
    ASSERT_EQ(rename((dir / "Fido/Area").c_str(), (dir / "Fido/Gone").c_str()), 0);
    MakeDirs(dir / "Fido/AREA");
    WriteFile(dir / "Fido/AREA/2.msg", "2");
    p = r.Resolve(base + "FIDO\\AREA\\1.MSG");
    EXPECT_FALSE(p.exists);
    EXPECT_EQ(p.path, base + "Fido/AREA/1.msg");
    p = r.Resolve(base + "FIDO/AREA/2.MSG");
    EXPECT_TRUE(p.exists);
    EXPECT_EQ(p.path, base + "Fido/AREA/2.msg");
    EXPECT_EQ(r.Resolve(base + "fido/area/").path, base + "Fido/AREA/");

    // Removed: everything from the missing directory on is a new name.
    unlink((dir / "Fido/AREA/2.msg").c_str());
    ASSERT_EQ(rmdir((dir / "Fido/AREA").c_str()), 0);
    p = r.Resolve(base + "FIDO/AREA/2.MSG");
    EXPECT_FALSE(p.exists);
    EXPECT_EQ(p.path, base + "Fido/area/2.msg");
    EXPECT_EQ(r.Resolve(base + "FIDO\\AREA\\").path, base + "Fido/area/");

    // Replaced by a plain file.
    WriteFile(dir / "Fido/area", "");
    EXPECT_FALSE(r.Resolve(base + "FIDO/AREA/2.MSG").exists);
    unlink((dir / "Fido/area").c_str());
    ASSERT_EQ(rename((dir / "Fido/Gone").c_str(), (dir / "Fido/Area").c_str()), 0);
  }
}

// The Env's answers for a remembered directory that another program removed.
TEST_F(PosixEnvTest, RemovedDirectoryIsPathNotFound) {
  MakeDirs(dir_ / "Fido/Area");
  WriteFile(dir_ / "Fido/Area/1.msg", "1");
  DirEntry e;
  EXPECT_EQ(env_->FindFile(dir_.path() + "/FIDO/AREA/1.MSG", &e), 0);
  EXPECT_EQ(env_->FindFile(dir_.path() + "/FIDO/AREA/2.MSG", &e), 2);
  unlink((dir_ / "Fido/Area/1.msg").c_str());
  ASSERT_EQ(rmdir((dir_ / "Fido/Area").c_str()), 0);
  EXPECT_EQ(env_->FindFile(dir_.path() + "/FIDO/AREA/1.MSG", &e), 3);
  EXPECT_EQ(env_->FindFile(dir_.path() + "/FIDO/AREA/2.MSG", &e), 3);
  std::unique_ptr<File> f;
  EXPECT_EQ(env_->OpenFile(dir_.path() + "/FIDO/AREA/1.MSG", OpenMode::kReadOnly, &f), 3);
  EXPECT_EQ(env_->OpenFile(dir_.path() + "/FIDO/AREA/3.msg", OpenMode::kCreateNew, &f), 3);
  EXPECT_EQ(env_->OpenFile(dir_.path() + "/FIDO/AREA/3.MSG", OpenMode::kCreate, &f), 3);
  EXPECT_FALSE(env_->DirectoryExists(dir_.path() + "/FIDO/AREA/"));

  // Made again in another case, with its file spelt as the program asks.
  MakeDirs(dir_ / "Fido/AREA");
  WriteFile(dir_ / "Fido/AREA/1.MSG", "again");
  EXPECT_EQ(env_->FindFile(dir_.path() + "/FIDO/AREA/1.MSG", &e), 0);
  ASSERT_EQ(env_->OpenFile(dir_.path() + "/FIDO/AREA/1.MSG", OpenMode::kReadOnly, &f), 0);
  EXPECT_EQ(f->path(), dir_ / "Fido/AREA/1.MSG");
  EXPECT_EQ(env_->OpenFile(dir_.path() + "/FIDO/AREA/1.msg", OpenMode::kCreateNew, &f), 80);
  EXPECT_EQ(ReadFile(dir_ / "Fido/AREA/1.MSG"), "again");
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

// Where a child process writes its console: standard output a terminal or a
// pipe; standard error another pipe, or the same file as standard output.
struct ConsoleSetup {
  bool tty = false;
  bool same_stderr = false;
  bool error = false;  // ConsoleErrorWrite instead of ConsoleWrite
};
struct ConsoleOutput {
  std::string out;
  std::string err;
};

std::string Drain(int fd) {
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fd);
  return got;
}

// What the console shows of text written by a child process under the given
// locale.
ConsoleOutput ConsoleBytes(const ConsoleSetup& setup, const char* lang, const std::string& text) {
  int out_fd = -1, child_fd = -1;
  if (setup.tty) {
    out_fd = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(out_fd, 0);
    EXPECT_EQ(grantpt(out_fd), 0);
    EXPECT_EQ(unlockpt(out_fd), 0);
    child_fd = open(ptsname(out_fd), O_RDWR | O_NOCTTY);
    EXPECT_GE(child_fd, 0);
    struct termios raw;
    tcgetattr(child_fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(child_fd, TCSANOW, &raw);
  } else {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    out_fd = fds[0];
    child_fd = fds[1];
  }
  int err_fds[2];
  EXPECT_EQ(pipe(err_fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    setenv("LANG", lang, 1);
    dup2(child_fd, 1);
    dup2(setup.same_stderr ? child_fd : err_fds[1], 2);
    if (setup.error) {
      PosixEnv()->ConsoleErrorWrite(text);
    } else {
      PosixEnv()->ConsoleWrite(text);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(child_fd);
  close(err_fds[1]);
  ConsoleOutput got;
  got.out = Drain(out_fd);
  got.err = Drain(err_fds[0]);
  return got;
}

// Console text is code page 850: converted to UTF-8 when the locale uses
// UTF-8, whether or not the console is a terminal (a cron mail is read by a
// person too); the bytes as they are otherwise.
TEST(ConsoleTest, Cp850ConvertedWhenTheLocaleUsesUtf8) {
  const std::string text = "El\x82ve \xC9\xCD\xBB";  // e-acute, box drawing
  const std::string utf8 = "El\xC3\xA9ve \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97";
  struct Case {
    bool tty;
    const char* lang;
    std::string shown;
  } cases[] = {
      {true, "fr_FR.UTF-8", utf8},
      {false, "fr_FR.UTF-8", utf8},
      {true, "fr_FR.ISO-8859-1", text},
      {false, "C", text},
  };
  for (const Case& c : cases) {
    ConsoleSetup setup;
    setup.tty = c.tty;
    EXPECT_EQ(ConsoleBytes(setup, c.lang, text).out, c.shown)
        << (c.tty ? "terminal, " : "pipe, ") << c.lang;
  }
}

// Progress lines (ending with a lone CR) only make sense on a terminal.
TEST(ConsoleTest, ProgressLinesOnlyOnATerminal) {
  const std::string text =
      "Area\r"
      "Msg 100/300\rDone\r\nTotals.\nAsk ?";
  ConsoleSetup setup;
  setup.tty = true;
  EXPECT_EQ(ConsoleBytes(setup, "C", text).out, text);
  setup.tty = false;
  EXPECT_EQ(ConsoleBytes(setup, "C", text).out, "Done\r\nTotals.\nAsk ?");
}

// An error also goes to standard error when standard output is no terminal
// and standard error is another file.
TEST(ConsoleTest, ErrorsAlsoOnStandardErrorWithoutATerminal) {
  const std::string text = "\nError : Can not open base\n";
  struct Case {
    bool tty, same_stderr;
    std::string out, err;
  } cases[] = {
      {false, false, text, "Error : Can not open base\n"},
      {false, true, text, ""},
      {true, false, text, ""},
  };
  for (const Case& c : cases) {
    ConsoleSetup setup;
    setup.tty = c.tty;
    setup.same_stderr = c.same_stderr;
    setup.error = true;
    ConsoleOutput got = ConsoleBytes(setup, "C", text);
    EXPECT_EQ(got.out, c.out) << c.tty << c.same_stderr;
    EXPECT_EQ(got.err, c.err) << c.tty << c.same_stderr;
  }
  // Plain console text never goes there.
  EXPECT_EQ(ConsoleBytes({}, "C", "Processing\n").err, "");
}

}  // namespace
}  // namespace kes
