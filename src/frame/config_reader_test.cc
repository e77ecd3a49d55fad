#include "frame/config_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fatal.h"
#include "frame/settings.h"
#include "util/fake_env.h"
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

}  // namespace
}  // namespace kes
