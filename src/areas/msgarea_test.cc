#include "areas/msgarea.h"

#include <gtest/gtest.h>

#include "areas/areas_test_support.h"
#include "support/text.h"

namespace kes {
namespace {

using MsgAreaTest = AreasTest;

struct GoodLine {
  std::string line;
  std::string tag;
  uint8_t type;
  uint8_t kind;
  std::string path;
  std::string log;  // the level-3 line
};

TEST_F(MsgAreaTest, ParsesDefinitionLines) {
  const std::string tag50(50, 'T');
  const std::string path78 = "/" + std::string(77, 'p');
  const std::string path79 = "/" + std::string(78, 'p');
  const GoodLine cases[] = {
      {"fido.sysop \"x\" ME c:\\msg\\sysop", "FIDO.SYSOP", btSquish, akEchoMail, "c:\\msg\\sysop",
       "  Msg area : FIDO.SYSOP           Squish EchoMail c:\\msg\\sysop"},
      // A one-letter type word: the blank after it makes a netmail area.
      {"NET \"Netmail\" F C:\\MSG\\NET", "NET", btFido, akNetMail, "C:\\MSG\\NET\\",
       "  Msg area : NET                  *.MSG  NetMail  C:\\MSG\\NET\\"},
      {"NET \"Netmail\" FN C:\\MSG\\NET\\", "NET", btFido, akNetMail, "C:\\MSG\\NET\\",
       "  Msg area : NET                  *.MSG  NetMail  C:\\MSG\\NET\\"},
      // A Linux directory that already ends with its separator keeps it.
      {"LOC \"\" FL /srv/msg/local/", "LOC", btFido, akLocal, "/srv/msg/local/",
       "  Msg area : LOC                  *.MSG  Local    /srv/msg/local/"},
      {"X \"d\" JE C:\\JAM\\X extra words", "X", btJam, akEchoMail, "C:\\JAM\\X",
       "  Msg area : X                    JAM    EchoMail C:\\JAM\\X"},
      {"HUD.MAIL \"Mail\" HN 12", "HUD.MAIL", btHudson, akNetMail, "12",
       "  Msg area : HUD.MAIL             Hudson NetMail  12"},
      // Any kind letter but E and L is netmail; the rest of the word is ignored.
      {"Q \"d\" MXYZ base", "Q", btSquish, akNetMail, "base",
       "  Msg area : Q                    Squish NetMail  base"},
      // Blanks between the pieces and after them, a description with blanks.
      {"T   \"a long one\"   JL   p \t ", "T", btJam, akLocal, "p",
       "  Msg area : T                    JAM    Local    p"},
      // Code-page letters are folded by the upper-case conversion.
      {"\x82t\x82 \"d\" ME p", "ETE", btSquish, akEchoMail, "p",
       "  Msg area : ETE                  Squish EchoMail p"},
      // A tag is cut to 50; the log line pads but never cuts it.
      {std::string(60, 'T') + " \"d\" ME p", tag50, btSquish, akEchoMail, "p",
       "  Msg area : " + tag50 + " Squish EchoMail p"},
      // A *.MSG path of 79 characters gets no separator; one of 78 gets it.
      {"P79 \"d\" FE " + path79, "P79", btFido, akEchoMail, path79,
       "  Msg area : P79                  *.MSG  EchoMail " + path79},
      {"P78 \"d\" FE " + path78, "P78", btFido, akEchoMail, path78 + "\\",
       "  Msg area : P78                  *.MSG  EchoMail " + path78 + "\\"},
  };
  LogLevel = 3;
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.line);
    std::unique_ptr<MsgAreaDef> def = ParseMsgAreaLine(c.line);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Tag, c.tag);
    EXPECT_EQ(def->BaseType, c.type);
    EXPECT_EQ(def->Kind, c.kind);
    EXPECT_EQ(def->Path, c.path);
    EXPECT_EQ(Log().back(), c.log);
  }
  EXPECT_TRUE(MsgAreas.empty());  // parsing alone defines nothing
}

TEST_F(MsgAreaTest, PathIsCutTo79) {
  std::unique_ptr<MsgAreaDef> def = ParseMsgAreaLine("T \"d\" JE /" + std::string(100, 'x'));
  EXPECT_EQ(def->Path, "/" + std::string(78, 'x'));
}

TEST_F(MsgAreaTest, NoLogLineBelowLevel3) {
  LogLevel = 2;
  ParseMsgAreaLine("T \"d\" JE p");
  EXPECT_TRUE(LogLinesStarting("  Msg area").empty());
}

TEST_F(MsgAreaTest, EachFaultEndsTheRunWithItsMessage) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"", "Invalid area definition"},
      {"   \t ", "Invalid area definition"},
      {" T \"d\" ME p", "Invalid area definition"},  // the tag ends at the first blank
      {"T", "Invalid name for an area (missing quote ?)"},
      {"T d ME p", "Invalid name for an area (missing quote ?)"},
      {"\"d\" ME p", "Invalid name for an area (missing quote ?)"},
      {"X \"desc\"", "Missing closing quote"},
      {"X \"desc\"   ", "Missing closing quote"},
      {"X \"desc ME p", "Missing closing quote"},
      {"X \"desc\" QE path", "Unknown message base type in area definition"},
      {"X \"desc\" fe path", "Unknown message base type in area definition"},
      {"X \"desc\" FE", "Missing path in area definition"},
      {"X \"desc\" F", "Missing path in area definition"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectFatal([&] { ParseMsgAreaLine(c.line); }, c.error);
  }
}

TEST_F(MsgAreaTest, FaultsCarryTheConfigurationLineNumber) {
  ConfigLineNo = 12;
  ExpectFatal([] { KeywordArea("X \"DESC\" FE"); }, "Missing path in area definition line #12");
}

TEST_F(MsgAreaTest, FindMsgAreaUpperCasesAndTakesTheFirstMatch) {
  KeywordArea("FIDO.SYSOP \"X\" ME C:\\MSG\\SYSOP");
  KeywordArea("NET \"NETMAIL\" FN C:\\MSG\\NET");
  KeywordArea("ETE \"X\" JE P");
  EXPECT_EQ(FindMsgArea("Fido.Sysop"), 0);
  EXPECT_EQ(FindMsgArea("net"), 1);
  EXPECT_EQ(FindMsgArea("\x82t\x82"), 2);
  EXPECT_EQ(FindMsgArea("NET "), -1);  // compared character for character
  EXPECT_EQ(FindMsgArea("FIDO"), -1);
  EXPECT_EQ(FindMsgArea(""), -1);
  ASSERT_EQ(MsgAreas.size(), 3u);
  EXPECT_EQ(MsgAreas[1]->Path, "C:\\MSG\\NET\\");
}

TEST_F(MsgAreaTest, DuplicateTagsAreRefusedAfterTheCut) {
  const std::string base(50, 'A');
  KeywordArea(base + "X \"D\" ME P1");
  ConfigLineNo = 3;
  ExpectFatal([&] { KeywordArea(base + "Y \"D\" ME P2"); },
              "Duplicate area definition (" + base + ") line #3");
  EXPECT_EQ(MsgAreas.size(), 1u);
}

}  // namespace
}  // namespace kes
