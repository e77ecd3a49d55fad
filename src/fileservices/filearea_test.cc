/*
 * Tests of the file-area code: FILEAREA lines and the keywords that fill FileAreas and the four
 * scan lists, selection by tag pattern, SYSFILE.DAT records, FILEAREA.CTL blocks, the files-list
 * reader and SplitFileName. The FileAreaTest cases run in FileServicesTest, which empties the
 * global area and scan lists and opens a fresh log before each test, so expected indices and log
 * lines count from zero. Some tests call TearDown then SetUp to get that clean state again between
 * cases. Binary and garbage inputs are written into the temporary directory with Write and read
 * back by the code under test.
 */
#include "fileservices/filearea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fileservices/fileservices_test_support.h"
#include "support/coding.h"
#include "support/text.h"

namespace kes {
namespace {

using FileAreaTest = FileServicesTest;

// ---- FILEAREA ----

TEST_F(FileAreaTest, ParsesDefinitionLines) {
  struct Case {
    // The input line, then the four fields ParseFileAreaLine must give for it.
    std::string line, tag, description, list, download;
  };
  // A download path gets '\' appended ("D:\F\UTILS" becomes "D:\F\UTILS\") unless it already ends
  // in '\' or '/'. The description keeps its inner blanks but loses the outer ones, and a
  // 60-character tag is cut to 50 and upper-cased.
  const Case cases[] = {
      {R"(utils "Utilities" D:\F\UTILS.BBS D:\F\UTILS)", "UTILS", "Utilities", R"(D:\F\UTILS.BBS)",
       R"(D:\F\UTILS\)"},
      {R"(OS2 "Utilities for OS/2" D:\FILES\OS2\FILES.BBS D:\My Files\OS2\)", "OS2",
       "Utilities for OS/2", R"(D:\FILES\OS2\FILES.BBS)", R"(D:\My Files\OS2\)"},
      {R"(x "  Spaced   Out  "   /srv/files/x/files.bbs    /srv/files/x/)", "X", "Spaced   Out",
       "/srv/files/x/files.bbs", "/srv/files/x/"},
      {"\x82t\x82 \"Caf\x82\" l d", "ETE", "Caf\x82", "l", "d\\"},
      {std::string(60, 'a') + " \"D\" L P", std::string(50, 'A'), "D", "L", "P\\"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE puts the input line into every failure message, so a failing case can be found.
    SCOPED_TRACE(c.line);
    std::unique_ptr<FileAreaDef> area = ParseFileAreaLine(c.line);
    EXPECT_EQ(area->Tag, c.tag);
    EXPECT_EQ(area->Description, c.description);
    EXPECT_EQ(area->ListFile, c.list);
    EXPECT_EQ(area->DownloadPath, c.download);
    // Parsing never computes statistics, so StatsDone stays false until ComputeAreaStats runs.
    EXPECT_FALSE(area->StatsDone);
  }
}

// Two distinct messages: a description that does not start with a quote (this includes an empty
// line or a bare tag) gives the quote message, while a missing field, an unclosed quote or an
// empty description gives the general one.
TEST_F(FileAreaTest, RefusesBadDefinitionLines) {
  const std::string quote = "Missing leading or trailing quote in file area description";
  const std::string bad = "Bad file area definition";
  struct Case {
    std::string line, error;
  };
  const Case cases[] = {
      {R"(X Utilities D:\F\X.BBS D:\F\X)", quote},
      {"X", quote},
      {"", quote},
      {R"(X "Utilities" D:\F\X.BBS)", bad},
      {R"(X "Utilities D:\F\X.BBS D:\F\X)", bad},  // no closing quote
      {R"(X "" D:\F\X.BBS D:\F\X)", bad},
      {R"(X "Utilities")", bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each line must end the run with exactly this fatal message; returning normally fails the
    // case.
    ExpectFatal([&] { ParseFileAreaLine(c.line); }, c.error);
  }
}

TEST_F(FileAreaTest, KeywordAppendsToAreasAndAllfixScan) {
  // The log check below expects the keyword's argument to be logged with DebugMode set.
  DebugMode = true;
  KeywordFileArea(R"(UTILS "Utilities" u.bbs u)");
  // A second definition under the same tag is appended too, and lookups find the first one.
  KeywordFileArea(R"(UTILS "Again" u2.bbs u2)");  // no duplicate check
  ASSERT_EQ(FileAreas.size(), 2u);
  ASSERT_EQ(AfxScan.size(), 2u);
  EXPECT_EQ(AfxScan[0], FileAreas[0].get());
  EXPECT_EQ(AfxScan[1], FileAreas[1].get());
  EXPECT_TRUE(NFAScan.empty() && AFLScan.empty() && FStScan.empty());
  EXPECT_TRUE(LogHas("  \xAEUTILS \"Utilities\" u.bbs u\xAF"));
  // The looked-up tag is upper-cased before it is compared, so "utils" and "Utils" find index 0.
  // The match is exact, so the prefix "UTIL" gives -1.
  EXPECT_EQ(FindFileArea(FileAreas, "utils"), 0);
  EXPECT_EQ(FindFileArea(AfxScan, "Utils"), 0);
  EXPECT_EQ(FindFileArea(AfxScan, "UTIL"), -1);
}

// ---- selection by tag ----

TEST_F(FileAreaTest, SelectsAreasByTagPattern) {
  for (const char* tag : {"UTIL.OS2", "FILES.B", "UTILS",
                          "\x80"
                          "A",
                          "FILES.A", "UTIL", "X", "UTILS"}) {
    // The definitions include UTILS twice and a tag that starts with byte 0x80, to test
    // de-duplication and sort order.
    KeywordFileArea(std::string(tag) + " \"d\" l p");
  }
  struct Case {
    std::string pattern;
    StringList tags;
  };
  // Under "*" the 0x80 tag sorts after X, as std::string compares bytes as unsigned. Without a
  // trailing '*' the pattern must equal the whole tag ("UTI" selects nothing). The pattern itself
  // is not upper-cased, so "util" misses. An empty pattern selects nothing.
  const Case cases[] = {
      {"UTIL*", {"UTIL", "UTIL.OS2", "UTILS"}},
      {"*",
       {"FILES.A", "FILES.B", "UTIL", "UTIL.OS2", "UTILS", "X",
        "\x80"
        "A"}},
      {"UTIL", {"UTIL"}},
      {"UTILS", {"UTILS"}},  // defined twice, selected once
      {"FILES.*", {"FILES.A", "FILES.B"}},
      {"UTI", {}},
      {"Z*", {}},
      {"util", {}},  // patterns arrive upper-cased
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(SelectAreasByTag(FileAreas, c.pattern), c.tags);
  }
}

TEST_F(FileAreaTest, SelectsMessageAreasByTagPattern) {
  // The message-area overload follows the same rules. The areas are defined unsorted so that the
  // result's order comes from sorting.
  std::vector<std::unique_ptr<MsgAreaDef>> areas;
  for (const char* tag : {"FIDO.SYSOP", "LOCAL", "FIDO.ADMIN"}) {
    areas.push_back(std::make_unique<MsgAreaDef>());
    areas.back()->Tag = tag;
  }
  EXPECT_EQ(SelectAreasByTag(areas, "FIDO.*"), (StringList{"FIDO.ADMIN", "FIDO.SYSOP"}));
  EXPECT_EQ(SelectAreasByTag(areas, "LOCAL"), StringList{"LOCAL"});
  EXPECT_TRUE(SelectAreasByTag(areas, "NONE").empty());
}

// ---- scan keywords ----

TEST_F(FileAreaTest, ScanKeywordsWithoutMatchAreFatal) {
  struct Case {
    std::string keyword, error;
  };
  // Each keyword has its own message when its pattern selects no area. The texts are compared
  // exactly as they are produced.
  const Case cases[] = {
      {"AFXSCAN", "Bad AfxScan option"},  {"NFASCAN", "Bad NFAScan option"},
      {"NFAUNSCAN", "Nothing to unscan"}, {"AFLSCAN", "Unknow file areas"},
      {"FSTSCAN", "Unknown file areas"},  {"FSTUNSCAN", "Nothing to unscan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    // With no area defined, even "*" selects nothing.
    ExpectFatal([&] { KeywordScan(c.keyword, "*"); }, c.error);  // before any area
  }
  KeywordFileArea("UTILS \"d\" l p");
  // A pattern that matches none of the defined areas is fatal too, not only an empty area list.
  ExpectFatal([&] { KeywordScan("NFASCAN", "GAMES*"); }, "Bad NFAScan option");
}

TEST_F(FileAreaTest, ScanKeywordsFillTheirListsInSortedOrder) {
  struct Case {
    std::string keyword;
    std::vector<FileAreaDef*>* list;
    std::string log_prefix;
  };
  const Case cases[] = {
      {"AFXSCAN", &AfxScan, "AfxScan "},
      {"NFASCAN", &NFAScan, "NFAScan "},
      {"AFLSCAN", &AFLScan, "AFLScan "},
      {"FSTSCAN", &FStScan, "FStScan "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    // Restarting the fixture gives each keyword empty lists and a fresh log.
    TearDown();
    SetUp();
    // Scan lines are logged only from level 3.
    LogLevel = 3;
    for (const char* tag : {"UTILS", "GAMES", "UTIL.OS2"}) {
      // The areas are pushed directly rather than through KeywordFileArea, so AfxScan starts empty
      // and only KeywordScan fills the list under test.
      FileAreas.push_back(ParseFileAreaLine(std::string(tag) + " \"d\" l p"));
    }
    // "UTIL*" selects UTILS (index 0) and UTIL.OS2 (index 2). They are added in tag order, so
    // UTIL.OS2 comes first.
    KeywordScan(c.keyword, "UTIL*");
    ASSERT_EQ(c.list->size(), 2u);
    EXPECT_EQ((*c.list)[0], FileAreas[2].get());
    EXPECT_EQ((*c.list)[1], FileAreas[0].get());
    EXPECT_EQ(LogLinesStarting(c.log_prefix),
              (std::vector<std::string>{c.log_prefix + "UTIL.OS2", c.log_prefix + "UTILS"}));

    // Again with an overlapping pattern: only the new area is added and logged.
    KeywordScan(c.keyword, "*");
    // The second call appends GAMES at the end and does not re-sort the list. Areas already
    // present are neither added again nor logged again.
    ASSERT_EQ(c.list->size(), 3u);
    EXPECT_EQ((*c.list)[2], FileAreas[1].get());
    EXPECT_EQ(LogLinesStarting(c.log_prefix).size(), 3u);
  }
}

TEST_F(FileAreaTest, ScanLinesAreLoggedFromLevelThree) {
  // At level 2 the area is still added, but no scan line is logged.
  LogLevel = 2;
  KeywordFileArea("UTILS \"d\" l p");
  KeywordScan("NFASCAN", "UTILS");
  EXPECT_EQ(NFAScan.size(), 1u);
  EXPECT_TRUE(LogLinesStarting("NFAScan ").empty());
}

TEST_F(FileAreaTest, UnscanRemovesOrWarnsOnTheConsole) {
  for (const char* tag : {"UTILS", "GAMES", "X"}) KeywordFileArea(std::string(tag) + " \"d\" l p");
  // NFAScan gets all three areas and FStScan only UTILS, so the unscans below work on different
  // contents.
  KeywordScan("NFASCAN", "*");
  KeywordScan("FSTSCAN", "UTILS");
  KeywordScan("NFAUNSCAN", "GAMES");
  EXPECT_EQ(NFAScan, (std::vector<FileAreaDef*>{FileAreas[0].get(), FileAreas[2].get()}));
  // Unscanning only removes the pointer from the scan list. The area stays owned by FileAreas.
  EXPECT_EQ(FileAreas.size(), 3u);  // unscanning destroys nothing
  EXPECT_EQ(env_.console(), "");

  // "*" removes UTILS and X. GAMES is no longer in the list, so it gets a console warning.
  KeywordScan("NFAUNSCAN", "*");  // GAMES is not in the list any more
  EXPECT_TRUE(NFAScan.empty());
  EXPECT_EQ(env_.console(), "Can't unscan GAMES\n");

  env_.ClearConsole();
  // FStScan holds only UTILS, so X gives the warning and the list keeps its one area.
  KeywordScan("FSTUNSCAN", "X");
  EXPECT_EQ(env_.console(), "Can't unscan X\n");
  EXPECT_EQ(FStScan.size(), 1u);
  EXPECT_TRUE(LogLinesStarting("Can't").empty());  // console only
}

// ---- LORAFILES ----

constexpr size_t kLoraRecord = 640;

// One SYSFILE.DAT record; the bytes after each text's NUL hold rubbish, as
// records edited in place often do.
std::string LoraRecord(const std::string& name, const std::string& download,
                       const std::string& list, const std::string& tag) {
  // 0x7F filler and the 'Z' written after each NUL check that the reader stops at the terminator.
  // Fields sit at offsets 0 (width 112), 112 (40), 152 (83) and 235 (60).
  std::string record(kLoraRecord, '\x7F');
  auto put = [&](size_t offset, size_t width, const std::string& text) {
    // The buffer is 120 bytes, which holds the widest field (112).
    uint8_t field[120];
    EncodeFixedText(field, width, text);
    // The 'Z' lands one byte past the text's terminator, or in the field's last byte when the text
    // fills the field.
    field[text.size() + 1 < width ? text.size() + 1 : width - 1] = 'Z';  // rubbish after the NUL
    record.replace(offset, width, reinterpret_cast<const char*>(field), width);
  };
  put(0, 112, name);
  put(112, 40, download);
  put(152, 83, list);
  put(235, 60, tag);
  return record;
}

TEST_F(FileAreaTest, ReadsLoraSysFileRecords) {
  LogLevel = 3;
  // This area is defined first, so the SYSFILE.DAT areas start at index 1 and the duplicate checks
  // see an earlier definition.
  KeywordFileArea("FIRST \"Defined before\" f.bbs f");
  std::string path = Write(
      "sysfile.dat",
      LoraRecord("Utilities", "D:\\FILES\\UTILS\\", "", "  utils ") +
          LoraRecord("No tag here  ", "D:\\X\\", "", "   ") +
          LoraRecord("  Games for OS/2 ", "/srv/games/", "/srv/lists/games.bbs", "my games\x01x") +
          LoraRecord("Misc", "D:\\FILES\\MISC", "", "MISC"));
  // The keyword gets its argument upper-cased, as the configuration reader passes it, so the
  // expected log line uses upper_path.
  std::string upper_path = UpperCase(path);
  KeywordLoraFiles(upper_path);

  ASSERT_EQ(FileAreas.size(), 4u);
  const FileAreaDef& utils = *FileAreas[1];
  EXPECT_EQ(utils.Tag, "UTILS");
  EXPECT_EQ(utils.Description, "Utilities");
  // An empty list field gives the download path plus "Files.BBS". The tag "  utils " is trimmed
  // and upper-cased.
  EXPECT_EQ(utils.ListFile, "D:\\FILES\\UTILS\\Files.BBS");
  EXPECT_EQ(utils.DownloadPath, "D:\\FILES\\UTILS\\");
  const FileAreaDef& games = *FileAreas[2];
  // Inside the tag, the blank and the 0x01 byte each become '_'.
  EXPECT_EQ(games.Tag, "MY_GAMES_X");
  EXPECT_EQ(games.Description, "Games for OS/2");
  EXPECT_EQ(games.ListFile, "/srv/lists/games.bbs");
  EXPECT_EQ(games.DownloadPath, "/srv/games/");
  // A download directory without its separator still gives a usable list path.
  EXPECT_EQ(FileAreas[3]->ListFile, "D:\\FILES\\MISC\\Files.BBS");
  EXPECT_EQ(FileAreas[3]->DownloadPath, "D:\\FILES\\MISC\\");
  // Areas read from SYSFILE.DAT are not added to AfxScan.
  EXPECT_EQ(AfxScan.size(), 1u);  // only the FILEAREA line

  // The area line pads the tag to 20 columns and the other three fields to 40. The untagged
  // record's warning shows its description with the blanks kept.
  std::vector<std::string> expected = {
      "> Processing Lora SYSFILE.DAT (" + upper_path + ")",
      "  File area : " + PadRight("UTILS", 20) + PadRight("Utilities", 40) +
          PadRight("D:\\FILES\\UTILS\\Files.BBS", 40) + PadRight("D:\\FILES\\UTILS\\", 40),
      "  WARNING : skipped file area without tagname : No tag here  ",
  };
  std::vector<std::string> log = Log();
  // Six lines are expected: the heading, UTILS, the warning, two more areas and the closing line.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), expected);
  EXPECT_EQ(log.back(), "< End of SYSFILE.DAT");
}

// A tag already defined by FILEAREA is fatal, and so is a tag repeated within the file in another
// case ("SAME" and "same"), because tags are compared after upper-casing.
TEST_F(FileAreaTest, LoraDuplicateTagIsFatal) {
  KeywordFileArea("UTILS \"Defined before\" f.bbs f");
  std::string path = Write("sysfile.dat", LoraRecord("Utilities", "D:\\U\\", "", "utils"));
  ExpectFatal([&] { KeywordLoraFiles(path); },
              "Duplicate area definition in SYSFILE.DAT (" + path + " : UTILS)");

  TearDown();
  SetUp();
  path = Write("sysfile.dat",
               LoraRecord("A", "D:\\A\\", "", "SAME") + LoraRecord("B", "D:\\B\\", "", "same"));
  ExpectFatal([&] { KeywordLoraFiles(path); },
              "Duplicate area definition in SYSFILE.DAT (" + path + " : SAME)");
}

TEST_F(FileAreaTest, LoraMissingFileIsFatal) {
  std::string path = tmp_ / "NOPE.DAT";
  ExpectFatal([&] { KeywordLoraFiles(path); }, "Can not open file (" + path + ")");
}

// A damaged file (records of zeros, without a tag) logs a few of its
// skipped records and a summary, not a line per record.
TEST_F(FileAreaTest, LoraRecordsWithoutTagGiveAFewLinesAndASummary) {
  // Thirty all-zero records all lack a tag. Only the first ten warnings are logged, followed by
  // one summary counting the other 20.
  std::string path = Write("sysfile.dat", std::string(kLoraRecord * 30, '\0'));
  KeywordLoraFiles(path);
  EXPECT_TRUE(FileAreas.empty());
  EXPECT_EQ(LogLinesStarting("  WARNING : skipped file area without tagname").size(), 10u);
  // The summary line has no indent, so this prefix does not match the ten record warnings.
  EXPECT_EQ(LogLinesStarting("WARNING : "),
            std::vector<std::string>{"WARNING : 20 more lines of this kind left out of the log (" +
                                     path + ")"});
}

TEST_F(FileAreaTest, LoraRecordWithoutDownloadDirectoryIsRefused) {
  // An empty download directory cannot give a list path, so the record is refused like a bad
  // FILEAREA line.
  std::string path = Write("sysfile.dat", LoraRecord("Empty", "", "", "EMPTY"));
  ExpectFatal([&] { KeywordLoraFiles(path); }, "Bad file area definition");
}

TEST_F(FileAreaTest, LoraCutOrGarbageFilesNeverCrash) {
  // A whole record followed by a cut one: the whole one is read.
  std::string path =
      Write("cut.dat", LoraRecord("Utilities", "D:\\U\\", "", "UTILS") + std::string(100, 'Q'));
  // 640 bytes make one whole record. The 100 bytes left over give exactly one "incomplete record"
  // warning and no area.
  KeywordLoraFiles(path);
  ASSERT_EQ(FileAreas.size(), 1u);
  EXPECT_EQ(LogLinesStarting("WARNING : incomplete record").size(), 1u);

  // Sizes around one record (639, 640 plus one) and three whole records, filled with reproducible
  // pseudo-random bytes. A fatal stop with code 1 is accepted, but a crash or any other exception
  // is not.
  for (size_t size : {0u, 1u, 639u, 641u, 3 * 640u}) {
    SCOPED_TRACE(size);
    TearDown();
    SetUp();
    std::string bytes(size, '\0');
    // Seeding from the size gives each case different bytes. Each byte is bits 16 to 23 of the
    // next state.
    uint32_t seed = static_cast<uint32_t>(size) * 2654435761u + 1;
    for (char& c : bytes) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    path = Write("garbage.dat", bytes);
    SurvivesOrStops([&] { KeywordLoraFiles(path); });
  }
}

// ---- MAXIMUSFILES ----

TEST_F(FileAreaTest, ReadsMaximusFileAreaBlocks) {
  LogLevel = 3;
  // ConfigLineNo is set so the test can check that reading the control file restores it
  // afterwards.
  ConfigLineNo = 12;
  // Keywords are matched in any case and after tabs or blanks, and lines starting with '%' are
  // skipped. A FileInfo outside a block is ignored, and a later FileInfo replaces an earlier one
  // in the same block. A last block without End is still defined.
  std::string path = Write("filearea.ctl",
                           "% Maximus file areas\r\n"
                           "Area  utils\r\n"
                           "\tFileInfo  OS/2 Utilities\r\n"
                           "   Download  D:\\Files\\Utils\r\n"
                           "   Access Normal\r\n"
                           "End Area\r\n"
                           "\r\n"
                           "FileInfo outside a block is ignored\r\n"
                           "AREA games\r\n"
                           "  FILEINFO Games & Fun\r\n"
                           "  DOWNLOAD /srv/games/\r\n"
                           "  FILELIST /srv/Lists/Games.bbs\r\n"
                           "  %FILEINFO commented out\r\n"
                           "  FILEINFO Games and fun\r\n"
                           "END\r\n"
                           "Area last\r\n"
                           "  FileInfo Last one\r\n"
                           "  Download \\last\r\n");
  KeywordMaximusFiles(UpperCase(path));
  EXPECT_EQ(ConfigLineNo, 12);

  ASSERT_EQ(FileAreas.size(), 3u);
  struct Expected {
    std::string tag, description, list, download;
  };
  // Download gets '\' appended when it lacks a final separator. FileList, when given, becomes the
  // list path, and otherwise it is the download path plus "Files.BBS".
  const Expected expected[] = {
      {"UTILS", "OS/2 Utilities", "D:\\Files\\Utils\\Files.BBS", "D:\\Files\\Utils\\"},
      {"GAMES", "Games and fun", "/srv/Lists/Games.bbs", "/srv/games/"},
      {"LAST", "Last one", "\\last\\Files.BBS", "\\last\\"},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FileAreas[i]->Tag, expected[i].tag);
    EXPECT_EQ(FileAreas[i]->Description, expected[i].description);
    EXPECT_EQ(FileAreas[i]->ListFile, expected[i].list);
    EXPECT_EQ(FileAreas[i]->DownloadPath, expected[i].download);
  }
  // Areas from FILEAREA.CTL are not added to AfxScan.
  EXPECT_TRUE(AfxScan.empty());
  std::vector<std::string> log = Log();
  // Five lines are expected: the heading, one per area and the closing line.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log.front(), "> Processing Maximus FILEAREA.CTL (" + UpperCase(path) + ")");
  EXPECT_EQ(log[1], "  File area : " + PadRight("UTILS", 20) + PadRight("OS/2 Utilities", 40) +
                        PadRight("D:\\Files\\Utils\\Files.BBS", 40) +
                        PadRight("D:\\Files\\Utils\\", 40));
  EXPECT_EQ(log.back(), "< End of FileArea.Ctl");
}

TEST_F(FileAreaTest, MaximusErrors) {
  ConfigLineNo = 7;
  std::string path = tmp_ / "none.ctl";
  // An open failure names the configuration line being processed (7).
  ExpectFatal([&] { KeywordMaximusFiles(path); }, "Can not open file (" + path + ") line #7");

  // A block without Download: the error names the line of the control file.
  path = Write("filearea.ctl",
               "Area ONE\n FileInfo One\n Download D:\\ONE\nEnd\n\nArea TWO\n FileInfo Two\nEnd\n");
  ExpectFatal([&] { KeywordMaximusFiles(path); }, "Bad file area definition line #8");
}

// ---- files lists ----

struct EntryCase {
  // Name and Ext are filled only for found entries. Desc is copied either way but compared only
  // for found ones.
  bool found;
  std::string name, ext;
  StringList desc;
};

std::vector<EntryCase> ReadAllEntries(const std::string& path) {
  FilesList list;
  EXPECT_EQ(list.Open(path), 0);
  std::vector<EntryCase> entries;
  // The guard bounds the loop, so a reader that never reaches the end cannot hang the test.
  for (int guard = 0; guard < 10000; ++guard) {
    FileEntry entry;
    bool found = ReadFileEntry(list, &entry);
    // A miss at end of file ends the loop. A miss elsewhere is a consumed line that names no file
    // and is recorded as not found.
    if (!found && list.AtEnd()) break;
    entries.push_back({found, found ? entry.Name : "", found ? entry.Ext : "", entry.Desc});
  }
  return entries;
}

TEST_F(FileAreaTest, ReadsFilesListEntries) {
  std::string path =
      Write("files.bbs",
            "UNARC17.EXE  Unarchiver version 1.7\r\n"
            ">second line\r\n"
            "\r\n"
            "  >  third line, indented\r\n"
            "arj*.zip Mask-like name\r\n"
            ".ZIP no name here\r\n"
            "LongFileName.Text desc\r\n"
            "NODESC.ZIP\r\n"
            " BLANK.ZIP begins with a blank\r\n"
            "WRAP.ZIP Archiver for OS/2 with long file names support and a handy menu system\r\n"
            "TWO.ZIP Archiver for OS/2 with long file names support and a handy menu system\r\n"
            ">short second\r\n"
            "LAST.ZIP >\n"
            ">\n");
  // Lines starting with '>' after optional blanks continue an entry: the '>' is dropped and what
  // follows is kept with its blanks. A blank line between them does not end the entry. Lines
  // starting with '.' or a blank name no file. An empty description becomes one blank. A '>' on
  // the name line is plain text. LF-only line ends are read as well.
  const std::vector<EntryCase> expected = {
      {true,
       "UNARC17 ",
       ".EXE",
       {"Unarchiver version 1.7", "second line", "  third line, indented"}},
      {true, "ARJ?????", ".ZIP", {"Mask-like name"}},
      {false, "", "", {}},
      {true, "LONGFILENAME", ".TEXT", {"desc"}},
      {true, "NODESC  ", ".ZIP", {" "}},
      {false, "", "", {}},
      {true,
       "WRAP    ",
       ".ZIP",
       {"Archiver for OS/2 with long file names ", "support and a handy menu system"}},
      {true,
       "TWO     ",
       ".ZIP",
       {"Archiver for OS/2 with long file names support and a handy menu system", "short second"}},
      {true, "LAST    ", ".ZIP", {">", " "}},
  };
  std::vector<EntryCase> got = ReadAllEntries(path);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].found, expected[i].found);
    if (!expected[i].found) continue;
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_EQ(got[i].ext, expected[i].ext);
    EXPECT_EQ(got[i].desc, expected[i].desc);
  }
}

TEST_F(FileAreaTest, WrapsOnlyASingleLongDescriptionLine) {
  struct Case {
    std::string desc;
    StringList lines;
  };
  // 45 characters (DescWidth) fit. At 46 the line breaks after the last blank within the width,
  // and that blank stays on the first line (38 characters). With no blank in reach the cut is hard
  // at 45, leaving "AAAAA tail".
  const Case cases[] = {
      {std::string(45, 'x'), {std::string(45, 'x')}},
      {"Exactly forty-six characters long, no more!!..",
       {"Exactly forty-six characters long, no ", "more!!.."}},
      {std::string(50, 'A') + " tail", {std::string(45, 'A'), "AAAAA tail"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    std::vector<EntryCase> got = ReadAllEntries(Write("w.bbs", "F.ZIP " + c.desc + "\n"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].desc, c.lines);
  }
}

TEST_F(FileAreaTest, GarbageFilesListsNeverCrash) {
  std::string bytes(20000, '\0');
  uint32_t seed = 12345;
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  // Long lines, lone '>' lines and missing line ends as well.
  bytes += std::string(1000, 'L') + "\n>\n>\n\n" + std::string(300, '>') + " X";
  std::vector<EntryCase> got = ReadAllEntries(Write("garbage.bbs", bytes));
  EXPECT_FALSE(got.empty());
  for (const EntryCase& e : got) {
    if (!e.found) continue;
    // Every found entry must keep the documented minimum widths and at least one description line.
    EXPECT_GE(e.name.size(), 8u);
    EXPECT_GE(e.ext.size(), 4u);
    EXPECT_FALSE(e.desc.empty());
  }
}

TEST(SplitFileNameTest, NormalisesNamesAndMasks) {
  struct Case {
    std::string text, name, ext;
  };
  // A drive prefix ("D:") is removed like a directory. A '*' that does not end its part stays
  // literal ("AB*CD"). "ABCDEFGH*" has eight characters before the '*', so it gives nine, the last
  // being '?'. A name with nothing after its dot gives ".   ".
  const Case cases[] = {
      {"UNARC17.EXE", "UNARC17 ", ".EXE"},
      {"ARJ*.*", "ARJ?????", ".???"},
      {"  arj250.zip ", "ARJ250  ", ".ZIP"},
      {"C:\\FILES\\foo.txt", "FOO     ", ".TXT"},
      {"/srv/files/foo.txt", "FOO     ", ".TXT"},
      {"D:NAME.Z", "NAME    ", ".Z  "},
      // Parts longer than 8.3 are kept whole; a '*' ending one leaves a '?'.
      {"VERYLONGNAME.TAR.GZ", "VERYLONGNAME", ".TAR.GZ"},
      {"linux-6.1.tar.gz", "LINUX-6 ", ".1.TAR.GZ"},
      {"ABCDEFGH*", "ABCDEFGH?", "    "},
      {"ABCDEFGHIJ*.ZIP", "ABCDEFGHIJ?", ".ZIP"},
      {"LONGNAME.JPEG*", "LONGNAME", ".JPEG?"},
      {"ABCDEFG*.TAR", "ABCDEFG?", ".TAR"},
      {"README", "README  ", "    "},
      {"*", "????????", "    "},
      {"*.ZI*", "????????", ".ZI?"},
      {".ZIP", "        ", ".ZIP"},
      {"", "        ", "    "},
      {"NAME.", "NAME    ", ".   "},
      {"AB*CD.Z*P", "AB*CD   ", ".Z*P"},
      {"\x82t\x82.zip", "ETE     ", ".ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string name, ext;
    SplitFileName(c.text, &name, &ext);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ext, c.ext);
  }
}

}  // namespace
}  // namespace kes
