// The directory cache of the path resolver: when a scan may be kept, and
// how remembered directories follow the changes of other programs.
#include "platform/dir_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include <string>

#include "platform/paths.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::MakeDirs;
using test::WriteFile;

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

TEST(DirCacheTest, SpellingsOfAName) {
  std::vector<std::string> s;
  ASSERT_TRUE(DirCache::Spellings("12.msg", &s));
  EXPECT_EQ(s.size(), 8u);
  EXPECT_NE(std::find(s.begin(), s.end(), "12.MsG"), s.end());
  ASSERT_TRUE(DirCache::Spellings("2.MSG", &s));
  EXPECT_EQ(s.size(), 8u);
  EXPECT_NE(std::find(s.begin(), s.end(), "2.msg"), s.end());
  EXPECT_TRUE(DirCache::Spellings("0001", &s));
  EXPECT_EQ(s, std::vector<std::string>{"0001"});
  EXPECT_FALSE(DirCache::Spellings("lastread", &s));  // far too many
  EXPECT_FALSE(DirCache::Spellings("\x82.msg", &s));  // e-acute folds like seven bytes
}

// In a large directory the numbers of an area that do not exist are looked
// for spelling by spelling, without a scan whose cost would grow with the
// area; other spellings are found all the same, and the choice among them
// is the scan's.
TEST(DirCacheTest, LargeDirectoryIsNotScannedForAFewNames) {
  test::TempDir dir;
  for (int n = 1; n <= 3000; ++n) WriteFile(dir / (std::to_string(n) + ".msg"), "");
  WriteFile(dir / "3001.MSG", "");
  WriteFile(dir / "3002.Msg", "");
  WriteFile(dir / "3002.MSG", "");
  SetOldTime(dir.path());
  PathResolver r;
  EXPECT_EQ(r.Resolve(dir / "3001.msg").path, dir / "3001.MSG");
  EXPECT_EQ(r.Resolve(dir / "3002.msg").path, dir / "3002.MSG");
  // A caller that found the name as written missing has the other
  // spellings looked for, not that one again.
  EXPECT_EQ(r.Resolve(dir / "3001.msg", true).path, dir / "3001.MSG");
  for (int n = 3003; n < 3100; ++n) {
    EXPECT_FALSE(r.Resolve(dir / (std::to_string(n) + ".msg")).exists) << n;
  }
  EXPECT_EQ(r.cache().scans(), 0);
  EXPECT_EQ(r.cache().spelled(), 100);
  // A name of many spellings is found by the scan.
  WriteFile(dir / "LastRead", "");
  SetOldTime(dir.path());
  EXPECT_EQ(r.Resolve(dir / "lastread").path, dir / "LastRead");
  EXPECT_EQ(r.cache().scans(), 1);
  // Past the budget of a directory, a scan serves the lookups.
  test::TempDir other;
  for (int n = 1; n <= 3000; ++n) WriteFile(other / (std::to_string(n) + ".msg"), "");
  SetOldTime(other.path());
  for (int n = 4000; n < 4000 + DirCache::kSpellingBudget + 10; ++n) {
    EXPECT_FALSE(r.Resolve(other / (std::to_string(n) + ".msg")).exists) << n;
  }
  EXPECT_EQ(r.cache().scans(), 2);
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

}  // namespace
}  // namespace kes
