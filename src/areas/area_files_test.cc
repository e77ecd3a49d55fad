/*
 * Drives the three area-file readers, both through KeywordAreaFile and directly. Each input is
 * written into the fixture's temporary directory, and the tests check the resulting MsgAreas
 * entries, the log lines and the fatal messages with their line numbers. Areas.BBS and Squish.Cfg
 * inputs are text, while the Lora inputs are built from 512-byte records with LoraRecord. The
 * AreasTest fixture and its bases supply ExpectFatal and the log helpers and reset the globals
 * around each test.
 */
#include "areas/area_files.h"

#include <gtest/gtest.h>

#include "areas/areas_test_support.h"
#include "areas/lora_sysmsg.h"

namespace kes {
namespace {

// One expected area; type and kind hold the bt and ak codes compared against BaseType and Kind.
struct Expected {
  std::string tag;
  uint8_t type;
  uint8_t kind;
  std::string path;
};

class AreaFilesTest : public AreasTest {
 protected:
  // Writes a file in the temporary directory; returns its name as the
  // configuration reader hands it over (upper case, resolved in any case).
  std::string Write(const std::string& name, const std::string& bytes) {
    test::WriteFile(tmp_ / name, bytes);
    return UpperCase(tmp_ / name);
  }
  // Compares entry by entry in order, so it also checks that the readers append areas in the order
  // of their files.
  void ExpectAreas(const std::vector<Expected>& expected) {
    ASSERT_EQ(MsgAreas.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].tag);
      EXPECT_EQ(MsgAreas[i]->Tag, expected[i].tag);
      EXPECT_EQ(MsgAreas[i]->BaseType, expected[i].type);
      EXPECT_EQ(MsgAreas[i]->Kind, expected[i].kind);
      EXPECT_EQ(MsgAreas[i]->Path, expected[i].path);
    }
  }
};

// ---- Areas.BBS ----

TEST_F(AreaFilesTest, AreasBbsLinesOfEveryKind) {
  // One line of each Areas.BBS form: the name line, a comment, a blank line, Squish and JAM signs
  // with and without a space, two board numbers, a pass-through line and a Fido path followed by a
  // tab. Six areas result, since the P line is dropped.
  const std::string file = Write("areas.bbs",
                                 "My BBS ! Sysop\r\n"
                                 "; a comment\r\n"
                                 "\r\n"
                                 "$C:\\Squish\\Fido FIDO.GENERAL 2:999/100 2:999/101\r\n"
                                 "!/var/jam/Local  local.jam\r\n"
                                 "12 HUD.LOCAL\r\n"
                                 "+7\tHUD.SEVEN\r\n"
                                 "P PASSTHRU.AREA 2:999/100\r\n"
                                 "c:\\msg\\net\tnet.mail 2:999/1\r\n"
                                 "$ /squish/spaced SPACED\n");
  // At level 3 each defined area adds a "Msg area" line, so the log holds the opening line, six
  // area lines and the closing line, 8 in all.
  LogLevel = 3;
  ConfigLineNo = 9;
  KeywordAreaFile("AREASBBS " + file);
  // Paths come out upper-cased, Fido paths gain a trailing backslash, "+7" is written back as "7",
  // and every Areas.BBS area is echo mail whatever its base.
  ExpectAreas({{"FIDO.GENERAL", btSquish, akEchoMail, "C:\\SQUISH\\FIDO"},
               {"LOCAL.JAM", btJam, akEchoMail, "/VAR/JAM/LOCAL"},
               {"HUD.LOCAL", btHudson, akEchoMail, "12"},
               {"HUD.SEVEN", btHudson, akEchoMail, "7"},
               {"NET.MAIL", btFido, akEchoMail, "C:\\MSG\\NET\\"},
               {"SPACED", btSquish, akEchoMail, "/SQUISH/SPACED"}});
  EXPECT_EQ(ConfigLineNo, 9);  // given back after the file
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log.front(), "> Processing area definition file " + file);
  EXPECT_EQ(log[1], "  Msg area : FIDO.GENERAL         Squish EchoMail C:\\SQUISH\\FIDO");
  EXPECT_EQ(log.back(), "< Off Areas.BBS");
}

TEST_F(AreaFilesTest, AreasBbsWithOnlyItsNameLineIsAccepted) {
  const std::string file = Write("areas.bbs", "My BBS\r\n");
  ReadAreasBbs(file);
  EXPECT_TRUE(MsgAreas.empty());
}

TEST_F(AreaFilesTest, AreasBbsErrorsNameTheLineOfTheAreaFile) {
  // Each body follows a name line, so numbering starts at 2. The cases are a bare sign, a JAM path
  // without a tag after a comment, a Fido path without a tag, and a board without a tag. They also
  // cover tags equal but for case with a blank line between, and two 51-character tags that agree
  // in their first 50.
  const struct {
    std::string body;  // after the name line
    std::string error;
  } cases[] = {
      {"$\r\n", "Bad area definition in area file (%F) line #2"},
      {"; c\r\n!C:\\JAM\\X\r\n", "Bad area definition in area file (%F) line #3"},
      {"C:\\MSG\\X\r\n", "Bad area definition in area file (%F) line #2"},
      {"12\r\n", "Bad area definition in area file (%F) line #2"},
      {"C:\\A A.B\r\n\r\nC:\\B a.b\r\n",
       "Duplicate area definition in area file (%F : A.B) line #4"},
      {"C:\\A " + std::string(50, 'T') + "X\r\nC:\\B " + std::string(50, 't') + "Y\r\n",
       "Duplicate area definition in area file (%F : " + std::string(50, 'T') + ") line #3"},
      // A fault in the composed line is reported as the definition's own.
      {"C:\\A FOO\"BAR\r\n", "Unknown message base type in area definition line #2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    MsgAreas.clear();
    const std::string file = Write("areas.bbs", "Name line\r\n" + c.body);
    std::string error = c.error;
    if (error.find("%F") != std::string::npos) error.replace(error.find("%F"), 2, file);
    // Set here so the test shows the error carries the area file's line and not this one.
    ConfigLineNo = 5;
    ExpectFatal([&] { ReadAreasBbs(file); }, error);
  }
}

TEST_F(AreaFilesTest, AreasBbsRefusesATagDefinedByArea) {
  // A tag already defined by the AREA keyword counts as a duplicate too, regardless of case.
  KeywordArea("FIDO.GENERAL \"X\" ME /MSG/GEN");
  const std::string file = Write("areas.bbs", "Name\r\n/msg/fido fido.general\r\n");
  ExpectFatal([&] { ReadAreasBbs(file); },
              "Duplicate area definition in area file (" + file + " : FIDO.GENERAL) line #2");
}

TEST_F(AreaFilesTest, AreasBbsEmptyOrMissing) {
  const std::string empty = Write("empty.bbs", "");
  // Both faults come before the scope takes over, so they carry this configuration line number.
  ConfigLineNo = 4;  // the AREAFILE line
  ExpectFatal([&] { ReadAreasBbs(empty); }, "Area file is empty line #4");
  const std::string missing = UpperCase(tmp_ / "missing.bbs");
  ExpectFatal([&] { ReadAreasBbs(missing); }, "Can not open areafile (" + missing + ") line #4");
}

// ---- Squish.Cfg ----

TEST_F(AreaFilesTest, SquishCfgAreaKeywords) {
  // Mixed-case keywords, a tab separator, a -$m500 switch, a -0 pass-through line and a look-alike
  // keyword. Four areas result, with DupeArea giving a netmail kind.
  const std::string file = Write("squish.cfg",
                                 "; Squish configuration\r\n"
                                 "Origin My BBS\r\n"
                                 "EchoArea FIDO.SYSOP C:\\Msg\\Sysop -$ 2:999/1\r\n"
                                 "NetArea NETMAIL C:\\MSG\\NET\r\n"
                                 "BadArea\tBAD /msg/bad\r\n"
                                 "DupeArea DUPES /msg/dupes -$m500\r\n"
                                 "EchoArea PASS C:\\MSG\\PASS -0 2:999/1\r\n"
                                 "EchoAreas NOT.AN.AREA /x\r\n");
  // Level 2 logs only the opening and closing lines, with no line per area.
  LogLevel = 2;
  ConfigLineNo = 3;
  KeywordAreaFile("SQUISH " + file);
  ExpectAreas({{"FIDO.SYSOP", btSquish, akEchoMail, "C:\\MSG\\SYSOP"},
               {"NETMAIL", btFido, akNetMail, "C:\\MSG\\NET\\"},
               {"BAD", btFido, akLocal, "/MSG/BAD\\"},
               {"DUPES", btSquish, akNetMail, "/MSG/DUPES"}});
  EXPECT_EQ(ConfigLineNo, 3);
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"> Processing Squish.Cfg file " + file, "< Off Squish.Cfg"}));
}

TEST_F(AreaFilesTest, SquishCfgErrorsNameTheLineOfTheFile) {
  // Squish.Cfg has no name line, so numbering starts at 1. A tag without a path fails even after a
  // comment and a blank line, and a second tag equal but for case is a duplicate.
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"EchoArea\r\n", "Incorrect line in Squish.Cfg line #1"},
      {"; c\r\n\r\nNetArea NETMAIL\r\n", "Incorrect line in Squish.Cfg line #3"},
      {"EchoArea A /a\r\nEchoArea a /b -$\r\n",
       "Duplicate area definition in Squish.Cfg (%F : A) line #2"},
      {"EchoArea A\"B /a\r\n", "Unknown message base type in area definition line #1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    MsgAreas.clear();
    const std::string file = Write("squish.cfg", c.body);
    std::string error = c.error;
    if (error.find("%F") != std::string::npos) error.replace(error.find("%F"), 2, file);
    ConfigLineNo = 6;
    ExpectFatal([&] { ReadSquishCfg(file); }, error);
  }
  const std::string missing = UpperCase(tmp_ / "nothere.cfg");
  ConfigLineNo = 6;
  ExpectFatal([&] { ReadSquishCfg(missing); }, "Can not open file (" + missing + ") line #6");
}

// ---- Lora SysMsg.Dat ----

// One 512-byte record, written byte by byte at the offsets of the format.
class LoraRecord {
 public:
  LoraRecord() : bytes_(512, '\0') {}
  LoraRecord& Text(size_t offset, const std::string& text) {
    bytes_.replace(offset, text.size(), text);
    return *this;
  }
  LoraRecord& Byte(size_t offset, uint8_t value) {
    bytes_[offset] = static_cast<char>(value);
    return *this;
  }
  // Field offsets as these tests write them: description at 0, path at 72, flags at 168, tag at
  // 171.
  LoraRecord& Description(const std::string& s) { return Text(0, s); }
  LoraRecord& Path(const std::string& s) { return Text(72, s); }
  LoraRecord& Flags(uint8_t f) { return Byte(168, f); }
  LoraRecord& Tag(const std::string& s) { return Text(171, s); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

TEST_F(AreaFilesTest, LoraRecordsGiveTheirAreas) {
  // Fills the bytes around the fields the tests set with patterns, so the expected areas show
  // these bytes do not change the result.
  LoraRecord noise;  // every byte the reader does not use is set
  for (size_t i = 169; i <= 170; ++i) noise.Byte(i, 0xFF);
  for (size_t i = 206; i < 483; ++i) noise.Byte(i, 0xA5);
  for (size_t i = 485; i < 512; ++i) noise.Byte(i, 0x5A);
  // Flags 1 | 64 give echo mail in a Squish base, as expected for FIDO.SYSOP.
  noise.Description("Sysop echo").Path("/msg/Sysop").Flags(1 | 64).Tag("fido.sysop");

  const std::string full_tag(32, 'L');  // a tag filling its field, no NUL
  std::string data = noise.bytes();
  data += LoraRecord().Description("Netmail").Path("/msg/net").Flags(2).Tag("NET").bytes();
  // Board 200 at offset 205 makes a Hudson area named "200"; with both mail flags set, echo mail
  // wins.
  data += LoraRecord().Description("Board").Flags(1 | 2).Tag("HUD.ECHO").Byte(205, 200).bytes();
  // Flags 0 give a local Fido area; the 32-byte tag has no terminator.
  data += LoraRecord().Description("Local").Path("/msg/local").Tag(full_tag).bytes();
  // A nonzero byte at 204 (the unsupported word) rules the area out, and so does one at 484 (the
  // non-Hudson word, with board 0). A nonzero byte at 203 rules the area out even when a board is
  // set.
  data += LoraRecord().Description("Other").Path("/x").Tag("JAM.A").Byte(204, 1).bytes();
  data += LoraRecord().Description("Other").Path("/x").Tag("JAM.B").Byte(484, 1).bytes();
  data += LoraRecord().Description("Hud").Tag("HUD.OTHER").Byte(205, 3).Byte(203, 1).bytes();
  // Records with no tag or a blank one are skipped without a log line at level 2.
  data += LoraRecord().Description("No tag").Path("/x").bytes();
  data += LoraRecord().Description("Blank tag").Path("/x").Tag("   ").bytes();
  // A board takes precedence, so the nonzero non-Hudson word at 483 does not stop HUD.2.
  data += LoraRecord()
              .Description("Non-Hudson word is not looked at")
              .Tag("HUD.2")
              .Byte(205, 2)
              .Byte(483, 9)
              .bytes();
  const std::string file = Write("sysmsg.dat", data);

  LogLevel = 2;
  KeywordAreaFile("LORA " + file);
  ExpectAreas({{"FIDO.SYSOP", btSquish, akEchoMail, "/msg/Sysop"},
               {"NET", btFido, akNetMail, "/msg/net\\"},
               {"HUD.ECHO", btHudson, akEchoMail, "200"},
               {full_tag, btFido, akLocal, "/msg/local\\"},
               {"HUD.2", btHudson, akLocal, "2"}});
  EXPECT_EQ(Log(), (std::vector<std::string>{"> Processing Lora SysMsg.Dat (" + file + ")",
                                             "  Unsupported message base format (JAM.A)",
                                             "  Unsupported message base format (JAM.B)",
                                             "  Unsupported message base format (HUD.OTHER)",
                                             "< Off Lora SysMsg.Dat"}));
}

TEST_F(AreaFilesTest, LoraUnsupportedAreasAreLoggedAtAnyLevel) {
  // An unsupported area logs even at level 0, where the opening and closing lines are not written.
  const std::string file =
      Write("sysmsg.dat", LoraRecord().Tag("JAM.A").Path("/x").Byte(203, 1).bytes());
  LogLevel = 0;
  ReadLoraSysMsg(file);
  EXPECT_TRUE(MsgAreas.empty());
  EXPECT_EQ(Log(), std::vector<std::string>{"  Unsupported message base format (JAM.A)"});
}

// A damaged file (records of zeros, then areas of another format) logs a
// few of its skipped records and a summary, not a line per record.
TEST_F(AreaFilesTest, LoraDamagedFileGivesAFewLinesAndASummary) {
  // Fifty all-zero 512-byte records, followed by five records with the unsupported word set.
  std::string data(512 * 50, '\0');
  for (int i = 0; i < 5; ++i) {
    data += LoraRecord().Tag("JAM." + std::to_string(i)).Path("/x").Byte(203, 1).bytes();
  }
  const std::string file = Write("sysmsg.dat", data);
  LogLevel = 3;
  ReadLoraSysMsg(file);
  EXPECT_TRUE(MsgAreas.empty());
  EXPECT_EQ(LogLinesStarting("  Lora record ").size(), 10u);
  EXPECT_TRUE(LogLinesStarting("  Unsupported").empty());
  EXPECT_EQ(LogLinesStarting("WARNING : "),
            std::vector<std::string>{"WARNING : 45 more lines of this kind left out of the log (" +
                                     file + ")"});
}

TEST_F(AreaFilesTest, LoraIncompleteLastRecordIsIgnoredWithAWarning) {
  // The second record is cut to 300 bytes. The whole first record still defines A, and the tail
  // gives one warning.
  const std::string file =
      Write("sysmsg.dat", LoraRecord().Tag("A").Path("/a").bytes() +
                              LoraRecord().Tag("B").Path("/b").bytes().substr(0, 300));
  ReadLoraSysMsg(file);
  ExpectAreas({{"A", btFido, akLocal, "/a\\"}});
  EXPECT_EQ(LogLinesStarting("WARNING : ").size(), 1u);
}

TEST_F(AreaFilesTest, LoraEmptyFileDefinesNothing) {
  ReadLoraSysMsg(Write("sysmsg.dat", ""));
  EXPECT_TRUE(MsgAreas.empty());
}

TEST_F(AreaFilesTest, LoraErrors) {
  ConfigLineNo = 2;
  const std::string missing = UpperCase(tmp_ / "sysmsg.dat");
  ExpectFatal([&] { ReadLoraSysMsg(missing); }, "Can not open file (" + missing + ") line #2");

  // The parser upper-cases the record's tag before the duplicate check, so it meets the
  // AREA-defined tag.
  KeywordArea("FIDO.SYSOP \"X\" ME /MSG/SYSOP");
  std::string file = Write("dup.dat", LoraRecord().Tag("Fido.Sysop").Path("/a").bytes());
  ExpectFatal([&] { ReadLoraSysMsg(file); }, "Duplicate area definition (FIDO.SYSOP) line #2");

  // A quote in the description cuts the composed line short.
  file = Write("quote.dat", LoraRecord().Description("Say \"hi\"").Tag("Q").Path("/q").bytes());
  ExpectFatal([&] { ReadLoraSysMsg(file); },
              "Unknown message base type in area definition line #2");

  file = Write("nopath.dat", LoraRecord().Description("d").Tag("NOPATH").bytes());
  ExpectFatal([&] { ReadLoraSysMsg(file); }, "Missing path in area definition line #2");
}

TEST_F(AreaFilesTest, LoraRecordDecodeChecksTheSize) {
  LoraMsgAreaRecord record;
  // Bytes 0x34 at 203 and 0x12 at 204 decode as 0x1234, low byte first; one byte short of 512 is
  // refused.
  const std::string bytes = LoraRecord().Tag("T").Byte(203, 0x34).Byte(204, 0x12).bytes();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_FALSE(DecodeLoraMsgAreaRecord(data, 511, &record));
  ASSERT_TRUE(DecodeLoraMsgAreaRecord(data, 512, &record));
  EXPECT_EQ(record.tag, "T");
  EXPECT_EQ(record.unsupported_word, 0x1234);
}

// ---- bad input and the keyword ----

TEST_F(AreaFilesTest, BinaryGarbageEndsCleanly) {
  std::string garbage;
  // A fixed-seed linear congruential generator gives the same 4096 bytes on every run; each byte
  // is bits 16 to 23 of the state.
  uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245 + 12345;
    garbage += static_cast<char>(x >> 16);
  }
  for (const char* kind : {"AREASBBS", "SQUISH", "LORA"}) {
    SCOPED_TRACE(kind);
    MsgAreas.clear();
    const std::string file = Write("garbage.bin", garbage);
    // A reader may either finish or stop with exit code 1 and an "Error : " log line. Any area
    // defined before the stop must still be well formed.
    try {
      KeywordAreaFile(std::string(kind) + " " + file);
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_FALSE(LogLinesStarting("Error : ").empty());
    }
    EXPECT_EQ(test::ReadFile(tmp_ / "garbage.bin"), garbage);  // read, never written
    for (const auto& area : MsgAreas) {
      EXPECT_FALSE(area->Tag.empty());
      EXPECT_LE(area->Tag.size(), 50u);
      EXPECT_LE(area->Path.size(), 79u);
    }
  }
}

TEST_F(AreaFilesTest, KeywordNeedsAKnownTypeAndAFileName) {
  ConfigLineNo = 11;
  // Without a second word there is no file name, and that fault comes before the type check.
  ExpectFatal([] { KeywordAreaFile("AREASBBS"); }, "Hey, you forgot the file name line #11");
  ExpectFatal([] { KeywordAreaFile(""); }, "Hey, you forgot the file name line #11");
  ExpectFatal([] { KeywordAreaFile("FASTECHO /X/AREAS.CFG"); },
              "AreaFile must be Lora, AreasBBS or Squish line #11");
}

}  // namespace
}  // namespace kes
