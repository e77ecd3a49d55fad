// End-to-end runs with Hudson boards: the real executable writes two
// boards of a new base in one run (one of them defined by a Lora
// SysMsg.Dat), reads a base written by another program into *.MSG and into
// another board of it, keeps the user's last-read record, and stops on a base another program keeps locked.  The
// bases are checked and written with the independent reader and writer of
// tests/util/hudson_check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bases/msg/msg_base.h"
#include "util/msg_files.h"
#include "util/foreign_lock.h"
#include "util/hudson_check.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::SourceMsg;
using test::WriteMsg;

class HudsonE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"src", "hudson", "out"}) test::MakeDirs(tmp_ / dir);
  }

  void WriteConfig(const std::string& extra, bool hudson_path = true) {
    std::string config = "V128OK\nADDRESS 2:999/1\nLOGLEVEL 4\n";
    if (hudson_path) config += "HUDSONPATH " + tmp_ / "hudson" + "\n";
    config += "AREA SRC \"Source\" FE " + tmp_ / "src" + "\n";
    config += "AREA HUD.ECHO \"Hudson echo\" HE 3\n";
    config += "AREA OUT \"Copies\" FL " + tmp_ / "out" + "\n";
    test::WriteFile(tmp_ / "kes.cfg", config + extra);
  }
  // A Lora SysMsg.Dat of one local area on a Hudson board.
  std::string LoraFile(const std::string& tag, uint8_t board) {
    std::string record(512, '\0');
    record.replace(0, 5, "Local");
    record.replace(171, tag.size(), tag);
    record[205] = static_cast<char>(board);
    test::WriteFile(tmp_ / "sysmsg.dat", record);
    return tmp_ / "sysmsg.dat";
  }

  test::RunResult Run() {
    return test::RunKestrune({tmp_ / "kes.cfg", "LOG:" + tmp_ / "run.log"}, tmp_.path());
  }
  bool LogHas(const std::string& line) const {
    std::vector<std::string> lines = test::LogTexts(test::ReadFile(tmp_ / "run.log"));
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string Base() const {
    std::string all;
    for (const char* f : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS",
                          "ECHOMAIL.BBS", "LASTREAD.BBS"}) {
      all += test::ReadFile(FindAnyCase(tmp_ / "hudson", f)) + "|";
    }
    return all;
  }
  int OutCount() { return TFidoBase::Init(tmp_ / "out", 2)->MessageCount(); }

  test::TempDir tmp_;
};

std::string Filter(const std::string& scan, const std::string& to) {
  return "BEGINFILTER\n  SCAN " + scan + "\n  TO " + to +
         "\n  INCLUDE FROM \"smith\"\nENDFILTER\n";
}

TEST_F(HudsonE2eTest, TwoBoardsOfANewBaseWrittenInOneRun) {
  SourceMsg m;
  for (int n = 1; n <= 4; ++n) {
    m.subject = "S" + std::to_string(n);
    m.text = "Text " + std::to_string(n) + "\r";
    WriteMsg(tmp_ / "src", n, m);
  }
  WriteConfig("AREAFILE LORA " + LoraFile("HUD.LOCAL", 7) + "\n" + Filter("SRC", "HUD.ECHO") +
              Filter("SRC", "HUD.LOCAL"));
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  HudsonCheckResult check = CheckHudsonBase(tmp_ / "hudson");
  EXPECT_TRUE(check.ok()) << check.Describe();
  EXPECT_EQ(check.records, 8u);
  EXPECT_EQ(check.active, 8u);
  EXPECT_EQ(check.echomail.size(), 4u);  // board 3 is echomail, board 7 local
  EXPECT_TRUE(check.netmail.empty());
  std::vector<HudsonStored> stored = ReadHudsonBase(tmp_ / "hudson");
  std::vector<std::string> echo, local;
  for (const HudsonStored& s : stored) {
    (s.board == 3 ? echo : local).push_back(s.subject);
    EXPECT_EQ(s.from, "John Smith");
    EXPECT_EQ(s.date, "01-01-26");
    EXPECT_EQ(s.time, "10:00");
    EXPECT_NE(s.text.find("AREA:SRC\rText "), std::string::npos) << s.text;
    EXPECT_EQ(s.text.find('\0'), std::string::npos);
  }
  EXPECT_EQ(echo, (std::vector<std::string>{"S1", "S2", "S3", "S4"}));
  EXPECT_EQ(local, echo);
  // New files in lower case.
  EXPECT_TRUE(test::FileExists(tmp_ / "hudson/msginfo.bbs"));

  const std::string base = Base();
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Base(), base);  // nothing new: nothing written
}

TEST_F(HudsonE2eTest, ABaseOfAnotherProgramIsReadOnceForTheUser) {
  HudsonStored a;
  a.board = 3;
  a.from = "Ann Smith";
  a.subject = "First";
  a.text = "\x01MSGID: 2:320/5 11\rFirst text\r";
  HudsonStored other = a;
  other.board = 4;
  other.subject = "Other board";
  HudsonStored gone = a;
  gone.subject = "Deleted";
  gone.deleted = true;
  HudsonStored jones = a;
  jones.from = "Bob Jones";
  jones.subject = "Not selected";
  HudsonStored last = a;
  last.subject = "Last";
  last.text = std::string(700, 'z') + "\r";
  WriteHudsonBase(tmp_ / "hudson", {a, other, gone, jones, last});
  // Board 3 copied out of the base and into its board 9 in the same run.
  WriteConfig("HUDSONUSERNO 3\nAREA HUD.COPY \"Copies\" HL 9\n" + Filter("HUD.ECHO", "OUT") +
              Filter("HUD.ECHO", "HUD.COPY"));
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  auto out = TFidoBase::Init(tmp_ / "out", 2);
  ASSERT_EQ(out->MessageCount(), 2);
  auto first = out->ReadMessage(1);
  EXPECT_EQ(first->Subject, "First");
  // The origin comes from the MSGID (a new one is written with the copy).
  EXPECT_EQ(first->GetKludge("MSGID:").rfind("MSGID: 2:320/5.0 ", 0), 0u);
  EXPECT_EQ(first->DateTime, "05 mar 97  10:20:00");
  auto copy = out->ReadMessage(2);
  EXPECT_EQ(copy->Subject, "Last");
  EXPECT_NE(copy->Text.find(std::string(700, 'z') + "\r"), std::string::npos);
  // User 3's record: board 3 read up to message 5.
  const std::string lastread = test::ReadFile(FindAnyCase(tmp_ / "hudson", "LASTREAD.BBS"));
  ASSERT_EQ(lastread.size(), 4u * 400);
  EXPECT_EQ(lastread[3 * 400 + 4], 5);
  EXPECT_EQ(lastread.substr(0, 1200), std::string(1200, '\0'));
  // The other program's files keep their names.
  EXPECT_EQ(test::ReadFile(tmp_ / "hudson/MSGINFO.BBS").size(), 406u);
  EXPECT_FALSE(test::FileExists(tmp_ / "hudson/msginfo.bbs"));
  HudsonCheckResult check = CheckHudsonBase(tmp_ / "hudson");
  EXPECT_TRUE(check.ok()) << check.Describe();
  std::vector<std::string> copies;
  for (const HudsonStored& s : ReadHudsonBase(tmp_ / "hudson")) {
    if (s.board == 9) copies.push_back(s.subject);
  }
  EXPECT_EQ(copies, (std::vector<std::string>{"First", "Last"}));

  const std::string base = Base();
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(OutCount(), 2);
  EXPECT_EQ(Base(), base);
}

TEST_F(HudsonE2eTest, ALockOfAnotherProgramIsWaitedForOrEndsTheRun) {
  WriteHudsonBase(tmp_ / "hudson", {});
  const std::string info = FindAnyCase(tmp_ / "hudson", "MSGINFO.BBS");
  WriteMsg(tmp_ / "src", 1, SourceMsg());
  WriteConfig("LOCKMAXDELAY 50\n" + Filter("SRC", "HUD.ECHO"));
  const std::string base = Base();
  {
    test::ForeignLockHolder other(info, -1, 406);
    ASSERT_TRUE(other.holding());
    test::RunResult r = Run();
    EXPECT_EQ(r.exit_code, 1) << r.out;
  }
  EXPECT_TRUE(LogHas("Error : Can not lock base for exclusive access (HUD.ECHO)"));
  EXPECT_TRUE(LogHas("Current MsgBErr value : 11033"));
  EXPECT_EQ(Base(), base);

  // A lock given back within LOCKMAXDELAY is waited for.
  WriteConfig("LOCKMAXDELAY 500\n" + Filter("SRC", "HUD.ECHO"));
  test::ForeignLockHolder other(info, 300, 406);
  ASSERT_TRUE(other.holding());
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ReadHudsonBase(tmp_ / "hudson").size(), 1u);
  EXPECT_TRUE(CheckHudsonBase(tmp_ / "hudson").ok());
}

TEST_F(HudsonE2eTest, AHudsonAreaWithoutHudsonPathEndsTheRun) {
  WriteMsg(tmp_ / "src", 1, SourceMsg());
  WriteConfig(Filter("SRC", "HUD.ECHO"), false);
  test::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(LogHas("Error : Missing path in area definition (HUD.ECHO : HUDSONPATH)")) << r.out;
}

}  // namespace
}  // namespace kes
