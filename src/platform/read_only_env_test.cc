#include "platform/read_only_env.h"

#include <gtest/gtest.h>

#include <string>

#include "util/testutil.h"

namespace kes {
namespace {

using test::FileExists;
using test::ReadFile;
using test::WriteFile;

class ReadOnlyEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDirs(dir_ / "sub");
    WriteFile(dir_ / "sub/Base.SQD", "stored bytes");
  }
  // The contents of every file of the directory, by name.
  std::string Tree() const {
    return ReadFile(dir_ / "sub/Base.SQD") + "|" + (FileExists(dir_ / "sub/new") ? "new" : "") +
           (FileExists(dir_ / "sub/other") ? "other" : "");
  }
  std::string ReadWhole(File* f) {
    std::string out(64, '\0');
    size_t got = 0;
    EXPECT_EQ(f->Seek(0), 0);
    EXPECT_EQ(f->Read(out.data(), out.size(), &got), 0);
    out.resize(got);
    return out;
  }

  test::TempDir dir_;
  ReadOnlyEnv env_{PosixEnv()};
};

// An existing file is read and locked as usual, and never changed, whatever
// the mode it is opened with.
TEST_F(ReadOnlyEnvTest, ExistingFilesAreReadButNotChanged) {
  const std::string before = Tree();
  for (OpenMode mode :
       {OpenMode::kReadOnly, OpenMode::kReadWrite, OpenMode::kOpenOrCreate, OpenMode::kAppend}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::unique_ptr<File> f;
    ASSERT_EQ(env_.OpenFile(dir_.path() + "/SUB/base.sqd", mode, &f), 0);
    EXPECT_EQ(f->path(), dir_ / "sub/Base.SQD");
    // A file opened for appending is opened for writing only.
    if (mode != OpenMode::kAppend) {
      EXPECT_EQ(ReadWhole(f.get()), "stored bytes");
    }
    int64_t size = 0;
    EXPECT_EQ(f->Size(&size), 0);
    EXPECT_EQ(size, 12);
    if (mode != OpenMode::kReadOnly) {
      EXPECT_EQ(f->Write("x", 1), kOsAccessDenied);
      EXPECT_EQ(f->Seek(3), 0);
      EXPECT_EQ(f->Truncate(), kOsAccessDenied);
    }
  }
  std::unique_ptr<File> f;
  EXPECT_EQ(env_.OpenFile(dir_ / "sub/base.sqd", OpenMode::kCreate, &f), kOsAccessDenied);
  EXPECT_EQ(env_.LastFailure().path, dir_ / "sub/Base.SQD");
  EXPECT_EQ(env_.LastFailure().reason, "not changed by a dry run");
  EXPECT_EQ(env_.OpenFile(dir_ / "sub/base.sqd", OpenMode::kCreateNew, &f), kOsFileExists);
  EXPECT_EQ(Tree(), before);
}

TEST_F(ReadOnlyEnvTest, LocksAreTakenOnTheRealFile) {
  std::unique_ptr<File> f, g;
  ASSERT_EQ(env_.OpenFile(dir_ / "sub/Base.SQD", OpenMode::kReadWrite, &f), 0);
  ASSERT_EQ(PosixEnv()->OpenFile(dir_ / "sub/Base.SQD", OpenMode::kReadWrite, &g), 0);
  EXPECT_EQ(f->LockRegion(0, 1), 0);
  EXPECT_EQ(g->LockRegion(0, 1), kOsLockViolation);  // another program meets the lock
  EXPECT_EQ(f->UnlockRegion(0, 1), 0);
  EXPECT_EQ(g->LockRegion(0, 1), 0);
}

// A file that would be created lives in memory while it is open.
TEST_F(ReadOnlyEnvTest, NewFilesLiveInMemoryWhileOpen) {
  for (OpenMode mode : {OpenMode::kOpenOrCreate, OpenMode::kCreate, OpenMode::kCreateNew}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::unique_ptr<File> f;
    ASSERT_EQ(env_.OpenFile(dir_.path() + "/SUB/NEW", mode, &f), 0);
    EXPECT_EQ(f->path(), dir_ / "sub/new");
    EXPECT_EQ(ReadWhole(f.get()), "");
    EXPECT_EQ(f->Seek(4), 0);
    EXPECT_EQ(f->Write("abc", 3), 0);
    EXPECT_EQ(f->Tell(), 7);
    EXPECT_EQ(ReadWhole(f.get()), std::string(4, '\0') + "abc");
    EXPECT_EQ(f->Seek(5), 0);
    EXPECT_EQ(f->Truncate(), 0);
    int64_t size = 0;
    EXPECT_EQ(f->Size(&size), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(f->LockRegion(0, 1), 0);
    EXPECT_FALSE(FileExists(dir_ / "sub/new"));
  }
  // Gone once closed; a missing file is not made by the modes that open
  // existing files only, nor in a missing directory.
  std::unique_ptr<File> f;
  EXPECT_EQ(env_.OpenFile(dir_ / "sub/new", OpenMode::kReadWrite, &f), kOsFileNotFound);
  EXPECT_EQ(env_.OpenFile(dir_ / "sub/new", OpenMode::kReadOnly, &f), kOsFileNotFound);
  EXPECT_EQ(env_.OpenFile(dir_ / "sub/new", OpenMode::kAppend, &f), kOsFileNotFound);
  EXPECT_EQ(env_.OpenFile(dir_ / "none/new", OpenMode::kOpenOrCreate, &f), kOsPathNotFound);
}

TEST_F(ReadOnlyEnvTest, NamesAndDirectoriesAreNotChanged) {
  const std::string before = Tree();
  const std::string base = dir_ / "sub/Base.SQD";
  EXPECT_EQ(env_.DeleteFile(base), kOsAccessDenied);
  EXPECT_EQ(env_.RenameFile(base, dir_ / "sub/other"), kOsAccessDenied);
  EXPECT_EQ(env_.ReplaceFile(base, dir_ / "sub/other"), kOsAccessDenied);
  EXPECT_EQ(env_.CreateDirectory(dir_ / "sub/dir"), kOsAccessDenied);
  EXPECT_EQ(env_.LastFailure().error, kOsAccessDenied);
  EXPECT_EQ(env_.LastFailure().path, dir_ / "sub/dir");
  EXPECT_FALSE(env_.DirectoryExists(dir_ / "sub/dir"));
  EXPECT_EQ(Tree(), before);
  // A failure of the system itself is still the system's.
  std::vector<DirEntry> entries;
  EXPECT_EQ(env_.ListDirectory(dir_ / "none", &entries), kOsPathNotFound);
  EXPECT_NE(env_.LastFailure().reason, "not changed by a dry run");
}

}  // namespace
}  // namespace kes
