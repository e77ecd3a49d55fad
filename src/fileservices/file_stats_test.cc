/*
 * Tests bar drawing and body splitting on fixed cases, then whole statistics runs. The runs use
 * file areas defined in a temporary directory and read back the messages posted to a Fido area
 * tagged FST. They check the exact chart rows, that a large body is split into numbered parts, and
 * that no part ends on a chart title.
 */
#include "fileservices/file_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileservices/fileservices_test_support.h"
#include "frame/settings.h"

namespace kes {
namespace {

// The expected bar: full blocks, optionally followed by a half block.
std::string Blocks(size_t full, bool half = false) {
  return std::string(full, '\xDB') + (half ? "\xDD" : "");
}

TEST(DrawBarTest, HalfBlocksOfTheLargestValue) {
  struct Case {
    int64_t value, maximum;
    std::string bar;
  };
  // Traces with width 30: 2 of 3 gives 2 * 60 / 3 = 40 halves, drawn as 20 full blocks. 7 of 60
  // gives 420 / 60 = 7 halves. 1 of 61 gives 60 / 61 = 0, which draws nothing.
  const Case cases[] = {
      {0, 10, ""},
      {5, 10, Blocks(15)},
      {10, 10, Blocks(30)},
      {1, 4, Blocks(7, true)},   // 15 halves
      {7, 60, Blocks(3, true)},  // 7 halves
      {1, 61, ""},               // less than half a block
      {2, 3, Blocks(20)},
      {0, 0, ""},                                        // no files in any area
      {int64_t{5} << 32, int64_t{5} << 32, Blocks(30)},  // no overflow past 4 GB
      {int64_t{5} << 31, int64_t{5} << 32, Blocks(15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.maximum));
    EXPECT_EQ(DrawBar(c.value, c.maximum, 30), c.bar);
  }
}

TEST(SplitBodyTest, GroupsStayTogetherWithinTheBudget) {
  using Parts = std::vector<StringList>;
  struct Case {
    std::string what;
    std::vector<StringList> groups;
    size_t budget;
    Parts parts;
  };
  // With budget 8, {ab, cd} takes 6 bytes; adding {ef, gh} would make 12, so that group opens the
  // second part.
  const Case cases[] = {
      {"nothing: one empty body", {}, 10, {{}}},
      {"all in one", {{"ab", "cd"}, {"ef"}}, 9, {{"ab", "cd", "ef"}}},
      {"a group that does not fit starts the next part",
       {{"ab", "cd"}, {"ef", "gh"}},
       8,
       {{"ab", "cd"}, {"ef", "gh"}}},
      {"a group larger than a part is cut between lines",
       {{"ab"}, {"cd", "ef", "gh"}},
       6,
       {{"ab"}, {"cd", "ef"}, {"gh"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SplitBody(c.groups, c.budget), c.parts);
  }
}

class FileStatsTest : public FileServicesTest {
 protected:
  void SetUp() override {
    FileServicesTest::SetUp();
    AddFidoArea("FST", "fst");
    // The system address is what the footer's {LOCALADDR} expands to in the expected body.
    SystemAddress = FidoAddress{2, 999, 1, 0};
    SystemAddressText = "2:999/1";
    FstSubject = "Areas";
  }
  void TearDown() override {
    // The templates and subject are globals, so they are cleared to keep them out of later tests.
    FstAreaTpl.reset();
    FstFtr.reset();
    FstSubject.clear();
    SystemAddressText = "<UndefAdr>";
    FileServicesTest::TearDown();
  }

  // The messages of the statistics area, each body as lines.
  std::vector<std::pair<std::string, StringList>> Posted() {
    std::vector<std::pair<std::string, StringList>> result;
    TOB tob("FST");
    // Messages are read by number, starting at 1.
    for (int32_t i = 1; i <= tob.Base->MessageCount(); ++i) {
      std::unique_ptr<TMessage> msg = tob.Base->ReadMessage(i);
      EXPECT_NE(msg, nullptr);
      if (!msg) continue;
      // Every posted message must fit within the limit that MakeFileStats splits against.
      EXPECT_LE(msg->TextSize(), kMaxComposedText);
      StringList lines;
      size_t start = 0;
      // The stored text ends each line with a CR, so splitting at each CR gives back the body
      // lines.
      for (size_t cr; (cr = msg->Text.find('\r', start)) != std::string::npos; start = cr + 1) {
        lines.push_back(msg->Text.substr(start, cr - start));
      }
      result.emplace_back(msg->Subject, lines);
    }
    return result;
  }

  void Post() {
    TOB stats("FST");
    MakeFileStats(FStScan, stats);
  }
};

TEST_F(FileStatsTest, WithoutTemplateOnlyTheChartsAndTheFooter) {
  test::MakeDirs(tmp_ / "u");
  // The ">more" line continues TWO.ZIP's description, so the area counts 2 files. Its 3000 + 1000
  // = 4000 bytes are below the kb threshold and show in bytes.
  Write("u/files.bbs", "ONE.ZIP One\r\nTWO.ZIP Two\r\n>more\r\n");
  Write("u/ONE.ZIP", std::string(3000, 'x'));
  Write("u/TWO.ZIP", std::string(1000, 'x'));
  KeywordFileArea("UTILS \"Utilities for everything you need\" " + tmp_ / "u/files.bbs " +
                  tmp_ / "u");
  // none.bbs does not exist. The area still gets both chart rows, with 0 and an empty bar, and a
  // warning is logged.
  KeywordFileArea("EMPTY \"Nothing\" " + tmp_ / "none.bbs " + tmp_ / "u");
  FStScan = AfxScan;
  FstFtr = std::make_unique<TextBlock>(TextBlock{"--- {MSGNAME} at {LOCALADDR}"});
  Post();
  auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  // A single part keeps the bare subject.
  EXPECT_EQ(posted[0].first, "Areas");  // one part: no number
  const StringList expected = {
      "",
      "Relative number of files:",
      // Description cut to 30, a blank, the count in 4 columns, the rule.
      "Utilities for everything you n    2\xB3" + Blocks(30),
      "Nothing                           0\xB3",
      "",
      "Relative space occupied:",
      // The size in 8 columns.
      "Utilities for everything you n   4000 b\xB3" + Blocks(30),
      "Nothing                             0 b\xB3",
      "--- All at 2:999/1",
  };
  EXPECT_EQ(posted[0].second, expected);
  EXPECT_TRUE(LogHas("WARNING : Can't open files list file (" + tmp_ / "none.bbs)"));
}

// Hundreds of areas no longer end the run with a message too big: the body
// is posted in parts, each with the footer, the subject numbered.
TEST_F(FileStatsTest, LargeBodyIsPostedInParts) {
  Write("files.bbs", "ONE.ZIP One\r\n");
  Write("ONE.ZIP", "x");
  // Each of the 400 areas expands to a 193-character template line plus an empty line. Together
  // with both charts this is enough text to need three parts.
  const int kAreas = 400;
  for (int i = 0; i < kAreas; ++i) {
    KeywordFileArea("A" + std::to_string(i) + " \"Area " + std::to_string(i) + "\" " +
                    tmp_ / "files.bbs " + tmp_.path());
  }
  FStScan = AfxScan;
  FstAreaTpl = std::make_unique<TextBlock>(
      TextBlock{"{FILEAREATAG(-10)} {FILEAREACOUNT} " + std::string(180, '.'), ""});
  FstFtr = std::make_unique<TextBlock>(TextBlock{"", "--- footer"});
  Post();
  auto posted = Posted();
  ASSERT_EQ(posted.size(), 3u);
  StringList all;
  for (size_t p = 0; p < posted.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(posted[p].first, "Areas " + std::to_string(p + 1));
    const StringList& lines = posted[p].second;
    ASSERT_GE(lines.size(), 2u);
    // Each part ends with the two footer lines, and these are removed before the bodies are
    // joined.
    EXPECT_EQ(StringList(lines.end() - 2, lines.end()), (StringList{"", "--- footer"}));
    all.insert(all.end(), lines.begin(), lines.end() - 2);
  }
  // Together the parts hold the whole body once, in order: the templates,
  // then each chart with its title just before its first row.
  ASSERT_EQ(all.size(), size_t{kAreas} * 4 + 4);  // 2 lines of template, 2 rows per area
  EXPECT_EQ(all[0], PadRight("A0", 10) + " 1 " + std::string(180, '.'));
  // Index 2 * kAreas is the blank line that opens the first chart's group, so the title comes
  // right after it.
  EXPECT_EQ(all[2 * kAreas + 1], "Relative number of files:");
  // The description is padded to 30 plus a blank, which gives 31 columns; then comes the count in
  // 4 columns and the rule.
  EXPECT_EQ(all[2 * kAreas + 2], PadRight("Area 0", 31) + "   1\xB3" + Blocks(30));
  EXPECT_EQ(all[3 * kAreas + 3], "Relative space occupied:");
  EXPECT_EQ(all.back(), PadRight("Area 399", 31) + "     1 b\xB3" + Blocks(30));
  // No part ends with a chart title.
  for (const auto& part : posted) {
    const StringList& lines = part.second;
    // The line three from the end is the last body line before the footer. rfind with position 0
    // tests whether it starts with "Relative".
    EXPECT_NE(lines[lines.size() - 3].rfind("Relative", 0), 0u);
  }
}

}  // namespace
}  // namespace kes
