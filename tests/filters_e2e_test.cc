// End-to-end runs of the message filters: a configuration with *.MSG areas
// and filter blocks in a temporary directory, the real executable, then the
// log, the destination areas, the statistics message, the last-read pointers
// and the written-areas file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bases/msg/msg_base.h"
#include "filters/filters_test_support.h"
#include "support/coding.h"
#include "support/text.h"
#include "util/packets.h"
#include "util/peers.h"
#include "util/testutil.h"

namespace kes {
namespace {

// Fixture for runs of the real executable, each test in a fresh temporary directory. SetUp makes
// the area directories, WriteConfig points SRC, DEST and STATS at them, and Run launches the
// program with that configuration. ReadArea, LastRead and Log then inspect what the run left
// behind.
class FiltersE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"src", "dest", "stats"}) test::MakeDirs(tmp_ / dir);
  }

  void WriteConfig(const std::string& filters) {
    // Without V128OK the run stops with "Configuration file not ready for v1.28". TRACKKEYWORD is
    // what puts the KWRD kludge into the copies checked below.
    std::string config = "V128OK\nADDRESS 2:999/1\nLOGLEVEL 4\nTRACKKEYWORD\n";
    config += "AREASWRITTENTO " + tmp_ / "written.txt" + "\n";
    config += "AREA SRC \"Source\" FE " + tmp_ / "src" + "\n";
    config += "AREA DEST \"Copies\" FL " + tmp_ / "dest" + "\n";
    config += "AREA STATS \"Statistics\" FL " + tmp_ / "stats" + "\n";
    config += "STATFTR\n--- {MSGNAME}\nENDTXT\n";  // 11 lines so far
    test::WriteFile(tmp_ / "kes.cfg", config + filters);
  }

  test::RunResult Run(const std::vector<std::string>& extra = {}) {
    // The configuration path comes first and LOG: keeps the log inside the temporary directory.
    // Extra words such as "rescan" or "DEBUG" follow, and the program runs with the temporary
    // directory as its working directory.
    std::vector<std::string> args = {tmp_ / "kes.cfg", "LOG:" + tmp_ / "run.log"};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::RunKestrune(args, tmp_.path());
  }

  std::vector<std::string> Log() const { return test::LogTexts(test::ReadFile(tmp_ / "run.log")); }
  // Matches whole log texts exactly, so callers must give a complete line, not a fragment.
  bool LogHas(const std::string& line) const {
    std::vector<std::string> lines = Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::vector<std::unique_ptr<TMessage>> ReadArea(const std::string& name) const {
    std::vector<std::unique_ptr<TMessage>> result;
    auto base = TFidoBase::Init(tmp_ / name, 2);
    // An area that cannot be opened yields an empty list rather than failing the test here.
    if (!base) return result;
    // Numbers with no readable message are dropped. The list has no gaps, so index 0 is the first
    // message that exists, not necessarily 1.msg.
    for (int32_t i = 1; i <= base->MessageCount(); ++i) {
      auto msg = base->ReadMessage(i);
      if (msg) result.push_back(std::move(msg));
    }
    return result;
  }
  int32_t LastRead(const std::string& name) const {
    auto base = TFidoBase::Init(tmp_ / name, 2);
    // -1 marks an area that could not be opened, kept apart from a real pointer of 0.
    return base ? base->GetLastRead() : -1;
  }

  // One SourceMsg is reused, so each field carries over to the later writes. Message 2 differs
  // from 1 only by its spam subject. Messages 3 and 4 drop the kludges and take the subject Hello,
  // from Alice and from JOHN SMITH. All four keep ReplyTo 4 and NextReply 9.
  void WriteSource() {
    SourceMsg m;
    m.kludges = {"MSGID: 2:999/3 0badcafe", "PID: GoldED 3.0"};
    m.reply_to = 4;
    m.next_reply = 9;
    WriteMsg(tmp_ / "src", 1, m);
    m.subject = "Cheap spam";
    WriteMsg(tmp_ / "src", 2, m);
    m.from = "Alice";
    m.subject = "Hello";
    m.kludges = {};
    WriteMsg(tmp_ / "src", 3, m);
    m.from = "JOHN SMITH";
    WriteMsg(tmp_ / "src", 4, m);
  }

  static std::string Row(const std::string& name, const std::string& count_and_share) {
    // Five spaces, the name padded to 60 columns, a blank, then the count and share, e.g.
    // Row("Alice", "    1 25%").
    return "     " + PadRight(name, 60) + " " + count_and_share;
  }

  test::TempDir tmp_;
};

// The first filter copies SRC messages whose sender holds "smith", except those whose subject
// holds "spam". The second gathers sender statistics over SRC into STATS.
const char kTwoFilters[] =
    "BEGINFILTER\n"
    "  SCAN SRC\n"
    "  TO DEST\n"
    "  INCLUDE FROM \"smith\"\n"
    "  EXCLUDE SUBJECT \"spam\"\n"
    "ENDFILTER\n"
    "BEGINFILTER\n"
    "  SCAN SRC\n"
    "  TO STATS\n"
    "  STAT FROM 5\n"
    "ENDFILTER\n";

TEST_F(FiltersE2eTest, CopiesCountsAndPostsStatistics) {
  WriteSource();
  WriteConfig(kTwoFilters);
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  const std::string totals = "4 message(s) read, 2 message(s) filtered.";
  EXPECT_TRUE(LogHas(totals)) << r.out;
  // On the console the totals line is padded to 78 columns before its newline.
  EXPECT_NE(r.out.find(PadRight(totals, 78) + "\n"), std::string::npos) << r.out;
  EXPECT_TRUE(LogHas("1 statistics message(s)."));

  // The copies: messages 1 and 4 (2 is spam, 3 is from Alice).
  auto copies = ReadArea("dest");
  ASSERT_EQ(copies.size(), 2u);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const TMessage& copy = *copies[n - 1];
    // The source messages carried reply links 4 and 9; the copies must carry none.
    EXPECT_EQ(copy.ReplyTo, 0u);
    EXPECT_EQ(copy.NextReply, 0u);
    // Reads the raw stored file so kludges are seen as written. The copy names its source area and
    // the upper-cased include word, and gets a MSGID other than the original. Its text is exactly
    // 13 bytes, ending in CR and NUL.
    StoredBody body = ReadStoredBody(tmp_ / ("dest/" + std::to_string(n) + ".msg"));
    EXPECT_TRUE(body.Has("AREA:SRC"));
    EXPECT_TRUE(body.Has("KWRD:SMITH"));
    EXPECT_FALSE(body.Get("MSGID:").empty());
    EXPECT_FALSE(body.Has("MSGID: 2:999/3 0badcafe"));
    EXPECT_EQ(body.text, std::string("Hello world\r\0", 13));
  }
  EXPECT_EQ(copies[0]->From, "John Smith");
  EXPECT_EQ(copies[1]->From, "JOHN SMITH");

  // The statistics message.
  auto stats = ReadArea("stats");
  ASSERT_EQ(stats.size(), 1u);
  StringList lines;
  std::string text = stats[0]->Text;
  size_t start = 0;
  // Splits at each CR. Any text after the last CR is dropped, so the lines hold only CR-terminated
  // lines.
  for (size_t cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 1) {
    lines.push_back(text.substr(start, cr - start));
  }
  // Statistics count all four read messages, spam included. The test expects JOHN SMITH to be
  // tallied with John Smith, giving 3 of 4 = 75%, and Alice 1 of 4 = 25%.
  const StringList expected_tail = {
      "These statistics where gathered from the following message bases:",
      "",
      " . SRC",
      "",
      "Total number of messages analyzed : 4",
      "",
      "Most active message senders :",
      std::string(29, '-'),
      Row("John Smith", "    3 75%"),
      Row("Alice", "    1 25%"),
      "",
      "",
      "--- Those who like stats",
  };
  ASSERT_GE(lines.size(), expected_tail.size() + 3);
  EXPECT_EQ(lines[0].rfind("Statistics for ", 0), 0u);
  EXPECT_EQ(lines[1], "----------");
  EXPECT_EQ(StringList(lines.begin() + 3, lines.end()), expected_tail);
  EXPECT_EQ(stats[0]->From, "Kestrune v1.29 OS/2");
  EXPECT_EQ(stats[0]->GetKludge("PID:"), "PID: Kestrune 1.29 OS/2");

  // Each destination written is listed once, CR LF terminated, in the order DEST then STATS.
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "DEST\r\nSTATS\r\n");
  // The pointer rests on the highest message read, so the next run starts after 4.
  EXPECT_EQ(LastRead("src"), 4);

  // A second run finds nothing new, writes nothing and posts no statistics.
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("0 message(s) read, 0 message(s) filtered."), std::string::npos) << r.out;
  EXPECT_EQ(ReadArea("dest").size(), 2u);
  EXPECT_EQ(ReadArea("stats").size(), 1u);
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "DEST\r\nSTATS\r\n");

  // RESCAN reads everything again.
  r = Run({"rescan"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("4 message(s) read, 2 message(s) filtered."), std::string::npos) << r.out;
  EXPECT_EQ(ReadArea("dest").size(), 4u);
  EXPECT_EQ(ReadArea("stats").size(), 2u);
  EXPECT_EQ(LastRead("src"), 4);
}

TEST_F(FiltersE2eTest, MissingMessageFilesDoNotStopTheRun) {
  // 1.msg and 3.msg are gone (a reader deleted them).
  SourceMsg m;
  // Every message here has the default sender, so all five pass the smith filter and none is spam:
  // 5 read, 5 filtered.
  for (int n : {2, 4, 5, 6, 7}) WriteMsg(tmp_ / "src", n, m);
  WriteConfig(kTwoFilters);
  test::RunResult r = Run({"DEBUG"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("5 message(s) read, 5 message(s) filtered."), std::string::npos) << r.out;
  EXPECT_TRUE(LogHas("Message #1 does not exist, skipped"));
  EXPECT_TRUE(LogHas("Message #3 does not exist, skipped"));
  // The pointer reaches the highest existing number even with gaps below it.
  EXPECT_EQ(LastRead("src"), 7);
}

// A message file cut short (a writer killed half-way) is passed over with a
// warning; the run completes and saves its pointer, so that the next run
// copies nothing again.
TEST_F(FiltersE2eTest, MessageFileCutShortIsPassedOverWithAWarning) {
  WriteMsg(tmp_ / "src", 1, SourceMsg());
  // Five bytes, shorter than a message header.
  test::WriteFile(tmp_ / "src/2.msg", "short");
  WriteMsg(tmp_ / "src", 3, SourceMsg());
  WriteConfig(kTwoFilters);
  // The log is appended across both runs. A single warning shows that the second run does not read
  // 2.msg again, and DEST stays at 2 copies.
  for (int run = 1; run <= 2; ++run) {
    test::RunResult r = Run();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(ReadArea("dest").size(), 2u) << run;
    EXPECT_EQ(LastRead("src"), 3);
  }
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "WARNING : message file " + tmp_ / "src/2.msg" +
                           " is shorter than its header, skipped"),
            1);
}

TEST_F(FiltersE2eTest, UnreadableMessageEndsTheRunWithItsError) {
  WriteMsg(tmp_ / "src", 1, SourceMsg());
  // A directory in place of 2.msg, so opening it succeeds but reading fails.
  test::MakeDirs(tmp_ / "src/2.msg");  // cannot be read as a message
  WriteMsg(tmp_ / "src", 3, SourceMsg());
  WriteConfig(kTwoFilters);
  test::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(LogHas("Error : Unable to read message from base (10005)")) << r.out;
  // The failure stops the run before the pointer is saved, so it stays 0 even though 1.msg was
  // read.
  EXPECT_EQ(LastRead("src"), 0);
}

TEST_F(FiltersE2eTest, BadFilterBlockIsFatalWithItsLineNumber) {
  // COPY is not a filter keyword.
  WriteConfig("BEGINFILTER\n  SCAN SRC\n  COPY ALL\nENDFILTER\n");
  test::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1);
  const std::string error = "Error : Invalid line in filter definition (COPY) line #14";
  EXPECT_TRUE(LogHas(error)) << r.out;
  EXPECT_NE(r.out.find(error), std::string::npos);
}

// ---- an area tossed by CrashMail ----

using test::FindProgram;

// The peer's times are those of UTC.
int RunCommandUtc(const std::vector<std::string>& argv, std::string* out) {
  // The packet generator and CrashMail both run with TZ=UTC.
  return test::RunProgram(argv, {"TZ=UTC"}, out);
}

TEST_F(FiltersE2eTest, FiltersAnAreaTossedByCrashMail) {
  std::string crashmail, python;
  KES_FIND_PEER(crashmail, "crashmail");
  KES_FIND_PEER(python, "python3");
  const std::string ftn = test::FtnTool();
  ASSERT_TRUE(test::FileExists(ftn)) << ftn;

  // CrashMail tosses a packet of 40 echomail messages into a *.MSG area; it
  // numbers a new area from 2.msg.
  for (const char* dir : {"in", "out", "pkt", "tmp", "bad", "cm"}) test::MakeDirs(tmp_ / dir);
  const std::string w = tmp_.path();
  std::string out;
  // The fixed seed makes the 40 messages, and therefore the count selected below, the same on
  // every run.
  ASSERT_EQ(RunCommandUtc({python, ftn, "gen", "40", w + "/in/00000001.pkt", "--seed", "3", "--area",
                        "CM.ECHO"},
                       &out),
            0)
      << out;
  // Every path points into the temporary directory. CM.ECHO is a *.MSG area in cm, the directory
  // the filters later scan.
  test::WriteFile(w + "/prefs", "SYSOP \"Test Sysop\"\nLOGFILE \"" + w +
                                    "/cm.log\"\nLOGLEVEL 3\nDUPEFILE \"" + w +
                                    "/dupes\" 1000\nDUPEMODE IGNORE\nDEFAULTZONE 2\n"
                                    "INBOUND \"" +
                                    w + "/in\"\nOUTBOUND \"" + w +
                                    "/out\"\n"
                                    "TEMPDIR \"" +
                                    w + "/tmp\"\nCREATEPKTDIR \"" + w +
                                    "/tmp\"\n"
                                    "PACKETDIR \"" +
                                    w + "/pkt\"\nSTATSFILE \"" + w +
                                    "/stats.cm\"\n"
                                    "MAXPKTSIZE 0\nAKA 2:250/1\n"
                                    "AREA \"BAD\" 2:250/1 MSG \"" +
                                    w +
                                    "/bad\"\n"
                                    "NODE 2:250/99 \"\" \"\"\n"
                                    "AREA \"CM.ECHO\" 2:250/1 MSG \"" +
                                    w + "/cm\"\n");
  ASSERT_EQ(
      RunCommandUtc({crashmail, "SETTINGS", w + "/prefs", "TOSSDIR", w + "/in", "NOSECURITY"}, &out),
      0)
      << out;
  // Numbering from 2 puts the 40 messages at 2.msg through 41.msg.
  ASSERT_FALSE(test::FileExists(w + "/cm/1.msg"));
  ASSERT_TRUE(test::FileExists(w + "/cm/41.msg")) << test::ReadFile(w + "/cm.log");
  std::vector<std::unique_ptr<TMessage>> tossed = ReadArea("cm");
  ASSERT_EQ(tossed.size(), 40u);

  // Every message from a sender whose name holds an "A" is copied, except
  // those whose subject holds "THE".
  size_t selected = 0;
  // The expected selection is worked out independently, upper-casing both fields as the filters'
  // case-blind words "a" and "the" require.
  for (const auto& msg : tossed) {
    if (UpperCase(msg->From).find('A') != std::string::npos &&
        UpperCase(msg->Subject).find("THE") == std::string::npos) {
      ++selected;
    }
  }
  // Both bounds make sure the include and the exclude each act on at least one message.
  ASSERT_GT(selected, 0u);
  ASSERT_LT(selected, 40u);
  WriteConfig(
      "AREA CM.ECHO \"Tossed\" FE " + tmp_ / "cm" +
      "\n"
      "BEGINFILTER\n  SCAN CM.*\n  TO DEST\n  INCLUDE FROM \"a\"\n  EXCLUDE SUBJECT \"the\"\n"
      "ENDFILTER\n"
      "BEGINFILTER\n  SCAN CM.ECHO\n  TO STATS\n  STAT FROM SUBJECT PID 3\nENDFILTER\n");
  test::RunResult r = Run({"DEBUG"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string totals =
      "40 message(s) read, " + std::to_string(selected) + " message(s) filtered.";
  EXPECT_TRUE(LogHas(totals)) << r.out;
  EXPECT_TRUE(LogHas("Message #1 does not exist, skipped"));
  // The pointer ends on 41, the last tossed message.
  EXPECT_EQ(LastRead("cm"), 41);

  // The copies keep the tossed message and name their area, with a MSGID of
  // their own.
  auto copies = ReadArea("dest");
  ASSERT_EQ(copies.size(), selected);
  size_t c = 0;
  // Walks the tossed messages and the copies in step, so the copies are expected in the same
  // order. tossed[i] is (i+2).msg.
  for (size_t i = 0; i < tossed.size(); ++i) {
    const TMessage& msg = *tossed[i];
    if (UpperCase(msg.From).find('A') == std::string::npos ||
        UpperCase(msg.Subject).find("THE") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE("tossed message " + std::to_string(i + 2));
    const TMessage& copy = *copies[c++];
    EXPECT_EQ(copy.From, msg.From);
    EXPECT_EQ(copy.Subject, msg.Subject);
    EXPECT_EQ(copy.Text, msg.Text);
    EXPECT_EQ(copy.GetKludge("AREA:"), "AREA:CM.ECHO");
    // The include word "a", upper-cased.
    EXPECT_EQ(copy.GetKludge("KWRD:"), "KWRD:A");
    EXPECT_FALSE(copy.GetKludge("MSGID:").empty());
    EXPECT_NE(copy.GetKludge("MSGID:"), msg.GetKludge("MSGID:"));
  }

  auto stats = ReadArea("stats");
  ASSERT_EQ(stats.size(), 1u);
  // The area list and the total of 40 appear CR-separated in the statistics text.
  EXPECT_NE(stats[0]->Text.find("\r . CM.ECHO\r\rTotal number of messages analyzed : 40\r"),
            std::string::npos);

  // Nothing new the next time.
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("0 message(s) read, 0 message(s) filtered.")) << r.out;
  EXPECT_EQ(ReadArea("dest").size(), selected);
}

}  // namespace
}  // namespace kes
