// The installed program: what cmake --install and the Debian package put
// where, the installed binary run on the configuration of its prefix, and
// the manual pages rendered without a warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/config_file.h"
#include "util/testutil.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

const char* const kManPages[] = {"kestrune.1", "kestrune.cfg.5"};
// What an installation holds, relative to its prefix.
const char* const kInstalled[] = {
    "bin/kestrune",
    "share/man/man1/kestrune.1",
    "share/man/man5/kestrune.cfg.5",
    "share/doc/kestrune/README.md",
    "share/doc/kestrune/examples/kestrune.cfg",
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(InstallTest, InstallsIntoAPrefixAndTheInstalledProgramRuns) {
  test::TempDir prefix;
  std::string out, err;
  ASSERT_EQ(
      test::RunProgram({KES_CMAKE_COMMAND, "--install", KES_BUILD_DIR, "--prefix", prefix.path()},
                       {}, &out, &err),
      0)
      << out << err;
  for (const char* file : kInstalled) EXPECT_TRUE(test::FileExists(prefix / file)) << file;

  // No configuration beside the program: the one in etc/ of the prefix,
  // with its log beside it, from any working directory and without LOG:.
  const std::string etc = prefix / "etc/kestrune";
  test::MakeDirs(etc);
  test::WriteFile(etc + "/kestrune.cfg", "V128OK\n");
  const std::string program = prefix / "bin/kestrune";
  ASSERT_EQ(test::RunProgram({program, "--help"}, {"LANG=C"}, &out, &err), 0) << out << err;
  EXPECT_TRUE(Contains(out, "Configuration file: " + etc + "/kestrune.cfg\n")) << out;
  EXPECT_TRUE(Contains(out, "Log file:           " + etc + "/kestrune.log\n")) << out;
  ASSERT_EQ(test::RunProgram({"/usr/bin/env", "-i", "-C", "/", program}, {}, &out, &err), 0)
      << out << err;
  Lines log = test::LogTexts(test::ReadFile(etc + "/kestrune.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "----------------------------------- Kestrune End");
}

// cpack -G DEB gives a package that dpkg installs and removes cleanly (into
// a root of its own, so that the machine is left alone).
TEST(InstallTest, DebianPackageInstallsAndRemovesCleanly) {
  const std::string dpkg = test::FindProgram("dpkg");
  if (dpkg.empty()) GTEST_SKIP() << "no dpkg: not a Debian system";
  test::TempDir work;
  std::string out, err;
  ASSERT_EQ(
      test::RunProgram({KES_CPACK_COMMAND, "-G", "DEB", "--config",
                        std::string(KES_BUILD_DIR) + "/CPackConfig.cmake", "-B", work / "package"},
                       {}, &out, &err),
      0)
      << out << err;
  std::string deb;
  for (const std::string& line : {out}) {
    size_t at = line.find(work / "package/kestrune_");
    if (at != std::string::npos) deb = line.substr(at, line.find(".deb", at) + 4 - at);
  }
  ASSERT_TRUE(test::FileExists(deb)) << out;

  // An empty dpkg database in a root of its own.
  const std::string root = work / "root";
  test::MakeDirs(root + "/var/lib/dpkg/updates");
  test::MakeDirs(root + "/var/lib/dpkg/info");
  test::WriteFile(root + "/var/lib/dpkg/status", "");
  const Lines base = {dpkg,
                      "--root=" + root,
                      "--force-not-root",
                      "--force-depends",
                      "--force-script-chrootless",
                      "--log=/dev/null"};
  Lines install = base;
  install.insert(install.end(), {"--install", deb});
  ASSERT_EQ(test::RunProgram(install, {}, &out, &err), 0) << out << err;
  for (const char* file : kInstalled) {
    EXPECT_TRUE(test::FileExists(root + "/usr/" + file)) << file;
  }
  Lines remove = base;
  remove.insert(remove.end(), {"--purge", "kestrune"});
  ASSERT_EQ(test::RunProgram(remove, {}, &out, &err), 0) << out << err;
  for (const char* file : kInstalled) {
    EXPECT_FALSE(test::FileExists(root + "/usr/" + file)) << file;
  }
  EXPECT_FALSE(test::FileExists(root + "/usr/share/doc/kestrune"));
}

TEST(InstallTest, ManualPagesRenderWithoutWarnings) {
  const std::string groff = test::FindProgram("groff");
  ASSERT_FALSE(groff.empty()) << "groff is installed by scripts/install-deps.sh";
  for (const char* page : kManPages) {
    const std::string path = std::string(KES_BUILD_DIR) + "/man/" + page;
    ASSERT_TRUE(test::FileExists(path)) << path;
    std::string out, err;
    EXPECT_EQ(test::RunProgram({groff, "-t", "-man", "-ww", "-z", path}, {}, &out, &err), 0)
        << page;
    EXPECT_EQ(err, "") << page;
  }
}

// Every keyword the configuration reader knows has its entry in the manual.
TEST(InstallTest, EveryKeywordIsInTheManual) {
  const std::string manual = test::ReadFile(test::SourceDir() + "/man/kestrune.cfg.5.scd");
  ASSERT_FALSE(manual.empty());
  for (const std::string& keyword : ConfigKeywordNames()) {
    EXPECT_TRUE(Contains(manual, "*" + keyword + "*")) << keyword;
  }
}

}  // namespace
}  // namespace kes
