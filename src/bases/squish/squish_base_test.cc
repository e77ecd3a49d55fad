/*
 * Tests for the Squish message base through the fixture in squish_test_support.h. Each test builds
 * a base in a fresh directory, drives TSquishBase (Init, Create, AddMessage, ReadMessage,
 * ReadHeader, DeleteMessage, last-read calls) and then checks both what comes back and the raw
 * bytes of the .sqd, .sqi and .sql. Offsets such as 256, +12, +16, +20, +24, +28 and +238 are the
 * base header, frame header and message header layout that the tests read directly. ExpectSound
 * checks that the base is still consistent after each step.
 */
#include "bases/squish/squish_base.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bases/squish/squish_test_support.h"
#include "platform/os_errors.h"

namespace kes::squish_test {
namespace {

// The code that a read ending early reports: the I/O error base plus the OS end-of-handle error,
// which ReadAt in squish_file.cc returns on a short read.
constexpr uint16_t kErrEof = kErrIoBase + static_cast<int>(kOsHandleEof);

using SquishBaseTest = SquishTest;

TEST_F(SquishBaseTest, NewBaseFiles) {
  // Skip 3, max 50, keep 60 days; the checks below find these values in the header, with uid
  // starting at 1 and end_frame at 256, the size of the base header alone.
  ASSERT_TRUE(CreateSquishBase(base_, 3, 50, 60));
  EXPECT_EQ(test::ReadFile(sqd_path()).size(), 256u);
  EXPECT_TRUE(test::FileExists(sqi_path()));
  EXPECT_EQ(test::ReadFile(sqi_path()).size(), 0u);
  // Creation writes no last-read file; opening the base creates it later.
  EXPECT_FALSE(test::FileExists(sql_path()));
  SquishBaseHeader h = Header();
  EXPECT_EQ(h.num_msg, 0u);
  EXPECT_EQ(h.skip_msg, 3u);
  EXPECT_EQ(h.max_msg, 50u);
  EXPECT_EQ(h.keep_days, 60);
  EXPECT_EQ(h.uid, 1u);
  EXPECT_EQ(h.end_frame, 256u);
  EXPECT_EQ(h.begin_frame | h.last_frame | h.free_frame | h.last_free_frame, 0u);
  // The stored base name keeps at most its first 79 characters.
  EXPECT_EQ(FieldText(h.base_name), base_.substr(0, 79));

  // A nonzero value set before Init shows that a successful Init clears MsgBErr.
  MsgBErr = 77;
  auto b = TSquishBase::Init(base_, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(MsgBErr, 0);
  EXPECT_TRUE(test::FileExists(sql_path()));
  EXPECT_EQ(test::ReadFile(sql_path()).size(), 0u);
  EXPECT_EQ(b->MessageCount(), 0);
  EXPECT_EQ(b->GetLastRead(), 0);
  // With an empty .sqi, reading index record 0 is a short read, so the code is kErrEof rather than
  // a bad-index code.
  EXPECT_EQ(b->ReadMessage(1), nullptr);
  EXPECT_EQ(MsgBErr, kErrEof);
  EXPECT_EQ(b->GetMaxMessages(), 50);
  ExpectSound();
}

TEST_F(SquishBaseTest, MissingFilesAndExistingBases) {
  // Neither file exists yet, so Init fails.
  EXPECT_EQ(TSquishBase::Init(base_, 2), nullptr);
  EXPECT_EQ(MsgBErr, 10002);

  // A .sqd without its index cannot be opened, and is not replaced.
  auto b = Create();
  Add(b.get(), "Kept");
  b.reset();
  std::string sqd = test::ReadFile(sqd_path());
  std::filesystem::remove(sqi_path());
  EXPECT_EQ(TSquishBase::Init(base_, 2), nullptr);
  EXPECT_EQ(MsgBErr, 10002);
  // The .sqd still holds a message and is neither empty nor a bare header, so Create refuses it.
  EXPECT_FALSE(CreateSquishBase(base_, 0, 100, 60));
  EXPECT_EQ(MsgBErr, 10080);
  EXPECT_EQ(test::ReadFile(sqd_path()), sqd);
  EXPECT_FALSE(test::FileExists(sqi_path()));

  // An index without its data file is not replaced either; an empty one is
  // kept and the data file created beside it.
  std::filesystem::remove(sqd_path());
  test::WriteFile(sqi_path(), std::string(12, 'x'));
  // A non-empty .sqi is refused before the .sqd is even looked at, and its bytes stay as they
  // were.
  EXPECT_FALSE(CreateSquishBase(base_, 0, 100, 60));
  EXPECT_EQ(test::ReadFile(sqi_path()), std::string(12, 'x'));
  test::WriteFile(sqi_path(), "");
  // An empty .sqi is accepted and kept, and the .sqd is written beside it.
  EXPECT_TRUE(CreateSquishBase(base_, 0, 100, 60));
  ExpectSound();

  // What a creation killed half-way leaves (a .sqd empty or with its header
  // alone, no index) is made anew rather than refused for good.
  const std::string header = test::ReadFile(sqd_path());
  // Two cases are tried: a 0-byte .sqd and one holding exactly the 256-byte header; with no .sqi,
  // both count as a cut-off creation.
  for (const std::string& left : {std::string(), header}) {
    std::filesystem::remove(sqi_path());
    test::WriteFile(sqd_path(), left);
    MsgBErr = 0;
    EXPECT_TRUE(CreateSquishBase(base_, 0, 100, 60)) << MsgBErr;
    ExpectSound();
  }
}

TEST_F(SquishBaseTest, FilesFoundInAnyCaseAndCreatedInLowerCase) {
  auto b = Create();
  Add(b.get(), "Upper");
  b.reset();
  std::filesystem::rename(sqd_path(), dir_ / "AREA.SQD");
  std::filesystem::rename(sqi_path(), dir_ / "Area.Sqi");
  std::filesystem::remove(sql_path());
  // The base path is given in upper case while the files on disk are in mixed case, and the lookup
  // still finds them.
  b = TSquishBase::Init(dir_ / "AREA", 2);
  ASSERT_NE(b, nullptr) << MsgBErr;
  EXPECT_EQ(Subjects(b.get()), std::vector<std::string>{"Upper"});
  // The missing .sql is created with a lower-case name, not in the case of the given path.
  EXPECT_TRUE(test::FileExists(dir_ / "area.sql"));
  EXPECT_FALSE(test::FileExists(dir_ / "AREA.sql"));

  ASSERT_TRUE(CreateSquishBase(dir_ / "NewArea", 0, 0, 60));
  EXPECT_TRUE(test::FileExists(dir_ / "newarea.sqd"));
  EXPECT_TRUE(test::FileExists(dir_ / "newarea.sqi"));
}

TEST_F(SquishBaseTest, RoundTripAndBytesOnDisk) {
  // The fake clock supplies the arrival time that AddMessage stores.
  test::FakeEnv clock(LocalTime{2026, 7, 14, 8, 9, 10, 0, 0});
  auto b = Create();
  TMessage m;
  m.From = std::string(50, 'F');
  m.To = "Sysop";
  m.Subject = "Round trip";
  m.DateTime = "05 Mar 26  10:20:30";
  m.TimesRead = 9;
  m.Cost = 9;
  m.OrigZone = 2;
  m.OrigNet = 320;
  m.OrigNode = 100;
  m.OrigPoint = 1;
  m.DestZone = 1;
  m.DestNet = 2;
  m.DestNode = 3;
  m.DestPoint = 4;
  m.ReplyTo = 17;
  m.NextReply = 18;
  // The 0x00400000 bit has no name here; it is checked to come back unchanged through the write
  // and the read.
  m.Attr = kAttrLocal | kAttrPrivate | 0x00400000;
  m.AddKludge("MSGID: 9:9/9 deadbeef");
  m.AddKludge("PID: Test 1.0");
  m.Text = "Line one\rLine two\r";
  ASSERT_TRUE(b->AddMessage(&m));
  EXPECT_EQ(b->lock_count(), 0);
  // AddMessage rewrites the kludges: PID comes first, and MSGID is rebuilt from the origin address
  // 2:320/100.1 instead of the one supplied.
  ASSERT_EQ(m.Kludges.size(), 2u);
  EXPECT_EQ(m.Kludges[0], "PID: Test 1.0");
  EXPECT_EQ(m.Kludges[1].rfind("MSGID: 2:320/100.1 ", 0), 0u) << m.Kludges[1];

  auto r = b->ReadMessage(1);
  ASSERT_NE(r, nullptr);
  // The 50-character From comes back cut to its first 35 characters.
  EXPECT_EQ(r->From, std::string(35, 'F'));
  EXPECT_EQ(r->To, "Sysop");
  EXPECT_EQ(r->Subject, "Round trip");
  EXPECT_EQ(r->DateTime, "05 Mar 26  10:20:30");
  // TimesRead and Cost are not kept, so both read back as 0.
  EXPECT_EQ(r->TimesRead, 0);
  EXPECT_EQ(r->Cost, 0);
  EXPECT_EQ(r->OrigZone, 2);
  EXPECT_EQ(r->OrigNet, 320);
  EXPECT_EQ(r->OrigNode, 100);
  EXPECT_EQ(r->OrigPoint, 1);
  EXPECT_EQ(r->DestZone, 1);
  EXPECT_EQ(r->DestNet, 2);
  EXPECT_EQ(r->DestNode, 3);
  EXPECT_EQ(r->DestPoint, 4);
  EXPECT_EQ(r->ReplyTo, 17u);
  EXPECT_EQ(r->NextReply, 18u);
  // Reading adds kAttrUidValid to the attributes that were written.
  EXPECT_EQ(r->Attr, kAttrLocal | kAttrPrivate | 0x00400000 | kAttrUidValid);
  EXPECT_EQ(r->Kludges, m.Kludges);
  EXPECT_EQ(r->Text, m.Text);

  // The frame as other Squish readers see it.
  std::string sqd = test::ReadFile(sqd_path());
  std::string ctrl = "\x01" + m.Kludges[0] + "\x01" + m.Kludges[1];
  // 238 is the message header size, so the message length is header plus control plus text; a
  // newly appended frame has the same value as frame length and as message length.
  uint32_t msg_length = 238 + ctrl.size() + m.Text.size();
  EXPECT_EQ(Le32(sqd, 256), kSquishFrameId);
  EXPECT_EQ(Le32(sqd, 256 + 12), msg_length);  // frame length
  EXPECT_EQ(Le32(sqd, 256 + 16), msg_length);
  EXPECT_EQ(Le32(sqd, 256 + 20), ctrl.size());
  EXPECT_EQ(Le16(sqd, 256 + 24), kFrameNormal);
  const size_t mh = 256 + 28;
  // Dates are in DOS format: the year counted from 1980 (46) shifted by 9, the month by 5, then
  // the day; times are hours shifted by 11, minutes by 5, then seconds halved, so 30 seconds is
  // stored as 15.
  EXPECT_EQ(Le16(sqd, mh + 164), (46 << 9) | (3 << 5) | 5);     // written: 05 Mar 2026
  EXPECT_EQ(Le16(sqd, mh + 166), (10 << 11) | (20 << 5) | 15);
  EXPECT_EQ(Le16(sqd, mh + 168), (46 << 9) | (7 << 5) | 14);    // arrived: the clock
  EXPECT_EQ(Le16(sqd, mh + 170), (8 << 11) | (9 << 5) | 5);
  // Message header offset 214 holds the unique id, 1 for the first message.
  EXPECT_EQ(Le32(sqd, mh + 214), 1u);                           // unique id
  EXPECT_EQ(sqd.substr(mh + 238, ctrl.size()), ctrl);           // no final NUL
  EXPECT_EQ(sqd.substr(mh + 238 + ctrl.size()), m.Text);
  SquishIndexRecord rec = IndexRecord(1);
  EXPECT_EQ(rec.offset, 256u);
  EXPECT_EQ(rec.umsgid, 1u);
  // The index hash is taken from the To name.
  EXPECT_EQ(rec.hash, SquishHash("Sysop"));
  SquishBaseHeader h = Header();
  EXPECT_EQ(h.uid, 2u);
  // end_frame moves past the new frame: 256 + 28 + msg_length, and uid advances to 2.
  EXPECT_EQ(h.end_frame, 256 + 28 + msg_length);
  ExpectSound();
}

// Rewrites the control information and text of message 1 in place (the
// frame keeps its length, so they must fit).
void RewriteBody(const std::string& sqd_path, const std::string& ctrl, const std::string& text) {
  std::string sqd = test::ReadFile(sqd_path);
  uint32_t frame_length = Le32(sqd, 256 + 12);
  // The new body must fit within the frame's existing length; only the message and control lengths
  // are changed.
  ASSERT_LE(238 + ctrl.size() + text.size(), frame_length);
  // The message length at +16 becomes 238 + control + text.
  Patch32(sqd_path, 256 + 16, 238 + ctrl.size() + text.size());
  // The control-information length is at +20.
  Patch32(sqd_path, 256 + 20, ctrl.size());
  // Control and text are written directly after the 28-byte frame header and the 238-byte message
  // header.
  Patch(sqd_path, 256 + 28 + 238, ctrl + text);
}

TEST_F(SquishBaseTest, ControlInformationForms) {
  using namespace std::string_literals;
  // Each case gives raw control bytes and text, the kludges expected from them, and the text
  // expected once any kludges have been taken out of it.
  struct Case {
    std::string ctrl;
    std::string text;
    StringList kludges;
    std::string body;
  } cases[] = {
      {"\x01" "A\x01" "B\0"s, "Body\r", {"A", "B"}, "Body\r"},
      {"\x01" "A\x01" "B", "Body\r", {"A", "B"}, "Body\r"},
      {"\x01\x01MSGID: 1:2/3 abc\x01PID: X\0\0\0"s, "", {"MSGID: 1:2/3 abc", "PID: X"}, ""},
      {"\x01" "A\0junk\x01" "B"s, "Body\r", {"A"}, "Body\r"},
      {"\x01" + std::string(300, 'K'), "x", {std::string(255, 'K')}, "x"},
      {"", "\x01TZUTC: 0100\rBody\r", {"TZUTC: 0100"}, "Body\r"},
  };
  auto b = Create();
  // A 600-byte body makes the frame large enough for every case that RewriteBody writes into it.
  Add(b.get(), "Room", std::string(600, ' '));
  for (const Case& c : cases) {
    RewriteBody(sqd_path(), c.ctrl, c.text);
    auto m = b->ReadMessage(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Kludges, c.kludges) << c.ctrl;
    EXPECT_EQ(m->Text, c.body) << c.ctrl;
    // Read for a decision, the message has the same control lines; its
    // text is left out unless control lines of its own start it.
    auto h = b->ReadHeader(1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Kludges, c.kludges) << c.ctrl;
    // ReadHeader gives text only when the text itself starts with an SOH kludge, as in the last
    // case; otherwise its text is empty.
    EXPECT_EQ(h->Text, c.text.empty() || c.text[0] != '\x01' ? "" : c.body) << c.ctrl;
    EXPECT_EQ(h->From, m->From);
  }
  // The MSGID of the control information gives the origin.
  RewriteBody(sqd_path(), "\x01MSGID: 1:2/3.4 abc", "");
  auto m = b->ReadMessage(1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->OrigZone, 1);
  EXPECT_EQ(m->OrigNet, 2);
  EXPECT_EQ(m->OrigNode, 3);
  EXPECT_EQ(m->OrigPoint, 4);
}

TEST_F(SquishBaseTest, LongTextIsCutWithCode1003) {
  auto b = Create();
  // 70000 bytes of text is more than a read returns.
  Add(b.get(), "Long", std::string(70000, 'x'));
  MsgBErr = 0;
  auto m = b->ReadMessage(1);
  ASSERT_NE(m, nullptr);
  // The read stops at 65520 bytes and reports kErrTextCut, but still returns the message.
  EXPECT_EQ(m->TextSize(), 65520u);
  EXPECT_EQ(MsgBErr, kErrTextCut);
  ExpectSound();
}

TEST_F(SquishBaseTest, TrimmingKeepsTheSkipCount) {
  // Skip 2 and max 10: the first two messages are kept when trimming.
  auto b = Create(/*skip=*/2, /*max=*/10);
  std::vector<std::string> expect;
  for (int i = 1; i <= 10; ++i) {
    Add(b.get(), "S" + std::to_string(i));
    expect.push_back("S" + std::to_string(i));
  }
  Add(b.get(), "S11");
  // The 11th add removes the oldest message after the two that are skipped, S3, so the count stays
  // at 10.
  expect.erase(expect.begin() + 2);
  expect.push_back("S11");
  EXPECT_EQ(Subjects(b.get()), expect);
  EXPECT_EQ(Header().num_msg, 10u);
  ExpectSound();

  // With max 0 nothing is trimmed: 10 + 4 gives 14 messages.
  b->SetMaxMessages(0);  // no limit
  for (int i = 12; i <= 15; ++i) Add(b.get(), "S" + std::to_string(i));
  EXPECT_EQ(b->MessageCount(), 14);
  EXPECT_EQ(b->GetMaxMessages(), 0);
  EXPECT_EQ(b->lock_count(), 0);
  ExpectSound();
}

TEST_F(SquishBaseTest, DeleteFirstOfThree) {
  auto b = Create();
  for (const char* s : {"A", "B", "C"}) Add(b.get(), s);
  ASSERT_TRUE(b->DeleteMessage(1));
  EXPECT_EQ(Subjects(b.get()), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(IndexRecord(1).umsgid, 2u);
  EXPECT_EQ(IndexRecord(2).umsgid, 3u);
  // Two records remain in 24 bytes, so each index record is 12 bytes.
  EXPECT_EQ(test::ReadFile(sqi_path()).size(), 24u);
  SquishBaseHeader h = Header();
  // The freed frame at 256 is the only free frame, so it is both the head and the tail of the free
  // chain.
  EXPECT_EQ(h.free_frame, 256u);
  EXPECT_EQ(h.last_free_frame, 256u);
  // Unique ids are not reused: the next one is still 4.
  EXPECT_EQ(h.uid, 4u);
  ExpectSound();

  // 0, -1 and 3 are out of range now that two messages remain.
  for (int32_t bad : {0, 3, -1}) {
    EXPECT_FALSE(b->DeleteMessage(bad));
    EXPECT_EQ(MsgBErr, kErrBadIndex);
  }
  EXPECT_EQ(b->lock_count(), 0);
}

// An index longer than one move chunk (682 records) is shifted chunk after
// chunk; records on both sides of each chunk boundary must land one down.
TEST_F(SquishBaseTest, DeletingShiftsALongIndexInChunks) {
  auto b = Create();
  const int kCount = 1500;
  // Holding the lock across all the adds keeps the base open under one lock and its windows for
  // the whole loop.
  ASSERT_TRUE(b->Lock());
  for (int i = 1; i <= kCount; ++i) Add(b.get(), "M" + std::to_string(i), "x\r");
  ASSERT_TRUE(b->DeleteMessage(2));
  b->Unlock();
  EXPECT_EQ(test::ReadFile(sqi_path()).size(), (kCount - 1) * kSquishIndexRecordSize);
  // The numbers sit on both sides of the 682-record chunk boundaries of the index move.
  for (int n : {1, 2, 681, 682, 683, 684, 1363, 1364, 1365, kCount - 1}) {
    // After message 2 is deleted, message 1 keeps unique id 1 and every later message n holds
    // unique id n + 1.
    uint32_t uid = n == 1 ? 1 : n + 1;
    EXPECT_EQ(IndexRecord(n).umsgid, uid) << n;
    auto m = b->ReadMessage(n);
    ASSERT_NE(m, nullptr) << n;
    EXPECT_EQ(m->Subject, "M" + std::to_string(uid)) << n;
  }
  ExpectSound();
}

TEST_F(SquishBaseTest, FreeFramesAreReusedFirstFitElseAppended) {
  auto b = Create();
  Add(b.get(), "Small", std::string(100, 's'));
  Add(b.get(), "Big", std::string(1000, 'b'));
  Add(b.get(), "Third", "t");
  uint32_t small_at = IndexRecord(1).offset;
  uint32_t big_at = IndexRecord(2).offset;
  uint32_t big_length = Le32(test::ReadFile(sqd_path()), big_at + 12);
  // The second delete removes the former message 2 ("Big"), which has become message 1; both the
  // small frame and the big frame are now free.
  ASSERT_TRUE(b->DeleteMessage(1));
  ASSERT_TRUE(b->DeleteMessage(1));
  ExpectSound();
  size_t size = test::ReadFile(sqd_path()).size();

  // 500 bytes do not fit the first free frame; the second takes them and
  // keeps its length.
  Add(b.get(), "Medium", std::string(500, 'm'));
  // The 500-byte message skips the 100-byte free frame and takes the first one big enough; its
  // frame length stays that of the old big frame.
  EXPECT_EQ(IndexRecord(2).offset, big_at);
  EXPECT_EQ(Le32(test::ReadFile(sqd_path()), big_at + 12), big_length);
  Add(b.get(), "Tiny", "x");
  // The 1-byte message fits the small frame, so the file does not grow and the free chain is now
  // empty.
  EXPECT_EQ(IndexRecord(3).offset, small_at);
  EXPECT_EQ(test::ReadFile(sqd_path()).size(), size);
  EXPECT_EQ(Header().free_frame, 0u);
  EXPECT_EQ(Header().last_free_frame, 0u);
  ExpectSound();

  Add(b.get(), "Appended", std::string(2000, 'a'));
  // With no free frame left, the new message is appended at the old end of the file.
  EXPECT_EQ(IndexRecord(4).offset, size);
  EXPECT_EQ(Subjects(b.get()), (std::vector<std::string>{"Third", "Medium", "Tiny", "Appended"}));
  ExpectSound();
}

TEST_F(SquishBaseTest, LastReadThroughUniqueIds) {
  auto b = Create();
  for (int i = 1; i <= 5; ++i) Add(b.get(), "M" + std::to_string(i));
  b->SetLastRead(3);
  EXPECT_EQ(b->GetLastRead(), 3);
  // Each .sql record is 4 bytes, one per user number, so user 2 is at offset 8 and holds the
  // unique id, not the message number.
  EXPECT_EQ(Le32(test::ReadFile(sql_path()), 2 * 4), 3u);  // user 2 holds unique id 3
  ASSERT_TRUE(b->DeleteMessage(3));
  // The stored unique id no longer exists, so GetLastRead gives 0 and sets kErrSqUidNotFound.
  EXPECT_EQ(b->GetLastRead(), 0);
  EXPECT_EQ(MsgBErr, kErrSqUidNotFound);

  b->SetLastRead(1);
  ASSERT_TRUE(b->DeleteMessage(4));
  EXPECT_EQ(b->GetLastRead(), 1);
  b->SetLastRead(3);  // unique id 4 (M4 after the deletion of M3)
  ASSERT_TRUE(b->DeleteMessage(1));
  // Last read follows unique id 4, whose message number drops from 3 to 2 when message 1 is
  // deleted.
  EXPECT_EQ(b->GetLastRead(), 2);

  // Out-of-range numbers store "nothing read".
  b->SetLastRead(b->MessageCount() + 1);
  EXPECT_EQ(b->GetLastRead(), 0);
  EXPECT_EQ(Le32(test::ReadFile(sql_path()), 8), 0u);

  // A user beyond the end of the last-read file.
  auto far = Open(10);
  EXPECT_EQ(far->GetLastRead(), 0);
  far->SetLastRead(2);
  std::string sql = test::ReadFile(sql_path());
  // Writing that record extends the .sql to 44 bytes, and users 3 to 9 are left zero-filled.
  ASSERT_EQ(sql.size(), 44u);
  EXPECT_EQ(sql.substr(12, 28), std::string(28, '\0'));
  EXPECT_EQ(far->GetLastRead(), 2);
  EXPECT_EQ(b->GetLastRead(), 0);
}

TEST_F(SquishBaseTest, FailedWriteWhileLockedLeavesNoTrace) {
  test::FakeEnv env;
  auto b = Create();
  ASSERT_TRUE(b->Lock());
  Add(b.get(), "A");
  // Every write fails, like a full disk.
  env.FailOn(test::FakeOp::kWrite, "", kOsDiskFull);
  env.FailOn(test::FakeOp::kTruncate, "", kOsDiskFull);
  auto m = MakeMessage("B");
  EXPECT_FALSE(b->AddMessage(m.get()));
  EXPECT_EQ(MsgBErr, 10112);
  EXPECT_FALSE(b->DeleteMessage(1));
  env.ClearFailures();
  // The header kept by the lock is still the one on disk.
  EXPECT_EQ(b->MessageCount(), 1);
  Add(b.get(), "C");
  b->Unlock();
  EXPECT_EQ(Subjects(b.get()), (std::vector<std::string>{"A", "C"}));
  ExpectSound();
}

}  // namespace
}  // namespace kes::squish_test
