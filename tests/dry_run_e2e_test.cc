// End-to-end dry runs (the TEST word): a board of *.MSG, JAM and Squish
// areas with filters and every file service, run once with TEST and once for
// real.  The dry run must leave every file of the board as it was, log what
// it would do, and select what the real run then selects.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bases/hudson/hudson_base.h"
#include "bases/jam/jam_base.h"
#include "bases/msg/msg_base.h"
#include "bases/squish/squish_base.h"
#include "frame/settings.h"
#include "support/text.h"
#include "util/testutil.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;
// A copy: the area it comes from, its subject, the area it goes to.
using Copy = std::tuple<std::string, std::string, std::string>;

// Every file and directory under dir, with the bytes of the files.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Keys are full paths, so comparing two snapshots with == finds any file or directory added or
  // removed and any change in a file's bytes. Modification times are not compared. A directory
  // maps to "/", so an empty directory made by a run still shows up.
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    tree[entry.path().string()] = entry.is_regular_file() ? test::ReadFile(entry.path()) : "/";
  }
  return tree;
}

// Picks the base class from the format letter of an AREA line: 'F' is *.MSG, 'J' is JAM, and every
// other letter, 'M' included, falls through to Squish. Hudson boards are opened directly with
// THudsonBase::Init where needed.
std::unique_ptr<TMsgBase> OpenBase(char format, const std::string& path) {
  if (format == 'F') return TFidoBase::Init(path, 2);
  if (format == 'J') return TJamBase::Init(path, JamCrc("kestrune"), 1);
  return TSquishBase::Init(path, 2);
}

// One message to post; text is a single line without its closing CR, which Post adds.
struct Posting {
  std::string from, to, subject, text;
};

// Adds messages to the base at path, creating it.
void Post(char format, const std::string& path, const std::vector<Posting>& messages) {
  // For 'M' the Squish base files are made with CreateSquishBase before opening; the other formats
  // go straight to OpenBase.
  if (format == 'M') {
    ASSERT_TRUE(CreateSquishBase(path, 0, 100, 60));
  }
  std::unique_ptr<TMsgBase> base = OpenBase(format, path);
  // ASSERT in a void helper returns from Post only, but the failure still marks the running test
  // as failed.
  ASSERT_TRUE(base && base->Lock()) << path;
  for (const Posting& p : messages) {
    TMessage msg;
    msg.From = p.from;
    msg.To = p.to;
    msg.Subject = p.subject;
    // Every posting gets the same fixed date and the origin 2:999/3, so nothing in the logs
    // depends on the clock.
    msg.DateTime = "01 Jan 26  10:00:00";
    msg.OrigZone = 2;
    msg.OrigNet = 999;
    msg.OrigNode = 3;
    // CR ends each line, so an empty text, as in Frank's request, becomes a lone "\r".
    msg.Text = p.text + "\r";
    ASSERT_TRUE(base->AddMessage(&msg));
  }
  base->Unlock();
}

// The copies held by the area at path: messages with an AREA line.
std::set<Copy> CopiesIn(char format, const std::string& path, const std::string& tag) {
  std::set<Copy> copies;
  std::unique_ptr<TMsgBase> base = OpenBase(format, path);
  if (!base || !base->Lock()) return copies;
  // Messages are numbered from 1 to MessageCount. A number that cannot be read is skipped rather
  // than failing the test.
  for (int32_t i = 1; i <= base->MessageCount(); ++i) {
    std::unique_ptr<TMessage> msg = base->ReadMessage(i);
    if (!msg) continue;
    // Falls back to a first line of text that begins with AREA:, cut at its CR.
    std::string area = msg->GetKludge("AREA:");
    if (area.empty() && msg->Text.starts_with("AREA:"))
      area = msg->Text.substr(0, msg->Text.find('\r'));
    // substr(5) drops the "AREA:" prefix, so "AREA:SRC" gives SRC. The destination comes from the
    // caller's tag, so each tuple matches one WouldCopy entry.
    if (!area.empty()) copies.insert({area.substr(5), msg->Subject, tag});
  }
  base->Unlock();
  return copies;
}

// Board configuration. Filter 1 copies SRC, JSRC and SSRC messages whose subject holds linux
// unless they are from bob. Filter 2 copies Alice's SSRC messages to SDEST. Filter 3 copies SRC
// messages whose text holds urgent to NEWDIR. Filter 4 copies the upload announcement from ANN to
// JDEST. The tests' expectations show matching ignores case. SetUp never creates msg/urgent or
// squish/dest.
const char kConfig[] = R"(V128OK
ADDRESS 2:999/1
TRACKKEYWORD
AREASWRITTENTO written.txt
AREA ANN "Announcements" FL msg/ann
AREA REQ "Requests" FL msg/req
AREA SRC "Echo in *.MSG" FE msg/src
AREA JSRC "Echo in JAM" JE jam/src
AREA SSRC "Echo in Squish" ME squish/src
AREA DEST "Copies" FL msg/dest
AREA JDEST "Announcements seen" JL jam/dest
AREA SDEST "From Alice, not there yet" ML squish/dest
AREA NEWDIR "Urgent, not there yet" FL msg/urgent
BEGINFILTER
  SCAN SRC
  SCAN JSRC
  SCAN SSRC
  TO DEST
  INCLUDE SUBJECT "linux"
  EXCLUDE FROM "bob"
  STAT FROM 5
ENDFILTER
BEGINFILTER
  SCAN SSRC
  TO SDEST
  INCLUDE FROM "alice"
ENDFILTER
BEGINFILTER
  SCAN SRC
  TO NEWDIR
  INCLUDE MESSAGE "urgent"
ENDFILTER
BEGINFILTER
  SCAN ANN
  TO JDEST
  INCLUDE SUBJECT "new uploads"
ENDFILTER
FILEAREA UTILS "Utilities" files/utils/files.bbs files/utils
NFASCAN *
AFLSCAN *
FSTSCAN *
NFAANNOUNCE ANN
NFASUBJECT New uploads
ALLFILESLISTING allfiles.txt
FSTAREA ANN
FSTSUBJECT File statistics
AFXREQAREA REQ
)";

// Builds a fresh board under a temporary directory for each test.
class DryRunE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir :
         {"msg/ann", "msg/req", "msg/src", "msg/dest", "jam", "squish", "files/utils"}) {
      test::MakeDirs(B(dir));
    }
    Post('F', B("msg/src"),
         {{"John Smith", "All", "Linux on the BBS", "first"},
          {"Bob", "All", "Linux again", "from Bob"},
          {"Alice", "All", "Weather", "urgent: rain"},
          {"Carol", "All", "Hello", "nothing"}});
    Post('J', B("jam/src"),
         {{"Alice", "All", "Linux tips", "jam one"}, {"Dave", "All", "Other", "jam two"}});
    Post('M', B("squish/src"),
         {{"Alice", "All", "Cooking", "squish one"},
          {"Eve", "All", "LINUX kernels", "squish two"},
          {"Bob", "All", "Linux from Bob", "squish three"}});
    Post('F', B("msg/req"), {{"Frank", "ALLFIX", "unarc*.*", ""}});
    // Posting nothing still opens JDEST's base, so JDEST exists but is empty. NEWDIR and SDEST are
    // never made, so only those two are logged as missing.
    Post('J', B("jam/dest"), {});
    // A first run meets the areas without this program's last-read records.
    for (const char* made :
         {"msg/src/lastread", "msg/req/lastread", "msg/dest/lastread", "squish/src.sql"}) {
      // std::filesystem::remove returns false without throwing when the path is absent.
      std::filesystem::remove(B(made));
    }
    // The files list has CR LF line ends. Both listed files exist on disk and no memo exists yet,
    // so both are new to the announcement.
    test::WriteFile(B("files/utils/files.bbs"),
                    "UNARC17.EXE  Unpacker for OS/2\r\nLINUX.ZIP    Linux notes\r\n");
    test::WriteFile(B("files/utils/UNARC17.EXE"), std::string(1200, 'x'));
    test::WriteFile(B("files/utils/LINUX.ZIP"), std::string(800, 'x'));
    // The configuration sits inside board_, so Snapshot covers it too.
    test::WriteFile(B("kes.cfg"), kConfig);
  }

  // The log goes to tmp_, outside board_, so writing it never changes a snapshot. The locale
  // variables are pinned to C so the log text does not follow the host's language settings.
  test::RunResult Run(const std::vector<std::string>& words, const std::string& log) {
    std::vector<std::string> args = words;
    args.push_back("LOG:" + tmp_ / log);
    args.push_back(B("kes.cfg"));
    return test::RunKestrune(args, board_, {"LC_ALL=C", "LC_TIME=", "LANG=C"});
  }
  Lines Log(const std::string& log) const { return test::LogTexts(test::ReadFile(tmp_ / log)); }
  // Keeps log order, which matters because the tests compare whole Lines vectors.
  static Lines Starting(const Lines& lines, const std::string& prefix) {
    Lines found;
    for (const std::string& line : lines) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }
  // The copies a dry run announced in its log.
  static std::set<Copy> WouldCopy(const Lines& log) {
    // The groups are the source tag, the subject and the destination tag. The message number and
    // sender are dropped, so the tuple lines up with CopiesIn. regex_match needs the whole line,
    // so "Would not copy" lines never match.
    static const std::regex line(
        R"re(Would copy (\S+) #\d+ from "[^"]*", subject "([^"]*)", to (\S+), decided by .*)re");
    std::set<Copy> copies;
    for (const std::string& text : log) {
      std::smatch m;
      if (std::regex_match(text, m, line)) copies.insert({m[1], m[2], m[3]});
    }
    return copies;
  }

  // A path of the board.
  std::string B(const std::string& name) const { return board_ + "/" + name; }

  // tmp_ is declared before board_ and so is initialised first, which board_'s initializer needs.
  test::TempDir tmp_;
  const std::string board_ = tmp_ / "board";
};

TEST_F(DryRunE2eTest, ChangesNothingAndSelectsWhatTheRealRunSelects) {
  // Taken before any run, so it holds only what SetUp made.
  const std::map<std::string, std::string> before = Snapshot(board_);
  // TEST makes the run a dry run; DEBUG adds a line for each copy not made, with its reason.
  test::RunResult dry = Run({"TEST", "DEBUG"}, "dry.log");
  ASSERT_EQ(dry.exit_code, 0) << dry.out;
  EXPECT_EQ(Snapshot(board_), before);
  EXPECT_NE(dry.out.find("Dry run (TEST): everything is read, nothing is written but this log"),
            std::string::npos)
      << dry.out;

  const Lines log = Log("dry.log");
  const std::set<Copy> would = WouldCopy(log);
  // Traced through the filters: SRC gives John's linux post to DEST and Alice's urgent text to
  // NEWDIR, while Bob is excluded. JSRC gives Alice's tips. SSRC gives Alice's cooking to SDEST
  // and Eve's kernels to DEST, while Bob is excluded again. ANN gives the announcement this run
  // would post. That makes six in all.
  EXPECT_EQ(would, (std::set<Copy>{{"SRC", "Linux on the BBS", "DEST"},
                                   {"SRC", "Weather", "NEWDIR"},
                                   {"JSRC", "Linux tips", "DEST"},
                                   {"SSRC", "Cooking", "SDEST"},
                                   {"SSRC", "LINUX kernels", "DEST"},
                                   {"ANN", "New uploads 1", "JDEST"}}));
  // With DEBUG, the messages left too, each with what decided.
  EXPECT_EQ(Starting(log, "Would not copy SRC #2"),
            Lines({"Would not copy SRC #2 from \"Bob\", subject \"Linux again\", to DEST, decided "
                   "by filter 1 : EXCLUDE FROM \"BOB\"",
                   "Would not copy SRC #2 from \"Bob\", subject \"Linux again\", to NEWDIR, "
                   "nothing matched in filter 3"}));
  // The missing destinations, once each; what every service would write.
  Lines missing = Starting(log, "Missing base read as empty (a real run creates it): ");
  // Each missing destination is reported once, however many copies target it.
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0], "Missing base read as empty (a real run creates it): NEWDIR (msg/urgent/)");
  EXPECT_EQ(missing[1], "Missing base read as empty (a real run creates it): SDEST (squish/dest)");
  // The listing's name is logged in upper case although the configuration writes allfiles.txt.
  EXPECT_EQ(Starting(log, "Would write the all files listing"),
            Lines({"Would write the all files listing ALLFILES.TXT (2 line(s))"}));
  EXPECT_EQ(Starting(log, "Would announce"),
            Lines({"Would announce UTILS : UNARC17.EXE", "Would announce UTILS : LINUX.ZIP"}));
  EXPECT_EQ(Starting(log, "Would save the memo of announced files").size(), 1u);
  EXPECT_EQ(Starting(log, "Would answer the request of Frank : \"unarc*.*\"").size(), 1u);
  Lines posts = Starting(log, "Would post to ");
  // Posts come in the order the run makes them: the announcement, the answer to Frank's request,
  // the file statistics, then a statistics message to DEST.
  EXPECT_EQ(posts,
            Lines({"Would post to ANN : \"New uploads 1\" (Kestrune -> All), 6 line(s) :",
                   "Would post to REQ : \"unarc*.*\" (KESTRN 2:999/1 -> Frank), 7 line(s) :",
                   "Would post to ANN : \"File statistics\" (Kestrune -> All), 6 line(s) :",
                   "Would post to DEST : \"Statistics\" (Kestrune v1.29 OS/2 -> Those who like "
                   "stats), 20 line(s) :"}));
  // The written areas are listed in sorted order. Source areas that were only read do not appear.
  EXPECT_EQ(Starting(log, "Would append the areas written to"),
            Lines({"Would append the areas written to written.txt : ANN DEST JDEST NEWDIR REQ "
                   "SDEST"}));
  // Each pointer equals the area's message count: SRC 4, JSRC 2, SSRC 3 and REQ 1. ANN is 2
  // because it holds the two posts of this run, the announcement and the file statistics.
  EXPECT_EQ(Starting(log, "Last-read pointer a real run would set: "),
            Lines({"Last-read pointer a real run would set: ANN 2",
                   "Last-read pointer a real run would set: SRC 4",
                   "Last-read pointer a real run would set: JSRC 2",
                   "Last-read pointer a real run would set: SSRC 3",
                   "Last-read pointer a real run would set: REQ 1"}));
  // 11 = 4 + 2 + 3 echo messages, plus Frank's request, plus one ANN post; 6 filtered equals the
  // six expected copies.
  const Lines totals = Starting(log, "11 message(s) read");
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0], "11 message(s) read, 6 message(s) filtered. (dry run)");

  // The real run on the same board copies what the dry run said, and its
  // totals are the same but for the mark.
  test::RunResult real = Run({}, "real.log");
  ASSERT_EQ(real.exit_code, 0) << real.out;
  std::set<Copy> copied;
  // Each destination is read back by its format letter; 'M' reaches Squish through OpenBase's
  // default. msg/urgent and squish/dest exist only if the real run created them; otherwise
  // CopiesIn yields nothing for them.
  for (auto [format, path, tag] :
       std::vector<std::tuple<char, std::string, std::string>>{{'F', "msg/dest", "DEST"},
                                                               {'F', "msg/urgent", "NEWDIR"},
                                                               {'J', "jam/dest", "JDEST"},
                                                               {'M', "squish/dest", "SDEST"}}) {
    for (const Copy& c : CopiesIn(format, B(path), tag)) copied.insert(c);
  }
  EXPECT_EQ(copied, would);
  const Lines real_log = Log("real.log");
  for (const char* total : {"11 message(s) read", "1 statistics message(s)", "1 Allfix request(s)",
                            "2 new file(s) announced"}) {
    SCOPED_TRACE(total);
    Lines dry_total = Starting(log, total), real_total = Starting(real_log, total);
    ASSERT_EQ(dry_total.size(), 1u);
    ASSERT_EQ(real_total.size(), 1u);
    // Each dry-run total must be the real line plus " (dry run)" and nothing else.
    EXPECT_EQ(dry_total[0], real_total[0] + " (dry run)");
  }
  EXPECT_TRUE(test::FileExists(B("allfiles.txt")));
  EXPECT_TRUE(test::FileExists(B("kes.nfa")));
}

// --dry-run is TEST; without DEBUG and below level 2 nothing of the
// decisions is logged, at level 2 the copies are.
TEST_F(DryRunE2eTest, DryRunWordAndLogLevels) {
  const std::map<std::string, std::string> before = Snapshot(board_);
  // --dry-run without DEBUG or a level: the log holds the banner and totals but no copy lines.
  test::RunResult quiet = Run({"--dry-run"}, "quiet.log");
  ASSERT_EQ(quiet.exit_code, 0) << quiet.out;
  const Lines quiet_log = Log("quiet.log");
  EXPECT_TRUE(WouldCopy(quiet_log).empty());
  EXPECT_EQ(Starting(quiet_log, "Dry run (TEST)").size(), 1u);
  EXPECT_EQ(Starting(quiet_log, "11 message(s) read, 6 message(s) filtered. (dry run)").size(), 1u);

  // The lowercase word test is also taken as TEST. At LOG2 the six copies are logged, but refusals
  // are not.
  test::RunResult level2 = Run({"test", "LOG2"}, "level2.log");
  ASSERT_EQ(level2.exit_code, 0) << level2.out;
  const Lines log = Log("level2.log");
  EXPECT_EQ(WouldCopy(log).size(), 6u);
  EXPECT_TRUE(Starting(log, "Would not copy").empty());
  // Compared after both runs, so neither of them may have touched the board.
  EXPECT_EQ(Snapshot(board_), before);
}

// Hudson boards: a missing base is read as empty and not created; an
// existing one is read under its lock and left byte for byte as it was.
TEST_F(DryRunE2eTest, HudsonBoardsAreReadAndLeftAsTheyWere) {
  test::MakeDirs(B("hudson"));
  // HSRC is board 1 and HDEST is board 2 of a base in the hudson directory, which holds no base
  // files yet. There is no EXCLUDE, so Bob's post is copied too.
  test::WriteFile(B("hud.cfg"), R"(V128OK
HUDSONPATH hudson
AREA SRC "Echo in *.MSG" FE msg/src
AREA DEST "Copies" FL msg/dest
AREA HSRC "Echo on a Hudson board" HE 1
AREA HDEST "Copies on a Hudson board" HL 2
BEGINFILTER
  SCAN SRC
  TO HDEST
  INCLUDE SUBJECT "linux"
ENDFILTER
BEGINFILTER
  SCAN HSRC
  TO DEST
  INCLUDE SUBJECT "hudson"
ENDFILTER
)");
  // Same as Run but with hud.cfg. It uses EXPECT so a failed run does not end the test before the
  // boards are checked.
  auto run = [&](const std::vector<std::string>& words, const std::string& log) {
    std::vector<std::string> args = words;
    args.push_back("LOG:" + tmp_ / log);
    args.push_back(B("hud.cfg"));
    test::RunResult r = test::RunKestrune(args, board_, {"LC_ALL=C", "LC_TIME=", "LANG=C"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
  };
  // Every message of a Hudson board, read for a user who has read nothing.
  auto board_subjects = [&](uint16_t board) {
    std::set<std::string> subjects;
    std::unique_ptr<TMsgBase> base = THudsonBase::Init(B("hudson"), board, 99, 0);
    if (!base || !base->Lock()) return subjects;
    for (int32_t i = 1; i <= base->MessageCount(); ++i) {
      if (auto msg = base->ReadMessage(i)) subjects.insert(msg->Subject);
    }
    base->Unlock();
    return subjects;
  };

  std::map<std::string, std::string> before = Snapshot(board_);
  // Neither board exists yet. Both are logged as missing, HDEST before HSRC, and the snapshot must
  // still be unchanged.
  run({"TEST", "LOG2"}, "dry1.log");
  EXPECT_EQ(Snapshot(board_), before);
  Lines log = Log("dry1.log");
  EXPECT_EQ(Starting(log, "Missing base read as empty (a real run creates it): "),
            Lines({"Missing base read as empty (a real run creates it): HDEST (hudson, board 2)",
                   "Missing base read as empty (a real run creates it): HSRC (hudson, board 1)"}));
  EXPECT_EQ(WouldCopy(log), (std::set<Copy>{{"SRC", "Linux on the BBS", "HDEST"},
                                            {"SRC", "Linux again", "HDEST"}}));
  // The real run creates board 2 and writes the two copies there.
  run({}, "real1.log");
  EXPECT_EQ(board_subjects(2), (std::set<std::string>{"Linux on the BBS", "Linux again"}));

  {
    // The scope destroys hsrc after Unlock, before the next run opens the same base.
    std::unique_ptr<TMsgBase> hsrc = THudsonBase::Init(B("hudson"), 1, 99, 1);
    ASSERT_TRUE(hsrc && hsrc->Lock());
    TMessage msg;
    msg.From = "Gus";
    msg.To = "All";
    msg.Subject = "Hudson news";
    msg.DateTime = "01 Jan 26  10:00:00";
    msg.Text = "on board 1\r";
    ASSERT_TRUE(hsrc->AddMessage(&msg));
    hsrc->Unlock();
  }
  // Taken again because the first real run changed the board.
  before = Snapshot(board_);
  run({"TEST", "LOG2"}, "dry2.log");
  EXPECT_EQ(Snapshot(board_), before);
  log = Log("dry2.log");
  // Both boards now exist, so no base is logged as missing.
  EXPECT_TRUE(Starting(log, "Missing base read as empty").empty());
  // Only the new HSRC message is predicted. SRC's two linux posts are not listed again after the
  // first real run.
  EXPECT_EQ(WouldCopy(log), (std::set<Copy>{{"HSRC", "Hudson news", "DEST"}}));
  run({}, "real2.log");
  // The copy's AREA line names HSRC, which shows it came from the Hudson board.
  std::set<Copy> copied = CopiesIn('F', B("msg/dest"), "DEST");
  EXPECT_EQ(copied, (std::set<Copy>{{"HSRC", "Hudson news", "DEST"}}));
}

}  // namespace
}  // namespace kes
