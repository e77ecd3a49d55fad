// THudsonBase and its engine on real files: what each operation writes,
// byte by byte where it matters, and the boards sharing one base.
#include <gtest/gtest.h>

#include <filesystem>

#include "bases/hudson/hudson_test_support.h"
#include "platform/os_errors.h"

namespace kes::hudson_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(HudsonTest, AnEmptyBaseIsCreatedInLowerCase) {
  auto b = Open(3);
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"msghdr.bbs", "msgidx.bbs",
                                                           "msginfo.bbs", "msgtoidx.bbs",
                                                           "msgtxt.bbs"}));
  EXPECT_EQ(Info(), HudsonInfo());  // lowest 1, highest 0, no messages
  EXPECT_EQ(test::ReadFile(path("msginfo.bbs")).size(), kHudsonInfoSize);
  ASSERT_TRUE(b->Lock());
  EXPECT_EQ(b->MessageCount(), 0);
  b->Unlock();
}

TEST_F(HudsonTest, ABaseOfAnotherWriterIsReadWithItsNamesInUpperCase) {
  HudsonStored m;
  m.board = 3;
  m.from = "Bob";
  m.to = "Alice";
  m.subject = "First";
  m.text = "\x01MSGID: 2:320/5 1\rAREA:OTHER\rBody\r";
  m.orig_zone = 2, m.orig_net = 320, m.orig_node = 5;
  m.msg_attr = kHudsonMsgPrivate;
  m.net_attr = kHudsonNetCrash;
  HudsonStored other = m;
  other.board = 7;
  other.subject = "Elsewhere";
  HudsonStored second = m;
  second.subject = "Second";
  second.text = std::string(600, 'x');
  WriteHudsonBase(dir_.path(), {m, other, second});
  // User 2 has read message 1 of board 7 only.
  std::string lastread(1200, '\0');
  lastread[800 + 12] = 2;
  test::WriteFile(dir_ / "LastRead.Bbs", lastread);

  auto b = Open(3);
  ASSERT_TRUE(b->Lock());
  ASSERT_EQ(Subjects(b.get()), (std::vector<std::string>{"First", "Second"}));
  auto read = b->ReadMessage(1);
  EXPECT_EQ(read->From, "Bob");
  EXPECT_EQ(read->To, "Alice");
  EXPECT_EQ(read->DateTime, "05 mar 97  10:20:00");
  EXPECT_EQ(read->Attr, kAttrPrivate | kAttrCrash);
  // The bare AREA line among the control lines is one of them.
  EXPECT_EQ(read->Kludges, (StringList{"MSGID: 2:320/5 1", "AREA:OTHER"}));
  EXPECT_EQ(read->Text, std::string("Body\r") + '\0');
  EXPECT_EQ(read->OrigNode, 5);
  EXPECT_EQ(b->ReadMessage(2)->Text, std::string(600, 'x') + '\0');
  b->SetLastRead(2);
  b->Unlock();
  // The last-read file kept its name and its other words.
  EXPECT_EQ(Names(dir_.path()).front(), "LastRead.Bbs");
  lastread = test::ReadFile(dir_ / "LastRead.Bbs");
  EXPECT_EQ(Le16(lastread, 800 + 4), 3);
  EXPECT_EQ(Le16(lastread, 800 + 12), 2);
  auto seven = Open(7);
  ASSERT_TRUE(seven->Lock());
  EXPECT_EQ(seven->MessageCount(), 0);
}

TEST_F(HudsonTest, MessagesRoundTrip) {
  auto b = Open(200, kHudsonLocal);
  auto m = MakeMessage("Round trip", std::string("Line one\rLine two\r") + '\0' + '\0');
  m->Attr = kAttrLocal | kAttrPrivate | kAttrFileRequest | kAttrHold;
  m->Cost = 7;
  m->ReplyTo = 0x10003;
  m->NextReply = 4;
  m->DateTime = "Wed  5 Mar 97 10:20";
  m->AddKludge("AREA:SRC");
  ASSERT_TRUE(b->AddMessage(m.get())) << MsgBErr;
  ExpectSound();
  // No NUL stored; the AREA line bare after the others, which start with
  // 0x01 (the MSGID added when writing included).
  std::vector<HudsonStored> stored = ReadHudsonBase(dir_.path());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text.substr(0, 14), "\x01PID: Test 1.0");
  EXPECT_NE(stored[0].text.find("\r\x01MSGID: "), std::string::npos);
  EXPECT_NE(stored[0].text.find("\rAREA:SRC\rLine one\rLine two\r"), std::string::npos);
  EXPECT_EQ(stored[0].text.back(), '\r');
  EXPECT_EQ(stored[0].date, "03-05-97");
  EXPECT_EQ(stored[0].board, 200);
  EXPECT_EQ(Info().active[199], 1);

  ASSERT_TRUE(b->Lock());
  auto r = b->ReadMessage(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Subject, "Round trip");
  EXPECT_EQ(r->DateTime, "05 mar 97  10:20:00");
  EXPECT_EQ(r->Attr, kAttrLocal | kAttrPrivate | kAttrFileRequest);
  EXPECT_EQ(r->Cost, 7);
  EXPECT_EQ(r->ReplyTo, 3u);
  EXPECT_EQ(r->NextReply, 4u);
  EXPECT_EQ(r->DestNode, 200);
  EXPECT_EQ(r->OrigPoint, 0);
  EXPECT_EQ(r->GetKludge("PID:"), "PID: Test 1.0");
  EXPECT_FALSE(r->GetKludge("MSGID:").empty());
  EXPECT_EQ(r->GetKludge("AREA:"), "AREA:SRC");
  EXPECT_EQ(r->Text, std::string("Line one\rLine two\r") + '\0');
  // A copy from this base into it gains no NUL either, nor a second AREA
  // line.
  ASSERT_TRUE(b->AddMessage(r.get()));
  const std::string copy = ReadHudsonBase(dir_.path())[1].text;
  EXPECT_EQ(copy.back(), '\r');
  EXPECT_EQ(copy.find("AREA:"), copy.rfind("AREA:"));
  EXPECT_EQ(b->ReadMessage(2)->Text, r->Text);
  b->Unlock();
}

TEST_F(HudsonTest, TheListHoldsWhatIsNewForTheUser) {
  auto b3 = Open(3);
  auto b7 = Open(7);
  EXPECT_EQ(b3->engine(), b7->engine());
  for (const char* s : {"A1", "A2", "A3"}) {
    Add(b3.get(), s);
    Add(b7.get(), std::string("B") + s);
  }
  ASSERT_TRUE(b3->Lock());
  EXPECT_EQ(b3->MessageCount(), 3);
  EXPECT_EQ(b3->GetLastRead(), 0);
  b3->SetLastRead(1);  // message number 1
  EXPECT_EQ(b3->GetLastRead(), 1);
  b3->SetLastRead(3);
  EXPECT_EQ(b3->GetLastRead(), 3);
  b3->Unlock();
  ASSERT_TRUE(b3->Lock());
  EXPECT_EQ(b3->MessageCount(), 0);  // the user has read the highest one
  EXPECT_EQ(b3->GetLastRead(), 0);
  b3->Unlock();
  // Without a lock there is no list.
  EXPECT_EQ(b3->MessageCount(), 0);
  EXPECT_EQ(b3->ReadMessage(1), nullptr);
  EXPECT_EQ(MsgBErr, kErrBadIndex);

  // Board 7 still shows all three to user 2; user 5 has no record yet.
  ASSERT_TRUE(b7->Lock());
  EXPECT_EQ(Subjects(b7.get()), (std::vector<std::string>{"BA1", "BA2", "BA3"}));
  b7->Unlock();
  auto user5 = Open(7, kHudsonLocal, 5);
  ASSERT_TRUE(user5->Lock());
  EXPECT_EQ(user5->MessageCount(), 3);
  user5->SetLastRead(2);
  user5->Unlock();
  // The file grew to user 5's record; user 2's record is untouched, the
  // ones in between read zero.
  std::string lastread = test::ReadFile(path("lastread.bbs"));
  ASSERT_EQ(lastread.size(), 6 * kHudsonLastReadSize);
  EXPECT_EQ(Le16(lastread, 2 * 400 + 4), 5);   // user 2, board 3: number 5 (A3)
  EXPECT_EQ(Le16(lastread, 5 * 400 + 12), 4);  // user 5, board 7: number 4 (BA2)
  EXPECT_EQ(lastread.substr(3 * 400, 800), std::string(800, '\0'));
}

// The directory is used as configured, however long.
TEST_F(HudsonTest, ALongDirectoryIsNeverCut) {
  const std::string dir = dir_ / "a-directory-whose-name-alone-is-longer-than-fifty-characters";
  test::MakeDirs(dir);
  auto b = THudsonBase::Init(dir, 1, 2, kHudsonLocal);
  ASSERT_NE(b, nullptr) << MsgBErr;
  Add(b.get(), "Deep");
  EXPECT_EQ(ReadHudsonBase(dir).size(), 1u);
  EXPECT_EQ(Names(dir_.path()).size(), 1u);  // nothing beside it
}

TEST_F(HudsonTest, BoardsOutsideTheRangeAreRefusedBeforeAnyFile) {
  for (uint16_t board : {0, 201, 65535}) {
    MsgBErr = 0;
    EXPECT_EQ(THudsonBase::Init(dir_.path(), board, 2, 0), nullptr);
    EXPECT_EQ(MsgBErr, kErrBadIndex);
  }
  EXPECT_TRUE(Names(dir_.path()).empty());
  MsgBErr = 0;
  EXPECT_EQ(THudsonBase::Init("", 3, 2, 0), nullptr);  // no directory
  EXPECT_EQ(MsgBErr, OpenError(kOsPathNotFound));
}

TEST_F(HudsonTest, DeletingMarksTheMessageAndLowersTheCountsOnce) {
  auto b = Open(4);
  for (const char* s : {"One", "Two", "Three"}) Add(b.get(), s);
  auto again = Open(4);
  ASSERT_TRUE(b->Lock());
  ASSERT_TRUE(again->Lock());
  ASSERT_TRUE(b->DeleteMessage(1));
  EXPECT_EQ(Subjects(b.get()), (std::vector<std::string>{"Two", "Three"}));
  EXPECT_EQ(Info().total, 2);
  EXPECT_EQ(Info().active[3], 2);
  // The other object still lists it: the second deletion finds it gone.
  EXPECT_FALSE(again->DeleteMessage(1));
  EXPECT_EQ(MsgBErr, kErrBadIndex);
  EXPECT_EQ(again->MessageCount(), 2);  // out of the list all the same
  EXPECT_EQ(Info().total, 2);
  EXPECT_FALSE(b->DeleteMessage(3));
  EXPECT_EQ(MsgBErr, kErrBadIndex);
  again->Unlock();
  b->Unlock();
  std::vector<HudsonStored> stored = ReadHudsonBase(dir_.path());
  EXPECT_TRUE(stored[0].deleted);
  EXPECT_EQ(stored[0].msg_attr & kHudsonMsgDeleted, kHudsonMsgDeleted);
  EXPECT_EQ(test::ReadFile(path("msgtoidx.bbs")).substr(0, 12), "\x0B* Deleted *");
  ExpectSound();

  // A header already marked deleted (another program's half-done deletion)
  // is not counted again.
  Patch(path("msghdr.bbs"), kHudsonHeaderSize + 24, std::string(1, '\x41'));
  ASSERT_TRUE(b->Lock());
  ASSERT_TRUE(b->DeleteMessage(1));
  b->Unlock();
  EXPECT_EQ(Info().total, 2);
}

TEST_F(HudsonTest, ExportListsNameTheHeadersOfTheirKind) {
  auto echo = Open(1, kHudsonEchoMail);
  auto net = Open(2, kHudsonNetMail);
  auto local = Open(3, kHudsonLocal);
  Add(echo.get(), "E1");
  Add(net.get(), "N1");
  Add(local.get(), "L1");
  Add(echo.get(), "E2");
  HudsonCheckResult r = CheckHudsonBase(dir_.path());
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(r.echomail, (std::vector<uint16_t>{0, 3}));
  EXPECT_EQ(r.netmail, (std::vector<uint16_t>{1}));
  std::vector<HudsonStored> stored = ReadHudsonBase(dir_.path());
  EXPECT_EQ(stored[0].msg_attr, kHudsonMsgLocal | kHudsonMsgEchoPending);
  EXPECT_EQ(stored[1].msg_attr, kHudsonMsgLocal | kHudsonMsgNetMail | kHudsonMsgNetPending);
  EXPECT_EQ(stored[2].msg_attr, kHudsonMsgLocal);
  EXPECT_TRUE(test::FileExists(dir_ / "echomail.bbs"));
  EXPECT_TRUE(test::FileExists(dir_ / "netmail.bbs"));
}

// A failed write leaves every file that names the new message as it was,
// and the counts in memory as on disk: the next add follows the last good
// one.
TEST_F(HudsonTest, AFailedAddLeavesTheCountsAsOnDisk) {
  const struct {
    const char* file;
    std::vector<const char*> unchanged;
  } cases[] = {
      {"msgtxt", {"msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs", "msginfo.bbs"}},
      {"msghdr", {"msgtoidx.bbs", "msgidx.bbs", "msginfo.bbs"}},
      {"msgtoidx", {"msgidx.bbs", "msginfo.bbs"}},
      {"msgidx", {"msginfo.bbs"}},
      {"echomail", {"msginfo.bbs"}},
      {"msginfo", {"msginfo.bbs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::TempDir dir;
    auto b = THudsonBase::Init(dir.path(), 9, 2, kHudsonEchoMail);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->Lock());
    Add(b.get(), "Before");
    std::vector<std::string> before;
    for (const char* f : c.unchanged) before.push_back(test::ReadFile(dir / f));
    env_.FailOn(FakeOp::kWrite, c.file, kOsDiskFull);
    auto m = MakeMessage("Lost");
    EXPECT_FALSE(b->AddMessage(m.get()));
    EXPECT_EQ(MsgBErr, kOsDiskFull);  // the engine's code, bare
    env_.ClearFailures();
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(test::ReadFile(dir / c.unchanged[i]), before[i]) << c.unchanged[i];
    }
    EXPECT_EQ(b->MessageCount(), 1);  // only what was added
    EXPECT_EQ(b->engine()->info().high, 1);
    b->Unlock();
  }
}

TEST_F(HudsonTest, NumbersAndTextBlocksRunOutBeforeAnythingIsWritten) {
  auto b = Open(5);
  Add(b.get(), "One");
  Patch16(path("msginfo.bbs"), 2, 65533);
  Add(b.get(), "Last number");  // 65534
  EXPECT_EQ(ReadHudsonBase(dir_.path())[1].number, 65534);
  std::string files = AllFiles();
  auto m = MakeMessage("No number left");
  EXPECT_FALSE(b->AddMessage(m.get()));
  EXPECT_EQ(MsgBErr, kHudsonNumbersFull);
  EXPECT_EQ(AllFiles(), files);

  Patch16(path("msginfo.bbs"), 2, 2);
  fs::resize_file(path("msgtxt.bbs"), (kHudsonMaxTextBlocks + 1) * kHudsonBlockSize);
  files = AllFiles();
  EXPECT_FALSE(b->AddMessage(m.get()));
  EXPECT_EQ(MsgBErr, kHudsonTextFull);
  EXPECT_EQ(AllFiles(), files);
}

TEST_F(HudsonTest, AFailedOpenLeavesNoEngineBehind) {
  { auto b = Open(1); }
  fs::resize_file(path("msginfo.bbs"), 405);
  EXPECT_EQ(THudsonBase::Init(dir_.path(), 1, 2, 0), nullptr);
  EXPECT_EQ(MsgBErr, OpenError(kHudsonInconsistent));
  EXPECT_EQ(env_.console(), "taille de MSGINFO.BBS incorrecte (405\n");
  fs::resize_file(path("msginfo.bbs"), 406);
  auto b = THudsonBase::Init(dir_.path(), 1, 2, 0);
  ASSERT_NE(b, nullptr) << MsgBErr;

  // A base of which a file is missing is not completed: it is refused.
  test::TempDir half;
  test::WriteFile(half / "msginfo.bbs", std::string(406, '\0'));
  EXPECT_EQ(THudsonBase::Init(half.path(), 1, 2, 0), nullptr);
  EXPECT_EQ(MsgBErr, OpenError(kHudsonInconsistent));
  EXPECT_EQ(Names(half.path()), (std::vector<std::string>{"msginfo.bbs"}));

  // Creation that fails half-way takes back what it created.
  test::TempDir failing;
  env_.FailOpen("MSGTXT", kOsAccessDenied);
  EXPECT_EQ(THudsonBase::Init(failing.path(), 1, 2, 0), nullptr);
  EXPECT_EQ(MsgBErr, OpenError(kOsAccessDenied));
  EXPECT_TRUE(Names(failing.path()).empty());
}

TEST_F(HudsonTest, TheClosingOfTheLastBoardClosesTheEngine) {
  auto b3 = Open(3);
  auto b7 = Open(7);
  b3.reset();
  Add(b7.get(), "Still usable");
  b7.reset();
  // A new open reads the files again: a damage made meanwhile is seen.
  fs::resize_file(path("msginfo.bbs"), 405);
  EXPECT_EQ(THudsonBase::Init(dir_.path(), 3, 2, 0), nullptr);
}

// Each message is found again through the record kept in the list, never
// by a walk of the index from its start.
TEST_F(HudsonTest, ReadingAWholeBoardIsLinear) {
  auto b = Open(6);
  ASSERT_TRUE(b->Lock());
  for (int i = 0; i < 300; ++i) Add(b.get(), "M" + std::to_string(i));
  b->Unlock();
  ASSERT_TRUE(b->Lock());
  const int reads = env_.calls(FakeOp::kRead);
  for (int32_t i = 1; i <= 300; ++i) ASSERT_NE(b->ReadMessage(i), nullptr);
  EXPECT_LE(env_.calls(FakeOp::kRead) - reads, 3 * 300);
  b->Unlock();
}

}  // namespace
}  // namespace kes::hudson_test
