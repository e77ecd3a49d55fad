// End-to-end runs of the message area definitions: AREA lines and the area
// files of other programs read by the real executable, then its exit code
// and log.  The errors of an area file name the file's own line; the lines
// of the configuration after it are counted on as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/text.h"
#include "util/testutil.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

// Each test gets a fresh tmp_ directory that holds the configuration, the area files and run.log.
class AreasE2eTest : public ::testing::Test {
 protected:
  // Writes an area file; gives its name as the configuration reader hands
  // it to the readers (upper case).
  std::string AreaFile(const std::string& name, const std::string& bytes) {
    test::WriteFile(tmp_ / name, bytes);
    // The full path is upper-cased so that expectations built from the return value match the
    // names the program prints in its log.
    return UpperCase(tmp_ / name);
  }

  test::RunResult Run(const std::string& config) {
    test::WriteFile(tmp_ / "kes.cfg", config);
    // The locale is pinned to C so the run does not depend on the caller's environment; the LOG:
    // argument sends the log to run.log in tmp_.
    return test::RunKestrune({tmp_ / "kes.cfg", "LOG:" + tmp_ / "run.log"}, tmp_.path(),
                             {"LC_ALL=C", "LANG=C"});
  }

  Lines Log() const { return test::LogTexts(test::ReadFile(tmp_ / "run.log")); }
  // Keeps the log lines that begin with prefix, in log order; a line shorter than prefix compares
  // unequal and is dropped.
  Lines LogStarting(const std::string& prefix) const {
    Lines found;
    for (const std::string& line : Log()) {
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    }
    return found;
  }

  test::TempDir tmp_;
};

TEST_F(AreasE2eTest, AreasOfEveryFileKindInTheOrderMet) {
  // The first line, the board name, is skipped; the expected log shows "$" before a path read as a
  // Squish area and a bare number as a Hudson board.
  const std::string bbs = AreaFile("areas.bbs", "My BBS\r\n$/sq/fido Fido.General\r\n12 HUD\r\n");
  const std::string cfg = AreaFile("squish.cfg", "NetArea NETMAIL /msg/net\r\n");
  // A 512-byte zeroed record with text placed at three offsets; the expected log shows it read as
  // area LOCAL, a Local *.MSG area whose path keeps its case.
  std::string lora(512, '\0');
  lora.replace(0, 5, "Local");
  lora.replace(72, 10, "/msg/Local");
  lora.replace(171, 5, "local");
  const std::string dat = AreaFile("sysmsg.dat", lora);
  // FIRST, then the three area files, then LAST: the expected list below keeps exactly this order.
  test::RunResult r =
      Run("V128OK\nLOGLEVEL 3\nAREA FIRST \"d\" JE /jam/first\n"
          "AREAFILE AREASBBS " +
          bbs + "\nAREAFILE Squish " + cfg + "\nAREAFILE LORA " + dat +
          "\nAREA LAST \"d\" FL /msg/last/\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // *.MSG paths gain a trailing backslash unless they already end in a slash, as LAST shows.
  EXPECT_EQ(LogStarting("  Msg area : "),
            (Lines{"  Msg area : FIRST                JAM    EchoMail /JAM/FIRST",
                   "  Msg area : FIDO.GENERAL         Squish EchoMail /SQ/FIDO",
                   "  Msg area : HUD                  Hudson EchoMail 12",
                   "  Msg area : NETMAIL              *.MSG  NetMail  /MSG/NET\\",
                   "  Msg area : LOCAL                *.MSG  Local    /msg/Local\\",
                   "  Msg area : LAST                 *.MSG  Local    /MSG/LAST/"}));
  const Lines log = Log();
  // Each file kind logs its own opening and closing line; only their presence is checked, not
  // their order.
  for (const std::string& line :
       {"> Processing area definition file " + bbs, std::string("< Off Areas.BBS"),
        "> Processing Squish.Cfg file " + cfg, std::string("< Off Squish.Cfg"),
        "> Processing Lora SysMsg.Dat (" + dat + ")", std::string("< Off Lora SysMsg.Dat")}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

TEST_F(AreasE2eTest, FaultsNameTheLineOfTheFileTheyAreIn) {
  const std::string bbs = AreaFile("areas.bbs", "Name\r\n; c\r\n/msg/a A.ONE\r\n!/jam/x\r\n");
  const std::string good_bbs = AreaFile("good.bbs", "Name\r\n/msg/a A.ONE\r\n");
  const std::string empty = AreaFile("empty.bbs", "");
  const std::string cfg = AreaFile("squish.cfg", "; c\r\n\r\nEchoArea fido.sysop /y\r\n");
  // Never written, so the LORA reader cannot open it.
  const std::string dat = UpperCase(tmp_ / "nothere.dat");
  const struct {
    std::string config;  // after the first line, V128OK
    std::string error;
  } cases[] = {
      {"AREAFILE AREASBBS " + bbs + "\n", "Bad area definition in area file (" + bbs + ") line #4"},
      {"\nAREAFILE AREASBBS " + good_bbs + "\n; after the file\nAREA X \"d\"\n",
       "Missing closing quote line #5"},
      {"AREA FIDO.SYSOP \"d\" FE /x\nAREAFILE SQUISH " + cfg + "\n",
       "Duplicate area definition in Squish.Cfg (" + cfg + " : FIDO.SYSOP) line #3"},
      {"AREAFILE AREASBBS " + empty + "\n", "Area file is empty line #2"},
      {"LOGLEVEL 2\nAREAFILE LORA " + dat + "\n", "Can not open file (" + dat + ") line #3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    test::RunResult r = Run("V128OK\n" + c.config);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    Lines errors = LogStarting("Error : ");
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_EQ(errors[0], "Error : " + c.error);
    // Removes the log so that each case reads only the log of its own run.
    std::remove((tmp_ / "run.log").c_str());
  }
}

}  // namespace
}  // namespace kes
