/*
 * Tests ReadConfigFile by writing configurations into a temporary directory and reading them
 * through a fake environment that records the console. Read and ReadFile clear the console, run
 * the reader, and return either "" for a file read to its end or the console text of the fatal
 * error, checking that the exit code is 1. The fixture resets every setting and module list before
 * and after each test, and the table-driven test resets again before each case, because values and
 * duplicate checks would otherwise leak from one configuration to the next.
 */
#include "app/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/msgarea.h"
#include "areas/written_areas.h"
#include "fileservices/filearea.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "support/locking.h"
#include "util/fake_env.h"
#include "util/settings_test.h"
#include "util/testutil.h"

namespace kes {
namespace {

// Puts every setting the reader touches back to its default, and empties
// the lists it fills.
void ResetSettingsAndLists() {
  test::SettingsTest::ResetAll();
  MsgAreas.clear();
  AfxScan.clear();
  NFAScan.clear();
  AFLScan.clear();
  FStScan.clear();
  FileAreas.clear();
  // A definition left over by one case would make the next case's first AREASWRITTENTO a second
  // one, so it is written out here when present.
  if (WrittenAreasDefined()) WriteWrittenAreas();
}

class ConfigFileTest : public test::SettingsTest {
 protected:
  void SetUp() override { ResetSettingsAndLists(); }
  void TearDown() override {
    // Some tests open a log file in the temporary directory, so it is closed before the settings,
    // its name included, are reset.
    CloseLog();
    ResetSettingsAndLists();
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ / name;
    test::WriteFile(path, text);
    return path;
  }
  // Reads a configuration; gives the console text of the fatal error that
  // ended it, or "" when it was read to its end.
  std::string Read(const std::string& text) { return ReadFile(Write("main.cfg", text)); }
  std::string ReadFile(const std::string& path) {
    // Only this read's output is returned; text from an earlier read or from the setup is dropped.
    env_.ClearConsole();
    try {
      ReadConfigFile(path);
    } catch (const ProgramExit& e) {
      // Every fatal error of the reader exits with code 1; any other exception is not caught here
      // and fails the test.
      EXPECT_EQ(e.code, 1);
      return env_.console();
    }
    // An empty string means no fatal error happened.
    return "";
  }

  test::TempDir dir_;
  test::FakeEnv env_;
};

TEST_F(ConfigFileTest, ErrorsWithTheirLineNumbers) {
  struct Case {
    std::string config;
    std::string error;
  };
  // Values are chosen at the edges: 65536 is one past the 16-bit range, 2000000001 one past the
  // Squish limit, 99999999999 wider than 32 bits, and 65636 a number whose low 16 bits are 100, so
  // a wrapped value would pass the NFAMEMOSIZE range. "HudsonUserNo abc" shows that keywords are
  // matched in any case and that the argument is upper-cased before the message quotes it. The
  // comment-and-blank-lines case shows skipped lines still counted, giving line #4.
  const Case cases[] = {
      {"SQUISHUSERNO 65536", "Bad value for SquishUserNo (0-65535 allowed) line #1"},
      {"SQUISHUSERNO two", "Bad value for SquishUserNo (0-65535 allowed) line #1"},
      {"FIDOUSERNO -1", "Bad value for FidoUserNo (0-65535 allowed) (-1) line #1"},
      {"; comment\n\n \t\nLOGLEVEL 3 ; verbose", "Bad value for log level line #4"},
      {"SQUISHMAXMSG 2000000001", "Bad value for SquishMaxMessage (0-2G allowed) line #1"},
      {"SQUISHMAXMSG -1", "Bad value for SquishMaxMessage (0-2G allowed) line #1"},
      {"SQUISHMAXMSG 99999999999", "Bad value for SquishMaxMessage (0-2G allowed) line #1"},
      {"LOGSIZELIMIT 100k", "Invalid log file size limit line #1"},
      {"JAMUSERCRC 12x", "Bad numeric value line #1"},
      {"AFXMAXANSWERS 70000", "Bad numeric value line #1"},
      {"AFXMAXDESCLINES", "Bad numeric value line #1"},
      {"LOCKMAXDELAY -5", "Bad numeric value line #1"},
      {"NFAMEMOSIZE 99", "NFAMemoSize should be greater than 99 and less than 16301 line #1"},
      {"NFAMEMOSIZE 16301", "NFAMemoSize should be greater than 99 and less than 16301 line #1"},
      {"NFAMEMOSIZE 65636", "NFAMemoSize should be greater than 99 and less than 16301 line #1"},
      {"NFAMEMOSIZE many", "Bad numeric value line #1"},
      {"HudsonUserNo abc", "Bad Hudson user no (ABC) line #1"},
      {"ADDRESS 2:999", "Invalid network address line #1"},
      {"NFAANNOUNCE A\nNFAANNOUNCE B", "NFAAnnArea already defined line #2"},
      {"STATFTR\nENDTXT\nSTATFTR\nENDTXT",
       "Messages Statistics messages' footer already defined line #3"},
      {"AFXFOUNDHDR\nEndTxt\nAFXFOUNDHDR",
       "Allfix response message header already defined line #3"},
      {"AFXFOUNDFTR\nEndTxt\nAFXFOUNDFTR",
       "Allfix response message footer already defined line #3"},
      {"NFAMESSAGEHDR\nEndTxt\nNFAMESSAGEHDR", "NFAMessageHdr already defined line #3"},
      {"NFAMESSAGEFTR\nEndTxt\nNFAMESSAGEFTR", "NFAMessageFtr already defined line #3"},
      {"AFLFILEHDR\nEndTxt\nAFLFILEHDR", "NFLFileHdr is defined twice line #3"},
      {"AFLFILEFTR\nEndTxt\nAFLFILEFTR", "NFLFileFtr is defined twice line #3"},
      {"FSTFTR\nEndTxt\nFSTFTR", "Files Statistics messages' footer already defined line #3"},
      {"FstAreaTpl\nEndTxt\nFstAreaTpl", "Keyword already defined: FSTAREATPL line #3"},
      {"AflAreaHdr\nEndTxt\nAflAreaHdr", "Keyword already defined: AFLAREAHDR line #3"},
      {"AflAreaFtr\nEndTxt\nAflAreaFtr", "Keyword already defined: AFLAREAFTR line #3"},
      {"AfxAreaTpl\nEndTxt\nAfxAreaTpl", "Keyword already defined: AFXAREATPL line #3"},
      {"AREASWRITTENTO a.txt\nAREASWRITTENTO b.txt",
       "Keyword already defined: AREASWRITTENTO line #2"},
      {"STATFTR\nline 1\n\nline 3", "Missing \"EndTxt\" keyword line #4"},
      {"V128OK\nLOGLEVLE 3", "Unknown keyword in configuration (LOGLEVLE) line #2"},
      {"AREA X \"DESC\" FE", "Missing path in area definition line #1"},
      {"AFXSCAN FILES.*", "Bad AfxScan option line #1"},
      {"LOGCHARSET LATIN-1", "Bad value for LogCharset (CP850 or UTF-8 allowed) (LATIN-1) line #1"},
      {"LOGCHARSET", "Bad value for LogCharset (CP850 or UTF-8 allowed) () line #1"},
  };
  // Each case is read as its own main file; the duplicate cases report the line of the second
  // keyword, before its block would be read.
  for (const Case& c : cases) {
    ResetSettingsAndLists();
    // Every fatal error appears on the console as a blank line, "Error : ", the message and the
    // line number of the file being read.
    EXPECT_EQ(Read(c.config), "\nError : " + c.error + "\n") << c.config;
  }
}

TEST_F(ConfigFileTest, ValuesAreStored) {
  std::string config =
      "SquishUserNo 65535\n"
      "FIDOUSERNO $10\n"
      "LOGLEVEL $A\n"
      "SQUISHMAXMSG 2000000000\n"
      "LOGSIZELIMIT -1\n"
      "JAMUSERCRC -1\n"
      "STATMSGFROM  Jean Dupont, Sysop of the Board of Tests\n"
      "STATMSGTO Everybody\n"
      "STATMSGSUBJECT " +
      std::string(80, 's') +
      "\n"
      "AFXMAXANSWERS 0\n"
      "AFXMAXDESCLINES 65535\n"
      "AFXREQAREA allfix.req\n"
      "NFAANNOUNCE " +
      std::string(60, 'n') +
      "\n"
      "AFXANSAREA allfix.ans\n"
      "ADDRESS 2:999/100.5\n"
      "NFAMEMOSIZE 16300\n"
      "LOCKMAXDELAY 500\n"
      "RESCAN\n"
      "ALLFILESLISTING /srv/Files.Lst\n"
      "HUDSONPATH /srv/hudson\n"
      "HUDSONUSERNO 7\n"
      "FSTAREA fstats\n"
      "FSTSUBJECT File statistics\n"
      "TRACKKEYWORD\n"
      "POPUPONERROR\n"
      "V128OK ignored argument\n"
      "STATFTR\n"
      "--- Footer\n"
      "\n"
      "\t; kept\n"
      "endtxt\n";
  ASSERT_EQ(Read(config), "");
  EXPECT_EQ(SquishUserNo, 65535);
  // A leading $ reads the number as hexadecimal: $10 is 16 and $A is 10.
  EXPECT_EQ(FidoUserNo, 16);
  EXPECT_EQ(LogLevel, 10);
  EXPECT_EQ(SquishMaxMsg, 2000000000);
  EXPECT_EQ(LogSizeLimit, -1);
  // JAMUSERCRC -1 is stored as the unsigned 32-bit value with every bit set.
  EXPECT_EQ(JamUserCrc, 0xFFFFFFFFu);
  // The spaces after the keyword are dropped and the name keeps its case, cut to 36 characters.
  EXPECT_EQ(StatMsgFrom, "Jean Dupont, Sysop of the Board of T");
  EXPECT_EQ(StatMsgTo, "Everybody");
  // The 80-character subject is cut to 72.
  EXPECT_EQ(StatMsgSubject, std::string(72, 's'));
  EXPECT_EQ(AfxMaxAnswers, 0);
  EXPECT_EQ(AfxMaxDescLines, 65535);
  // Tag arguments come from the upper-case argument, so "allfix.req" is stored as "ALLFIX.REQ".
  EXPECT_EQ(AfxReqArea, "ALLFIX.REQ");
  // The 60-character tag is cut to 50 and upper-cased.
  EXPECT_EQ(NfaAnnounce, std::string(50, 'N'));
  EXPECT_EQ(AfxAnsArea, "ALLFIX.ANS");
  EXPECT_EQ(SystemAddressText, "2:999/100.5");
  EXPECT_EQ(SystemAddress, (FidoAddress{2, 999, 100, 5}));
  EXPECT_EQ(NfaMemoSize, 16300);
  EXPECT_EQ(LockTimeout, 500);
  EXPECT_TRUE(RescanMode);
  // Paths are upper-cased as well; HUDSONPATH below is upper-cased but never cut.
  EXPECT_EQ(AllFilesListing, "/SRV/FILES.LST");
  EXPECT_EQ(HudsonPath, "/SRV/HUDSON");
  EXPECT_EQ(HudsonUserNo, 7);
  EXPECT_EQ(FstArea, "FSTATS");
  EXPECT_EQ(FstSubject, "File statistics");
  EXPECT_TRUE(TrackKeyword);
  EXPECT_TRUE(PopUpOnError);
  // V128OK ignores its argument.
  EXPECT_TRUE(V128Ok);
  ASSERT_TRUE(StatFtr);
  // Block lines are kept verbatim, the blank and the ";" line included, up to an EndTxt line
  // matched in any case, which is not kept.
  EXPECT_EQ(*StatFtr, std::vector<std::string>({"--- Footer", "", "\t; kept"}));
  // After the main file ends, ConfigLineNo is back at the value it had before the read.
  EXPECT_EQ(ConfigLineNo, 0);
}

TEST_F(ConfigFileTest, EdgeValuesAccepted) {
  // Each value is the lowest one its keyword accepts.
  ASSERT_EQ(Read("SQUISHMAXMSG 0\nNFAMEMOSIZE 100\nSQUISHUSERNO 0\nJAMUSERNAME KesTrune\n"), "");
  EXPECT_EQ(SquishMaxMsg, 0);
  EXPECT_EQ(NfaMemoSize, 100);
  EXPECT_EQ(SquishUserNo, 0);
  // JAMUSERNAME hashes the upper-case argument, yet the result equals the hash of the lower-case
  // name, so the CRC does not depend on case.
  EXPECT_EQ(JamUserCrc, JamCrc("kestrune"));
  ASSERT_EQ(Read("JAMUSERNAME Jean Dupont\nAREASWRITTENTO\nAREASWRITTENTO w.txt\n"), "");
  EXPECT_EQ(JamUserCrc, JamCrc("jean dupont"));
  // The empty AREASWRITTENTO on the second line defines nothing, so the third line is not a
  // duplicate and does define the list.
  EXPECT_TRUE(WrittenAreasDefined()) << "an empty AREASWRITTENTO defines nothing";
}

TEST_F(ConfigFileTest, KeywordsFillTheListsOfTheirModules) {
  ASSERT_EQ(Read("AREA FIDO.SYSOP \"Sysop\" FE " + dir_.path() +
                 "/sysop/\n"
                 "FILEAREA UTILS \"Utilities\" u.bbs " +
                 dir_.path() +
                 "/u\n"
                 "NFASCAN UTILS\n"
                 "FSTSCAN UT*\n"
                 "FSTUNSCAN UTILS\n"),
            "");
  ASSERT_EQ(MsgAreas.size(), 1u);
  EXPECT_EQ(MsgAreas[0]->Tag, "FIDO.SYSOP");
  ASSERT_EQ(FileAreas.size(), 1u);
  // AfxScan holds one entry although no AFXSCAN line is given.
  EXPECT_EQ(AfxScan.size(), 1u);
  EXPECT_EQ(NFAScan.size(), 1u);
  // FSTUNSCAN UTILS removes the area that FSTSCAN UT* added, leaving the list empty.
  EXPECT_TRUE(FStScan.empty());
}

TEST_F(ConfigFileTest, LanguageChangesFromItsLineOn) {
  LogFileName = dir_ / "kes.log";
  ASSERT_TRUE(OpenLog());
  EXPECT_EQ(Read("LOGLEVEL 4\nFRANCAIS\nSQUISHUSERNO x\n"),
            "\nErreur : " + GetMessageIn(Language::kFrench, 26) +
                " ligne n\xF8"
                "3\n");
  // The language chosen before the failing line stays in force after the fatal error.
  EXPECT_EQ(CurrentLanguage(), Language::kFrench);
  ResetSettingsAndLists();
  ASSERT_EQ(Read("LOGLEVEL 4\nFRANCAIS\nENGLISH\n"), "");
  EXPECT_EQ(CurrentLanguage(), Language::kEnglish);
  CloseLog();
  // Both reads logged at level 4, so the first entry is the French notice and the fourth the
  // English one.
  std::vector<std::string> log = test::LogTexts(test::ReadFile(dir_ / "kes.log"));
  EXPECT_EQ(log[0],
            "Messages en fran\x87"
            "ais");
  EXPECT_EQ(log[3], "English language selected");
}

TEST_F(ConfigFileTest, IncludedFilesCountTheirOwnLines) {
  std::string good = Write("good.inc", "; one\n\nV128OK\n");
  std::string bad = Write("bad.inc", "; one\n\n\n\nLOGLEVEL x\n");
  EXPECT_EQ(Read("; 1\nINCLUDE " + good + "\nLOGLEVEL x\n"),
            "\nError : Bad value for log level line #3\n");
  // A setting made in an included file stays after that file ends.
  EXPECT_TRUE(V128Ok);
  EXPECT_EQ(Read("; 1\n; 2\nINCLUDE " + bad + "\n"), "\nError : Bad value for log level line #5\n");
  // A file that cannot be opened has no line yet; the next line says why.
  EXPECT_EQ(Read("; 1\nINCLUDE " + dir_.path() + "/none.inc\n"),
            "\nError : Can not open configuration file (" + dir_.path() + "/none.inc)\n" +
                dir_.path() + "/none.inc: No such file or directory\n");
}

TEST_F(ConfigFileTest, LogCharset) {
  // The argument is compared in upper case, so lower-case spelling is accepted.
  EXPECT_EQ(Read("LOGCHARSET utf-8\n"), "");
  EXPECT_EQ(LogCharset, Charset::kUtf8);
  EXPECT_EQ(Read("LOGCHARSET UTF-8\nLogCharset cp850\n"), "");
  // A later LOGCHARSET replaces the earlier one without a duplicate error.
  EXPECT_EQ(LogCharset, Charset::kCp850);
}

// A configuration written in UTF-8 and one of its included files in code
// page 850 give the same settings, in code page 850.
TEST_F(ConfigFileTest, Utf8ConfigurationIsConvertedBeforeItIsRead) {
  std::string inc = Write("inc.cfg", "STATMSGTO Ch\x8Ares coll\x8Agues\n");
  EXPECT_EQ(Read("STATMSGFROM Fran\xC3\xA7ois Lef\xC3\xA8vre\n"
                 "STATMSGSUBJECT Statistiques \xE2\x82\xAC\n"
                 "INCLUDE " +
                 inc +
                 "\n"
                 "AREA \xC3\x89T\xC3\x89 \"\xC3\x89t\xC3\xA9\" FL /tmp\n"),
            "");
  // The two-byte UTF-8 letters are stored as single code page 850 bytes.
  EXPECT_EQ(StatMsgFrom, "Fran\x87ois Lef\x8Avre");
  // A character that has no code page 850 form becomes "?".
  EXPECT_EQ(StatMsgSubject, "Statistiques ?");
  // The included file, already in code page 850, is kept byte for byte.
  EXPECT_EQ(StatMsgTo, "Ch\x8Ares coll\x8Agues");
  ASSERT_EQ(MsgAreas.size(), 1u);
  EXPECT_EQ(MsgAreas[0]->Tag, "ETE");  // the code page 850 upper case drops the accents
}

TEST_F(ConfigFileTest, IncludeLoopIsStopped) {
  std::string self = dir_ / "loop.cfg";
  test::WriteFile(self, "; loop\nINCLUDE " + self + "\n");
  std::string error = ReadFile(self);
  EXPECT_EQ(error, "\nError : Too many nested INCLUDE files (" + self + ") line #2\n");
}

TEST_F(ConfigFileTest, ReadingIsLogged) {
  LogFileName = dir_ / "kes.log";
  ASSERT_TRUE(OpenLog());
  LogLevel = 3;
  std::string inc = Write("inc.cfg", "V128OK\n");
  std::string main_cfg = Write("main.cfg", "INCLUDE " + inc + "\n");
  ASSERT_EQ(ReadFile(main_cfg), "");
  CloseLog();
  std::vector<std::string> log = test::LogTexts(test::ReadFile(dir_ / "kes.log"));
  // At log level 3 every file gets an opening and a closing line, and the included file's pair
  // nests inside the main file's.
  EXPECT_EQ(log, std::vector<std::string>({"> Configuration file: " + main_cfg,
                                           "> Configuration file: " + inc, "< Over with " + inc,
                                           "< Over with " + main_cfg}));
}

TEST_F(ConfigFileTest, CheckV128) {
  V128Ok = true;
  CheckV128();
  // With V128OK stated, CheckV128 writes nothing and returns.
  EXPECT_EQ(env_.console(), "");
  V128Ok = false;
  EXPECT_THROW(CheckV128(), ProgramExit);
  // The seven notice lines come first, then the fatal error with no line number.
  EXPECT_EQ(env_.console(),
            "Kestrune has undergone a lot of changes between v1.27 and\n"
            "1.28. Some of these changes may cause unwanted behaviours\n"
            "if Kestrune v1.28 is used with a configuration file that\n"
            "was designed for use with pre-1.28 versions.\n"
            "For this reason, I encourage you to check the Kestrune.Cfg\n"
            "file that came with your current version of Kestrune, and\n"
            "make the appropriate changes to your configuration file(s).\n"
            "\nError : Configuration file not ready for v1.28\n");
}

}  // namespace
}  // namespace kes
