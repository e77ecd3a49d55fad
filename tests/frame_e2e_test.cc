// End-to-end runs of the program frame: the real executable in a temporary
// directory, with a configuration, then its exit code, console and log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "filters/filters_test_support.h"
#include "support/text.h"
#include "util/testutil.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

// The environment of every run: the C locale (English, month-day-year)
// unless a test says otherwise.
const Lines kEnglish = {"LC_ALL=C", "LC_TIME=", "LANG=C"};
const Lines kFrenchLang = {"LC_ALL=", "LC_TIME=", "LANG=fr_FR.UTF-8"};

class FrameE2eTest : public ::testing::Test {
 protected:
  std::string cfg() const { return tmp_ / "kes.cfg"; }
  std::string log() const { return tmp_ / "run.log"; }

  void Config(const std::string& text) { test::WriteFile(cfg(), text); }

  // Runs with the configuration and the log of the temporary directory.
  test::RunResult Run(const Lines& extra = {}, const Lines& env = kEnglish) {
    Lines args = {cfg(), "LOG:" + log()};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::RunKestrune(args, tmp_.path(), env);
  }

  Lines Log() const { return test::LogTexts(test::ReadFile(log())); }
  int Count(const std::string& line) const {
    Lines lines = Log();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  bool LogHas(const std::string& line) const { return Count(line) > 0; }

  test::TempDir tmp_;
};

// A copy of the program in the temporary directory, so that its default
// configuration and log (beside the program) are there.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& dir) : path_(dir + "/kestrune") {
    std::filesystem::copy_file(test::KestruneBinary(), path_);
    const char* old = getenv("KES_BIN");
    saved_ = old ? old : "";
    setenv("KES_BIN", path_.c_str(), 1);
  }
  ~ProgramCopy() { setenv("KES_BIN", saved_.c_str(), 1); }

 private:
  std::string path_;
  std::string saved_;
};

TEST_F(FrameE2eTest, CompleteRunCreatesThenAppendsTheLog) {
  Config("V128OK\n");
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Kestrune - Files & messages bases utilities.\n"), 0u) << r.out;
  EXPECT_NE(r.out.find(", 06/95 - version 1.29 OS/2\n\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Processing defined message filters\n"), std::string::npos);
  std::string totals = "0 message(s) read, 0 message(s) filtered.";
  EXPECT_NE(r.out.find(totals + std::string(78 - totals.size(), ' ') + "\n"), std::string::npos);
  EXPECT_EQ(Log(), Lines({"----------------------------------- Kestrune Begin", totals,
                          "----------------------------------- Kestrune End"}));
  // Every line: date, blank, time, " Kes - ", text, CR LF.
  std::string bytes = test::ReadFile(log());
  EXPECT_EQ(bytes.substr(17, 7), " Kes - ");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  ASSERT_EQ(Run().exit_code, 0);
  EXPECT_EQ(Count("----------------------------------- Kestrune Begin"), 2);
  EXPECT_EQ(Count("----------------------------------- Kestrune End"), 2);
}

TEST_F(FrameE2eTest, DefaultsBesideTheProgram) {
  ProgramCopy copy(tmp_.path());
  // No configuration yet: fatal, logged beside the program, no line number.
  test::RunResult r = test::RunKestrune({}, tmp_.path(), kEnglish);
  EXPECT_EQ(r.exit_code, 1);
  std::string error = "Error : Can not open configuration file (" + tmp_ / "kestrune.cfg" + ")";
  std::string reason = tmp_ / "kestrune.cfg: No such file or directory";
  EXPECT_NE(r.out.find("\n" + error + "\n" + reason + "\n"), std::string::npos) << r.out;
  Lines lines = test::LogTexts(test::ReadFile(tmp_ / "kestrune.log"));
  EXPECT_EQ(lines, Lines({"----------------------------------- Kestrune Begin", error, reason}));

  test::WriteFile(tmp_ / "kestrune.cfg", "V128OK\n");
  r = test::RunKestrune({"log3"}, tmp_.path(), kEnglish);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  lines = test::LogTexts(test::ReadFile(tmp_ / "kestrune.log"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Log level 3"), lines.end());
}

// Installed (in a bin directory) without a configuration beside it, the
// program reads etc/kestrune/kestrune.cfg of its prefix; the log lies
// beside the configuration used, so an ordinary user's own configuration
// gets its log in the same place without LOG:.
TEST_F(FrameE2eTest, InstalledProgramReadsEtcAndLogsBesideTheConfiguration) {
  const std::string prefix = tmp_ / "prefix";
  test::MakeDirs(prefix + "/bin");
  test::MakeDirs(prefix + "/etc/kestrune");
  ProgramCopy copy(prefix + "/bin");
  test::WriteFile(prefix + "/etc/kestrune/kestrune.cfg", "V128OK\n");

  test::RunResult r = test::RunKestrune({"--help"}, "/", kEnglish);
  EXPECT_NE(r.out.find("Configuration file: " + prefix + "/etc/kestrune/kestrune.cfg\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Log file:           " + prefix + "/etc/kestrune/kestrune.log\n"),
            std::string::npos)
      << r.out;
  r = test::RunKestrune({}, "/", kEnglish);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(test::FileExists(prefix + "/etc/kestrune/kestrune.log"));

  // A configuration named on the command line has its log beside it.
  test::MakeDirs(tmp_ / "home");
  test::WriteFile(tmp_ / "home/my.cfg", "V128OK\n");
  r = test::RunKestrune({tmp_ / "home/my.cfg"}, "/", kEnglish);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(test::FileExists(tmp_ / "home/kestrune.log"));

  // The file beside the program still comes first.
  test::WriteFile(prefix + "/bin/kestrune.cfg", "V128OK\n");
  r = test::RunKestrune({"-h"}, "/", kEnglish);
  EXPECT_NE(r.out.find("Configuration file: " + prefix + "/bin/kestrune.cfg\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Log file:           " + prefix + "/bin/kestrune.log\n"), std::string::npos)
      << r.out;
}

// A word with a point or a separator was meant as a file: it is said to be
// missing, with the path looked for and the reason; other words stay bad
// parameters.  Nothing is logged: the log is not open yet.
TEST_F(FrameE2eTest, WordThatNamesNoFile) {
  ProgramCopy copy(tmp_.path());
  test::WriteFile(tmp_ / "kestrune.cfg", "V128OK\n");
  test::MakeDirs(tmp_ / "Fido");
  struct Case {
    std::string word;
    std::string out;
  } cases[] = {
      {"my.cfg",
       "Configuration file not found (my.cfg)\n" + tmp_ / "my.cfg: No such file or directory\n"},
      {"fido/none", "Configuration file not found (fido/none)\n" +
                        tmp_ / "Fido/none: No such file or directory\n"},
      {"./fido", "Configuration file not found (./fido)\n" + tmp_ / "Fido: Is a directory\n"},
      {"FIDO", "Bad parameter entered on command line (FIDO)\n"},
      {"bogus", "Bad parameter entered on command line (BOGUS)\n"},
  };
  for (const Case& c : cases) {
    test::RunResult r = test::RunKestrune({c.word}, tmp_.path(), kEnglish);
    EXPECT_EQ(r.exit_code, 1) << c.word;
    EXPECT_EQ(r.out, c.out) << c.word;
  }
  EXPECT_FALSE(test::FileExists(tmp_ / "kestrune.log"));
}

TEST_F(FrameE2eTest, BadParameterEndsBeforeTheLog) {
  ProgramCopy copy(tmp_.path());
  test::WriteFile(tmp_ / "kestrune.cfg", "V128OK\n");
  test::RunResult r = test::RunKestrune({"RESCAN", " bogus\t"}, tmp_.path(), kEnglish);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Bad parameter entered on command line (BOGUS)\n");
  EXPECT_FALSE(test::FileExists(tmp_ / "kestrune.log"));
}

TEST_F(FrameE2eTest, LogThatCannotBeOpened) {
  Config("V128OK\n");
  test::RunResult r =
      test::RunKestrune({cfg(), "LOG:" + tmp_ / "no/such/dir/x.log"}, tmp_.path(), kEnglish);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Can not open log file\n" + tmp_ / "no/: No such file or directory\n");
}

TEST_F(FrameE2eTest, FailingLogWriteIsRuntimeFault101) {
  if (!test::FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Config("V128OK\n");
  test::RunResult r = test::RunKestrune({cfg(), "LOG:/dev/full"}, tmp_.path(), kEnglish);
  EXPECT_EQ(r.exit_code, 101);
  // Before the configuration is read the run time reports the fault alone.
  ASSERT_EQ(r.out.size(), 32u) << r.out;
  EXPECT_EQ(r.out.substr(0, 21), "Runtime error 101 at ");
  EXPECT_EQ(r.out.substr(25, 1), ":");
  EXPECT_EQ(r.out.substr(30), ".\n");
}

TEST_F(FrameE2eTest, ExistingFileWinsOverTheLogWordAndHelp) {
  // Parameters are upper-cased; the files are found whatever their case.
  test::WriteFile(tmp_ / "log:cfg", "V128OK\n");
  test::RunResult r = test::RunKestrune({"log:cfg", "LOG:" + log(), "LOG2"}, tmp_.path(), kEnglish);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("> Configuration file: LOG:CFG"));

  test::WriteFile(tmp_ / "--help", "V128OK\n");
  r = test::RunKestrune({"--help", "LOG:" + log()}, tmp_.path(), kEnglish);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("Usage"), std::string::npos) << "the file is the configuration";
}

TEST_F(FrameE2eTest, HelpAndVersion) {
  for (const char* word : {"--help", "-h", "-?", "--HELP"}) {
    test::RunResult r = test::RunKestrune({"DEBUG", word}, tmp_.path(), kEnglish);
    EXPECT_EQ(r.exit_code, 0) << word;
    for (const char* text : {"RESCAN", "DEBUG", "LOG1", "LOG:", "Configuration file: "})
      EXPECT_NE(r.out.find(text), std::string::npos) << word << ": " << text;
    EXPECT_NE(r.out.find(test::KestruneBinary() + ".cfg"), std::string::npos) << r.out;
  }
  test::RunResult r = test::RunKestrune({"--version"}, tmp_.path(), kEnglish);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Kestrune version 1.29 OS/2\n");
  EXPECT_FALSE(test::FileExists(tmp_ / "run.log"));
}

TEST_F(FrameE2eTest, ConfigurationWithoutV128Ok) {
  Config("LOGLEVEL 1\n");
  test::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Kestrune has undergone a lot of changes between v1.27 and\n"
                       "1.28. Some of these changes may cause unwanted behaviours\n"
                       "if Kestrune v1.28 is used with a configuration file that\n"
                       "was designed for use with pre-1.28 versions.\n"
                       "For this reason, I encourage you to check the Kestrune.Cfg\n"
                       "file that came with your current version of Kestrune, and\n"
                       "make the appropriate changes to your configuration file(s).\n"
                       "\nError : Configuration file not ready for v1.28\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Log(), Lines({"----------------------------------- Kestrune Begin",
                          "Error : Configuration file not ready for v1.28"}));
}

TEST_F(FrameE2eTest, ConfigurationErrorsCarryTheirLineNumber) {
  test::WriteFile(tmp_ / "inc.cfg", "; included\n\nSQUISHUSERNO 70000\n");
  struct Case {
    std::string config;
    std::string error;
  };
  const Case cases[] = {
      {"V128OK\n; comment\n\nLOGLEVEL 3 ; verbose\n", "Bad value for log level line #4"},
      {"V128OK\nLOGSIZELIMIT 12 KB\n", "Invalid log file size limit line #2"},
      {"V128OK\n\n\nKEYWORD\n", "Unknown keyword in configuration (KEYWORD) line #4"},
      {"V128OK\nSTATFTR\n---\n", "Missing \"EndTxt\" keyword line #3"},
      {"V128OK\nSTATFTR\nENDTXT\nSTATFTR\nENDTXT\n",
       "Messages Statistics messages' footer already defined line #4"},
      {"V128OK\nINCLUDE " + tmp_ / "inc.cfg" + "\n",
       "Bad value for SquishUserNo (0-65535 allowed) line #3"},
      {"V128OK\nINCLUDE " + tmp_ / "none.cfg" + "\n",
       "Can not open configuration file (" + tmp_ / "none.cfg" + ")"},
  };
  for (const Case& c : cases) {
    Config(c.config);
    test::WriteFile(log(), "");
    test::RunResult r = Run();
    EXPECT_EQ(r.exit_code, 1) << c.config;
    EXPECT_NE(r.out.find("\nError : " + c.error + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(LogHas("Error : " + c.error)) << c.config;
  }
}

TEST_F(FrameE2eTest, GarbageAndOverlongLinesGiveClearErrors) {
  // Binary bytes: the first significant line is an unknown keyword.
  std::string garbage = "V128OK\n";
  unsigned seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>((seed >> 16) & 0xFF);
  }
  Config(garbage);
  test::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Error : Unknown keyword in configuration ("), std::string::npos) << r.out;

  // An overlong line counts as one line; its rest is not read as a keyword.
  Config("V128OK\n; " + std::string(5000, 'c') + "\nSTATMSGFROM " + std::string(3000, 'x') +
         " LOGLEVEL\nLOGLEVEL x\n");
  r = Run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\nError : Bad value for log level line #4\n"), std::string::npos) << r.out;
}

TEST_F(FrameE2eTest, FrenchFromTheLocale) {
  Config("V128OK\nLOGLEVEL x\n");
  test::RunResult r = Run({}, kFrenchLang);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find("Kestrune - Utilitaires pour bases messages & fichiers.\n"), 0u) << r.out;
  EXPECT_EQ(Log(), Lines({"----------------------------------- d\x82"
                          "but de Kestrune",
                          "Erreur : Valeur incorrecte pour le niveau de journalisation ligne n\xF8"
                          "2"}));
  // Day-month-year in France.
  EXPECT_EQ(test::ReadFile(log()).substr(2, 1), "/");
}

TEST_F(FrameE2eTest, FrenchFromTheKeyword) {
  Config("V128OK\nFRANCAIS\n");
  test::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("0 message(s) lu(s)"), std::string::npos) << r.out;
  Lines log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.front(), "----------------------------------- Kestrune Begin");
  EXPECT_EQ(log.back(), "----------------------------------- fin de Kestrune");
}

TEST_F(FrameE2eTest, LogCutBackToItsLimit) {
  Config("V128OK\nLOGSIZELIMIT 1000\n");
  // What one run adds (every line has a fixed width here).
  ASSERT_EQ(Run().exit_code, 0);
  size_t one_run = test::ReadFile(log()).size();
  ASSERT_LT(one_run, 1000u);

  // A log that reaches the limit exactly is left alone.
  std::string before(1000 - one_run, '.');
  test::WriteFile(log(), before);
  test::RunResult r = Run();
  EXPECT_EQ(r.out.find("Now reducing"), std::string::npos);
  EXPECT_EQ(test::ReadFile(log()).size(), 1000u);

  // One over keeps the newest 1000 bytes.
  std::string old(5000, 'o');
  test::WriteFile(log(), old);
  r = Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Now reducing the size of the log file...Ok\n"), std::string::npos) << r.out;
  std::string now = test::ReadFile(log());
  ASSERT_EQ(now.size(), 1000u);
  EXPECT_EQ(now.substr(0, 1000 - one_run), std::string(1000 - one_run, 'o'));
  EXPECT_EQ(now.substr(now.size() - 50), "----------------------------------- Kestrune End\r\n");
}

TEST_F(FrameE2eTest, DebugThenLog2) {
  Config("V128OK\n");
  ASSERT_EQ(Run({"DEBUG", "LOG2"}).exit_code, 0);
  EXPECT_TRUE(LogHas("Kestrune v1.29 OS/2 - Freeware build"));  // level 2
  EXPECT_TRUE(LogHas("0 messages processed per second."));      // level 2
  EXPECT_FALSE(LogHas("Log level 2"));                          // level 3
  Lines lines = Log();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Mem: ", 0) == 0; }),
            7);
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.rfind("> Configuration file: ", 0) == 0; }),
      1);

  test::WriteFile(log(), "");
  ASSERT_EQ(Run({"LOG2", "DEBUG"}).exit_code, 0);
  EXPECT_TRUE(LogHas("Log level 5"));
  EXPECT_TRUE(LogHas("Debug mode is active"));
}

// The figures of these lines change from run to run (heap, kernel).
std::string MaskFigures(const std::string& line) {
  for (const char* prefix :
       {"Available memory :", "OS Version : ", "After init memory : ", "Mem: "}) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string masked;
    for (char c : line) {
      bool digit = std::isdigit(static_cast<unsigned char>(c)) || c == '-';
      if (!digit)
        masked += c;
      else if (masked.empty() || masked.back() != 'N')
        masked += 'N';
    }
    return masked;
  }
  return line;
}

TEST_F(FrameE2eTest, WholeLogOfADebugRunInItsOrder) {
  Config(
      "V128OK\nTRACKKEYWORD\nSTATFTR\n--- footer\nENDTXT\nAFXFOUNDHDR\nENDTXT\n"
      "AREASWRITTENTO " +
      tmp_ / "written.txt" + "\n");
  test::RunResult r = Run({"DEBUG"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  Lines log = Log();
  std::transform(log.begin(), log.end(), log.begin(), MaskFigures);
  const std::string name = UpperCase(cfg());
  EXPECT_EQ(log, Lines({
                     "----------------------------------- Kestrune Begin",
                     "Available memory :N bytes",
                     "OS Version : N.N",
                     "Country code returned by the OS : 1",
                     "Log level 5",
                     "Debug mode is active",
                     "Kestrune v1.29 OS/2 - Freeware build",
                     "> Configuration file: " + name,
                     "< Over with " + name,
                     "Keyword tracking enabled",
                     "After init memory : N",
                     "Processing filters",
                     "Filters processed",
                     "0 messages processed per second.",
                     "0 message(s) read, 0 message(s) filtered.",
                     "Mem: N bytes for message areas list",
                     "Mem: N bytes for filters definitions",
                     "Mem: N bytes for AfxScan list",
                     "Mem: N bytes for NFAScan list",
                     "Mem: N bytes for AFLScan list",
                     "Mem: N bytes for file areas list",
                     "Mem: N bytes for headers & footers",
                     "Writting written areas to " + tmp_ / "written.txt",
                     "No areas written to.",
                     "Mem: N bytes for areas written to.",
                     "Available memory :N bytes",
                     "----------------------------------- Kestrune End",
                 }));
  // The console after the banner's first line: nothing else on it.
  ASSERT_EQ(r.out.find("Kestrune - Files & messages bases utilities.\n"), 0u) << r.out;
  EXPECT_EQ(r.out.substr(r.out.find(", 06/95")),
            ", 06/95 - version 1.29 OS/2\n\n"
            "Processing defined message filters\n" +
                PadRight("0 message(s) read, 0 message(s) filtered.", 78) + "\n");
}

// The services of the file areas run in their order, each only when its
// area is known: a missing or unknown one ends the run before the filters.
TEST_F(FrameE2eTest, FileServicesOfTheRun) {
  const std::string area = "FILEAREA UTILS \"Utilities\" " + tmp_ / "u.bbs " + tmp_ / "u\n";
  struct Case {
    std::string config;
    int exit_code;
    std::string line;  // in the log and, for errors, on the console
  };
  const Case cases[] = {
      {"NFASCAN UTILS\n", 1, "Error : New files announces area not defined"},
      {"FSTSCAN UTILS\n", 1, "Error : Keyword 'FStArea' has not been defined"},
      {"NFASCAN UTILS\nNFAANNOUNCE ANN\n", 1, "Error : Unknown message base (ANN)"},
      {"FSTSCAN UTILS\nFSTAREA FS\n", 1, "Error : Unknown message base (FS)"},
      // Allfix runs: its request area must exist.
      {"AFXREQAREA REQ\n", 1, "Error : Unknown message base (REQ)"},
      // The listing comes first: it has been written when the announcements
      // stop the run.
      {"ALLFILESLISTING all.txt\nAFLSCAN UTILS\nNFASCAN UTILS\n", 1,
       "WARNING : Can't open files list file (" + tmp_ / "u.bbs)"},
  };
  for (const Case& c : cases) {
    Config("V128OK\n" + area + c.config);
    test::WriteFile(log(), "");
    test::RunResult r = Run();
    EXPECT_EQ(r.exit_code, c.exit_code) << c.config << r.out;
    EXPECT_TRUE(LogHas(c.line)) << c.config;
    if (c.exit_code == 1) {
      // Found before the filters run; no line number once the file is read.
      EXPECT_EQ(r.out.find("Processing defined message filters"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\nError : "), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("line #"), std::string::npos) << r.out;
    }
  }
  EXPECT_EQ(test::ReadFile(tmp_ / "all.txt"), "");  // one area, without files
}

// The defaults of the statistics messages are taken in the language of the
// country before the configuration is read; ENGLISH changes the rest only.
TEST_F(FrameE2eTest, DefaultsKeepTheLanguageOfTheCountry) {
  for (const char* dir : {"src", "stats"}) test::MakeDirs(tmp_ / dir);
  WriteMsg(tmp_ / "src", 1, SourceMsg());
  Config(
      "V128OK\nENGLISH\n"
      "AREA SRC \"Source\" FE " +
      tmp_ / "src" +
      "\n"
      "AREA STATS \"Statistics\" FL " +
      tmp_ / "stats" +
      "\n"
      "BEGINFILTER\n  SCAN SRC\n  TO STATS\n  STAT FROM 5\nENDFILTER\n");
  test::RunResult r = Run({}, kFrenchLang);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("1 message(s) read, 0 message(s) filtered."));
  std::string stats = test::ReadFile(tmp_ / "stats/1.msg");
  ASSERT_GT(stats.size(), 190u);
  EXPECT_EQ(DecodeFixedText(reinterpret_cast<const uint8_t*>(stats.data()) + 36, 36),
            "Les amateurs de stats");
  EXPECT_EQ(DecodeFixedText(reinterpret_cast<const uint8_t*>(stats.data()) + 72, 72),
            "Statistiques");
  EXPECT_NE(stats.find("Statistics for "), std::string::npos);
}

// A run from cron: no terminal, an empty environment, standard input from
// /dev/null, the root as working directory.  The console (a cron mail)
// gets no progress lines; an error also goes to standard error, so that a
// crontab line that throws standard output away still mails it.
TEST_F(FrameE2eTest, RunFromCron) {
  const std::string env = test::FindProgram("env");
  ASSERT_FALSE(env.empty());
  // The destination's directory does not exist yet.
  test::MakeDirs(tmp_ / "src");
  for (int n = 1; n <= 3; ++n) WriteMsg(tmp_ / "src", n, SourceMsg());
  Config("V128OK\nAREA SRC \"Source\" FE " + tmp_ / "src" + "\nAREA DEST \"Copies\" FL " +
         tmp_ / "dest" + "\nBEGINFILTER\n  SCAN SRC\n  TO DEST\n  INCLUDE \" \"\nENDFILTER\n");
  auto cron = [&](const Lines& environment, std::string* out, std::string* err) {
    Lines argv = {env, "-i", "-C", "/"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {test::KestruneBinary(), cfg(), "LOG:" + log()});
    return test::RunProgram(argv, {}, out, err);
  };
  std::string out, err;
  ASSERT_EQ(cron({}, &out, &err), 0) << out << err;
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
  EXPECT_NE(out.find("Processing defined message filters\n"), std::string::npos) << out;
  EXPECT_EQ(err, "");
  EXPECT_TRUE(LogHas("3 message(s) read, 3 message(s) filtered.")) << out;
  EXPECT_TRUE(LogHas("*.MSG directory created DEST (" + tmp_ / "dest/)"));
  EXPECT_TRUE(test::FileExists(tmp_ / "dest/3.msg"));

  // An error: on standard output as ever, and on standard error alone.
  Config("LOGLEVEL 1\n");
  EXPECT_EQ(cron({}, &out, &err), 1);
  EXPECT_NE(out.find("\nError : Configuration file not ready for v1.28\n"), std::string::npos)
      << out;
  EXPECT_EQ(err, "Error : Configuration file not ready for v1.28\n");
  // With a UTF-8 locale the mail is readable UTF-8, on both streams.
  EXPECT_EQ(cron({"LANG=fr_FR.UTF-8"}, &out, &err), 1);
  const std::string french =
      "Erreur : Fichier de configuration non adapt\xC3\xA9 \xC3\xA0 la v1.28\n";
  EXPECT_NE(out.find("\n" + french), std::string::npos) << out;
  EXPECT_EQ(err, french);
  // The log keeps code page 850.
  EXPECT_TRUE(LogHas("Erreur : Fichier de configuration non adapt\x82 \x85 la v1.28"));
}

// Where a file cannot be opened, the line after the error names the path
// as resolved on disk (the first missing directory, when one is missing)
// and the system's reason, in the log and on the console.
TEST_F(FrameE2eTest, ErrorsNameThePathAndTheReason) {
  test::MakeDirs(tmp_ / "Fido");
  const std::string missing = tmp_ / "Fido/none: No such file or directory";
  struct Case {
    std::string config;
    std::string error;
    std::string reason;
  } cases[] = {
      {"INCLUDE " + tmp_ / "FIDO/NONE", "Error : Can not open configuration file (", missing},
      {"AREAFILE AREASBBS " + tmp_ / "FIDO/NONE", "Error : Can not open areafile (", missing},
      {"AREAFILE SQUISH " + tmp_ / "FIDO/NONE", "Error : Can not open file (", missing},
      {"MAXIMUSFILES " + tmp_ / "FIDO/NONE", "Error : Can not open file (", missing},
      {"AREA SYSOP \"Sysop\" FE " + tmp_ / "FIDO/MSG/SYSOP" + "\nAREA DEST \"Copies\" JL " +
           tmp_ / "FIDO/JAM/DEST" +
           "\nBEGINFILTER\n  SCAN SYSOP\n  TO DEST\n  STAT FROM\nENDFILTER\n",
       "Error : Can not open base DEST (10003)", tmp_ / "Fido/jam/: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Config("V128OK\n" + c.config + "\n");
    test::WriteFile(log(), "");
    test::RunResult r = Run();
    EXPECT_EQ(r.exit_code, 1);
    Lines lines = Log();
    ASSERT_GE(lines.size(), 3u);
    auto error = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("Error : ", 0) == 0; });
    ASSERT_NE(error, lines.end());
    EXPECT_EQ(error->rfind(c.error, 0), 0u) << *error;
    ASSERT_NE(error + 1, lines.end());
    EXPECT_EQ(*(error + 1), c.reason);
    EXPECT_NE(r.out.find("\n" + *error + "\n" + c.reason + "\n"), std::string::npos) << r.out;
  }
}

// A configuration, area file or files list must be a regular file: a
// device or a FIFO without writer would be read forever or block; each is
// refused at once with its reason.
TEST_F(FrameE2eTest, InputsThatAreNotRegularFilesAreRefused) {
  const std::string fifo = tmp_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Input {
    std::string path;
    std::string reason;
  } inputs[] = {
      {"/dev/zero", "/dev/zero: Not a regular file (character device)"},
      {fifo, fifo + ": Not a regular file (FIFO)"},
  };
  for (const Input& input : inputs) {
    for (const char* keyword : {"INCLUDE", "AREAFILE AREASBBS", "AREAFILE SQUISH", "AREAFILE LORA",
                                "LORAFILES", "MAXIMUSFILES"}) {
      SCOPED_TRACE(std::string(keyword) + " " + input.path);
      Config("V128OK\n" + std::string(keyword) + " " + input.path + "\n");
      test::WriteFile(log(), "");
      test::RunResult r = Run();
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(r.out.find("\nError : "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\n" + input.reason + "\n"), std::string::npos) << r.out;
      Lines lines = Log();
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[lines.size() - 1], input.reason);
      EXPECT_EQ(lines[lines.size() - 2].rfind("Error : ", 0), 0u) << lines[lines.size() - 2];
    }
  }
}

TEST_F(FrameE2eTest, PopUpFallsBackToTheConsoleWithoutATerminal) {
  Config("V128OK\nPOPUPONERROR\nLOGLEVEL x\n");
  test::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\nError : Bad value for log level line #3\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "no screen drawing";
}

}  // namespace
}  // namespace kes
