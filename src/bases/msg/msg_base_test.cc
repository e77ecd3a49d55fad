/*
 * Tests of TFidoBase run against message files written into a temporary area directory through the
 * FidoBaseTest helpers (Open, Path, WriteFile, Names, MsgFile and others). They cover the
 * last-read file, MessageCount's halving search with its window above the result, AddMessage
 * numbering and file layout, header and body decoding in ReadMessage, and the fixed answers for
 * locking, deleting and the maximum. Each parameterised suite takes its test names from the name
 * field of its case table. test::FakeEnv counts platform lookups and stands in for the clock that
 * MSGID generation reads.
 */
#include "bases/msg/msg_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "bases/msg/msg_test_support.h"
#include "platform/env.h"
#include "support/locking.h"
#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes::msg_test {
namespace {

using namespace std::string_literals;
using test::FileExists;
using test::ReadFile;

// An empty directory gets an empty lower-case "lastread" when opened, and the first message added
// to it is numbered 1.
TEST_F(FidoBaseTest, EmptyAreaGetsLowerCaseLastReadAndStartsAtOne) {
  auto base = Open();
  EXPECT_EQ(Names(), (std::set<std::string>{"lastread"}));
  EXPECT_EQ(ReadFile(Path("lastread")), "");
  EXPECT_EQ(base->MessageCount(), 0);

  TMessage msg;
  msg.From = "Sysop";
  ASSERT_TRUE(base->AddMessage(&msg));
  EXPECT_EQ(Names(), (std::set<std::string>{"lastread", "1.msg"}));
  EXPECT_EQ(base->MessageCount(), 1);
}

// User 2's record starts at byte 8 (2 * 4) and holds 7 twice. Writing 300 (0x012C) stores "\x2c\1"
// in both words, and no second, lower-case last-read file appears.
TEST_F(FidoBaseTest, ExistingLastReadIsUsedInAnyCase) {
  WriteFile(Path("LastRead"), "\0\0\0\0\1\0\1\0\7\0\7\0"s);
  auto base = Open(2);
  EXPECT_EQ(base->GetLastRead(), 7);
  base->SetLastRead(300);
  base.reset();
  EXPECT_EQ(Names(), (std::set<std::string>{"LastRead"}));
  EXPECT_EQ(ReadFile(Path("LastRead")), "\0\0\0\0\1\0\1\0\x2c\1\x2c\1"s);
}

struct LastReadCase {
  const char* name;
  std::string file;
  uint16_t user;
  int32_t value;
  uint16_t err;  // MsgBErr after the call (it starts at 0)
};

class LastReadTest : public FidoBaseTest, public testing::WithParamInterface<LastReadCase> {};

// The file is compared afterwards to show that GetLastRead never writes, not even when it fails.
TEST_P(LastReadTest, ReadsTheUsersFirstWord) {
  const LastReadCase& c = GetParam();
  WriteFile(Path("lastread"), c.file);
  auto base = Open(c.user);
  MsgBErr = 0;
  EXPECT_EQ(base->GetLastRead(), c.value);
  EXPECT_EQ(MsgBErr, c.err);
  base.reset();
  EXPECT_EQ(ReadFile(Path("lastread")), c.file);
}

// Traces: OddLengthCutsTheRecord reads user 1 at offset 4 and finds only one byte, so it gets 0
// and 10038. OddLengthAfterTheRecord reads user 2's full record at 8..11 and ignores the extra
// byte, giving 3. UserFarBeyondTheEnd seeks to 65535 * 4 = 262140, past the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastReadTest,
    testing::Values(LastReadCase{"EmptyFile", "", 0, 0, 10038},
                    LastReadCase{"FirstWordOnly", "\5\0\x09\0"s, 0, 5, 0},
                    LastReadCase{"FullSixteenBits", "\0\0\0\0\xff\xff\0\0"s, 1, 65535, 0},
                    LastReadCase{"OddLengthCutsTheRecord", "\1\0\1\0\2"s, 1, 0, 10038},
                    LastReadCase{"OddLengthAfterTheRecord", std::string(8, '\0') + "\3\0\3\0\x09"s,
                                 2, 3, 0},
                    LastReadCase{"UserFarBeyondTheEnd", "\1\0\1\0"s, 65535, 0, 10038}),
    [](const testing::TestParamInfo<LastReadCase>& info) { return std::string(info.param.name); });

// User 3's record lies at bytes 12..15, so a 5-byte file grows to 16. Only the low word 0x2345 of
// 0x12345 is stored, as "\x45\x23". The first five bytes are left unchanged.
TEST_F(FidoBaseTest, SetLastReadGrowsTheFileAndKeepsOtherRecords) {
  WriteFile(Path("lastread"), "\1\0\1\0\x09"s);  // odd length, user 0 present
  auto base = Open(3);
  base->SetLastRead(0x12345);  // only the low 16 bits are stored
  EXPECT_EQ(base->GetLastRead(), 0x2345);
  base.reset();
  std::string file = ReadFile(Path("lastread"));
  ASSERT_EQ(file.size(), 16u);
  EXPECT_EQ(file.substr(0, 5), "\1\0\1\0\x09"s);
  EXPECT_EQ(file.substr(12), "\x45\x23\x45\x23");
}

// Every spelling names the same directory, including a different case and a backslash separator.
// Only one last-read file is made, in Echo.
TEST_F(FidoBaseTest, PathFormsNameTheSameArea) {
  test::MakeDirs(dir_ / "Echo");
  for (int n = 1; n <= 3; ++n) {
    WriteFile(dir_ / ("Echo/" + std::to_string(n) + ".msg"), MsgFile("M" + std::to_string(n), ""));
  }
  for (const std::string& path : {dir_ / "Echo", dir_ / "Echo/", dir_ / "Echo\\", dir_ / "ECHO"}) {
    SCOPED_TRACE(path);
    auto base = TFidoBase::Init(path, 2);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->path().back() == '/' || base->path().back() == '\\');
    EXPECT_EQ(base->MessageCount(), 3);
    auto msg = base->ReadMessage(2);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->From, "M2");
  }
  EXPECT_TRUE(FileExists(dir_ / "Echo/lastread"));
}

// searches bounds the lookups: the first halving over 0..65535 takes at least 16 probes, and each
// search costs at most 17 probes plus the window.
struct CountCase {
  const char* name;
  std::vector<int> numbers;
  const char* case_form;  // how the files are named
  int32_t count;
  int searches;  // halvings the count needs
};

// Both ends are included, and any number listed in skip is left out.
std::vector<int> Range(int first, int last, const std::vector<int>& skip = {}) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) {
    if (std::find(skip.begin(), skip.end(), n) == skip.end()) out.push_back(n);
  }
  return out;
}

class MessageCountTest : public FidoBaseTest, public testing::WithParamInterface<CountCase> {};

TEST_P(MessageCountTest, FindsTheHighestMessage) {
  const CountCase& c = GetParam();
  for (int n : c.numbers) WriteFile(Path(std::to_string(n) + c.case_form), MsgFile("M", ""));
  auto base = Open();
  // The counting environment is created after Open, so its counters cover only the MessageCount
  // call.
  test::FakeEnv env;
  EXPECT_EQ(base->MessageCount(), c.count);
  // One lookup per probe, never a listing of the whole directory: a search
  // and the window above its result, once more for each gap stepped over.
  EXPECT_EQ(env.calls(test::FakeOp::kList), 0);
  EXPECT_GE(env.calls(test::FakeOp::kFind), 16);
  EXPECT_LE(env.calls(test::FakeOp::kFind), c.searches * (17 + TFidoBase::kGapWindow));
}

// Trace of GapOnAProbe: the probes narrow to lo = 10 with 11 missing, so the window finds 12 and a
// second search confirms 12. In GapWiderThanTheWindow the halving stops at 62 because 63 is
// missing, and the window 64..126 holds nothing, so 141..200 stay hidden. TosserWroteOnlyTwo
// halves down to 0, and the window then finds 2. GapBelowTheLast never probes 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageCountTest,
    testing::Values(CountCase{"Empty", {}, ".msg", 0, 1},
                    CountCase{"TwoHundred", Range(1, 200), ".msg", 200, 1},
                    CountCase{"GapOnAProbe", Range(1, 12, {11}), ".msg", 12, 2},
                    CountCase{"GapOnTheFirstProbeBelowTheEnd", Range(1, 100, {63}), ".msg", 100, 2},
                    CountCase{"TwoGapsOnProbes", Range(1, 200, {127, 159}), ".msg", 200, 3},
                    CountCase{"GapBelowTheLast", Range(1, 12, {5}), ".msg", 12, 1},
                    CountCase{"TosserStartedAtTwo", Range(2, 5), ".msg", 5, 1},
                    CountCase{"TosserWroteOnlyTwo", {2}, ".msg", 2, 2},
                    CountCase{"GapWiderThanTheWindow", Range(1, 200, Range(63, 140)), ".msg", 62, 1},
                    CountCase{"UpperCaseNames", Range(1, 3), ".MSG", 3, 1}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// A fresh object has added nothing yet, so it searches, finds 200 and writes 201.
TEST_F(FidoBaseTest, AddMessageWritesAfterTheLast) {
  WriteRange(1, 200);
  auto base = Open();
  TMessage msg;
  ASSERT_TRUE(base->AddMessage(&msg));
  EXPECT_TRUE(FileExists(Path("201.msg")));
  EXPECT_EQ(base->MessageCount(), 201);
}

// K4 first tries 3, which follows its own 2; 3 is taken, so it searches and gets 4. K5 follows 4
// directly. The new object finds 5 by search and writes 6.
TEST_F(FidoBaseTest, AddMessageFollowsChangesOfOtherPrograms) {
  auto base = Open();
  auto add = [&](const std::string& from) {
    TMessage msg;
    msg.From = from;
    EXPECT_TRUE(base->AddMessage(&msg)) << MsgBErr;
  };
  // The From field opens the header, so the first two bytes hold the sender.
  auto from_of = [&](int n) { return ReadFile(Path(std::to_string(n) + ".msg")).substr(0, 2); };
  add("K1");
  add("K2");
  WriteFile(Path("3.msg"), MsgFile("T3", ""));  // a tosser adds after ours
  add("K4");
  std::filesystem::remove(Path("4.msg"));  // a reader deletes ours again
  // The number a reader freed is not given to a new message: a reader whose
  // last-read pointer is 4 would never show it.
  add("K5");
  EXPECT_EQ(Names(), (std::set<std::string>{"lastread", "1.msg", "2.msg", "3.msg", "5.msg"}));
  EXPECT_EQ((std::vector<std::string>{from_of(1), from_of(2), from_of(3), from_of(5)}),
            (std::vector<std::string>{"K1", "K2", "T3", "K5"}));
  // A new object searches: the count steps over the gap.
  base = Open();
  add("K6");
  EXPECT_EQ(from_of(6), "K6");
}

// The loop writes only the numbers the halving visits: 32767, 49151 and so on up to 65534.
TEST_F(FidoBaseTest, AddMessageNeverOverwritesAnExistingFile) {
  // An area filled to the top: the search sees 65534 as the last number (it
  // never probes 65535), so every add would aim at 65535.msg.  Only the
  // numbers the search probes need to exist.
  for (int lo = 0, hi = 65535; hi - lo >= 2;) {
    const int mid = (lo + hi) / 2;
    WriteMessages({mid});
    lo = mid;
  }
  auto base = Open();
  ASSERT_EQ(base->MessageCount(), 65534);

  TMessage first;
  first.From = "First";
  ASSERT_TRUE(base->AddMessage(&first));
  const std::string stored = ReadFile(Path("65535.msg"));
  ASSERT_EQ(stored.substr(0, 5), "First");

  // Another message, from this object and from a fresh one, finds the file
  // taken: it fails and leaves the stored message as it was.
  auto again = Open();
  for (TFidoBase* b : {base.get(), again.get()}) {
    TMessage second;
    second.From = "Second";
    MsgBErr = 0;
    EXPECT_FALSE(b->AddMessage(&second));
    EXPECT_EQ(MsgBErr, 10080);
    EXPECT_EQ(ReadFile(Path("65535.msg")), stored);
  }
}

// A deleted number, 0, a number above the last and a negative one all give the same file-not-found
// code.
TEST_F(FidoBaseTest, MissingNumbersReadAsFileNotFound) {
  WriteRange(1, 12);
  std::filesystem::remove(Path("5.msg"));
  auto base = Open();
  ASSERT_EQ(base->MessageCount(), 12);
  for (int32_t n : {5, 0, 13, -1}) {
    SCOPED_TRACE(n);
    MsgBErr = 0;
    EXPECT_EQ(base->ReadMessage(n), nullptr);
    EXPECT_EQ(MsgBErr, 10002);
  }
  auto msg = base->ReadMessage(6);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->From, "M6");
}

// The 13 words start at offset 164 (36 + 36 + 72 + 20), with TimesRead first, so the header ends
// at 190. The stored 3 reads as 4.
TEST_F(FidoBaseTest, ReadDecodesEveryHeaderField) {
  // Tossers leave garbage after the NUL of the text fields.
  std::string file = Field("Joe\0garbage"s, 36) + Field("All\0\x7f\x80"s, 36) +
                     Field("Hello\0junk"s, 72) + Field("02 Feb 24  01:02:03\0"s, 20) +
                     Words({3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFF, 0x8008, 0x1234}) +
                     "\x01PID: T\rLine\r\0"s;
  WriteFile(Path("1.msg"), file);
  auto base = Open();
  auto msg = base->ReadMessage(1);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->From, "Joe");
  EXPECT_EQ(msg->To, "All");
  EXPECT_EQ(msg->Subject, "Hello");
  EXPECT_EQ(msg->DateTime, "02 Feb 24  01:02:03");
  EXPECT_EQ(msg->TimesRead, 4);  // reading counts as one more reading
  EXPECT_EQ((std::vector<uint32_t>{msg->DestNode, msg->OrigNode, msg->Cost, msg->OrigNet,
                                   msg->DestNet, msg->DestZone, msg->OrigZone, msg->DestPoint,
                                   msg->OrigPoint, msg->ReplyTo, msg->Attr, msg->NextReply}),
            (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFF, 0x8008, 0x1234}));
  EXPECT_EQ(msg->Kludges, (StringList{"PID: T"}));
  EXPECT_EQ(msg->Text, "Line\r\0"s);
  EXPECT_EQ(ReadFile(Path("1.msg")), file);  // the stored counter is left alone
}

// A field filled with no NUL loses its last byte: 36 'A' give 35, and 20 'D' give 19.
TEST_F(FidoBaseTest, TextFieldsWithoutNulAreCut) {
  std::string file = std::string(36, 'A') + std::string(36, 'B') + std::string(72, 'C') +
                     std::string(20, 'D') + Words({}) + "Body\r\0"s;
  WriteFile(Path("1.msg"), file);
  auto base = Open();
  auto msg = base->ReadMessage(1);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->From, std::string(35, 'A'));
  EXPECT_EQ(msg->To, std::string(35, 'B'));
  EXPECT_EQ(msg->Subject, std::string(71, 'C'));
  EXPECT_EQ(msg->DateTime, std::string(19, 'D'));
  EXPECT_EQ(msg->Text, "Body\r\0"s);
}

struct CutCase {
  const char* name;
  size_t body;
  size_t text;
};

class BodyCutTest : public FidoBaseTest, public testing::WithParamInterface<CutCase> {};

// A CR every 80 bytes keeps the body in lines. Anything past 65530 body bytes is dropped.
TEST_P(BodyCutTest, KeepsAtMost65530Bytes) {
  std::string body(GetParam().body, 'b');
  for (size_t i = 79; i < body.size(); i += 80) body[i] = '\r';
  WriteFile(Path("1.msg"), MsgFile("A", body));
  auto base = Open();
  auto msg = base->ReadMessage(1);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Text, body.substr(0, GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyCutTest,
    testing::Values(CutCase{"Below", 65529, 65529}, CutCase{"Exact", 65530, 65530},
                    CutCase{"OneMore", 65531, 65530}, CutCase{"Large", 200000, 65530}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// With all address fields zero, the MSGID address is 0:0/0.0. The counter value 7 is added to the
// clock's hundredths times 100.
TEST_F(FidoBaseTest, MessageWithoutBodyIsHeaderMsgidAndNul) {
  auto base = Open();
  test::FakeEnv env;  // its clock starts at 12:00:00.00: 4320000 hundredths
  MsgIdCounter = 7;
  TMessage msg;
  ASSERT_TRUE(base->AddMessage(&msg));
  // 4320000 * 100 + 7 = 0x19BFCC07
  EXPECT_EQ(ReadFile(Path("1.msg")), std::string(190, '\0') + "\x01MSGID: 0:0/0.0 19BFCC07\r\0"s);
}

// ReplyTo, Attr and NextReply keep only their low 16 bits (0x2345, 0x0100, 0xFFFF). The old MSGID
// is replaced by one built from OrigZone:OrigNet/OrigNode.OrigPoint and moved to the end of the
// control lines. The "AREA:" test is case-sensitive, so "area:lower" gets its 0x01.
TEST_F(FidoBaseTest, AddMessageLayout) {
  auto base = Open();
  test::FakeEnv env;  // its clock starts at 12:00:00.00: 4320000 hundredths
  MsgIdCounter = 0;
  TMessage msg;
  msg.From = std::string(40, 'F');  // cut to 35
  msg.To = "All";
  msg.Subject = "Hi";
  msg.DateTime = "02 Jan 26  12:00:00";
  msg.TimesRead = 4;
  msg.DestNode = 1;
  msg.OrigNode = 12;
  msg.Cost = 3;
  msg.OrigNet = 250;
  msg.DestNet = 251;
  msg.DestZone = 1;
  msg.OrigZone = 2;
  msg.DestPoint = 5;
  msg.OrigPoint = 6;
  msg.ReplyTo = 0x12345;
  msg.Attr = 0x10100;
  msg.NextReply = 0xFFFFFFFF;
  msg.AddKludge("MSGID: 9:9/9 00000000");
  msg.AddKludge("PID: Kestrune 1.29 OS/2");
  msg.AddKludge("AREA:ECHO.TEST");
  msg.AddKludge("area:lower");
  msg.Text = "Line\r";
  ASSERT_TRUE(base->AddMessage(&msg));
  EXPECT_EQ(msg.GetKludge("MSGID:"), "MSGID: 2:250/12.6 19BFCC00");

  std::string file = ReadFile(Path("1.msg"));
  ASSERT_GE(file.size(), 190u);
  EXPECT_EQ(file.substr(0, 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(file.substr(36, 36), Field("All", 36));
  EXPECT_EQ(file.substr(72, 72), Field("Hi", 72));
  EXPECT_EQ(file.substr(144, 20), Field("02 Jan 26  12:00:00", 20));
  std::vector<uint16_t> words;
  for (size_t off = 164; off < 190; off += 2) words.push_back(WordAt(file, off));
  EXPECT_EQ(words,
            (std::vector<uint16_t>{4, 1, 12, 3, 250, 251, 1, 2, 5, 6, 0x2345, 0x0100, 0xFFFF}));
  EXPECT_EQ(file.substr(190),
            "\x01PID: Kestrune 1.29 OS/2\rAREA:ECHO.TEST\r\x01"
            "area:lower\r"
            "\x01MSGID: 2:250/12.6 19BFCC00\rLine\r\0"s);
}

// In the first file the marked AREA line keeps the MSGID after it a control line. "AREA:in text"
// is taken as well, because it directly follows control lines.
TEST_F(FidoBaseTest, AreaLineReadsBackAsAControlLine) {
  // A copy carries its AREA line between the other control lines, without
  // the 0x01; reading it back must give every control line, the AREA line
  // included, and leave the text alone.
  WriteFile(Path("1.msg"), MsgFile("A", "\x01PID: X 1\rAREA:ECHO.TEST\r\x01MSGID: 2:250/12.6 1\r"
                                        "AREA:in text\r\0"s));
  auto base = Open();
  auto msg = base->ReadMessage(1);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Kludges,
            (StringList{"PID: X 1", "AREA:ECHO.TEST", "MSGID: 2:250/12.6 1", "AREA:in text"}));
  EXPECT_EQ(msg->Text, "\0"s);
  EXPECT_EQ(msg->OrigNode, 12);

  // Text comes first here, so nothing is marked, and the 0x01 line after the text stays in the
  // text.
  WriteFile(Path("2.msg"), MsgFile("A", "Hello\rAREA:ECHO.TEST\r\x01PID: X\r\0"s));
  msg = base->ReadMessage(2);
  ASSERT_NE(msg, nullptr);
  EXPECT_TRUE(msg->Kludges.empty());
  EXPECT_EQ(msg->Text, "Hello\rAREA:ECHO.TEST\r\x01PID: X\r\0"s);
}

// Only one NUL ends the file, since the text already ends with one.
TEST_F(FidoBaseTest, TextEndingWithNulGetsNoSecondOne) {
  auto base = Open();
  TMessage msg;
  msg.Text = "Line\r\0"s;
  ASSERT_TRUE(base->AddMessage(&msg));
  std::string file = ReadFile(Path("1.msg"));
  EXPECT_EQ(file.substr(file.size() - 7), "\rLine\r\0"s);
}

// The copy stores the counter as read (3 + 1), at offset 164 of the new file.
TEST_F(FidoBaseTest, TimesReadCarriesOverToACopy) {
  WriteFile(Path("1.msg"), MsgFile("A", "Body\r\0"s, {3}));
  auto source = Open();
  auto msg = source->ReadMessage(1);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->TimesRead, 4);

  TempDir other;
  auto dest = TFidoBase::Init(other.path(), 2);
  ASSERT_NE(dest, nullptr);
  ASSERT_TRUE(dest->AddMessage(msg.get()));
  EXPECT_EQ(WordAt(ReadFile(other / "1.msg"), 164), 4);
  auto again = dest->ReadMessage(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->From, "A");
  EXPECT_EQ(again->Text, "Body\r\0"s);
  EXPECT_EQ(again->Kludges, msg->Kludges);
}

// Unlock may be called twice. A refused delete leaves the file in place, and SetMaxMessages does
// not change the fixed maximum.
TEST_F(FidoBaseTest, NoLockingNoDeletingFixedMaximum) {
  WriteRange(1, 2);
  auto base = Open();
  MsgBErr = 77;
  EXPECT_TRUE(base->Lock());
  EXPECT_EQ(MsgBErr, 0);
  base->Unlock();
  base->Unlock();
  EXPECT_FALSE(base->DeleteMessage(1));
  EXPECT_EQ(MsgBErr, 1002);
  EXPECT_TRUE(FileExists(Path("1.msg")));
  base->SetMaxMessages(10);
  EXPECT_EQ(base->GetMaxMessages(), 65535);
}

}  // namespace
}  // namespace kes::msg_test
