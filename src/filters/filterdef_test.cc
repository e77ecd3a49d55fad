#include "filters/filterdef.h"

#include <gtest/gtest.h>

#include "filters/filters_test_support.h"

namespace kes {
namespace {

// The five areas share the prefix ECHO, so the tests can check wildcard selection and byte-value
// ordering where a bare prefix sorts first.
class FilterDefTest : public FiltersTest {
 protected:
  void SetUp() override {
    FiltersTest::SetUp();
    // Defined out of order: scan lists are sorted whatever the order here.
    AddFidoArea("ECHO.TWO", "two");
    AddFidoArea("DEST", "dest");
    AddFidoArea("ECHO.ONE", "one");
    AddFidoArea("ECHO.LOCAL", "local");
    AddFidoArea("ECHO", "echo");
  }
};

// One malformed block and the exact fatal text it must produce.
struct BadBlock {
  const char* name;
  std::vector<std::string> lines;  // after the BEGINFILTER line (line 1)
  std::string error;
};

TEST_F(FilterDefTest, MalformedBlocksGiveTheirErrorWithTheLineNumber) {
  // Each error is the catalogue message, the offending word in parentheses when one is given, then
  // " line #N". "bad maximum" shows the argument upper-cased, and "empty stat" carries no word.
  const BadBlock cases[] = {
      {"no end",
       {"TO DEST", "INCLUDE \"x\""},
       "Missing \"EndFilter\" in filter definition line #3"},
      {"unknown scan", {"SCAN NOPE"}, "Unknown base to scan in filter definition (NOPE) line #2"},
      {"unknown unscan",
       {"SCAN ECHO.*", "UNSCAN NOPE.*"},
       "Unknown base to unscan in filter definition (NOPE.*) line #3"},
      {"second destination",
       {"TO DEST", "TO DEST"},
       "Only one destination area is expected (DEST) line #3"},
      {"bad maximum", {"TO DEST 100 x"}, "Invalid maximum message number (100 X) line #2"},
      {"unknown destination",
       {"TO NOWHERE"},
       "Unknown destination base in filter definition (NOWHERE) line #2"},
      {"bad stat word", {"STAT FROM BOGUS"}, "Unknown statistics option (BOGUS) line #2"},
      {"empty stat", {"STAT"}, "Unknown statistics option line #2"},
      {"stat count too large", {"STAT 70000"}, "Unknown statistics option (70000) line #2"},
      {"negative stat count", {"STAT -1"}, "Unknown statistics option (-1) line #2"},
      {"unknown keyword",
       {"TO DEST", "COPY ALL"},
       "Invalid line in filter definition (COPY) line #3"},
      {"comments and blanks count",
       {"; a comment", "", "   ", "FOO"},
       "Invalid line in filter definition (FOO) line #5"},
      {"no destination",
       {"SCAN ECHO.ONE", "INCLUDE \"x\"", "ENDFILTER"},
       "Destination area missing in filter definition line #4"},
      {"nothing to do",
       {"TO DEST", "SCAN ECHO.ONE", "ENDFILTER"},
       "No include/exclude strings nor stats were defined line #4"},
      {"bad field word", {"INCLUDE BODY \"x\""}, "Invalid field name (BODY) line #2"},
      {"empty search text",
       {"INCLUDE FROM \"\""},
       "Missing search string (empty or no quotes) line #2"},
      {"no search text", {"EXCLUDE SUBJECT"}, "Missing search string (empty or no quotes) line #2"},
      {"unclosed short text",
       {"INCLUDE FROM \"a"},
       "Missing leading or trailing quote (\"A) line #2"},
      {"unclosed text",
       {"INCLUDE FROM \"abc"},
       "Missing leading or trailing quote (\"ABC) line #2"},
  };
  for (const BadBlock& c : cases) {
    SCOPED_TRACE(c.name);
    // ExpectFatal runs the parse and compares the fatal message with the expected text.
    ExpectFatal([&] { ParseBlock(c.lines); }, c.error);
  }
}

TEST_F(FilterDefTest, CriterionMustStartWithIncludeOrExclude) {
  // Called outside a block, the expected text carries no line number.
  ExpectFatal([] { ParseCriterion("REJECT \"x\""); },
              "Commande should be \"Include\" or \"Exclude\" (REJECT)");
}

TEST_F(FilterDefTest, CriterionFieldsAndSearchText) {
  struct Case {
    std::string line;
    bool exclude;
    uint8_t fields;
    std::string search;
  };
  // Expected bits: 159 for no words or ALL, 7 for HEADER or TO+FROM+SUBJECT (1+2+4), 96 for
  // ORGADDR+DESTADDR (32+64), and 24 for MESSAGE+KLUDGES (8+16).
  const Case cases[] = {
      {"INCLUDE \"x\"", false, 159, "X"},
      {"EXCLUDE ALL \"x\"", true, 159, "X"},
      {"INCLUDE HEADER \"x\"", false, 7, "X"},
      {"INCLUDE ORGADDR DESTADDR \"2:*\"", false, 96, "2:*"},
      {"INCLUDE FROM  TO   SUBJECT \"a b\"", false, 7, "A B"},
      {"INCLUDE MESSAGE KLUDGES \"pid\"", false, 24, "PID"},
      {"INCLUDE FROM \"Jean \"Bob\" Doe\"", false, 2, "JEAN \"BOB\" DOE"},
      {"INCLUDE FROM \"  spaced  \"", false, 2, "  SPACED  "},
      {"INCLUDE MESSAGE \"l'\x82"
       "cole\"",
       false, 8, "L'ECOLE"},
      {"INCLUDE \"" + std::string(100, 'a') + "\"", false, 159, std::string(80, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FilterCriterion criterion = ParseCriterion(c.line);
    EXPECT_EQ(criterion.Exclude, c.exclude);
    EXPECT_EQ(criterion.Fields, c.fields);
    EXPECT_EQ(criterion.SearchText, c.search);
  }
}

TEST_F(FilterDefTest, StatisticsOptions) {
  // Without a count, TopCount keeps its default of 10.
  auto f = ParseBlock({"TO DEST", "STAT FROM", "ENDFILTER"});
  EXPECT_TRUE(f->FromStats);
  EXPECT_FALSE(f->ToStats || f->SubjectStats || f->PidStats);
  EXPECT_TRUE(f->Criteria.empty());
  EXPECT_EQ(f->TopCount, 10);

  // A second STAT FROM keeps the existing list, and 25 replaces the default.
  f = ParseBlock({"TO DEST", "STAT FROM TO 25", "STAT FROM", "ENDFILTER"});
  EXPECT_TRUE(f->FromStats && f->ToStats);
  EXPECT_FALSE(f->SubjectStats || f->PidStats);
  EXPECT_EQ(f->TopCount, 25);

  // A count of 0 is accepted.
  f = ParseBlock({"TO DEST", "STAT SUBJECT PID 0", "ENDFILTER"});
  EXPECT_TRUE(f->SubjectStats && f->PidStats);
  EXPECT_EQ(f->TopCount, 0);
}

TEST_F(FilterDefTest, ScanListsAreSortedAndNeverHoldTheDestination) {
  // ECHO.* selects ECHO.LOCAL, ECHO.ONE and ECHO.TWO but not ECHO itself; the UNSCAN line then
  // removes ECHO.LOCAL.
  auto f =
      ParseBlock({"SCAN ECHO.*", "UNSCAN ECHO.LOCAL", "TO DEST", "INCLUDE \"x\"", "ENDFILTER"});
  EXPECT_EQ(f->ScanAreas, (StringList{"ECHO.ONE", "ECHO.TWO"}));

  // Everything, sorted by byte value (a prefix first), without the
  // destination; a second selection of the same tags adds nothing.
  f = ParseBlock({"SCAN *", "SCAN ECHO.ONE", "TO DEST", "INCLUDE \"x\"", "ENDFILTER"});
  EXPECT_EQ(f->ScanAreas, (StringList{"ECHO", "ECHO.LOCAL", "ECHO.ONE", "ECHO.TWO"}));

  // The console must be clean first, so the later find proves the note comes from this block.
  EXPECT_EQ(Console().find("Can't unscan"), std::string::npos);
  // ECHO.T* matches ECHO.TWO, which is not scanned, so only the console note appears and ScanAreas
  // stays {ECHO.ONE}.
  f = ParseBlock({"SCAN ECHO.ONE", "UNSCAN ECHO.T*", "TO DEST", "STAT TO", "ENDFILTER"});
  EXPECT_NE(Console().find("Can't unscan ECHO.TWO\n"), std::string::npos);
  EXPECT_EQ(f->ScanAreas, (StringList{"ECHO.ONE"}));
}

TEST_F(FilterDefTest, DestinationAndMaximum) {
  auto f = ParseBlock({"TO DEST 100", "STAT FROM", "ENDFILTER"});
  EXPECT_EQ(f->Destination, "DEST");
  EXPECT_EQ(f->MaxMsgs, 100);
  // $20 is hex for 32, and the lower-case tag comes out upper-cased.
  f = ParseBlock({"TO dest $20", "STAT FROM", "ENDFILTER"});
  EXPECT_EQ(f->Destination, "DEST");
  EXPECT_EQ(f->MaxMsgs, 32);
  f = ParseBlock({"TO DEST", "STAT FROM", "ENDFILTER"});
  EXPECT_EQ(f->MaxMsgs, 0);
}

TEST_F(FilterDefTest, BeginFilterAppendsToFilters) {
  std::string path = tmp_ / "two.cfg";
  // The file holds two blocks without BEGINFILTER lines, because KeywordBeginFilter starts just
  // after that keyword.
  test::WriteFile(path, "TO DEST\nSTAT FROM\nENDFILTER\nTO ECHO\nINCLUDE \"x\"\nENDFILTER\n");
  TextFile file;
  ASSERT_EQ(file.Open(path), 0);
  KeywordBeginFilter(file);
  KeywordBeginFilter(file);
  // ParseBlock is not used here, so the line counter is reset by hand for later tests.
  ConfigLineNo = 0;
  ASSERT_EQ(Filters.size(), 2u);
  EXPECT_EQ(Filters[0]->Destination, "DEST");
  EXPECT_EQ(Filters[1]->Destination, "ECHO");
}

TEST_F(FilterDefTest, DefinitionIsLoggedAtLevelFour) {
  LogLevel = 4;
  ParseBlock({"SCAN ECHO.*", "UNSCAN ECHO.LOCAL", "TO DEST 50", "STAT PID FROM 5",
              "INCLUDE FROM DESTADDR \"smith\"", "EXCLUDE \"spam\"", "ENDFILTER"});
  ParseBlock({"SCAN ECHO", "TO DEST", "INCLUDE ORGADDR SUBJECT TO \"2:*\"", "ENDFILTER"});
  // The first block logs senders before the PID line whatever the STAT order. EXCLUDE "spam" with
  // no fields logs all five labels. The second block shows the default top count, "none", and
  // fields in label order between the guillemet bytes.
  const std::vector<std::string> expected = {
      "> Filter definition",
      "  Destination is DEST, maximum msgs=50",
      "  Top 5 listing :",
      "  . message senders",
      "  . PID kludge",
      "  Scan area ECHO.ONE",
      "  Scan area ECHO.TWO",
      "  Include from destaddr \xAESMITH\xAF",
      "  Exclude from to subject message kludges \xAESPAM\xAF",
      "< Off filter definition",
      "> Filter definition",
      "  Destination is DEST, maximum msgs=0",
      "  Top 10 listing :",
      "   none",
      "  Scan area ECHO",
      "  Include to orgaddr subject \xAE"
      "2:*\xAF",
      "< Off filter definition",
  };
  EXPECT_EQ(Log(), expected);
}

// Level three leaves the log empty even for a valid block.
TEST_F(FilterDefTest, NothingIsLoggedBelowLevelFour) {
  LogLevel = 3;
  ParseBlock({"SCAN ECHO", "TO DEST", "STAT FROM", "ENDFILTER"});
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace kes
