/*
 * Tests the filter engine in two layers. The first calls FindSubstring, MatchFilter, DecideFilter,
 * MatchCriterion and MessageCharset directly, on one sample message upper-cased by FoldMessage,
 * since the criteria expect folded texts. The second, under EngineTest, writes message areas in a
 * temporary directory, adds filters from configuration lines and runs ProcessFilters. It then
 * checks the copies, the last-read pointers, MsgsRead and MsgsCopied, the statistics and the log.
 * Within a test those counters add up over successive runs, so later expectations include earlier
 * ones.
 */
#include "filters/filter_engine.h"

#include <gtest/gtest.h>

#include "bases/squish/squish_base.h"
#include "filters/filters_test_support.h"
#include "filters/statistics.h"
#include "platform/read_only_env.h"

namespace kes {
namespace {

// ---- FindSubstring ----

TEST(FindSubstringTest, PositionsAndRefusals) {
  const std::string range = "ABCABD";
  EXPECT_EQ(FindSubstring(range.data(), range.size(), "ABD"), 3);
  EXPECT_EQ(FindSubstring(range.data(), range.size(), "ABC"), 0);
  EXPECT_EQ(FindSubstring(range.data(), range.size(), "ABCABD"), 0);
  EXPECT_EQ(FindSubstring(range.data(), range.size(), "ABE"), -1);
  EXPECT_EQ(FindSubstring(range.data(), range.size(), ""), -1);
  EXPECT_EQ(FindSubstring(range.data(), range.size(), "ABCABDX"), -1);
  // Only the given range is searched.
  EXPECT_EQ(FindSubstring(range.data(), 5, "ABD"), -1);
  // The range may hold NUL bytes, and a NUL does not end the search, unlike the header texts
  // trimmed by HeaderText.
  const std::string with_nul("A\0B", 3);
  EXPECT_EQ(FindSubstring(with_nul.data(), with_nul.size(), "B"), 2);
}

// ---- matching ----

// The message every matching case starts from.
TMessage SampleMessage() {
  TMessage msg;
  msg.From = "John Smith";
  msg.To = "All";
  msg.Subject = "Linux news";
  // The byte before cole is an accented letter that FoldMessage upper-cases to a plain E; the
  // accent cases below rely on this.
  msg.Text =
      "Hello world\rsecond line about l'\x82"
      "cole\r";
  msg.Kludges = {"MSGID: 2:999/100 1234abcd", "PID: GoldED 3.0"};
  msg.OrigZone = 2;
  msg.OrigNet = 999;
  msg.OrigNode = 100;
  msg.OrigPoint = 0;
  msg.DestZone = 2;
  msg.DestNet = 999;
  msg.DestNode = 200;
  // The destination has point 5 while the origin has point 0, so the address cases can tell a
  // missing point from a star.
  msg.DestPoint = 5;
  return msg;
}

std::unique_ptr<FilterDef> FilterOf(const std::vector<std::string>& criteria) {
  auto filter = std::make_unique<FilterDef>();
  for (const std::string& line : criteria) filter->Criteria.push_back(ParseCriterion(line));
  return filter;
}

struct MatchCase {
  const char* name;
  std::vector<std::string> criteria;
  bool selected;
  std::string keyword;  // MatchedKeyword when selected
};

TEST(MatchFilterTest, Rules) {
  // The last matching criterion decides. Once a criterion has decided, later ones of the same kind
  // are skipped, so the keyword stays SMITH when an INCLUDE follows an INCLUDE. An address with no
  // point means point 0, while a star or an empty part matches anything. ALL searches the header
  // texts but not the addresses.
  const MatchCase cases[] = {
      {"case of the name does not matter", {"INCLUDE FROM \"smith\""}, true, "SMITH"},
      {"ALL searches the header", {"INCLUDE \"smith\""}, true, "SMITH"},
      {"wrong field", {"INCLUDE TO \"smith\""}, false, ""},
      {"no include matches", {"INCLUDE FROM \"bob\""}, false, ""},
      {"exclude alone selects nothing", {"EXCLUDE FROM \"smith\""}, false, ""},
      {"no criteria selects nothing", {}, false, ""},
      {"later exclude wins", {"INCLUDE FROM \"smith\"", "EXCLUDE SUBJECT \"news\""}, false, ""},
      {"later include wins again",
       {"INCLUDE FROM \"smith\"", "EXCLUDE SUBJECT \"news\"", "INCLUDE MESSAGE \"world\""},
       true,
       "WORLD"},
      {"exclude that does not match",
       {"INCLUDE FROM \"smith\"", "EXCLUDE SUBJECT \"windows\""},
       true,
       "SMITH"},
      {"an include after an include is not tested",
       {"INCLUDE FROM \"smith\"", "INCLUDE SUBJECT \"linux\""},
       true,
       "SMITH"},
      {"accents are folded in the text", {"INCLUDE MESSAGE \"ECOLE\""}, true, "ECOLE"},
      {"accents are folded in the search",
       {"INCLUDE MESSAGE \"\x82"
        "cole\""},
       true,
       "ECOLE"},
      {"kludge lines", {"INCLUDE KLUDGES \"golded\""}, true, "GOLDED"},
      {"header does not search kludges", {"INCLUDE HEADER \"golded\""}, false, ""},
      {"ALL holds no address", {"INCLUDE \"2:999/200.5\""}, false, ""},
      {"destination address", {"INCLUDE DESTADDR \"2:999/200.5\""}, true, "2:999/200.5"},
      {"missing point means point 0", {"INCLUDE DESTADDR \"2:999/200\""}, false, ""},
      {"star point", {"INCLUDE DESTADDR \"2:999/200.*\""}, true, "2:999/200.*"},
      {"zone star, origin point 0", {"INCLUDE ORGADDR \"2:*\""}, true, "2:*"},
      {"zone star, destination point 5", {"INCLUDE DESTADDR \"2:*\""}, false, ""},
      {"other zone", {"INCLUDE ORGADDR \"1:*\""}, false, ""},
      {"empty parts match anything", {"INCLUDE ORGADDR \":/100\""}, true, ":/100"},
      {"either address", {"INCLUDE ORGADDR DESTADDR \"2:999/200.5\""}, true, "2:999/200.5"},
      {"exclude by address", {"INCLUDE \"smith\"", "EXCLUDE ORGADDR \"2:999/100\""}, false, ""},
  };
  TMessage msg = SampleMessage();
  // Folded once for all cases. ParseCriterion upper-cases the search texts, as the expected
  // keywords show.
  FoldMessage(&msg);
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto filter = FilterOf(c.criteria);
    // Cleared so that a keyword left by the previous case cannot pass for this one.
    MatchedKeyword.clear();
    EXPECT_EQ(MatchFilter(msg, *filter), c.selected);
    if (c.selected) {
      EXPECT_EQ(MatchedKeyword, c.keyword);
    }
  }
}

// The criterion that decides, as the dry run names it.
TEST(DecideFilterTest, TheDecidingCriterionInTheWordsOfTheConfiguration) {
  struct Case {
    std::vector<std::string> criteria;
    bool selected;
    std::string decided_by;  // empty: none matched
  };
  // CriterionText writes the criterion back with an upper-cased text, ALL when no field is given,
  // and TO FROM SUBJECT for HEADER. In the EXCLUDE-then-INCLUDE case, 2:999/100 matches the origin
  // at point 0, so the exclude decides first. The include of the other kind then overrides it.
  const Case cases[] = {
      {{"INCLUDE FROM \"smith\""}, true, "INCLUDE FROM \"SMITH\""},
      {{"INCLUDE \"smith\""}, true, "INCLUDE ALL \"SMITH\""},
      {{"INCLUDE HEADER \"smith\""}, true, "INCLUDE TO FROM SUBJECT \"SMITH\""},
      {{"INCLUDE FROM \"smith\"", "EXCLUDE SUBJECT MESSAGE \"news\""},
       false,
       "EXCLUDE SUBJECT MESSAGE \"NEWS\""},
      {{"EXCLUDE ORGADDR DESTADDR \"2:999/100\"", "INCLUDE KLUDGES \"golded\""},
       true,
       "INCLUDE KLUDGES \"GOLDED\""},
      {{"INCLUDE FROM \"bob\"", "EXCLUDE TO \"bob\""}, false, ""},
      {{}, false, ""},
  };
  TMessage msg = SampleMessage();
  FoldMessage(&msg);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criteria.empty() ? "" : c.criteria[0]);
    auto filter = FilterOf(c.criteria);
    const FilterDecision decision = DecideFilter(msg, *filter);
    EXPECT_EQ(decision.selected, c.selected);
    EXPECT_EQ(decision.criterion ? CriterionText(*decision.criterion) : "", c.decided_by);
  }
}

TEST(MessageCharsetTest, NamedByChrsOrCharset) {
  struct Case {
    std::vector<std::string> kludges;
    Charset set;
  };
  // The control line is found in any case, with or without a space after the colon. CHARSET is
  // read only when there is no CHRS line. IBMPC counts as code page 850, and a set with no
  // conversion gives kOther.
  const Case cases[] = {
      {{}, Charset::kCp850},
      {{"CHRS: UTF-8 4"}, Charset::kUtf8},
      {{"PID: x", "chrs: latin-1 2"}, Charset::kLatin1},
      {{"CHRS:CP437 2"}, Charset::kCp437},
      {{"CHRS: IBMPC 2"}, Charset::kCp850},
      {{"CHARSET: LATIN-1"}, Charset::kLatin1},
      {{"CHRS: KOI8-R 2"}, Charset::kOther},
  };
  for (const Case& c : cases) {
    TMessage msg;
    msg.Kludges = c.kludges;
    EXPECT_EQ(MessageCharset(msg), c.set) << (c.kludges.empty() ? "" : c.kludges.back());
  }
}

TEST(MatchCriterionTest, TextMatchMaySpanALineEnd) {
  TMessage msg = SampleMessage();
  FoldMessage(&msg);
  FilterCriterion criterion;
  criterion.Fields = kFieldMessage;
  // The text is searched whole, so a search text may cross the CR between two lines.
  criterion.SearchText = "WORLD\rSECOND";
  EXPECT_TRUE(MatchCriterion(msg, criterion));
}

TEST(MatchCriterionTest, HeaderTextsEndAtTheirNul) {
  TMessage msg = SampleMessage();
  // The NUL ends the subject for matching, and nothing after it is searched.
  msg.Subject = std::string("HELLO\0HIDDEN", 12);
  FilterCriterion criterion;
  criterion.Fields = kFieldSubject;
  criterion.SearchText = "HIDDEN";
  EXPECT_FALSE(MatchCriterion(msg, criterion));
  criterion.SearchText = "HELLO";
  EXPECT_TRUE(MatchCriterion(msg, criterion));
}

// ---- the engine on real *.MSG areas ----

class EngineTest : public FiltersTest {
 protected:
  void SetUp() override {
    FiltersTest::SetUp();
    src_ = AddFidoArea("SRC", "src");
    dest_ = AddFidoArea("DEST", "dest");
  }
  std::string src_, dest_;
};

TEST_F(EngineTest, CopiesSelectedMessagesAndMovesTheLastReadPointer) {
  SourceMsg m1;
  m1.kludges = {"MSGID: 2:999/1 12345678", "PID: GoldED 3.0"};
  m1.reply_to = 5;
  m1.next_reply = 7;
  SourceMsg m2;
  m2.from = "Alice";
  SourceMsg m3;
  m3.from = "Bob";
  m3.kludges = {"AREA:OTHER", "KWRD:OLD"};
  WriteMsg(src_, 1, m1);
  WriteMsg(src_, 2, m2);
  WriteMsg(src_, 3, m3);
  // m1 is selected by its default sender John Smith, and m3 by its AREA:OTHER control line; m2
  // matches neither.
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE FROM \"smith\"", "INCLUDE KLUDGES \"AREA:OTHER\"",
             "ENDFILTER"});

  ProcessFilters();
  EXPECT_EQ(MsgsRead, 3);
  EXPECT_EQ(MsgsCopied, 2);
  EXPECT_EQ(Filters[0]->ReadCount, 3);
  EXPECT_EQ(LastRead("SRC"), 3);

  auto copies = ReadAll("DEST");
  ASSERT_EQ(copies.size(), 2u);
  const TMessage& c1 = *copies[0];
  EXPECT_EQ(c1.From, "John Smith");  // written as read, not folded
  // CopyMessage zeroes the reply links 5 and 7 that were set on m1.
  EXPECT_EQ(c1.ReplyTo, 0u);
  EXPECT_EQ(c1.NextReply, 0u);
  StoredBody b1 = ReadStoredBody(dest_ + "/1.msg");
  EXPECT_EQ(b1.text, std::string("Hello world\r\0", 13));
  EXPECT_TRUE(b1.Has("AREA:SRC"));
  EXPECT_TRUE(b1.Has("PID: GoldED 3.0"));
  EXPECT_FALSE(b1.Has("MSGID: 2:999/1 12345678"));
  // The stored copy no longer holds the MSGID line as written; its address now carries an explicit
  // point .0.
  EXPECT_EQ(b1.Get("MSGID:").rfind("MSGID: 2:999/1.0 ", 0), 0u);
  EXPECT_EQ(copies[1]->From, "Bob");
  StoredBody b2 = ReadStoredBody(dest_ + "/2.msg");
  EXPECT_TRUE(b2.Has("AREA:OTHER"));
  // A message that already has an AREA line keeps it; AREA:SRC is added only where there is none.
  EXPECT_FALSE(b2.Has("AREA:SRC"));
  // CopyMessage deletes any KWRD line, and TrackKeyword is off here, so no KWRD line is left.
  EXPECT_EQ(b2.Get("KWRD:"), "");  // an old keyword line always goes

  // Nothing new: nothing read, nothing copied.
  ProcessFilters();
  // MsgsRead is not reset between runs. It stays at 3 because the pointer was already at the
  // count, so this run read nothing.
  EXPECT_EQ(MsgsRead, 3);
  EXPECT_EQ(ReadAll("DEST").size(), 2u);

  // One new message: only it is read.
  WriteMsg(src_, 4, m1);
  ProcessFilters();
  // This run reads only message 4, a copy of m1, giving 3+1 read and 2+1 copied.
  EXPECT_EQ(MsgsRead, 4);
  EXPECT_EQ(MsgsCopied, 3);
  EXPECT_EQ(LastRead("SRC"), 4);

  // RESCAN reads everything again.
  RescanMode = true;
  ProcessFilters();
  // A rescan starts from 1, adding four reads (8) and three copies for messages 1, 3 and 4 (6).
  // The pointer is set to the count again, 4.
  EXPECT_EQ(MsgsRead, 8);
  EXPECT_EQ(MsgsCopied, 6);
  EXPECT_EQ(LastRead("SRC"), 4);
}

TEST_F(EngineTest, TrackKeywordReplacesTheKeywordLine) {
  TrackKeyword = true;
  SourceMsg m;
  m.subject = "I love Linux";
  m.kludges = {"KWRD:OLD"};
  WriteMsg(src_, 1, m);
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE SUBJECT \"linux\"", "ENDFILTER"});
  ProcessFilters();
  ASSERT_EQ(ReadAll("DEST").size(), 1u);
  StoredBody body = ReadStoredBody(dest_ + "/1.msg");
  EXPECT_TRUE(body.Has("KWRD:LINUX"));
  EXPECT_FALSE(body.Has("KWRD:OLD"));
}

TEST_F(EngineTest, TwoFiltersShareOneCopy) {
  std::string second = AddFidoArea("DEST2", "dest2");
  SourceMsg m;
  WriteMsg(src_, 1, m);
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE FROM \"smith\"", "ENDFILTER"});
  AddFilter({"SCAN SRC", "TO DEST2", "INCLUDE \"hello\"", "ENDFILTER"});
  TrackKeyword = true;
  // Both filters copy the same message object in turn. The first copy adds AREA:SRC to it, so the
  // second copy finds that line and adds none. KWRD is deleted and rewritten for each copy, so the
  // second carries HELLO alone.
  ProcessFilters();
  EXPECT_EQ(MsgsRead, 1);
  EXPECT_EQ(MsgsCopied, 2);
  ASSERT_EQ(ReadAll("DEST").size(), 1u);
  ASSERT_EQ(ReadAll("DEST2").size(), 1u);
  StoredBody a = ReadStoredBody(dest_ + "/1.msg");
  StoredBody b = ReadStoredBody(second + "/1.msg");
  EXPECT_TRUE(a.Has("AREA:SRC"));
  EXPECT_TRUE(a.Has("KWRD:SMITH"));
  EXPECT_TRUE(b.Has("AREA:SRC"));
  EXPECT_TRUE(b.Has("KWRD:HELLO"));
  EXPECT_FALSE(b.Has("KWRD:SMITH"));
  EXPECT_EQ(std::count(b.control.begin(), b.control.end(), "AREA:SRC"), 1);
}

TEST_F(EngineTest, DestinationLimitsAreSetWhenTheDestinationOpens) {
  struct Case {
    const char* name;
    uint32_t stored_max;              // in the Squish base before the run
    std::vector<int32_t> filter_max;  // MaxMsgs of the filters writing to it
    int32_t expected;
  };
  // SquishMaxMsg, 42 here, replaces a stored limit below 2. A filter's MaxMsgs above 0 overrides
  // either value. A destination is set up only by the first filter naming it for an area, so the 9
  // of the second filter is never applied.
  const Case cases[] = {
      {"no limit gets SQUISHMAXMSG", 0, {0}, 42},
      {"a limit of 1 too", 1, {0}, 42},
      {"a real limit stays", 500, {0}, 500},
      {"the filter's maximum", 500, {7}, 7},
      {"the first filter's maximum counts", 0, {5, 9}, 5},
  };
  SquishMaxMsg = 42;
  WriteMsg(src_, 1, SourceMsg());
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Filters.clear();
    const std::string tag = "SQ" + std::to_string(++i);
    const std::string path = tmp_ / ("sq" + std::to_string(i));
    ASSERT_TRUE(CreateSquishBase(path, 0, c.stored_max, 0));
    auto area = std::make_unique<MsgAreaDef>();
    area->Tag = tag;
    area->Path = path;
    area->BaseType = btSquish;
    MsgAreas.push_back(std::move(area));
    for (int32_t max : c.filter_max) {
      AddFilter({"SCAN SRC", "TO " + tag + (max ? " " + std::to_string(max) : ""),
                 "INCLUDE \"hello\"", "ENDFILTER"});
    }
    RescanMode = true;
    ProcessFilters();
    EXPECT_EQ(TOB(tag).Base->GetMaxMessages(), c.expected);
  }
}

// The directories whose last-read files were opened, in order.
std::vector<std::string> LastReadOpens(const std::vector<std::string>& opened) {
  std::vector<std::string> dirs;
  for (const std::string& path : opened) {
    // Keeps the paths whose last component is lastread and takes the directory name just before
    // it. name > 0 skips a path whose only separator comes first.
    size_t name = path.find_last_of("\\/");
    if (name != std::string::npos && name > 0 && path.substr(name + 1) == "lastread") {
      size_t dir = path.find_last_of("\\/", name - 1);
      dirs.push_back(path.substr(dir + 1, name - dir - 1));
    }
  }
  return dirs;
}

TEST_F(EngineTest, DestinationsAreOpenedOncePerAreaBeforeIt) {
  std::string second = AddFidoArea("SRC2", "src2");
  for (int n = 1; n <= 3; ++n) WriteMsg(src_, n, SourceMsg());
  WriteMsg(second, 1, SourceMsg());
  std::string other = AddFidoArea("DEST2", "dest2");
  AddFilter({"SCAN SRC*", "TO DEST", "INCLUDE \"hello\"", "ENDFILTER"});
  AddFilter({"SCAN SRC", "TO DEST2", "INCLUDE \"hello\"", "ENDFILTER"});
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"world\"", "ENDFILTER"});
  std::vector<std::string> opened;
  {
    test::FakeEnv recorder;
    ProcessFilters();
    opened = LastReadOpens(recorder.opened());
  }
  // For SRC, DEST and then DEST2 open once each, in the order of the filters naming them; the
  // third filter reuses DEST. SRC itself opens only after them. SRC2 is scanned by the first
  // filter alone, so DEST opens again before it. The copies are 3 messages × 3 filters in SRC,
  // since the default text holds both hello and world, plus 1 in SRC2, for 10.
  EXPECT_EQ(opened, (std::vector<std::string>{"dest", "dest2", "src", "dest", "src2"}));
  EXPECT_EQ(MsgsCopied, 3 * 3 + 1);
}

TEST_F(EngineTest, LastReadPointerAboveTheCountIsBroughtDown) {
  WriteMsg(src_, 1, SourceMsg());
  WriteMsg(src_, 2, SourceMsg());
  // The stored pointer 10 lies past both messages, so the loop from 11 reads nothing. Because the
  // count 2 differs from 10, the pointer is written down to 2.
  SetLastReadOf("SRC", 10);
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"hello\"", "ENDFILTER"});
  ProcessFilters();
  EXPECT_EQ(MsgsRead, 0);
  EXPECT_EQ(LastRead("SRC"), 2);
}

TEST_F(EngineTest, AnAreaNoFilterScansIsNotOpened) {
  std::string other = AddFidoArea("OTHER", "other");
  WriteMsg(other, 1, SourceMsg());
  WriteMsg(src_, 1, SourceMsg());
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"hello\"", "ENDFILTER"});
  ProcessFilters();
  EXPECT_EQ(MsgsRead, 1);
  // Opening a *.MSG area creates its last-read file.
  EXPECT_TRUE(test::FileExists(src_ + "/lastread"));
  // OTHER has a message, but no filter scans it, so it is never opened and no lastread file
  // appears.
  EXPECT_FALSE(test::FileExists(other + "/lastread"));
}

TEST_F(EngineTest, StatisticsCountEveryMessageReadSelectedOrNot) {
  SourceMsg m;
  WriteMsg(src_, 1, m);
  m.from = "JOHN SMITH";
  WriteMsg(src_, 2, m);
  m.from = "Alice";
  WriteMsg(src_, 3, m);
  FilterDef* f =
      AddFilter({"SCAN SRC", "TO DEST", "STAT FROM", "INCLUDE \"nothing like it\"", "ENDFILTER"});
  ProcessFilters();
  EXPECT_EQ(MsgsCopied, 0);
  EXPECT_EQ(f->ReadCount, 3);
  auto entries = f->FromStats->Entries();
  // JOHN SMITH joins the entry spelled as in message 1, which gives two entries rather than three.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->Name, "Alice");
  EXPECT_EQ(entries[1]->Name, "John Smith");
  EXPECT_EQ(entries[1]->Count, 2);
}

TEST_F(EngineTest, MissingMessageFilesAreSkipped) {
  // 1.msg and 3.msg were deleted by a reader.
  for (int n : {2, 4, 5, 6, 7, 8, 9, 10}) WriteMsg(src_, n, SourceMsg());
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"hello\"", "ENDFILTER"});
  DebugMode = true;
  ProcessFilters();
  EXPECT_EQ(MsgsRead, 8);
  EXPECT_EQ(MsgsCopied, 8);
  EXPECT_EQ(LastRead("SRC"), 10);
  EXPECT_TRUE(LogHas("Message #1 does not exist, skipped"));
  EXPECT_TRUE(LogHas("Message #3 does not exist, skipped"));
  EXPECT_TRUE(LogLinesStarting("Error : ").empty());
}

// A message file cut inside its header (by a writer killed half-way) is a
// hole as well, but one the operator is told about.
TEST_F(EngineTest, MessageFilesShorterThanTheirHeaderAreSkippedWithAWarning) {
  WriteMsg(src_, 1, SourceMsg());
  // A 100-byte file and an empty one are both shorter than a message header. Each is skipped with
  // a warning instead of ending the run.
  test::WriteFile(src_ + "/2.msg", std::string(100, 'x'));
  test::WriteFile(src_ + "/3.msg", "");
  WriteMsg(src_, 4, SourceMsg());
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"hello\"", "ENDFILTER"});
  ProcessFilters();
  EXPECT_EQ(MsgsRead, 2);
  EXPECT_EQ(MsgsCopied, 2);
  EXPECT_EQ(LastRead("SRC"), 4);  // the next run does not read them again
  EXPECT_EQ(LogLinesStarting("WARNING : "),
            (std::vector<std::string>{
                "WARNING : message file " + src_ + "/2.msg is shorter than its header, skipped",
                "WARNING : message file " + src_ + "/3.msg is shorter than its header, skipped"}));
  EXPECT_TRUE(LogLinesStarting("Error : ").empty());
}

TEST_F(EngineTest, AnUnreadableMessageIsFatalAndKeepsThePointer) {
  WriteMsg(src_, 1, SourceMsg());
  WriteMsg(src_, 2, SourceMsg());
  WriteMsg(src_, 3, SourceMsg());
  // A read refused with access denied is not passed over as a gap. StopUnreadable ends the run
  // through FatalError, which the test sees as ProgramExit.
  console_.FailOn(test::FakeOp::kRead, "2.msg", kOsAccessDenied);
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"hello\"", "ENDFILTER"});
  DebugMode = true;
  EXPECT_THROW(ProcessFilters(), ProgramExit);
  auto errors = LogLinesStarting("Error : Unable to read message from base (");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].find("(10002)"), std::string::npos);
  // The message number is logged just before the error, and the progress
  // line is ended so that the error stands on a line of its own.
  std::vector<std::string> log = Log();
  auto error = std::find(log.begin(), log.end(), errors[0]);
  ASSERT_NE(error, log.begin());
  EXPECT_EQ(*(error - 1), "Message #2");
  const std::string progress =
      PadRight(std::string(16, ' ') + "Processing message area SRC", 79) + "\r";
  // The progress line ends in CR, and the LF that StopUnreadable writes follows it directly, so
  // the error begins a fresh line.
  EXPECT_EQ(Console().substr(0, progress.size() + 1), progress + "\n");
  EXPECT_EQ(MsgsRead, 1);
  // Only message 1 counted as read. The pointer stays at 0 because SetLastRead runs only after the
  // whole area has been read.
  EXPECT_EQ(LastRead("SRC"), 0);  // the next run reads the area again
}

TEST_F(EngineTest, GarbageInAMessageDoesNotStopTheRun) {
  // A header without any NUL, control bytes everywhere, kludges without CR.
  std::string bytes(190, '\xFF');
  bytes +=
      "\x01\x01\x01PID:\x01\x01"
      "AREA:\rtext\x01 more\r";
  bytes += std::string(300, '\x01');
  test::WriteFile(src_ + "/1.msg", bytes);
  // The INCLUDE on the 0xFF byte matches the header texts, so the garbage message is copied as
  // well as read.
  AddFilter({"SCAN SRC", "TO DEST", "STAT FROM TO SUBJECT PID", "INCLUDE \"\xFF\"", "ENDFILTER"});
  ProcessFilters();
  EXPECT_EQ(MsgsRead, 1);
  EXPECT_EQ(MsgsCopied, 1);
  EXPECT_EQ(ReadAll("DEST").size(), 1u);
}

// Criteria on the header alone let JAM and Squish areas be decided on
// without reading the texts; what is copied is still the whole message,
// text and control lines, from a source area of any format.
TEST_F(EngineTest, MessagesDecidedOnTheirHeaderAreCopiedWhole) {
  HudsonPath = tmp_ / "hudson";
  test::MakeDirs(HudsonPath);
  for (const char* area : {"JA \"Jam\" JE ", "SQ \"Squish\" ME ", "HU \"Hudson\" HE "}) {
    const std::string tag = std::string(area).substr(0, 2);
    SCOPED_TRACE(tag);
    KeywordArea(area + (tag == "HU" ? std::string("7") : tmp_ / tag));
    {
      // The TOB closes at the end of this block, before ProcessFilters opens the area again.
      TOB tob(tag);
      for (const char* from : {"John Smith", "Alice"}) {
        TMessage m;
        m.From = from;
        m.To = "All";
        m.Subject = "Hello";
        m.DateTime = "01 Jan 26  10:00:00";
        m.AddKludge("PID: Editor 1.0");
        m.AddKludge("CHRS: CP850 2");
        m.Text = std::string("First line of ") + from + "\rSecond line\r";
        ASSERT_TRUE(tob.Base->AddMessage(&m));
      }
    }
    Filters.clear();
    // Only FROM is looked at, so JAM and Squish messages are read header first. The one selected
    // message is then read whole for its copy, while STAT FROM still counts both senders.
    AddFilter({"SCAN " + tag, "TO DEST", "STAT FROM", "INCLUDE FROM \"smith\"", "ENDFILTER"});
    const int32_t copied_before = MsgsCopied;
    ProcessFilters();
    EXPECT_EQ(MsgsCopied - copied_before, 1);
    EXPECT_EQ(Filters[0]->FromStats->Entries().size(), 2u);
    auto copies = ReadAll("DEST");
    ASSERT_FALSE(copies.empty());
    const TMessage& copy = *copies.back();
    EXPECT_EQ(copy.From, "John Smith");
    EXPECT_EQ(copy.Text.substr(0, copy.Text.find('\0')), "First line of John Smith\rSecond line\r");
    EXPECT_TRUE(HasKludge(copy, "PID: Editor 1.0"));
    EXPECT_TRUE(HasKludge(copy, "AREA:" + tag));
  }
}

// "François Lefèvre" writes "naïve" in the subject and "école" in the text,
// in each character set a CHRS line can name.
TEST_F(EngineTest, MessagesAreMatchedAndCountedInCodePage850WhateverTheirSet) {
  struct Case {
    const char* chrs;  // the control line, or none
    std::string from, subject, text;
    bool selected;
  };
  const std::string cp850_from = "Fran\x87ois Lef\x8Avre";
  // Six of the seven messages reach the criteria in code page 850, four of them by conversion. The
  // KOI8-R message is searched as raw bytes and matches neither filter.
  const Case cases[] = {
      {nullptr, cp850_from, "Tr\x8As na\x8Bve",
       "l'\x82"
       "cole\r",
       true},
      {"CHRS: UTF-8 4", "Fran\xC3\xA7ois Lef\xC3\xA8vre", "Tr\xC3\xA8s na\xC3\xAFve",
       "l'\xC3\xA9"
       "cole\r",
       true},
      {"CHRS: LATIN-1 2", "Fran\xE7ois Lef\xE8vre", "Tr\xE8s na\xEFve",
       "l'\xE9"
       "cole\r",
       true},
      {"CHRS: CP437 2", cp850_from, "Tr\x8As na\x8Bve",
       "l'\x82"
       "cole\r",
       true},
      {"CHRS: CP850 2", cp850_from, "Tr\x8As na\x8Bve",
       "l'\x82"
       "cole\r",
       true},
      {"CHARSET: ISO-8859-1", "Fran\xE7ois Lef\xE8vre", "na\xEFve",
       "l'\xE9"
       "cole\r",
       true},
      // A set the program does not convert: the bytes are read as they are.
      {"CHRS: KOI8-R 2", "Fran\xC3\xA7ois Lef\xC3\xA8vre", "na\xC3\xAFve", "x\r", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SourceMsg m;
    m.from = c.from;
    m.subject = c.subject;
    m.text = c.text;
    if (c.chrs) m.kludges = {c.chrs};
    WriteMsg(src_, ++n, m);
  }
  FilterDef* f =
      AddFilter({"SCAN SRC", "TO DEST", "STAT FROM", "INCLUDE SUBJECT \"na\x8Bve\"", "ENDFILTER"});
  FilterDef* g = AddFilter({"SCAN SRC", "TO DEST",
                            "INCLUDE MESSAGE \"\x82"
                            "cole\"",
                            "ENDFILTER"});
  ProcessFilters();

  // One copy per selected message and filter, with the bytes and control
  // lines it came with.
  auto copies = ReadAll("DEST");
  // Six selected messages × two filters gives 12 copies. They are stored message by message, f
  // before g, and the loop below relies on that order.
  ASSERT_EQ(copies.size(), 12u);
  size_t k = 0;
  for (const Case& c : cases) {
    if (!c.selected) continue;
    SCOPED_TRACE(c.chrs ? c.chrs : "no CHRS");
    // Each copy keeps the bytes of its source and its CHRS or CHARSET line; the conversion was
    // seen only by matching and statistics.
    for (int copy = 0; copy < 2; ++copy, ++k) {
      EXPECT_EQ(copies[k]->From, c.from);
      EXPECT_EQ(copies[k]->Subject, c.subject);
      EXPECT_EQ(copies[k]->Text.substr(0, c.text.size()), c.text);
      if (c.chrs) {
        EXPECT_TRUE(HasKludge(*copies[k], c.chrs));
      }
    }
  }
  // One sender in six sets is one entry, named in code page 850; the set
  // that is not converted counts apart.
  auto entries = f->FromStats->Entries();
  // The six code-page-850 forms of one sender make a single entry with a count of 6. The raw
  // KOI8-R bytes form an entry of their own.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->Name, cp850_from);
  EXPECT_EQ(entries[0]->Count, 6);
  EXPECT_EQ(entries[1]->Name, "Fran\xC3\xA7ois Lef\xC3\xA8vre");
  EXPECT_EQ(entries[1]->Count, 1);
  EXPECT_EQ(g->ReadCount, 7);
}

TEST_F(EngineTest, KeywordLineIsWrittenInTheMessagesOwnSet) {
  TrackKeyword = true;
  struct Case {
    const char* chrs;
    std::string subject;
    std::string kwrd;
  };
  const Case cases[] = {
      {nullptr,
       "Price \x9C"
       "5",
       "KWRD:\x9C"},
      {"CHRS: UTF-8 4",
       "Price \xC2\xA3"
       "5",
       "KWRD:\xC2\xA3"},
      {"CHRS: LATIN-1 2",
       "Price \xA3"
       "5",
       "KWRD:\xA3"},
      {"CHRS: CP437 2",
       "Price \x9C"
       "5",
       "KWRD:\x9C"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SourceMsg m;
    m.subject = c.subject;
    if (c.chrs) m.kludges = {c.chrs};
    WriteMsg(src_, ++n, m);
  }
  // The search text is a code-page-850 byte. FromCp850 converts the KWRD line back into each
  // message's own set, so the same character is stored in that set's bytes.
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE SUBJECT \"\x9C\"", "ENDFILTER"});
  ProcessFilters();
  ASSERT_EQ(ReadAll("DEST").size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ReadStoredBody(dest_ + "/" + std::to_string(i + 1) + ".msg").Has(cases[i].kwrd));
  }
}

// A dry run: every decision in the log, nothing written; the statistics
// message shown instead of posted.
TEST_F(EngineTest, DryRunLogsTheDecisionsAndWritesNothing) {
  SourceMsg m;
  WriteMsg(src_, 1, m);  // from John Smith: copied
  m.subject = "Cheap spam";
  WriteMsg(src_, 2, m);  // excluded
  m.from = "Alice";
  m.subject = "Line\x01one";
  WriteMsg(src_, 3, m);  // matches nothing; its control character is not logged
  AddFilter({"SCAN SRC", "TO DEST", "STAT FROM", "INCLUDE FROM \"smith\"",
             "EXCLUDE SUBJECT \"spam\"", "ENDFILTER"});
  // The dry run goes through ReadOnlyEnv. The checks at the end show that no lastread or message
  // file appears.
  ReadOnlyEnv read_only(&console_);
  SetEnv(&read_only);
  DryRun = true;
  struct Case {
    int level;
    bool debug;
    std::vector<std::string> lines;
  };
  const std::string copy =
      "Would copy SRC #1 from \"John Smith\", subject \"Hello\", to DEST, decided by filter 1 : "
      "INCLUDE FROM \"SMITH\"";
  // Level 1 logs no decision, and level 2 logs the copy. DebugMode at level 1 adds the two
  // messages left, one decided by its EXCLUDE and one matched by nothing. The 0x01 in message 3's
  // subject is logged as a blank.
  const Case cases[] = {
      {1, false, {}},
      {2, false, {copy}},
      {1,
       true,
       {copy,
        "Would not copy SRC #2 from \"John Smith\", subject \"Cheap spam\", to DEST, decided by "
        "filter 1 : EXCLUDE SUBJECT \"SPAM\"",
        "Would not copy SRC #3 from \"Alice\", subject \"Line one\", to DEST, nothing matched in "
        "filter 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    LogLevel = c.level;
    DebugMode = c.debug;
    // MsgsCopied is reset for each run and reaches 1 every time, although nothing is written.
    MsgsCopied = 0;
    const size_t before = Log().size();
    ProcessFilters();
    std::vector<std::string> log = Log();
    std::vector<std::string> lines;
    for (size_t i = before; i < log.size(); ++i) {
      if (log[i].find("copy") != std::string::npos) lines.push_back(log[i]);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(MsgsCopied, 1);
  }
  // Each run read everything again: no pointer moved, nothing was created.
  EXPECT_EQ(Filters[0]->ReadCount, 9);
  LogLevel = 2;
  WriteAllStatisticsMessages();
  EXPECT_EQ(StatMsgsWritten, 1);
  std::vector<std::string> posted = LogLinesStarting("Would post to DEST");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0],
            "Would post to DEST : \"Statistics\" (Kestrune v1.29 OS/2 -> Those who like stats), "
            "15 line(s) :");
  const std::vector<std::string> log = Log();
  auto at = std::find(log.begin(), log.end(), posted[0]);
  ASSERT_LT(at + 15, log.end());
  EXPECT_EQ(at[2], "  | ----------");
  EXPECT_EQ(at[10], "  | Most active message senders :");
  // The statistics add up over the three runs. John Smith sent messages 1 and 2 each time, 6 of 9,
  // shown as 66% with the fraction dropped.
  EXPECT_EQ(at[12], "  |      " + PadRight("John Smith", 60) + "     6 66%");
  SetEnv(&console_);
  EXPECT_FALSE(test::FileExists(src_ + "/lastread"));
  EXPECT_FALSE(test::FileExists(dest_ + "/lastread"));
  EXPECT_FALSE(test::FileExists(dest_ + "/1.msg"));
}

TEST_F(EngineTest, ConsoleShowsTheAreaAndEverySixteenthMessage) {
  for (int n = 1; n <= 33; ++n) WriteMsg(src_, n, SourceMsg());
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"hello\"", "ENDFILTER"});
  ProcessFilters();
  // The area line is padded to 79 characters and ended by CR. Of the 33 messages, only 16 and 32
  // are multiples of kProgressStep.
  EXPECT_EQ(Console(), PadRight(std::string(16, ' ') + "Processing message area SRC", 79) + "\r" +
                           "Msg 16/33\rMsg 32/33\r");
}

TEST_F(EngineTest, LogLinesFollowTheLogLevel) {
  std::string other = AddFidoArea("OTHER", "other");
  for (int n = 1; n <= 3; ++n) WriteMsg(src_, n, SourceMsg());
  SourceMsg from_bob;
  from_bob.from = "Bob";
  WriteMsg(src_, 4, from_bob);
  WriteMsg(other, 1, SourceMsg());
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"smith\"", "ENDFILTER"});
  AddFilter({"SCAN SRC", "SCAN OTHER", "TO DEST", "STAT FROM", "ENDFILTER"});
  struct Case {
    int level;
    bool debug;
    std::vector<std::string> lines;
  };
  // Level 4 adds each area's counts. SRC reads 4 and copies the 3 from John Smith, leaving Bob's
  // message; the second filter has no criteria and copies nothing. With DebugMode each active
  // filter logs its destination, so SRC, scanned by both filters, shows DEST twice.
  const Case cases[] = {
      {1, false, {}},
      {2, false, {"Processing filters", "Filters processed"}},
      {3,
       false,
       {"Processing filters", "  Processing area SRC", "  Processing area OTHER",
        "Filters processed"}},
      {4,
       false,
       {"Processing filters", "  Processing area SRC",
        ". stats for message area SRC :", "  4 messages read", "  3 messages copied",
        "  Processing area OTHER", ". stats for message area OTHER :", "  1 messages read",
        "  0 messages copied", "Filters processed"}},
      {5,
       true,
       {"Processing filters", "  Processing area SRC", "  - dest : DEST", "  - dest : DEST",
        ". stats for message area SRC :", "  4 messages read", "  3 messages copied",
        "  Processing area OTHER", "  - dest : DEST", ". stats for message area OTHER :",
        "  1 messages read", "  0 messages copied", "Filters processed"}},
  };
  // RescanMode rereads every message on every run, so each level sees the same counts.
  RescanMode = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    LogLevel = c.level;
    DebugMode = c.debug;
    const size_t before = Log().size();
    ProcessFilters();
    std::vector<std::string> log = Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
              c.lines);
  }
}

}  // namespace
}  // namespace kes
