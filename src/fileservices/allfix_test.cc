/*
 * Tests the Allfix answer steps on real files lists written under a temporary directory. Area
 * registers each area both in FileAreas, which owns it, and in AfxScan, which SearchArea and
 * AfxAnswerSet::Make read. The search, the skip-and-keep logic, and the answer body are checked in
 * that order. The last test checks that the body cut keeps an answer within kMaxComposedText.
 * SetUp fixes DateMask so that dates print as day/month/two-digit year, and TearDown restores the
 * globals the tests change.
 */
#include "fileservices/allfix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bases/message.h"
#include "fileservices/fileservices_test_support.h"
#include "frame/settings.h"
#include "support/dates.h"
#include "support/text.h"

namespace kes {
namespace {

class AllfixTest : public FileServicesTest {
 protected:
  void SetUp() override {
    FileServicesTest::SetUp();
    saved_mask_ = DateMask;
    // A fixed mask makes the date of the test file print as "12/03/95".
    DateMask = "jj/mm/aa";
    test::MakeDirs(tmp_ / "utils");
    test::MakeDirs(tmp_ / "games");
  }
  void TearDown() override {
    DateMask = saved_mask_;
    // Templates and AfxMaxDescLines are globals, so one test's values would otherwise leak into
    // the next.
    AfxFoundHdr.reset();
    AfxFoundFtr.reset();
    AfxAreaTpl.reset();
    AfxMaxDescLines = 5;
    FileServicesTest::TearDown();
  }

  // Defines a file area in directory dir whose files list holds list.
  FileAreaDef* Area(const std::string& tag, const std::string& dir, const std::string& list) {
    // FileAreas keeps ownership, and AfxScan only holds the raw pointer; clearing AfxScan
    // therefore leaves the area alive.
    auto area = std::make_unique<FileAreaDef>();
    area->Tag = tag;
    area->Description = tag + " files";
    area->ListFile = Write(dir + "/files.bbs", list);
    // The trailing slash is needed because the answer looks a file up by appending its name
    // straight onto DownloadPath.
    area->DownloadPath = tmp_ / dir + "/";
    FileAreas.push_back(std::move(area));
    AfxScan.push_back(FileAreas.back().get());
    return AfxScan.back();
  }

  // A file of size bytes dated noon of 12 March 1995.
  void File(const std::string& path, size_t size) {
    test::WriteFile(path, std::string(size, 'x'));
    ASSERT_TRUE(test::SetFileDate(path, 12, 3, 1995));
  }

  // The usable flag and the summary are ignored; only the terms are needed here.
  static AfxRequest Request(const std::string& text) {
    AfxRequest request;
    std::string summary;
    AnalyzeRequest(text, 255, &request, &summary);
    return request;
  }

  std::string saved_mask_;
};

TEST_F(AllfixTest, SearchAreaKeepsMatchingEntriesInListOrder) {
  // Only three entries match "UN*.EXE". The comment line, the nameless ".ZIP" line, the
  // control-character line and the 10000-character line do not match. The ">second line" line
  // becomes UNARJ's second description line, and the long description does not stop UNZIP from
  // being listed.
  FileAreaDef* area = Area("UTILS", "utils",
                           "UNARC17.EXE Unpacker\r\n"
                           "; a comment line\r\n"
                           ".ZIP no name\r\n"
                           "UNARJ.EXE Other unpacker\r\n"
                           ">second line\r\n"
                           "\x01\x02\xff garbage\r\n" +
                               std::string(10000, 'D') +
                               "\r\n"
                               "UNZIP.EXE " +
                               std::string(10000, 'z') + "\r\n");
  auto found = SearchArea(*area, Request("UN*.EXE"));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0].FileName, "UNARC17.EXE");
  EXPECT_EQ((*found)[1].FileName, "UNARJ.EXE");
  EXPECT_EQ((*found)[1].Desc, (StringList{"Other unpacker", "second line"}));
  EXPECT_EQ((*found)[2].FileName, "UNZIP.EXE");

  // A list that cannot be opened gives no result at all, not an empty list, and it leaves a
  // warning in the log.
  area->ListFile = tmp_ / "none.bbs";
  EXPECT_FALSE(SearchArea(*area, Request("UN*.EXE")));
  EXPECT_TRUE(LogHas("WARNING : Can't open files list file (" + tmp_ / "none.bbs" + ")"));
}

TEST_F(AllfixTest, AnswerSetSkipsAndKeepsAcrossAreas) {
  // Three matches in UTILS, four in GAMES.
  Area("UTILS", "utils", "FILE1.ZIP a\nFILE2.ZIP b\nOTHER.ZIP c\nFILE3.ZIP d\n");
  Area("GAMES", "games", "FILE4.ZIP a\nFILE5.ZIP b\nFILE6.ZIP c\nFILE7.ZIP d\n");
  struct Case {
    int32_t skip, max;
    std::vector<std::vector<std::string>> results;  // per area kept
    int32_t found;
    bool truncated;
  };
  // Skipping counts matches over both areas. With skip 2 and max 2, FILE1 and FILE2 are dropped,
  // FILE3 and FILE4 are kept, and FILE5 to FILE7 are left over, so Truncated is true. With skip 5,
  // all of UTILS and two GAMES files go, which is why Areas[0] becomes GAMES once skip is at least
  // 3.
  const Case cases[] = {
      {0,
       20,
       {{"FILE1.ZIP", "FILE2.ZIP", "FILE3.ZIP"},
        {"FILE4.ZIP", "FILE5.ZIP", "FILE6.ZIP", "FILE7.ZIP"}},
       7,
       false},
      {0, 5, {{"FILE1.ZIP", "FILE2.ZIP", "FILE3.ZIP"}, {"FILE4.ZIP", "FILE5.ZIP"}}, 5, true},
      // GAMES is kept with no file: all its matches fall beyond the limit.
      {0, 3, {{"FILE1.ZIP", "FILE2.ZIP", "FILE3.ZIP"}, {}}, 3, true},
      {0, 2, {{"FILE1.ZIP", "FILE2.ZIP"}}, 2, true},
      // Skipping runs across areas; an area left without files is not shown.
      {5, 50, {{"FILE6.ZIP", "FILE7.ZIP"}}, 2, false},
      {2, 2, {{"FILE3.ZIP"}, {"FILE4.ZIP"}}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skip) + "/" + std::to_string(c.max));
    auto set = AfxAnswerSet::Make(AfxScan, Request("FILE*.ZIP"), c.skip, c.max);
    ASSERT_TRUE(set);
    std::vector<std::vector<std::string>> results;
    for (const auto& entries : set->Results) {
      results.emplace_back();
      for (const FileEntry& e : entries) results.back().push_back(e.FileName);
    }
    EXPECT_EQ(results, c.results);
    ASSERT_EQ(set->Areas.size(), set->Results.size());
    EXPECT_EQ(set->Areas[0]->Tag, c.skip >= 3 ? "GAMES" : "UTILS");
    EXPECT_EQ(set->Found, c.found);
    EXPECT_EQ(set->Truncated, c.truncated);
    EXPECT_EQ(set->FirstAnswer, c.skip == 0);
  }
  // Nothing kept: no set.
  EXPECT_FALSE(AfxAnswerSet::Make(AfxScan, Request("FILE*.ZIP"), 0, 0));
  EXPECT_FALSE(AfxAnswerSet::Make(AfxScan, Request("FILE*.ZIP"), 7, 50));
  EXPECT_FALSE(AfxAnswerSet::Make(AfxScan, Request("NOTHERE.ZIP"), 0, 20));
}

TEST_F(AllfixTest, AnswerBodyLineByLine) {
  SystemAddressText = "2:999/1";
  Area("UTILS", "utils",
       "UNARC17.EXE Unpacker for OS/2\n>line 2\n>line 3\n"
       "GONE.ZIP Not on disk\n");
  File(tmp_ / "utils/UNARC17.EXE", 202752);
  // The header and area templates are expanded without the context they ask for: the header has no
  // current area, and the area template has no current message. Their placeholders therefore come
  // out with the "No current..." defaults, while MSGFIRSTNAME takes "John" from answer.To.
  AfxFoundHdr = std::make_unique<TextBlock>(TextBlock{"Hello {MSGFIRSTNAME}", "{FILEAREATAG}"});
  AfxFoundFtr = std::make_unique<TextBlock>(TextBlock{"-- {LOCALADDR}"});
  AfxAreaTpl = std::make_unique<TextBlock>(TextBlock{"Area {FILEAREATAG}: {MSGNAME}"});
  AfxMaxDescLines = 2;
  TMessage answer;
  answer.To = "John Smith";

  auto set = AfxAnswerSet::Make(AfxScan, Request("UNARC17.EXE OR GONE.ZIP"), 0, 1);
  ASSERT_TRUE(set);
  StringList body = AfxAnswerBody("FileSpec(*.*)", false, set.get(), &answer);
  const StringList first = {
      "Your request : \xAE"
      "FileSpec(*.*)\xAF",
      "",
      "Hello John",
      "{FILEAREATAG:No current file area}",
      "",
      "Area UTILS: {MSGNAME:No current message}",
      "UNARC17.EXE  12/03/95 - 198 kb   Unpacker for OS/2",
      std::string(33, ' ') + "line 2",
      "",
      "> Number of files found : 1 (198 kb)",
      "> There are other files that satisfy your request on this system.\r"
      "> To get a list of these files, just answer this message with an empty msg.",
      "",
      "-- 2:999/1",
  };
  EXPECT_EQ(body, first);

  // The second answer: its own line, no note; a missing file adds nothing
  // to the total.
  set = AfxAnswerSet::Make(AfxScan, Request("UNARC17.EXE OR GONE.ZIP"), 1, 50);
  ASSERT_TRUE(set);
  AfxFoundHdr.reset();
  body = AfxAnswerBody("FileSpec(*.*)", true, set.get(), &answer);
  // The expected lines show a name column 13 wide and an info column 20 wide, so continuation
  // lines start after 33 blanks.
  const StringList second = {
      "Your request : \xAE"
      "FileSpec(*.*)\xAF",
      "",
      "\r> Second answer",
      "",
      "Area UTILS: {MSGNAME:No current message}",
      "GONE.ZIP     <Missing>           Not on disk",
      "",
      "> Number of files found : 1 (0 b)",
      "",
      "-- 2:999/1",
  };
  EXPECT_EQ(body, second);
}

// Size of the body MakeFromText would build.
size_t BodyBytes(const StringList& body) {
  size_t size = 0;
  for (const std::string& line : body) size += line.size() + 1;
  return size;
}

TEST_F(AllfixTest, OversizedAnswerStopsBeforeTheMessageLimit) {
  // 300 files of 100 description lines each, all of them listed: about
  // 2.4 MB of lines, far beyond what a message holds.
  std::string list;
  for (int f = 0; f < 300; ++f) {
    list += "FILE" + std::to_string(f) + ".ZIP " + std::string(40, 'd') + "\n";
    for (int l = 1; l < 100; ++l) list += ">" + std::string(45, 'x') + "\n";
  }
  Area("UTILS", "utils", list);
  AfxMaxDescLines = 65535;
  AfxFoundFtr = std::make_unique<TextBlock>(TextBlock{"footer"});

  for (bool second : {false, true}) {
    SCOPED_TRACE(second);
    // The second answer skips 20 files and keeps up to AfxMaxSecondAnswers. The cut by size gives
    // 8 files in both passes, well below either limit.
    auto set = AfxAnswerSet::Make(AfxScan, Request("FILE*.ZIP"), second ? 20 : 0,
                                  second ? AfxMaxSecondAnswers : 65535);
    ASSERT_TRUE(set);
    TMessage answer;
    StringList body = AfxAnswerBody("FileSpec(FILE*.ZIP)", second, set.get(), &answer);
    EXPECT_LE(BodyBytes(body), kMaxComposedText);
    EXPECT_TRUE(set->Truncated);
    // 100 lines of 79 bytes and an empty line per file: 8 of them fit.
    EXPECT_EQ(set->Found, 8);
    EXPECT_EQ(body.back(), "footer");
    // The files are not on disk, so the total size is 0 b.
    const std::string found = "> Number of files found : 8 (0 b)";
    EXPECT_NE(std::find(body.begin(), body.end(), found), body.end());
    const bool has_note =
        std::find(body.begin(), body.end(), GetMessage(kMsgOtherFilesNote)) != body.end();
    EXPECT_EQ(has_note, !second);
    answer.MakeFromText(body);  // would end the program past the limit
  }

  // One file whose description alone passes the limit is listed with the
  // lines that fit.
  list = "HUGE.ZIP first\n";
  for (int l = 1; l < 2000; ++l) list += ">" + std::string(45, 'x') + "\n";
  // Clearing AfxScan limits the search to the new area; the directory "games" is reused for its
  // list.
  AfxScan.clear();
  Area("HUGE", "games", list);
  auto set = AfxAnswerSet::Make(AfxScan, Request("HUGE.ZIP"), 0, 20);
  ASSERT_TRUE(set);
  TMessage answer;
  StringList body = AfxAnswerBody("FileSpec(HUGE.ZIP)", false, set.get(), &answer);
  EXPECT_LE(BodyBytes(body), kMaxComposedText);
  EXPECT_GT(BodyBytes(body), kMaxComposedText - 1000);
  EXPECT_EQ(set->Found, 1);
  EXPECT_TRUE(set->Truncated);
}

}  // namespace
}  // namespace kes
