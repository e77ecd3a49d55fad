/*
 * Tests the size text in both catalogue languages, then FileEntryLines and FileInfoText on files
 * written under a temporary download path. The fixture sets the global date mask to
 * day/month/two-digit year so that dates come out as "12/03/95", and it restores the mask
 * afterwards.
 */
#include "fileservices/file_info.h"

#include <gtest/gtest.h>

#include <string>

#include "fileservices/fileservices_test_support.h"
#include "support/dates.h"

namespace kes {
namespace {

// The unit changes only past ten of the smaller unit, and the count is truncated. So 10240 stays
// in bytes, 10241 becomes 10 kb, and 10485759 / 1024 = 10239.99 shows as 10239 kb.
TEST(SizeTextTest, UnitsChangeAtTheirThresholds) {
  struct Case {
    int64_t bytes;
    const char* english;
    const char* french;
  };
  const Case cases[] = {
      {0, "0 b", "0 o"},
      {10240, "10240 b", "10240 o"},
      {10241, "10 kb", "10 ko"},
      {10485759, "10239 kb", "10239 ko"},
      {10485760, "10 Mb", "10 Mo"},
      {int64_t{5} << 32, "20480 Mb", "20480 Mo"},  // sizes past 4 GB are not cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SetLanguage(Language::kEnglish);
    EXPECT_EQ(SizeText(c.bytes), c.english);
    SetLanguage(Language::kFrench);
    EXPECT_EQ(SizeText(c.bytes), c.french);
  }
  // The language is a global setting, so it is put back to English for the tests that follow.
  SetLanguage(Language::kEnglish);
}

class FileInfoTest : public FileServicesTest {
 protected:
  void SetUp() override {
    FileServicesTest::SetUp();
    // DateMask is global; TearDown puts the saved value back so that other tests keep their own
    // mask.
    saved_mask_ = DateMask;
    DateMask = "jj/mm/aa";
    area_.Tag = "UTILS";
    area_.Description = "Utilities";
    // Joining with an empty name leaves a trailing separator, so a file name can be appended
    // directly, as the missing-file test does.
    area_.DownloadPath = std::string(tmp_ / "");
  }
  void TearDown() override {
    DateMask = saved_mask_;
    FileServicesTest::TearDown();
  }

  // A file of size bytes dated noon of 12 March 1995.
  std::string File(const std::string& name, size_t size) {
    std::string path = Write(name, std::string(size, 'x'));
    SetFileTime(path, 1995, 3, 12);
    return path;
  }

  static FileEntry Entry(const std::string& name, StringList desc) {
    FileEntry e;
    e.FileName = name;
    // Name and Ext are filled the same way ReadFileEntry fills them from a files list.
    SplitFileName(name, &e.Name, &e.Ext);
    e.Desc = std::move(desc);
    return e;
  }

  std::string saved_mask_;
  FileAreaDef area_;
};

TEST_F(FileInfoTest, EntryLinesShowNameDateSizeAndDescription) {
  File("UNARC17.EXE", 202752);
  // The list names the file in another case: it is found all the same, and
  // shown as the list gives it.
  File("linux-6.1.tar.gz", 100);
  int64_t total = 0;
  StringList lines = FileEntryLines(
      area_, Entry("UNARC17.EXE", {"Unpacker for OS/2", "second", "third"}), 2, &total);
  // A max_desc_lines of 2 drops the "third" line.
  ASSERT_EQ(lines.size(), 2u);
  // 202752 / 1024 = 198 kb. The 11-character name is padded to 13 and "12/03/95 - 198 kb" is
  // padded to 20, so the description starts at column 33, the same indent as the continuation
  // lines.
  EXPECT_EQ(lines[0], "UNARC17.EXE  12/03/95 - 198 kb   Unpacker for OS/2");
  EXPECT_EQ(lines[1], std::string(33, ' ') + "second");

  lines = FileEntryLines(area_, Entry("LINUX-6.1.TAR.GZ", {"Kernel"}), 5, &total);
  ASSERT_EQ(lines.size(), 1u);
  // The 16-character name is longer than its column, so it gets a single blank before the date.
  EXPECT_EQ(lines[0], "LINUX-6.1.TAR.GZ 12/03/95 - 100 b    Kernel");
  // The total accumulates over calls on the same pointer.
  EXPECT_EQ(total, 202752 + 100);

  // A missing file, a description with control bytes and one too long.
  lines = FileEntryLines(
      area_, Entry("GONE.ZIP", {"a\x01" "b\tc", std::string(60, 'd')}), SIZE_MAX, &total);
  ASSERT_EQ(lines.size(), 2u);
  // Both the \x01 byte and the tab become blanks.
  EXPECT_EQ(lines[0], "GONE.ZIP     <Missing>           a b c");
  EXPECT_EQ(lines[1], std::string(33, ' ') + std::string(45, 'd'));
  // A missing file adds nothing to the total.
  EXPECT_EQ(total, 202752 + 100);
}

TEST_F(FileInfoTest, MissingFileIsLoggedInDebugMode) {
  DebugMode = true;
  int64_t total = 0;
  std::string path = area_.DownloadPath + "NONE.ZIP";
  EXPECT_EQ(FileInfoText(path, &total), "<Missing>");
  EXPECT_EQ(total, 0);
  EXPECT_TRUE(LogHas("! Unfound file : " + path + " (2)"));
}

}  // namespace
}  // namespace kes
