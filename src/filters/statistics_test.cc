/*
 * Tests name counting, top-list ranking and formatting, and the full statistics message written
 * after filters run. The message tests use FiltersTest areas and raw *.MSG files, run
 * ProcessFilters and then WriteAllStatisticsMessages, and read the destination back to check the
 * header fields and the body line by line.
 */
#include "filters/statistics.h"

#include <gtest/gtest.h>

#include "filters/filter_engine.h"
#include "filters/filters_test_support.h"
#include "support/dates.h"

namespace kes {
namespace {

// Flattens a list into (name, count) pairs in the list's own ascending key order.
std::vector<std::pair<std::string, int32_t>> Counts(const CountingList& list) {
  std::vector<std::pair<std::string, int32_t>> result;
  for (const CountEntry* e : list.Entries()) result.emplace_back(e->Name, e->Count);
  return result;
}

TEST(CountNameTest, NamesAreCountedOnceUpperCased) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::vector<std::pair<std::string, int32_t>> entries;
  };
  // The names show how counting merges entries: prefixes removed once, entries joined by
  // upper-cased key, blanks skipped, and order by key rather than by first sight.
  const Case cases[] = {
      {"reply prefixes",
       {"Re: Hello", "RE: hello", "hello", "Re: Re: hello", "re:hello"},
       {{"Hello", 4}, {"Re: hello", 1}}},
      {"case and accents",
       {"John Smith", "JOHN SMITH", "\x82lise", "Elise"},
       {{"\x82lise", 2}, {"John Smith", 2}}},
      {"blank names are not counted", {"", "   ", "\t", "Re:  "}, {}},
      {"trimmed", {"  Bob  ", "Bob"}, {{"Bob", 2}}},
      {"sorted by upper-cased name",
       {"zed", "Alice", "bob"},
       {{"Alice", 1}, {"bob", 1}, {"zed", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingList list;
    for (const std::string& text : c.texts) CountName(text, &list);
    EXPECT_EQ(Counts(list), c.entries);
  }
}

// The expected layout: five spaces, the name padded to 60 columns, a space, then the count and
// share.
std::string Row(const std::string& name, const std::string& count_and_share) {
  return "     " + name + std::string(60 - name.size(), ' ') + " " + count_and_share;
}

// With ReadCount 200, Carol's 40 is 20% and 7 gives 3.5%, shown as 3%. TopCount 3 cuts Dave.
TEST(AddTopListTest, RanksCutsAndShares) {
  FilterDef filter;
  filter.ReadCount = 200;
  filter.TopCount = 3;
  CountingList list;
  for (int i = 0; i < 40; ++i) CountName("Carol", &list);
  for (int i = 0; i < 7; ++i) CountName("Alice", &list);
  for (int i = 0; i < 7; ++i) CountName("Bob", &list);
  CountName("Dave", &list);

  StringList body;
  AddTopList(&list, "Most active message senders :", filter, &body);
  const StringList expected = {
      "Most active message senders :", std::string(29, '-'),
      Row("Carol", "   40 20%"),       Row("Bob", "    7 3%"),  // equal counts: descending names
      Row("Alice", "    7 3%"),        "",
  };
  EXPECT_EQ(body, expected);

  // No list: nothing.  TopCount 0: the title only.
  body.clear();
  AddTopList(nullptr, "Title", filter, &body);
  EXPECT_TRUE(body.empty());
  filter.TopCount = 0;
  AddTopList(&list, "Title", filter, &body);
  EXPECT_EQ(body, (StringList{"Title", "-----", ""}));
}

// The 70-character name is cut to 60. 123456 * 100 / 1000000 gives 12, and the six-digit count
// pushes the share one column right.
TEST(AddTopListTest, LongNamesAndLargeCounts) {
  FilterDef filter;
  filter.ReadCount = 1000000;
  filter.TopCount = 10;
  CountingList list;
  const std::string long_name(70, 'N');
  for (int i = 0; i < 123456; ++i) CountName(long_name, &list);
  CountName("x", &list);
  StringList body;
  AddTopList(&list, "T", filter, &body);
  const StringList expected = {
      "T",
      "-",
      "     " + std::string(60, 'N') + " 123456 12%",  // the count takes six columns
      Row("x", "    1 0%"),
      "",
  };
  EXPECT_EQ(body, expected);
}

class StatisticsMessageTest : public FiltersTest {
 protected:
  // Three areas; B.SRC sorts before SRC in the body's area list.
  void SetUp() override {
    FiltersTest::SetUp();
    src_ = AddFidoArea("SRC", "src");
    AddFidoArea("DEST", "dest");
    AddFidoArea("B.SRC", "bsrc");
  }
  std::string src_;
};

// Messages 1 to 3 keep the default sender and subject plus a PID kludge, and message 4 is from
// Alice with "Re: hello". The expected body therefore shows John Smith 3 and Alice 1, Hello 4 and
// the PID 3. The footer pads the To name to 22 columns, and FILEAREATAG has no current file area.
TEST_F(StatisticsMessageTest, MessageLineByLine) {
  SourceMsg m;
  m.kludges = {"PID: GoldED 3.0"};
  for (int n = 1; n <= 3; ++n) WriteMsg(src_, n, m);
  m.from = "Alice";
  m.subject = "Re: hello";
  m.kludges = {};
  WriteMsg(src_, 4, m);
  StatFtr = std::make_unique<TextBlock>(TextBlock{"-- {MSGNAME(-22)}|", "{FILEAREATAG}"});
  StatMsgTo = "Stats fans";
  StatMsgSubject = "Weekly statistics";
  AddFilter({"SCAN SRC", "SCAN B.SRC", "TO DEST", "STAT FROM PID SUBJECT", "ENDFILTER"});

  ProcessFilters();
  WriteAllStatisticsMessages();
  EXPECT_EQ(StatMsgsWritten, 1);

  auto written = ReadAll("DEST");
  ASSERT_EQ(written.size(), 1u);
  const TMessage& msg = *written[0];
  EXPECT_EQ(msg.From, "Kestrune v1.29 OS/2");
  EXPECT_EQ(msg.To, "Stats fans");
  EXPECT_EQ(msg.Subject, "Weekly statistics");
  EXPECT_EQ(msg.Attr & kAttrLocal, kAttrLocal);
  EXPECT_EQ(msg.OrigZone, 2);
  EXPECT_EQ(msg.OrigNet, 999);
  EXPECT_EQ(msg.OrigNode, 1);
  EXPECT_TRUE(HasKludge(msg, "PID: Kestrune 1.29 OS/2"));
  EXPECT_TRUE(HasKludge(msg, "CHRS: IBMPC"));

  const std::string expected =
      "Statistics for " + FormatDayNumber(DateMask, Today()) + "\r" +
      "----------\r"
      "\r"
      "These statistics where gathered from the following message bases:\r"
      "\r"
      " . B.SRC\r"
      " . SRC\r"
      "\r"
      "Total number of messages analyzed : 4\r"
      "\r"
      "Most active message senders :\r" +
      std::string(29, '-') + "\r" + Row("John Smith", "    3 75%") + "\r" +
      Row("Alice", "    1 25%") + "\r" +
      "\r"
      "Hottest message topics :\r" +
      std::string(24, '-') + "\r" + Row("Hello", "    4 100%") + "\r" +
      "\r"
      "Most often met PID kludges :\r" +
      std::string(28, '-') + "\r" + Row("PID: GoldED 3.0", "    3 75%") + "\r" +
      "\r"
      "\r" +
      "-- " + PadRight("Stats fans", 22) + "|\r" + "{FILEAREATAG:No current file area}\r";
  // The base may keep a final NUL after the text.
  std::string text = msg.Text;
  // Strips a single trailing NUL so the comparison sees only the text.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  EXPECT_EQ(text, expected);
}

// The first filter has no STAT option and so posts nothing. The second scans the empty B.SRC, so
// its ReadCount stays 0 and nothing is written either.
TEST_F(StatisticsMessageTest, NothingToReport) {
  // No STAT options: nothing written.  STAT options but nothing read: nothing
  // written either.
  WriteMsg(src_, 1, SourceMsg());
  AddFilter({"SCAN SRC", "TO DEST", "INCLUDE \"nothing like it\"", "ENDFILTER"});
  AddFilter({"SCAN B.SRC", "TO DEST", "STAT FROM", "ENDFILTER"});
  ProcessFilters();
  WriteAllStatisticsMessages();
  EXPECT_EQ(StatMsgsWritten, 0);
  EXPECT_TRUE(ReadAll("DEST").empty());
}

}  // namespace
}  // namespace kes
