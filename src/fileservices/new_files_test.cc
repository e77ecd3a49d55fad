/*
 * Tests NfaKey, the memo's order and size rules as IsNewFile drives them, the memo file's line
 * ends and read failures, and how ProcessNewFiles handles memo failures. The fixtures write files
 * into a temporary download directory with chosen DOS stamps, so every expected key is a name base
 * followed by the two hex digits of its stamp's XOR. NewFilesTest saves and restores NfaMemoSize
 * because cases change it. Each table case reloads the memo from a file that it writes itself, so
 * cases share no state.
 */
#include "fileservices/new_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileservices/fileservices_test_support.h"
#include "frame/settings.h"

namespace kes {
namespace {

// Packed stamps of the tests: 12 March 1995 12:00:00 (bytes XOR to 0x12)
// and 14 March 1995 08:30:10 (0xF6).
constexpr uint16_t kDate95 = (15 << 9) | (3 << 5) | 12;
// The hour sits in bits 11 to 15, so noon is 0x6000; with kDate95 = 0x1E6C the bytes XOR as 0x1E ^
// 0x6C ^ 0x60 ^ 0x00 = 0x12.
constexpr uint16_t kNoon = 12 << 11;
constexpr uint16_t kDateReupload = (15 << 9) | (3 << 5) | 14;
// Seconds are packed in two-second units, so 10 seconds gives 5: 0x43C5 with kDateReupload =
// 0x1E6E XORs as 0x43 ^ 0xC5 ^ 0x1E ^ 0x6E = 0xF6.
constexpr uint16_t kMorning = (8 << 11) | (30 << 5) | 5;

TEST(NfaKeyTest, NameUpToItsLastDotInUpperCaseThenTheStampXor) {
  struct Case {
    std::string name;
    uint16_t date, time;
    std::string key;
  };
  // A date of 0x003C with time 0 XORs to 0x3C; README has no dot, so the whole name is kept; in
  // linux-6.1.tar.gz only the text after the last dot is dropped.
  const Case cases[] = {
      {"UNARC17.EXE", 0x003C, 0, "UNARC173C"},
      {"UNARC17.EXE", kDate95, kNoon, "UNARC1712"},
      {"UNARC17.EXE", kDateReupload, kMorning, "UNARC17F6"},  // a new upload
      {"unarc17.exe", kDate95, kNoon, "UNARC1712"},           // as a DOS board's list wrote it
      {"README", kDate95, kNoon, "README12"},
      {"linux-6.1.tar.gz", kDate95, kNoon, "LINUX-6.1.TAR12"},
      {"caf\x82.zip", kDate95, kNoon, "CAFE12"},
      // Before 1980 the platform gives 1 January 1980 at midnight.
      {"OLD.ZIP", (0 << 9) | (1 << 5) | 1, 0, "OLD21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NfaKey(c.name, c.date, c.time), c.key);
  }
  // A 300-character base is cut to 253, so the two hex digits bring the key to 255.
  std::string longest = NfaKey(std::string(300, 'a') + ".zip", kDate95, kNoon);
  EXPECT_EQ(longest, std::string(253, 'A') + "12");
}

class NewFilesTest : public FileServicesTest {
 protected:
  void SetUp() override {
    FileServicesTest::SetUp();
    saved_memo_size_ = NfaMemoSize;
    test::MakeDirs(tmp_ / "files");
    // The trailing slash matters, because IsNewFile joins the path and the name with no separator.
    download_ = tmp_ / "files/";
    memo_path_ = tmp_ / "kes.nfa";
  }
  void TearDown() override {
    NfaMemoSize = saved_memo_size_;
    FileServicesTest::TearDown();
  }

  // A file of the download directory stamped 12 March 1995 at noon, or at
  // the time given.
  void File(const std::string& name, int day = 12, int hour = 12, int minute = 0, int second = 0) {
    std::string path = Write("files/" + name, "data");
    EXPECT_TRUE(test::SetFileDate(path, day, 3, 1995, hour, minute, second));
  }

  // Writes the keys with CR LF ends and loads them; an empty list writes an empty file, which
  // loads as an existing memo rather than as a first run.
  std::unique_ptr<NfaMemo> MemoWith(const StringList& keys) {
    std::string bytes;
    for (const std::string& key : keys) bytes += key + "\r\n";
    test::WriteFile(memo_path_, bytes);
    return NfaMemo::Load(memo_path_);
  }

  uint16_t saved_memo_size_ = 0;
  std::string download_;
  std::string memo_path_;
};

TEST_F(NewFilesTest, IsNewFileKeepsTheMemoInOrderAndWithinItsSize) {
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "README.TXT", "README.DOC"}) {
    File(name);
  }
  // E.ZIP's later stamp gives the key EF6, so a memo holding only E12 does not know it.
  File("E.ZIP", 14, 8, 30, 10);
  // Dated before the packed stamps begin: counted as 1 January 1980, 0:00.
  EXPECT_TRUE(test::SetFileDate(Write("files/OLD.ZIP", "data"), 1, 6, 1975));
  struct Check {
    std::string name;
    bool is_new;
  };
  struct Case {
    std::string what;
    StringList memo;
    uint16_t memo_size;
    std::vector<Check> checks;
    StringList memo_after;
  };
  // In the last case, Touch moves the first A12 to the end and the map is pointed at the other
  // copy; C.ZIP drops B12, D.ZIP drops one A12, and the final Touch moves the remaining A12 behind
  // C12 and D12.
  const Case cases[] = {
      {"new files are appended in list order",
       {},
       100,
       {{"A.ZIP", true}, {"B.ZIP", true}},
       {"A12", "B12"}},
      {"a seen key moves to the newest end",
       {"A12", "B12", "C12"},
       100,
       {{"A.ZIP", false}},
       {"B12", "C12", "A12"}},
      {"a missing file is not new and changes nothing",
       {"A12"},
       100,
       {{"MISSING.ZIP", false}},
       {"A12"}},
      {"the oldest key goes when the memo is full",
       {"K1", "K2", "K3"},
       3,
       {{"D.ZIP", true}},
       {"K2", "K3", "D12"}},
      {"a lowered NFAMEMOSIZE: kept whole until the first new file",
       {"K1", "K2", "K3", "K4", "A12"},
       3,
       {{"A.ZIP", false}, {"B.ZIP", true}},
       {"K4", "A12", "B12"}},
      {"two names with one key: only the first is new",
       {},
       100,
       {{"README.TXT", true}, {"README.DOC", false}},
       {"README12"}},
      {"the upper-case key of an OS/2 board matches the list's lower case",
       {"A12"},
       100,
       {{"a.zip", false}},
       {"A12"}},
      {"a new upload under the same name", {"E12"}, 100, {{"E.ZIP", true}}, {"E12", "EF6"}},
      {"a file from before 1980", {}, 100, {{"OLD.ZIP", true}}, {"OLD21"}},
      {"a key the memo file holds twice",
       {"A12", "B12", "A12"},
       3,
       {{"A.ZIP", false}, {"C.ZIP", true}, {"D.ZIP", true}, {"A.ZIP", false}},
       {"C12", "D12", "A12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // IsNewFile passes NfaMemoSize to Add; in the lowered-size case A.ZIP only moves A12, then
    // B.ZIP's Add drops K1, K2 and K3 until two keys remain, and B12 is appended after them.
    NfaMemoSize = c.memo_size;
    std::unique_ptr<NfaMemo> memo = MemoWith(c.memo);
    ASSERT_NE(memo, nullptr);
    for (const Check& check : c.checks) {
      // The checks run in order, and each one changes the memo that the next one sees.
      EXPECT_EQ(IsNewFile(memo.get(), download_, check.name), check.is_new) << check.name;
    }
    EXPECT_EQ(memo->Keys(), c.memo_after);
  }
}

TEST_F(NewFilesTest, MemoIsWrittenWithTheLineEndsItWasReadWith) {
  struct Case {
    std::string what;
    std::string bytes;
    StringList keys;
    std::string saved;
  };
  // A last line without its end gains one on save, because Save writes line_end_ after every key;
  // an empty file keeps CR LF as its line end but writes nothing.
  const Case cases[] = {
      {"CR LF, from a DOS or OS/2 board",
       "UNARC1712\r\nARJ25012\r\n",
       {"UNARC1712", "ARJ25012"},
       "UNARC1712\r\nARJ25012\r\n"},
      {"LF", "A12\nB12\n", {"A12", "B12"}, "A12\nB12\n"},
      {"last line without its end", "A12\r\nB12", {"A12", "B12"}, "A12\r\nB12\r\n"},
      {"an empty line is kept", "A12\r\n\r\nB12\r\n", {"A12", "", "B12"}, "A12\r\n\r\nB12\r\n"},
      {"empty", "", {}, ""},
      {"a line too long for a key",
       std::string(300, 'k') + "\n",
       {std::string(255, 'k')},
       std::string(255, 'k') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(memo_path_, c.bytes);
    std::unique_ptr<NfaMemo> memo = NfaMemo::Load(memo_path_);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Keys(), c.keys);
    EXPECT_EQ(memo->Save(), 0);
    EXPECT_EQ(test::ReadFile(memo_path_), c.saved);
  }
}

TEST_F(NewFilesTest, MissingMemoIsCreatedEmptyWithCrLf) {
  std::unique_ptr<NfaMemo> memo = NfaMemo::Load(tmp_ / "KES.NFA");
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->Keys().empty());
  EXPECT_TRUE(test::FileExists(memo_path_));  // new names are made in lower case
  // A created memo has no keys and the default CR LF line end, which the saved key shows.
  memo->Add("UNARC1712", 100);
  EXPECT_EQ(memo->Save(), 0);
  EXPECT_EQ(test::ReadFile(memo_path_), "UNARC1712\r\n");
  // Save goes through a temporary file, which must be gone after the commit.
  EXPECT_FALSE(test::FileExists(memo_path_ + ".tmp"));
}

// Only a memo that does not exist starts empty: any other failure would
// announce every file of the board again.
TEST_F(NewFilesTest, MemoThatCannotBeReadIsNeitherLoadedNorReplaced) {
  test::FakeEnv fake;
  const InjectedFailure failures[] = {
      {"open refused", test::FakeOp::kOpen, 5},
      {"read error", test::FakeOp::kRead, 30},
  };
  for (const InjectedFailure& c : failures) {
    SCOPED_TRACE(c.what);
    fake.ClearFailures();
    // The failure is armed on paths naming kes.nfa, and the file is rewritten on each turn so the
    // test can check that it survives unchanged.
    fake.FailOn(c.op, "kes.nfa", c.code);
    test::WriteFile(memo_path_, "UNARC1712\r\n");
    EXPECT_EQ(NfaMemo::Load(memo_path_), nullptr);
    EXPECT_EQ(Log().back(), "OS Error code is " + std::to_string(c.code));
    EXPECT_EQ(test::ReadFile(memo_path_), "UNARC1712\r\n");
  }
  fake.ClearFailures();
  // A directory of that name, and a directory that does not exist.
  test::MakeDirs(tmp_ / "dir.nfa");
  EXPECT_EQ(NfaMemo::Load(tmp_ / "dir.nfa"), nullptr);
  EXPECT_EQ(Log().back(), "OS Error code is 5");
  EXPECT_EQ(NfaMemo::Load(tmp_ / "none/kes.nfa"), nullptr);
  EXPECT_EQ(Log().back(), "OS Error code is 3");
}

// ---- the service ----

class ProcessNewFilesTest : public NewFilesTest {
 protected:
  void SetUp() override {
    NewFilesTest::SetUp();
    // Messages are posted to the ANN area, whose message count Announcements reads.
    AddFidoArea("ANN", "ann");
    KeywordFileArea("UTILS \"Utilities\" " + tmp_ / "files/files.bbs " + download_);
    NFAScan = AfxScan;
    // Both listed files exist, stamped noon on 12 March 1995, so their keys are A12 and B12.
    Write("files/files.bbs", "A.ZIP First\r\nB.ZIP Second\r\n");
    File("A.ZIP");
    File("B.ZIP");
  }

  int32_t Announcements() const { return TOB("ANN").Base->MessageCount(); }
};

// A memo that cannot be read stops the run before anything is announced;
// one that cannot be written stops it after the announcements, and the next
// run announces the same files again.  Either way the old memo stays.
TEST_F(ProcessNewFilesTest, MemoFailuresAreFatalAndKeepTheOldMemo) {
  test::FakeEnv fake;
  struct Case {
    InjectedFailure failure;
    int32_t announcements;
  };
  const Case cases[] = {
      {{"memo not readable", test::FakeOp::kOpen, 5}, 0},
      {{"memo not written", test::FakeOp::kWrite, 112}, 1},  // B.ZIP
  };
  for (const Case& test_case : cases) {
    const InjectedFailure& c = test_case.failure;
    SCOPED_TRACE(c.what);
    fake.ClearFailures();
    // Messages left by the previous case are deleted from the highest number down, so each case
    // counts only its own.
    for (int32_t n = Announcements(); n > 0; --n) TOB("ANN").Base->DeleteMessage(n);
    // An open failure stops Load before anything is announced; a write failure lets Load read the
    // memo and strikes only in Save, after B.ZIP is announced, since A12 is already known.
    fake.FailOn(c.op, "kes.nfa", c.code);
    Write("kes.nfa", "A12\r\n");
    ExpectFatal(
        [&] {
          TOB announce("ANN");
          ProcessNewFiles(NFAScan, memo_path_, announce);
        },
        "Can not open/create NFA memo file (" + memo_path_ + ")");
    EXPECT_TRUE(LogHas("OS Error code is " + std::to_string(c.code)));
    // Failures are cleared before the checks so that reading the memo back is not refused.
    fake.ClearFailures();
    EXPECT_EQ(Announcements(), test_case.announcements);
    EXPECT_EQ(test::ReadFile(memo_path_), "A12\r\n");
    EXPECT_FALSE(test::FileExists(memo_path_ + ".tmp"));
  }
}

}  // namespace
}  // namespace kes
