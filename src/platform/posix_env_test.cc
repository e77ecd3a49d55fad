#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/env.h"
#include "platform/paths.h"
#include "util/foreign_lock.h"
#include "util/mem_env.h"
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

// A file written unnamed appears only when linked, whole, and never over
// an existing name in any case; one that is never linked leaves nothing.
// The in-memory file system of the tests keeps the same contract.
TEST_F(PosixEnvTest, UnnamedFilesAppearOnlyWhenLinked) {
  test::MemEnv mem;
  for (Env* env : {env_, static_cast<Env*>(&mem)}) {
    SCOPED_TRACE(env == env_ ? "posix" : "memory");
    const std::string dir = env == env_ ? dir_ / "Area" : "/Area";
    if (env == env_) {
      MakeDirs(dir);
      WriteFile(dir + "/2.MSG", "taken");
    } else {
      mem.Put(dir + "/2.MSG", "taken");
    }
    auto names = [&]() {
      std::vector<DirEntry> entries;
      EXPECT_EQ(env->ListDirectory(dir, &entries), 0);
      std::vector<std::string> out;
      for (const DirEntry& e : entries) out.push_back(e.name);
      return out;
    };
    std::unique_ptr<File> f;
    ASSERT_EQ(env->CreateUnnamedFile(dir + "\\", &f), 0);
    ASSERT_EQ(f->Write("hello", 5), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"2.MSG"});  // not there yet
    EXPECT_EQ(env->LinkUnnamedFile(f.get(), dir + "/2.msg"), kOsFileExists);
    EXPECT_EQ(env->LastFailure().error, kOsFileExists);
    ASSERT_EQ(env->LinkUnnamedFile(f.get(), dir + "/1.msg"), 0);
    EXPECT_EQ(env->LinkUnnamedFile(f.get(), dir + "/3.msg"), kOsInvalidHandle);  // named once
    f.reset();
    EXPECT_EQ(names(), (std::vector<std::string>{"1.msg", "2.MSG"}));
    std::unique_ptr<File> in;
    ASSERT_EQ(env->OpenFile(dir + "/1.MSG", OpenMode::kReadOnly, &in), 0);
    EXPECT_EQ(ReadAll(in.get()), "hello");

    ASSERT_EQ(env->CreateUnnamedFile(dir, &f), 0);
    ASSERT_EQ(f->Write("lost", 4), 0);
    f.reset();  // never linked
    EXPECT_EQ(names(), (std::vector<std::string>{"1.msg", "2.MSG"}));
    EXPECT_EQ(env->CreateUnnamedFile(dir + "/none", &f), kOsPathNotFound);
  }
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

// Another process: test::ForeignLockHolder holds a classic fcntl lock on
// byte 0, test::ForeignCanLock tries one.

TEST_F(PosixEnvTest, RegionHeldByAnotherProcessIsRefused) {
  WriteFile(dir_ / "base.sqd", "data");
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->OpenFile(dir_ / "BASE.SQD", OpenMode::kReadWrite, &f), 0);
  test::ForeignLockHolder holder(dir_ / "base.sqd");
  ASSERT_TRUE(holder.holding());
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
  EXPECT_FALSE(test::ForeignCanLock(dir_ / "base.jhr"));
  // Closing another descriptor of the same file does not drop our lock.
  int fd = open((dir_ / "base.jhr").c_str(), O_RDONLY);
  close(fd);
  EXPECT_FALSE(test::ForeignCanLock(dir_ / "base.jhr"));
  // A second open of the same file in this process is somebody else, too.
  std::unique_ptr<File> g;
  ASSERT_EQ(env_->OpenFile(dir_ / "base.jhr", OpenMode::kReadWrite, &g), 0);
  EXPECT_EQ(g->LockRegion(0, 1), 33);
  EXPECT_EQ(f->UnlockRegion(0, 1), 0);
  EXPECT_TRUE(test::ForeignCanLock(dir_ / "base.jhr"));
  EXPECT_EQ(g->LockRegion(0, 1), 0);
  g.reset();  // closing the file releases its lock
  EXPECT_TRUE(test::ForeignCanLock(dir_ / "base.jhr"));
}

TEST_F(PosixEnvTest, ReadOnlyFileTakesAReadLock) {
  WriteFile(dir_ / "msginfo.bbs", "data");
  std::unique_ptr<File> f;
  ASSERT_EQ(env_->OpenFile(dir_ / "msginfo.bbs", OpenMode::kReadOnly, &f), 0);
  ASSERT_EQ(f->LockRegion(0, 1), 0);
  EXPECT_FALSE(test::ForeignCanLock(dir_ / "msginfo.bbs"));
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
