// End-to-end runs of the file services: a board of file areas (FILEAREA
// lines, a Lora SYSFILE.DAT, a Maximus FILEAREA.CTL, files lists with CR LF
// line ends and continuation lines) in a temporary directory, the real
// executable, then the announcements and the statistics read back from their
// areas of each base format, the memo of announced files and the listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bases/hudson/hudson_base.h"
#include "bases/jam/jam_base.h"
#include "bases/msg/msg_base.h"
#include "bases/squish/squish_base.h"
#include "fileservices/fileservices_test_support.h"
#include "frame/settings.h"
#include "support/text.h"
#include "util/testutil.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

// A message as read back from an area.
struct Posted {
  std::string from, to, subject, pid, chrs;
  bool local = false;
  Lines lines;  // the body, line by line
};

class FileServicesE2eTest : public ::testing::Test {
 protected:
  // Writes a file of size bytes, dated day March 1995 at the time given.
  void File(const std::string& name, size_t size, int day = 12, int hour = 12, int minute = 0,
            int second = 0) {
    test::WriteFile(tmp_ / name, std::string(size, 'x'));
    EXPECT_TRUE(test::SetFileDate(tmp_ / name, day, 3, 1995, hour, minute, second));
  }

  // A configuration with the *.MSG area ANN in directory ann, then rest.
  void WriteConfig(const std::string& rest) {
    test::MakeDirs(tmp_ / "ann");
    const std::string head = "V128OK\nADDRESS 2:999/1\nLOGLEVEL 2\n";
    test::WriteFile(tmp_ / "kes.cfg",
                    head + "AREA ANN \"Announcements\" FL " + tmp_ / "ann\n" + rest);
  }

  test::RunResult Run() {
    return test::RunKestrune({tmp_ / "kes.cfg", "LOG:" + tmp_ / "run.log"}, tmp_.path(),
                             {"LC_ALL=C", "LC_TIME=", "LANG=C"});
  }

  Lines Log() const { return test::LogTexts(test::ReadFile(tmp_ / "run.log")); }
  bool LogHas(const std::string& line) const {
    Lines lines = Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Lines of the log that begin with prefix.
  Lines LogStarting(const std::string& prefix) const {
    Lines found;
    for (const std::string& line : Log()) {
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    }
    return found;
  }

  // The messages of the area at path, a base of the format letter of an
  // AREA line (F *.MSG, J JAM, M Squish; H a Hudson board, path being the
  // base's directory and the board's number after a '#', read for a user
  // who has read nothing).
  static std::vector<Posted> ReadArea(char format, const std::string& path) {
    std::unique_ptr<TMsgBase> base;
    if (format == 'F') base = TFidoBase::Init(path, 2);
    if (format == 'J') base = TJamBase::Init(path, JamCrc("kestrune"), 0);
    if (format == 'M') base = TSquishBase::Init(path, 2);
    if (format == 'H') {
      const size_t hash = path.rfind('#');
      base = THudsonBase::Init(path.substr(0, hash),
                               static_cast<uint16_t>(std::stoi(path.substr(hash + 1))), 99, 0);
    }
    std::vector<Posted> result;
    if (!base || !base->Lock()) {
      ADD_FAILURE() << "cannot open " << path;
      return result;
    }
    for (int32_t i = 1; i <= base->MessageCount(); ++i) {
      std::unique_ptr<TMessage> msg = base->ReadMessage(i);
      if (!msg) {
        ADD_FAILURE() << path << " #" << i;
        continue;
      }
      Posted p;
      p.from = msg->From;
      p.to = msg->To;
      p.subject = msg->Subject;
      p.pid = msg->GetKludge("PID:");
      p.chrs = msg->GetKludge("CHRS:");
      p.local = (msg->Attr & kAttrLocal) != 0;
      size_t start = 0;
      for (size_t cr; (cr = msg->Text.find('\r', start)) != std::string::npos; start = cr + 1) {
        p.lines.push_back(msg->Text.substr(start, cr - start));
      }
      std::string rest = msg->Text.substr(start);
      EXPECT_TRUE(rest.empty() || rest == std::string(1, '\0')) << rest;
      result.push_back(std::move(p));
    }
    base->Unlock();
    return result;
  }

  test::TempDir tmp_;
};

// ---- the board ----

// A SYSFILE.DAT record of Lora: area name, download directory, files list
// and tag at their offsets.
std::string LoraRecord(const std::string& name, const std::string& download,
                       const std::string& list, const std::string& tag) {
  std::string record(640, '\0');
  record.replace(0, name.size(), name);
  record.replace(112, download.size(), download);
  record.replace(152, list.size(), list);
  record.replace(235, tag.size(), tag);
  return record;
}

// The file areas and the three services of the board.
const char kBoardConfig[] = R"(FILEAREA UTILS "Utilities" files/utils/files.bbs files/utils
FILEAREA EMPTY "Nothing to see" files/empty/list.bbs files/empty
LORAFILES sysfile.dat
MAXIMUSFILES filearea.ctl
NFASCAN *
AFLSCAN *
FSTSCAN *
NFAANNOUNCE ANN
NFASUBJECT New uploads
NFAMESSAGEHDR
New files at {LOCALADDR}:
ENDTXT
NFAMESSAGEFTR
--- {MSGNAME}
ENDTXT
FSTAREA FST
FSTSUBJECT File areas
FSTAREATPL
{FILEAREATAG(-6)} {FILEAREACOUNT(2)} files {FILEAREASIZE(K,3)} kb
ENDTXT
FSTFTR
--- {AREASFILECOUNT} files in all
ENDTXT
ALLFILESLISTING listing/allfiles.txt
AFLFILEHDR
All files of {LOCALADDR}
ENDTXT
AFLAREAHDR
== {FILEAREATAG} {FILEAREADESC}
ENDTXT
AFLAREAFTR
-- {FILEAREACOUNT} files
ENDTXT
AFLFILEFTR
{AREASFILECOUNT} files in all
ENDTXT
)";

class BoardTest : public FileServicesE2eTest, public ::testing::WithParamInterface<char> {
 protected:
  void SetUp() override {
    // The list of EMPTY is a directory: it cannot be read.
    for (const char* dir : {"files/utils", "files/games", "files/docs", "files/empty/list.bbs",
                            "msgs/ann", "msgs/fst", "listing"}) {
      test::MakeDirs(tmp_ / dir);
    }
    // Utilities, a FILEAREA line.  A blank line between the continuation
    // lines does not end the entry; the control byte of a description does
    // not reach the messages; GONE.ZIP is listed but not there.
    test::WriteFile(tmp_ / "files/utils/files.bbs",
                    "UNARC17.EXE  Unpacker for OS/2\r\n"
                    ">Second line\r\n"
                    "\r\n"
                    ">Third line\r\n"
                    "ARJ250.ZIP   Archiver\x01with a control byte\r\n"
                    "linux-6.1.tar.gz The kernel sources, under a long name and with a long "
                    "description\r\n"
                    "GONE.ZIP     Listed but missing\r\n");
    File("files/utils/UNARC17.EXE", 12000);
    File("files/utils/ARJ250.ZIP", 8000);
    File("files/utils/linux-6.1.tar.gz", 10000);
    // Games, from SYSFILE.DAT, whose list is the download directory's
    // Files.BBS.  The line that begins with a blank names no file: the
    // listing of the area ends there, the announcements go on.
    test::WriteFile(tmp_ / "files/games/FILES.BBS",
                    "TETRIS.ZIP Falling blocks\r\n"
                    " a line that begins with a blank\r\n"
                    "CHESS.ZIP Chess for two\r\n");
    File("files/games/TETRIS.ZIP", 5000);
    File("files/games/CHESS.ZIP", 5500);
    test::WriteFile(tmp_ / "sysfile.dat", LoraRecord("Games", "files/games", "", "games"));
    // Documents, from FILEAREA.CTL.  README.TXT and README.DOC have the
    // same stamp, so the same key: only the first is announced.
    test::WriteFile(tmp_ / "filearea.ctl",
                    "% Maximus file areas\r\n"
                    "Area docs\r\n"
                    "  FileInfo Documents\r\n"
                    "  Download files/docs\r\n"
                    "  FileList files/docs/docs.lst\r\n"
                    "End Area\r\n");
    test::WriteFile(tmp_ / "files/docs/docs.lst",
                    "README.TXT Read me first\r\n"
                    "README.DOC The same stamp: the same key\r\n");
    File("files/docs/README.TXT", 100);
    File("files/docs/README.DOC", 200);

    const std::string format(1, GetParam());
    // Hudson: boards 1 and 2 of the base in msgs/.
    const bool hudson = GetParam() == 'H';
    const std::string ann = hudson ? "1" : tmp_ / "msgs/ann";
    const std::string fst = hudson ? "2" : tmp_ / "msgs/fst";
    test::WriteFile(tmp_ / "kes.cfg",
                    "V128OK\nADDRESS 2:999/1\nLOGLEVEL 3\nAREASWRITTENTO written.txt\n" +
                        (hudson ? "HUDSONPATH " + tmp_ / "msgs\n" : std::string()) +
                        ("AREA ANN \"Announcements\" " + format + "L " + ann + "\n") +
                        ("AREA FST \"File statistics\" " + format + "L " + fst + "\n") +
                        kBoardConfig);
  }

  std::string AreaPath(const std::string& name, int board) const {
    return GetParam() == 'H' ? tmp_ / "msgs#" + std::to_string(board) : tmp_ / "msgs/" + name;
  }
  std::vector<Posted> Announcements() const { return ReadArea(GetParam(), AreaPath("ann", 1)); }
  std::vector<Posted> Statistics() const { return ReadArea(GetParam(), AreaPath("fst", 2)); }

  static void ExpectComposed(const Posted& msg, const std::string& subject) {
    EXPECT_EQ(msg.from, "Kestrune");
    EXPECT_EQ(msg.to, "All");
    EXPECT_EQ(msg.subject, subject);
    EXPECT_EQ(msg.pid, "PID: Kestrune 1.29 OS/2");
    EXPECT_EQ(msg.chrs, "CHRS: IBMPC");
    EXPECT_TRUE(msg.local);
  }
};

const std::string kIndent(33, ' ');

TEST_P(BoardTest, AnnouncesListsAndCountsTheFilesOfTheBoard) {
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  // The announcement: the areas in the order of NFAScan (sorted tags), each
  // new file once, the entry lines as Allfix answers show them.
  std::vector<Posted> announcements = Announcements();
  ASSERT_EQ(announcements.size(), 1u);
  ExpectComposed(announcements[0], "New uploads 1");
  EXPECT_EQ(
      announcements[0].lines,
      (Lines{"New files at 2:999/1:",
             "> Documents",
             "",
             "README.TXT   03/12/95 - 100 b    Read me first",
             "",
             "> Games",
             "",
             "TETRIS.ZIP   03/12/95 - 5000 b   Falling blocks",
             "",
             "CHESS.ZIP    03/12/95 - 5500 b   Chess for two",
             "",
             "> Utilities",
             "",
             "UNARC17.EXE  03/12/95 - 11 kb    Unpacker for OS/2",
             kIndent + "Second line",
             kIndent + "Third line",
             "",
             "ARJ250.ZIP   03/12/95 - 8000 b   Archiver with a control byte",
             "",
             "linux-6.1.tar.gz 03/12/95 - 10000 b  The kernel sources, under a long name and ",
             kIndent + "with a long description",
             "",
             "--- All"}));
  EXPECT_TRUE(LogHas("  6 new files announced."));
  EXPECT_TRUE(LogHas("6 new file(s) announced."));
  EXPECT_NE(r.out.find("6 new file(s) announced.\n"), std::string::npos) << r.out;
  // The unreadable list: a warning from the listing, from the figures of the
  // area (computed once) and from the announcements; the run goes on.
  EXPECT_EQ(LogStarting("WARNING : Can't open files list file (files/empty/list.bbs)").size(), 3u);

  // The memo of announced files, with the line ends of the board's text
  // files.
  const std::string memo =
      "README12\r\nTETRIS12\r\nCHESS12\r\nUNARC1712\r\nARJ25012\r\nLINUX-6.1.TAR12\r\n";
  EXPECT_EQ(test::ReadFile(tmp_ / "kes.nfa"), memo);

  // The statistics: the template for each area, then the two charts, each
  // row the description in 30 columns, the figure, the rule and the bar.
  auto row = [](const std::string& description, const std::string& figure, size_t blocks,
                bool half = false) {
    return PadRight(description, 31) + figure + "\xB3" + std::string(blocks, '\xDB') +
           (half ? "\xDD" : "");
  };
  std::vector<Posted> statistics = Statistics();
  ASSERT_EQ(statistics.size(), 1u);
  ExpectComposed(statistics[0], "File areas");
  EXPECT_EQ(statistics[0].lines, (Lines{
                                     "DOCS    2 files   0 kb",
                                     "EMPTY   0 files   0 kb",
                                     "GAMES   2 files  10 kb",
                                     "UTILS   3 files  29 kb",
                                     "",
                                     "Relative number of files:",
                                     row("Documents", "   2", 20),
                                     row("Nothing to see", "   0", 0),
                                     row("Games", "   2", 20),
                                     row("Utilities", "   3", 30),
                                     "",
                                     "Relative space occupied:",
                                     row("Documents", "   300 b", 0),
                                     row("Nothing to see", "     0 b", 0),
                                     row("Games", "   10 kb", 10, true),
                                     row("Utilities", "   29 kb", 30),
                                     "--- 7 files in all",
                                 }));

  // The listing, byte by byte: every entry of every list up to its end or
  // to a line that names no file, all description lines, no empty lines.
  const std::string listing =
      "All files of 2:999/1\r\n"
      "== DOCS Documents\r\n"
      "README.TXT   03/12/95 - 100 b    Read me first\r\n"
      "README.DOC   03/12/95 - 200 b    The same stamp: the same key\r\n"
      "-- 2 files\r\n"
      "== EMPTY Nothing to see\r\n"
      "== GAMES Games\r\n"
      "TETRIS.ZIP   03/12/95 - 5000 b   Falling blocks\r\n"
      "-- 2 files\r\n"
      "== UTILS Utilities\r\n"
      "UNARC17.EXE  03/12/95 - 11 kb    Unpacker for OS/2\r\n" +
      kIndent + "Second line\r\n" + kIndent +
      "Third line\r\n"
      "ARJ250.ZIP   03/12/95 - 8000 b   Archiver with a control byte\r\n"
      "linux-6.1.tar.gz 03/12/95 - 10000 b  The kernel sources, under a long name and \r\n" +
      kIndent +
      "with a long description\r\n"
      "GONE.ZIP     <Missing>           Listed but missing\r\n"
      "-- 3 files\r\n"
      "7 files in all\r\n";
  EXPECT_EQ(test::ReadFile(tmp_ / "listing/allfiles.txt"), listing);
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "ANN\r\nFST\r\n");

  // Nothing is new the second time; the memo keeps its keys in their order.
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Announcements().size(), 1u);
  EXPECT_TRUE(LogHas("  0 new files announced."));
  EXPECT_EQ(r.out.find("new file(s) announced"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFile(tmp_ / "kes.nfa"), memo);
  EXPECT_EQ(test::ReadFile(tmp_ / "listing/allfiles.txt"), listing);
  EXPECT_EQ(Statistics().size(), 2u);

  // ARJ250.ZIP uploaded again with another date, and a file added: both are
  // announced.  The old key of ARJ250.ZIP is now the oldest: the keys seen
  // again moved past it.
  File("files/utils/ARJ250.ZIP", 8000, 14, 8, 30, 10);
  File("files/utils/NEWONE.ZIP", 10);
  std::string list = test::ReadFile(tmp_ / "files/utils/files.bbs");
  test::WriteFile(tmp_ / "files/utils/files.bbs", list + "NEWONE.ZIP   Brand new\r\n");
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  announcements = Announcements();
  ASSERT_EQ(announcements.size(), 2u);
  ExpectComposed(announcements[1], "New uploads 1");
  EXPECT_EQ(announcements[1].lines,
            (Lines{
                "New files at 2:999/1:",
                "> Utilities",
                "",
                "ARJ250.ZIP   03/14/95 - 8000 b   Archiver with a control byte",
                "",
                "NEWONE.ZIP   03/12/95 - 10 b     Brand new",
                "",
                "--- All",
            }));
  EXPECT_EQ(test::ReadFile(tmp_ / "kes.nfa"),
            "ARJ25012\r\nREADME12\r\nTETRIS12\r\nCHESS12\r\nUNARC1712\r\nARJ250F6\r\n"
            "LINUX-6.1.TAR12\r\nNEWONE12\r\n");
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "ANN\r\nFST\r\nFST\r\nANN\r\nFST\r\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, BoardTest, ::testing::Values('F', 'J', 'M', 'H'),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(info.param == 'F'   ? "Msg"
                                              : info.param == 'J' ? "Jam"
                                              : info.param == 'M' ? "Squish"
                                                                  : "Hudson");
                         });

// ---- announcements in parts ----

TEST_F(FileServicesE2eTest, FortyFiveNewFilesInThreeMessages) {
  test::MakeDirs(tmp_ / "big");
  std::string list;
  for (int i = 1; i <= 45; ++i) {
    std::string name = "F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ZIP";
    File("big/" + name, 10);
    list += name + " File " + std::to_string(i) + "\r\n";
    // The first file has 22 description lines: 20 are announced, the
    // listing shows them all.
    for (int d = 2; i == 1 && d <= 22; ++d) list += ">line " + std::to_string(d) + "\r\n";
  }
  test::WriteFile(tmp_ / "big/files.bbs", list);
  WriteConfig(
      "FILEAREA BIG \"Big area\" big/files.bbs big\n"
      "NFASCAN BIG\nNFAANNOUNCE ANN\nAFLSCAN BIG\n"
      "ALLFILESLISTING allfiles.txt\n"
      "NFAMESSAGEHDR\nNew files\n\nENDTXT\n");
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("45 new file(s) announced."));

  std::vector<Posted> messages = ReadArea('F', tmp_ / "ann");
  ASSERT_EQ(messages.size(), 3u);
  const size_t files[] = {20, 20, 5};
  const int first[] = {1, 21, 41};
  for (size_t m = 0; m < 3; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(messages[m].subject, "New files announce " + std::to_string(m + 1));
    const Lines& lines = messages[m].lines;
    // Each part begins with the header again and its first file's area.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4), (Lines{"New files", "", "> Big area", ""}));
    size_t entries = 0;
    for (const std::string& line : lines) {
      if (line.size() > 13 && line[0] == 'F' && line.find(".ZIP") == 3) ++entries;
    }
    EXPECT_EQ(entries, files[m]);
    std::string name = "F" + std::string(first[m] < 10 ? "0" : "") + std::to_string(first[m]);
    EXPECT_EQ(lines[4].substr(0, 7), name + ".ZIP");
  }
  // F01 with its 20 description lines, then its empty line.
  const Lines& part1 = messages[0].lines;
  EXPECT_EQ(part1[4 + 19], kIndent + "line 20");
  EXPECT_EQ(part1[4 + 20], "");
  const std::string listing = test::ReadFile(tmp_ / "allfiles.txt");
  EXPECT_NE(listing.find(kIndent + "line 22\r\nF02.ZIP"), std::string::npos);
}

// The memo of a DOS or OS/2 board: upper-case keys and CR LF line ends.  A
// Linux board lists the same files in lower case: nothing is announced
// again and the memo keeps its form.
TEST_F(FileServicesE2eTest, MemoOfAnOs2BoardAnnouncesNothingAgain) {
  test::MakeDirs(tmp_ / "utils");
  File("utils/unarc17.exe", 12000);
  File("utils/arj250.zip", 8000);
  test::WriteFile(tmp_ / "utils/files.bbs", "unarc17.exe Unpacker\narj250.zip Archiver\n");
  test::WriteFile(tmp_ / "KES.NFA", "OLDFILE3C\r\nUNARC1712\r\nARJ25012\r\n");
  WriteConfig(
      "FILEAREA UTILS \"Utilities\" utils/files.bbs utils\nNFASCAN UTILS\nNFAANNOUNCE ANN\n");
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(ReadArea('F', tmp_ / "ann").empty());
  EXPECT_EQ(r.out.find("new file(s) announced"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFile(tmp_ / "KES.NFA"), "OLDFILE3C\r\nUNARC1712\r\nARJ25012\r\n");
}

// ---- failures ----

// Root reads and writes files whatever their modes; the tests then block
// the names the program needs with directories, which no one can open as
// files either.
bool IsRoot() { return geteuid() == 0; }

TEST_F(FileServicesE2eTest, ListingThatCannotBeWrittenStopsTheRunAndKeepsTheOldOne) {
  test::MakeDirs(tmp_ / "listing");
  test::WriteFile(tmp_ / "listing/allfiles.txt", "the old listing\r\n");
  WriteConfig("FILEAREA UTILS \"Utilities\" files.bbs .\nAFLSCAN UTILS\n" +
              ("ALLFILESLISTING " + tmp_ / "listing/allfiles.txt\n") +
              "NFASCAN UTILS\nNFAANNOUNCE ANN\n");
  chmod((tmp_ / "listing").c_str(), 0555);
  if (IsRoot()) test::MakeDirs(tmp_ / "listing/allfiles.txt.tmp");
  test::RunResult r = Run();
  chmod((tmp_ / "listing").c_str(), 0755);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(LogHas("Error : Can not create files listing (" +
                     UpperCase(tmp_ / "listing/allfiles.txt") + ") : 5"))
      << r.out;
  EXPECT_EQ(test::ReadFile(tmp_ / "listing/allfiles.txt"), "the old listing\r\n");
  // The listing comes first: nothing was announced.
  EXPECT_FALSE(test::FileExists(tmp_ / "kes.nfa"));
}

TEST_F(FileServicesE2eTest, MemoThatCannotBeReadStopsTheRunAndIsKept) {
  File("UNARC17.EXE", 12000);
  test::WriteFile(tmp_ / "files.bbs", "UNARC17.EXE Unpacker\r\n");
  WriteConfig("FILEAREA UTILS \"Utilities\" files.bbs .\nNFASCAN UTILS\nNFAANNOUNCE ANN\n");
  if (IsRoot()) {
    test::MakeDirs(tmp_ / "kes.nfa");
  } else {
    test::WriteFile(tmp_ / "kes.nfa", "UNARC1712\r\n");
    chmod((tmp_ / "kes.nfa").c_str(), 0);
  }
  test::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(LogHas("OS Error code is 5")) << r.out;
  EXPECT_TRUE(
      LogHas("Error : Can not open/create NFA memo file (" + UpperCase(tmp_ / "kes.NFA") + ")"))
      << r.out;
  EXPECT_TRUE(ReadArea('F', tmp_ / "ann").empty());
  if (!IsRoot()) {
    chmod((tmp_ / "kes.nfa").c_str(), 0644);
    EXPECT_EQ(test::ReadFile(tmp_ / "kes.nfa"), "UNARC1712\r\n");
  }
}

}  // namespace
}  // namespace kes
