#include "frame/config_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fatal.h"
#include "frame/settings.h"
#include "util/fake_env.h"
#include "util/log_checks.h"
#include "util/testutil.h"

namespace kes {
namespace {

class ConfigReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { ConfigLineNo = 0; }

  // Opens a file holding bytes.
  void Open(TextFile* file, const std::string& bytes) {
    std::string path = dir_ / "file.cfg";
    test::WriteFile(path, bytes);
    ASSERT_EQ(file->Open(path), 0);
  }
  std::vector<std::string> RawLines(const std::string& bytes) {
    TextFile file;
    Open(&file, bytes);
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadRawLine(&line)) lines.push_back(line);
    EXPECT_TRUE(file.AtEnd());
    return lines;
  }

  test::TempDir dir_;
  test::FakeEnv env_;
};

using Lines = std::vector<std::string>;

TEST_F(ConfigReaderTest, LineEnds) {
  EXPECT_EQ(RawLines(""), Lines());
  EXPECT_EQ(RawLines("\n"), Lines({""}));
  EXPECT_EQ(RawLines("a\nb\r\nc\rd"), Lines({"a", "b", "c", "d"}));
  EXPECT_EQ(RawLines("a\r\r\nb\n\n"), Lines({"a", "", "b", ""}));
  // CR at the end of one read block and LF at the start of the next.
  std::string first(4095, 'x');
  Lines lines = RawLines(first + "\r\nnext\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "next");
}

TEST_F(ConfigReaderTest, OverlongLineKeepsItsStartAndDropsTheRest) {
  std::string long_line = std::string(255, 'a') + std::string(5000, 'b');
  EXPECT_EQ(RawLines(long_line + "\nnext\n"), Lines({std::string(255, 'a'), "next"}));
}

// A file that cannot be read to its end must not pass for a shorter one: the
// lines after the failing read would be lost without a word.
TEST_F(ConfigReaderTest, ReadErrorIsDiskReadFault) {
  TextFile file;
  Open(&file, std::string(5000, 'x') + "\nLOGLEVEL 3\n");
  env_.FailOn(test::FakeOp::kRead, "file.cfg", kOsGeneralFailure, /*after=*/1);
  std::string line;
  try {
    while (file.ReadRawLine(&line)) {
    }
    FAIL() << "read error taken for the end of the file";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 100);
  }
  EXPECT_EQ(env_.console().find("Runtime error 100 at "), 0u) << env_.console();
}

TEST_F(ConfigReaderTest, BinaryGarbageReadsAsBoundedLines) {
  std::string garbage;
  for (int round = 0; round < 40; ++round)
    for (int c = 0; c < 256; ++c) garbage += static_cast<char>((c * 7 + round) & 0xFF);
  TextFile file;
  Open(&file, garbage);
  std::string keyword, argument;
  int significant = 0;
  while (!file.AtEnd()) {
    ReadConfigLine(file, &keyword, &argument);
    EXPECT_LE(keyword.size() + argument.size(), kMaxText);
    if (!keyword.empty()) ++significant;
  }
  EXPECT_GT(significant, 0);
}

TEST_F(ConfigReaderTest, SignificantLines) {
  struct Case {
    std::string bytes;
    char comment;
    std::string keyword, argument, config_argument;
    int32_t line_no;
  };
  const Case cases[] = {
      {"\n   ; comment\n\t \t\nloglevel 3\n", ';', "LOGLEVEL", "3", "3", 4},
      {"StatMsgFrom \t Jean\tDupont  \r\n", ';', "STATMSGFROM", "JEAN DUPONT", "Jean Dupont", 1},
      {"LOGLEVEL 3 ; verbose", ';', "LOGLEVEL", "3 ; VERBOSE", "3 ; verbose", 1},
      {"V128OK\n", ';', "V128OK", "", "", 1},
      {"\x82l\x8Ave x", ';', "ELEVE", "X", "x", 1},
      {"  ; only a comment\n\n", ';', "", "", "", 2},
      {"%Maximus comment\n;Area\n", '%', ";AREA", "", "", 2},
      {";x\n%y z\n", ';', "%Y", "Z", "z", 2},
  };
  for (const Case& c : cases) {
    TextFile file;
    Open(&file, c.bytes);
    ConfigLineNo = 0;
    std::string keyword, argument;
    ReadConfigLine(file, &keyword, &argument, c.comment);
    EXPECT_EQ(keyword, c.keyword) << c.bytes;
    EXPECT_EQ(argument, c.argument) << c.bytes;
    EXPECT_EQ(ConfigArgument, c.config_argument) << c.bytes;
    EXPECT_EQ(ConfigLineNo, c.line_no) << c.bytes;
  }
}

TEST_F(ConfigReaderTest, TextBlockKeepsLinesAsWritten) {
  TextFile file;
  Open(&file, "Line One\n\n  ;kept\t tab\nENDTXT and more\n  endtxt  \nAFTER\n");
  TextBlock block = ReadTextBlock(file);
  EXPECT_EQ(block, Lines({"Line One", "", "  ;kept\t tab", "ENDTXT and more"}));
  EXPECT_EQ(ConfigLineNo, 5);
  std::string keyword, argument;
  ReadConfigLine(file, &keyword, &argument);
  EXPECT_EQ(keyword, "AFTER");
}

TEST_F(ConfigReaderTest, TextBlockWithoutEndTxtIsFatal) {
  TextFile file;
  Open(&file, "one\ntwo\n");
  EXPECT_THROW(ReadTextBlock(file), ProgramExit);
  EXPECT_EQ(env_.console(), "\nError : Missing \"EndTxt\" keyword line #2\n");
}

// Files written in UTF-8: converted to code page 850 as they are read, with
// a warning for each character code page 850 lacks.
class Utf8FileTest : public ConfigReaderTest, public test::LogChecks {
 protected:
  void SetUp() override {
    LogFileName = dir_ / "kes.log";
    saved_level_ = LogLevel;
    ASSERT_TRUE(OpenLog());
  }
  void TearDown() override {
    CloseLog();
    LogLevel = saved_level_;
    ConfigReaderTest::TearDown();
  }
  // The lines of a file of bytes, named name, and whether it was read as
  // UTF-8.
  Lines Read(const std::string& bytes, bool* utf8, const std::string& name = "file.cfg") {
    test::WriteFile(dir_ / name, bytes);
    TextFile file;
    EXPECT_EQ(file.Open(dir_ / name), 0);
    *utf8 = file.utf8();
    Lines lines;
    std::string line;
    while (file.ReadRawLine(&line)) lines.push_back(line);
    return lines;
  }
  std::string Path() const { return dir_ / "file.cfg"; }

  uint16_t saved_level_ = 1;
};

TEST_F(Utf8FileTest, ReadAsUtf8OnlyWhenTheWholeFileIsUtf8) {
  struct Case {
    std::string bytes;
    bool utf8;
    Lines lines;
  };
  const std::string ascii(5000, 'a');
  const Case cases[] = {
      {"STATMSGFROM Fran\xC3\xA7ois\nna\xC3\xAFve\n",
       true,
       {"STATMSGFROM Fran\x87ois", "na\x8Bve"}},
      // Code page 850 and plain ASCII are read as they are.
      {"STATMSGFROM Fran\x87ois\nna\x8Bve\n", false, {"STATMSGFROM Fran\x87ois", "na\x8Bve"}},
      {"V128OK\nLOGLEVEL 3\n", false, {"V128OK", "LOGLEVEL 3"}},
      // A byte order mark is dropped, even before plain ASCII.
      {"\xEF\xBB\xBFV128OK\n\xC3\xA9", true, {"V128OK", "\x82"}},
      {"\xEF\xBB\xBFV128OK\n", true, {"V128OK"}},
      // UTF-8 first, one code page 850 letter far beyond the first block.
      {"\xC3\xA9\n" + ascii + "\n\x82\n", false, {"\xC3\xA9", ascii.substr(0, 255), "\x82"}},
      // A character cut by the end of the first block of the file.
      {std::string(4095, '\n') + "\xC3\xA9", true,
       [] {
         Lines lines(4095, "");
         lines.push_back("\x82");
         return lines;
       }()},
      // A line of 2-byte characters keeps 255 of them.
      {std::string(600, 'x') + "\n" +
           [] {
             std::string e;
             for (int i = 0; i < 300; ++i) e += "\xC3\xA9";
             return e;
           }(),
       true,
       {std::string(255, 'x'), std::string(255, '\x82')}},
      // A line cut inside a character at its byte limit: the part is
      // dropped, not read as a malformed character.
      {"a" +
           [] {
             std::string box;
             for (int i = 0; i < 400; ++i) box += "\xE2\x94\x80";
             return box;
           }(),
       true,
       {"a" + std::string(254, '\xC4')}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    bool utf8 = false;
    EXPECT_EQ(Read(c.bytes, &utf8, "case" + std::to_string(++n)), c.lines);
    EXPECT_EQ(utf8, c.utf8);
  }
  EXPECT_TRUE(LogLinesStarting("WARNING").empty());
}

TEST_F(Utf8FileTest, CharacterWithoutCp850FormIsAQuestionMarkAndAWarning) {
  bool utf8 = false;
  EXPECT_EQ(Read("ok\nprice 5\xE2\x82\xAC or \xCE\xB1\n\xC3\xA9t\xC3\xA9\n", &utf8),
            Lines({"ok", "price 5? or ?", "\x82t\x82"}));
  EXPECT_TRUE(utf8);
  const Lines warnings = {
      "WARNING : U+20AC has no code page 850 form, read as ? (" + Path() + " line #2)",
      "WARNING : U+03B1 has no code page 850 form, read as ? (" + Path() + " line #2)"};
  EXPECT_EQ(LogLinesStarting("WARNING"), warnings);
  // Read again in the same run (a files list, by another service): said once.
  EXPECT_EQ(Read("ok\nprice 5\xE2\x82\xAC or \xCE\xB1\n", &utf8), Lines({"ok", "price 5? or ?"}));
  EXPECT_EQ(LogLinesStarting("WARNING"), warnings);
}

TEST_F(Utf8FileTest, ManyMissingCharactersGiveTenWarningsAndACount) {
  std::string bytes;
  for (int i = 0; i < 13; ++i) bytes += "\xE2\x82\xAC\n";
  bool utf8 = false;
  EXPECT_EQ(Read(bytes, &utf8), Lines(13, "?"));
  Lines warnings = LogLinesStarting("WARNING");
  ASSERT_EQ(warnings.size(), 11u);
  EXPECT_EQ(warnings[9],
            "WARNING : U+20AC has no code page 850 form, read as ? (" + Path() + " line #10)");
  EXPECT_EQ(warnings[10],
            "WARNING : 3 more lines of this kind left out of the log (" + Path() + ")");
}

TEST_F(Utf8FileTest, LevelThreeSaysWhichFilesAreReadAsUtf8) {
  const std::string line = "Read as UTF-8, converted to code page 850 (" + Path() + ")";
  const std::string other = "Read as UTF-8, converted to code page 850 (" + dir_ / "other" + ")";
  bool utf8 = false;
  LogLevel = 2;
  Read("caf\xC3\xA9\n", &utf8, "other");
  EXPECT_FALSE(LogHas(other));
  LogLevel = 3;
  Read("caf\x82\n", &utf8);
  EXPECT_FALSE(LogHas(line));
  Read("caf\xC3\xA9\n", &utf8, "file.cfg");
  EXPECT_TRUE(LogHas(line));
}

}  // namespace
}  // namespace kes
