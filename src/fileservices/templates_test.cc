/*
 * Checks how text-block fields expand against area figures fixed in advance. SetUp builds three
 * areas whose counts, sizes and average dates are set by hand with StatsDone already true, so
 * ExpandTemplate uses those figures rather than scanning any disk. Tables of line and expected
 * pairs cover widths, units, unknown names, the 255-character cap, missing context and free disk
 * space. The last tests let ComputeAreaStats scan real files lists in a temporary directory.
 * DateMask and SystemAddressText are globals set in SetUp and reset in TearDown.
 */
#include "fileservices/templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bases/message.h"
#include "fileservices/filearea.h"
#include "fileservices/fileservices_test_support.h"
#include "frame/settings.h"
#include "support/dates.h"
#include "support/text.h"

namespace kes {
namespace {

class TemplateTest : public FileServicesTest {
 protected:
  void SetUp() override {
    FileServicesTest::SetUp();
    // DateMask is global, so it is saved here and restored in TearDown. With this mask dates print
    // as day/month/two-digit year, as in 15/03/24.
    saved_mask_ = DateMask;
    DateMask = "jj/mm/aa";
    SystemAddressText = "2:320/100";

    utils_.Tag = "UTILS";
    utils_.Description = "Utilities for OS/2";
    utils_.ListFile = "D:\\FILES\\UTILS\\FILES.BBS";
    utils_.DownloadPath = "D:\\FILES\\UTILS\\";
    // StatsDone keeps ComputeAreaStats from replacing these hand-set figures with a scan of a
    // ListFile that does not exist.
    utils_.StatsDone = true;
    utils_.FileCount = 12;
    // 3407 KiB plus 100 bytes is 3488868 bytes. In K that truncates to 3407, and in M to 3.
    utils_.TotalSize = 3407 * 1024 + 100;
    utils_.AvgDate = DayNumber(15, 3, 2024);

    games_ = utils_;
    games_.Tag = "GAMES";
    games_.FileCount = 3;
    games_.TotalSize = 3 * 1048576;
    games_.AvgDate = DayNumber(17, 3, 2024);

    empty_ = utils_;
    empty_.Tag = "EMPTY";
    empty_.FileCount = 0;
    empty_.TotalSize = 0;
    empty_.AvgDate = -1;

    areas_ = {&utils_, &games_, &empty_};
    message_.To = "John Q Public";
    full_.Area = &utils_;
    full_.Areas = &areas_;
    full_.Message = &message_;
  }
  void TearDown() override {
    DateMask = saved_mask_;
    SystemAddressText = "<UndefAdr>";
    FileServicesTest::TearDown();
  }

  // Sets the modification time of path to noon (local time) of a day.
  static void SetDate(const std::string& path, int day, int month, int year) {
    ASSERT_TRUE(test::SetFileDate(path, day, month, year));
  }

  std::string saved_mask_;
  FileAreaDef utils_, games_, empty_;
  std::vector<FileAreaDef*> areas_;
  TMessage message_;
  TemplateContext full_;
};

TEST_F(TemplateTest, ExpandsFieldsWithWidthsAndUnits) {
  struct Case {
    std::string line, expanded;
  };
  // Sums over areas_: count 12+3+0 = 15, and size 3488868+3145728 = 6634596 bytes, which is 6479
  // in K and 6 in M. The areas dated the 15th and 17th average to the 16th, with each area holding
  // files counting once; weighting by file count would give the 15th. A positive width pads on the
  // left and a negative one on the right. A width never cuts a longer value, and is ignored when
  // unreadable or beyond the int range.
  const Case cases[] = {
      {"{FILEAREATAG(-10)}|{FILEAREACOUNT(5)} files, {FILEAREASIZE(K)} kb",
       "UTILS     |   12 files, 3407 kb"},
      {"{FileAreaDesc}", "Utilities for OS/2"},
      {"[{FILEAREAPATH(18)}]", "[   D:\\FILES\\UTILS\\]"},
      {"{FILEAREASIZE}", "3488868"},
      {"{FILEAREASIZE(M,4)}", "   3"},
      {"{FILEAREASIZE(X,3)}", "3488868"},  // unknown unit: bytes; never cut
      {"{FILEAREAAVGDATE}", "15/03/24"},
      {"{AREASFILECOUNT(4)}", "  15"},
      {"{AREASFILESIZE(K)}", "6479"},
      {"{AREASFILESIZE(m, -5)}|", "6    |"},
      {"{AREASFILEAVGDATE}", "16/03/24"},  // areas with files, not weighted
      {"{MSGFIRSTNAME}", "John"},
      {"{MSGLASTNAME(-10)}|", "Q Public  |"},
      {"{msgname(-20)}|", "John Q Public       |"},
      {"{ LocalAddr ( 12 ) }", "   2:320/100"},
      {"{FILEAREACOUNT(abc)}", "12"},
      {"{FILEAREATAG(2)}", "UTILS"},
      {"{FILEAREATAG(99999999999)}", "UTILS"},
      {"{FILEAREATAG(-8)ignored}", "UTILS   "},
      {"{FILEAREATAG(-8}", "UTILS   "},
      {"no fields at all", "no fields at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ExpandTemplate(c.line, full_), c.expanded);
  }
}

TEST_F(TemplateTest, KeepsWhatIsNoField) {
  struct Case {
    std::string line, expanded;
  };
  // A name runs to the first closing brace and is upper-cased, so B{FILEAREATAG is one name.
  // Unknown names are cut to 30 characters. A brace that is never closed stays as text, except at
  // the end of the line, where it is dropped.
  const Case cases[] = {
      {"{FOO}", "{Unknown function: FOO}"},
      {"{foo(1,2)}", "{Unknown function: FOO}"},
      {"{}", "{Unknown function: }"},
      {"{ABCDEFGHIJABCDEFGHIJABCDEFGHIJKLM}", "{Unknown function: ABCDEFGHIJABCDEFGHIJABCDEFGHIJ}"},
      {"{FILEAREACOUNT", "{FILEAREACOUNT"},
      {"abc{", "abc"},
      {"a{b{FILEAREATAG}c", "a{Unknown function: B{FILEAREATAG}c"},
      {"{{FILEAREATAG}}", "{Unknown function: {FILEAREATAG}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ExpandTemplate(c.line, full_), c.expanded);
  }
}

TEST_F(TemplateTest, CutsTheLineAt255) {
  // Each of these lines would pass 255 characters: a 300-wide pad, widths at the limits of a
  // 32-bit int, or two 200-wide fields. The cut keeps the start of the line, where UTILS stands.
  for (const char* line :
       {"{FILEAREATAG(-300)}x", "{FILEAREATAG(2000000000)}", "{FILEAREATAG(-2147483648)}",
        "{FILEAREATAG(-200)}{FILEAREATAG(-200)}"}) {
    SCOPED_TRACE(line);
    std::string out = ExpandTemplate(line, full_);
    EXPECT_EQ(out.size(), 255u);
    EXPECT_NE(out.find("UTILS"), std::string::npos);
  }
  EXPECT_EQ(ExpandTemplate(std::string(300, 'x'), full_), std::string(255, 'x'));
}

TEST_F(TemplateTest, NamesTheMissingContext) {
  // Every combination of the three context elements, with one field needing each.
  for (int present = 0; present < 8; ++present) {
    SCOPED_TRACE(present);
    TemplateContext context;
    if (present & 1) context.Area = &utils_;
    if (present & 2) context.Areas = &areas_;
    if (present & 4) context.Message = &message_;
    EXPECT_EQ(ExpandTemplate("{FILEAREACOUNT(5)}", context),
              present & 1 ? "   12" : "{FILEAREACOUNT:No current file area}");
    EXPECT_EQ(ExpandTemplate("{AreasFileSize(K)}", context),
              present & 2 ? "6479" : "{AREASFILESIZE:No file areas list}");
    EXPECT_EQ(ExpandTemplate("{msgname(-20)}", context),
              present & 4 ? "John Q Public       " : "{MSGNAME:No current message}");
    EXPECT_EQ(ExpandTemplate("{LOCALADDR}", context), "2:320/100");
  }
}

TEST_F(TemplateTest, TextsFollowTheLanguage) {
  SetLanguage(Language::kFrench);
  TemplateContext none;
  EXPECT_EQ(ExpandTemplate("{FOO}", none), "{" + GetMessageIn(Language::kFrench, 141) + "FOO}");
  EXPECT_EQ(ExpandTemplate("{FILEAREATAG}", none),
            "{FILEAREATAG:" + GetMessageIn(Language::kFrench, 143) + "}");
}

TEST_F(TemplateTest, DiskFreeOfADirectoryOrTheCurrentOne) {
  // 5 GiB plus 123 bytes is 5368709243 bytes. That is 5242880 in K, with the 123 bytes truncated
  // away, and 5120 in M.
  env_.SetDiskFree(5LL * 1073741824 + 123);
  struct Case {
    std::string line, expanded, path;  // path asked of the system, if any
  };
  // The directory argument is upper-cased before the query, and an empty or absent one queries
  // ".". The drive-letter forms are never queried; they show -1, padded like any other value.
  const Case cases[] = {
      {"{DISKFREE(/srv/files,M,6)}", "  5120", "/SRV/FILES"},
      {"{DISKFREE(/SRV,K)}", "5242880", "/SRV"},
      {"{DISKFREE}", "5368709243", "."},
      {"{DISKFREE(,,-12)}|", "5368709243  |", "."},
      {"{DISKFREE(C,M,6)}", "    -1", ""},  // a drive letter names nothing here
      {"{diskfree(c)}", "-1", ""},
      {"{DISKFREE(C:\\FILES)}", "-1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    env_.ClearDiskFreePaths();
    EXPECT_EQ(ExpandTemplate(c.line, TemplateContext()), c.expanded);
    EXPECT_EQ(env_.disk_free_paths(),
              c.path.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.path});
  }
  // A file system that cannot be queried shows -1 whatever the unit.
  env_.SetDiskFree(-1);
  EXPECT_EQ(ExpandTemplate("{DISKFREE(/X,M,3)}", TemplateContext()), " -1");
}

TEST_F(TemplateTest, ComputesAreaFiguresOnceFromTheFilesList) {
  std::string files = tmp_ / "files";
  test::MakeDirs(files);
  const struct {
    const char* name;
    size_t size;
    int day;
  } kFiles[] = {{"a.zip", 100, 10}, {"b.zip", 200, 20}, {"c.zip", 300, 30}, {">note", 50, 1}};
  for (const auto& f : kFiles) {
    test::WriteFile(files + "/" + f.name, std::string(f.size, 'x'));
    SetDate(files + "/" + f.name, f.day, 3, 2024);
  }
  // The files counted are A.ZIP (matched regardless of case), b.zip and the indented C.ZIP; the
  // MISSING names have no file. That gives 3 files of 100+200+300 = 600 bytes, with an average day
  // of (10+20+30)/3 = 20 March.
  std::string list = Write("files.bbs",
                           "A.ZIP Archive A\r\n"
                           ">note is a continuation line\r\n"
                           "   >note indented continuation\r\n"
                           "MISSING1.ZIP not here\r\n"
                           "b.zip\r\n"
                           "\r\n"
                           "   C.ZIP indented, still a file line here\r\n"
                           "MISSING2.ZIP\r\n");
  std::vector<std::unique_ptr<FileAreaDef>> areas;
  areas.push_back(ParseFileAreaLine("FILES \"Files\" " + list + " " + UpperCase(files)));
  areas.push_back(ParseFileAreaLine("NOLIST \"No list\" " + (tmp_ / "none.bbs") + " " + files));
  FileAreaDef& area = *areas[0];

  ComputeAreaStats(&area);
  EXPECT_TRUE(area.StatsDone);
  EXPECT_EQ(area.FileCount, 3);
  EXPECT_EQ(area.TotalSize, 600);
  EXPECT_EQ(area.AvgDate, DayNumber(20, 3, 2024));

  // Figures are kept for the run: later changes are not seen.
  std::filesystem::remove(files + "/a.zip");
  TemplateContext context;
  context.Area = &area;
  EXPECT_EQ(ExpandTemplate("{FILEAREACOUNT} {FILEAREASIZE} {FILEAREAAVGDATE}", context),
            "3 600 20/03/24");

  // A list that cannot be opened: a warning and no files.
  context.Area = areas[1].get();
  // A list that cannot be opened gives 0 files. The average date of -1 prints as the mask with
  // blanks.
  EXPECT_EQ(ExpandTemplate("{FILEAREACOUNT}|{FILEAREAAVGDATE}|", context), "0|  /  /  |");
  EXPECT_TRUE(LogHas("WARNING : Can't open files list file (" + (tmp_ / "none.bbs") + ")"));
  EXPECT_TRUE(LogHas(tmp_ / "none.bbs: No such file or directory"));
  std::vector<FileAreaDef*> both = {areas[0].get(), areas[1].get()};
  context.Areas = &both;
  // Over both areas the count is 3, and the average date comes from FILES alone, because the area
  // without files is skipped.
  EXPECT_EQ(ExpandTemplate("{AREASFILECOUNT} {AREASFILEAVGDATE}", context), "3 20/03/24");
}

TEST_F(TemplateTest, AreasOverTwoGigabytesKeepTheirSize) {
  std::string files = tmp_ / "big";
  test::MakeDirs(files);
  test::WriteFile(files + "/small.zip", std::string(10, 'x'));
  test::WriteFile(files + "/dvd.iso", "");
  // 3 GiB is 3221225472 bytes, past a 32-bit signed size. With the 10-byte file the total is
  // 3221225482, or 3072 in M.
  std::filesystem::resize_file(files + "/dvd.iso", 3LL << 30);  // sparse
  std::string list = Write("big.bbs", "DVD.ISO image\nSMALL.ZIP\n");
  std::unique_ptr<FileAreaDef> area = ParseFileAreaLine("BIG \"Big\" " + list + " " + files);
  TemplateContext context;
  context.Area = area.get();
  EXPECT_EQ(ExpandTemplate("{FILEAREASIZE(M)} {FILEAREASIZE}", context), "3072 3221225482");
}

TEST_F(TemplateTest, GarbageFilesListNeverCrashes) {
  std::string bytes(30000, '\0');
  uint32_t seed = 99;
  for (char& c : bytes) {
    // A linear congruential step from a fixed seed gives the same garbage list on every run; the
    // upper bits of the state make each byte.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  std::string list = Write("garbage.bbs", bytes);
  std::unique_ptr<FileAreaDef> area =
      ParseFileAreaLine("G \"G\" " + list + " " + (tmp_ / "nothing"));
  ComputeAreaStats(area.get());
  EXPECT_EQ(area->FileCount, 0);
  EXPECT_EQ(area->AvgDate, -1);
}

}  // namespace
}  // namespace kes
