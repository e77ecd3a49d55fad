/*
 * Tests TMessage on its own. They cover how ExtractKludges moves leading control lines and reads
 * the origin and point numbers, how the kludge list is trimmed, searched and pruned, the size
 * limit of MakeFromText, the MSGID serial built from the clock and the global MsgIdCounter, and
 * what MakeReply and Clone carry over. Tests that touch the clock or the console create a FakeEnv
 * first, so that ConsoleWrite output is captured and the clock reads the time set on it.
 */
#include "bases/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fatal.h"
#include "platform/env.h"
#include "support/dates.h"
#include "util/fake_env.h"

namespace kes {
namespace {

using namespace std::string_literals;

// A local time on 5 March 2026. Only the time of day and the hundredths vary between the MSGID
// cases.
LocalTime TimeOfDay(int hour, int minute, int second, int hundredths) {
  LocalTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 5;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.hundredths = hundredths;
  return t;
}

// One ExtractKludges case: the raw text in, then the expected kludge list, the body left in Text,
// and the address fields.
struct ExtractCase {
  const char* name;
  std::string text;
  std::vector<std::string> kludges;
  std::string body;
  // Origin and destination point after the step; the message starts with
  // origin 9:9/9.9 and destination point 9 so that "unchanged" shows.
  uint16_t zone, net, node, point, dest_point;
};

class ExtractKludgesTest : public testing::TestWithParam<ExtractCase> {};

// Every case starts with 9 in each origin field and in DestPoint, so a field the step must not
// touch shows up as 9.
TEST_P(ExtractKludgesTest, MovesLeadingControlLines) {
  const ExtractCase& c = GetParam();
  TMessage msg;
  msg.OrigZone = msg.OrigNet = msg.OrigNode = msg.OrigPoint = 9;
  msg.DestPoint = 9;
  msg.Text = c.text;
  msg.ExtractKludges();
  EXPECT_EQ(msg.Kludges, c.kludges);
  EXPECT_EQ(msg.Text, c.body);
  EXPECT_EQ(msg.TextSize(), c.body.size());
  EXPECT_EQ(msg.OrigZone, c.zone);
  EXPECT_EQ(msg.OrigNet, c.net);
  EXPECT_EQ(msg.OrigNode, c.node);
  EXPECT_EQ(msg.OrigPoint, c.point);
  EXPECT_EQ(msg.DestPoint, c.dest_point);
}

// Longer than kMaxText, so the long-line case can show the cut.
const std::string kLong300(300, 'x');

// Some cases are less obvious than they look. In LongLineCutTo255WithItsSoh the slice of 255 bytes
// includes the 0x01, which AddKludge then strips, leaving 254 x's; the rest of the line and its CR
// are still consumed, so the body is "B". Scanning stops at the first byte that is not 0x01, which
// is why a bare AREA line stops it. A point line needs ':' or a blank as its fifth character, so
// "FMPTX" is ignored. A MSGID whose address does not parse leaves the origin alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractKludgesTest,
    testing::Values(
        ExtractCase{"MsgidPidAndOneLine",
                    "\x01MSGID: 2:999/100.0 12345678\r\x01PID: Test 1\rHello\r",
                    {"MSGID: 2:999/100.0 12345678", "PID: Test 1"},
                    "Hello\r",
                    2,
                    999,
                    100,
                    0,
                    9},
        ExtractCase{"NoCrBetweenControlLines",
                    "\x01PID: A\x01"
                    "CHRS: IBMPC\rText\r",
                    {"PID: A", "CHRS: IBMPC"},
                    "Text\r",
                    9,
                    9,
                    9,
                    9,
                    9},
        ExtractCase{"OnlyControlLines",
                    "\x01PID: A\r\x01TZUTC: 0100\r",
                    {"PID: A", "TZUTC: 0100"},
                    "",
                    9,
                    9,
                    9,
                    9,
                    9},
        ExtractCase{"LastLineWithoutCr", "\x01PID: A", {"PID: A"}, "", 9, 9, 9, 9, 9},
        ExtractCase{"TrailingNulStaysInBody", "\x01PID: A\r\0"s, {"PID: A"}, "\0"s, 9, 9, 9, 9, 9},
        ExtractCase{"MsgidWithDomain",
                    "\x01MSGID: 2:250/12@fidonet 0badcafe\r",
                    {"MSGID: 2:250/12@fidonet 0badcafe"},
                    "",
                    2,
                    250,
                    12,
                    0,
                    9},
        ExtractCase{"FmptAfterMsgid",
                    "\x01MSGID: 1:2/3.4 00000001\r\x01"
                    "FMPT: 5\r",
                    {"MSGID: 1:2/3.4 00000001", "FMPT: 5"},
                    "",
                    1,
                    2,
                    3,
                    5,
                    9},
        ExtractCase{"ToptSetsDestinationPoint", "\x01TOPT: 7\r", {"TOPT: 7"}, "", 9, 9, 9, 9, 7},
        // The usual FidoNet form has no colon.
        ExtractCase{"PointLinesWithoutColon",
                    "\x01INTL 2:250/1 1:2/3\r\x01"
                    "FMPT 5\r\x01TOPT 12\r",
                    {"INTL 2:250/1 1:2/3", "FMPT 5", "TOPT 12"},
                    "",
                    9,
                    9,
                    9,
                    5,
                    12},
        ExtractCase{"PointNamesAreWholeWords", "\x01"
                    "FMPTX 5\r", {"FMPTX 5"}, "", 9, 9, 9, 9, 9},
        ExtractCase{
            "LowerCaseMsgidIsRead", "\x01msgid: 3:4/5 1\r", {"msgid: 3:4/5 1"}, "", 3, 4, 5, 0, 9},
        ExtractCase{"UnreadableMsgidKeepsOrigin",
                    "\x01MSGID: <12@host.example> 1\r",
                    {"MSGID: <12@host.example> 1"},
                    "",
                    9,
                    9,
                    9,
                    9,
                    9},
        ExtractCase{"UnreadablePointsKeepFields",
                    "\x01"
                    "FMPT: x\r\x01TOPT:\r",
                    {"FMPT: x", "TOPT:"},
                    "",
                    9,
                    9,
                    9,
                    9,
                    9},
        ExtractCase{"BlanksAroundAreStripped",
                    "\x01  PID: A  \r\x01\r\x01   \rBody",
                    {"PID: A"},
                    "Body",
                    9,
                    9,
                    9,
                    9,
                    9},
        ExtractCase{"LongLineCutTo255WithItsSoh",
                    "\x01" + kLong300 + "\rB",
                    {std::string(254, 'x')},
                    "B",
                    9,
                    9,
                    9,
                    9,
                    9},
        ExtractCase{"ControlLinesAfterTextStay",
                    "Hi\r\x01PATH: 1/2\r",
                    {},
                    "Hi\r\x01PATH: 1/2\r",
                    9,
                    9,
                    9,
                    9,
                    9},
        ExtractCase{"AreaLineWithoutSohStopsTheScan",
                    "AREA:X\r\x01PID: A\r",
                    {},
                    "AREA:X\r\x01PID: A\r",
                    9,
                    9,
                    9,
                    9,
                    9},
        ExtractCase{"EmptyText", "", {}, "", 9, 9, 9, 9, 9}),
    [](const testing::TestParamInfo<ExtractCase>& info) { return std::string(info.param.name); });

// The leading 0x01, the blanks and the CR are stripped. A line that is blank or empty adds
// nothing, and 300 bytes are cut to 255.
TEST(KludgeListTest, AddKludgeTrimsAndCuts) {
  TMessage msg;
  msg.AddKludge("\x01 PID: A \r");
  msg.AddKludge("   ");
  msg.AddKludge("");
  msg.AddKludge(std::string(300, 'k'));
  msg.AddKludge("PID: A");  // duplicates are kept
  EXPECT_EQ(msg.Kludges, (StringList{"PID: A", std::string(255, 'k'), "PID: A"}));
}

// GetKludge trims and upper-cases the prefix, so " pid: " finds the first PID line. A prefix
// longer than any line finds nothing. DeleteKludge only trims, so "pid:" misses, and " PID: "
// removes only the first match.
TEST(KludgeListTest, GetKludgeIgnoresCaseDeleteKludgeDoesNot) {
  TMessage msg;
  msg.AddKludge("CHRS: IBMPC");
  msg.AddKludge("PID: Kestrune 1.29 OS/2");
  msg.AddKludge("PID: second");
  EXPECT_EQ(msg.GetKludge(" pid: "), "PID: Kestrune 1.29 OS/2");
  EXPECT_EQ(msg.GetKludge("MSGID:"), "");
  EXPECT_EQ(msg.GetKludge("CHRS: IBMPC and more"), "");

  msg.DeleteKludge("pid:");
  EXPECT_EQ(msg.Kludges.size(), 3u);
  msg.DeleteKludge(" PID: ");
  EXPECT_EQ(msg.Kludges, (StringList{"CHRS: IBMPC", "PID: second"}));
}

// The upper-casing used for the comparison folds this accented letter onto plain E, so the plain
// prefix "ETE:" finds it.
TEST(KludgeListTest, GetKludgeFoldsAccents) {
  TMessage msg;
  msg.AddKludge("\x82t\x82: yes");  // e-acute, lower case
  EXPECT_EQ(msg.GetKludge("ETE:"), "\x82t\x82: yes");
}

// Every line gets its own CR, the empty and the last one too. An empty list leaves Text empty.
TEST(MakeFromTextTest, JoinsLinesWithCr) {
  TMessage msg;
  msg.MakeFromText({"one", "", "three"});
  EXPECT_EQ(msg.Text, "one\r\rthree\r");
  TMessage empty;
  empty.MakeFromText({});
  EXPECT_EQ(empty.TextSize(), 0u);
}

// The limit counts one CR per line. One byte more, 65502, must end the program through ProgramExit
// with code 1 and the console message.
TEST(MakeFromTextTest, LimitIs65501BytesWithTheCrs) {
  test::FakeEnv env;
  // 65 lines of 1000 bytes and one of 435: 65000 + 435 + 66 CRs = 65501.
  StringList lines(65, std::string(1000, 'a'));
  lines.push_back(std::string(435, 'b'));
  TMessage fits;
  fits.MakeFromText(lines);
  EXPECT_EQ(fits.TextSize(), 65501u);
  EXPECT_EQ(env.console(), "");

  lines.back() += 'b';
  TMessage too_big;
  try {
    too_big.MakeFromText(lines);
    // Reached only when MakeFromText returns instead of throwing.
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(env.console(), "Message too big in MsgBase.TMessage.MakeFromText\n");
}

struct MsgIdCase {
  const char* name;
  LocalTime now;
  uint32_t counter;
  const char* expected;
};

class AddMsgIdTest : public testing::TestWithParam<MsgIdCase> {};

// The serial is the hundredths since midnight times 100, plus the counter, wrapping in 32 bits. At
// 10:20:30.45 that is 3723045 * 100 = 372304500, which is 0x1630EA74. At 23:59:59.99 with counter
// 5 it is 863999905, which is 0x337F97A1. At 0:00:00.01 with counter 0xFFFFFFF0 the sum is 100 +
// 0xFFFFFFF0, which wraps to 84, or 0x54. The old MSGID is removed, the new one is appended after
// PID, and point 0 is still written.
TEST_P(AddMsgIdTest, SerialFromClockAndCounter) {
  const MsgIdCase& c = GetParam();
  test::FakeEnv env;
  env.SetTime(c.now);
  MsgIdCounter = c.counter;
  TMessage msg;
  msg.OrigZone = 2;
  msg.OrigNet = 250;
  msg.OrigNode = 12;
  msg.AddKludge("MSGID: 1:1/1 deadbeef");
  msg.AddKludge("PID: A");
  msg.AddMsgId();
  EXPECT_EQ(msg.Kludges, (StringList{"PID: A", c.expected}));
  EXPECT_EQ(MsgIdCounter, c.counter + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddMsgIdTest,
    testing::Values(MsgIdCase{"Morning", TimeOfDay(10, 20, 30, 45), 0,
                              "MSGID: 2:250/12.0 1630EA74"},
                    MsgIdCase{"LastHundredthOfTheDay", TimeOfDay(23, 59, 59, 99), 5,
                              "MSGID: 2:250/12.0 337F97A1"},
                    MsgIdCase{"WrapsIn32Bits", TimeOfDay(0, 0, 0, 1), 0xFFFFFFF0u,
                              "MSGID: 2:250/12.0 00000054"}),
    [](const testing::TestParamInfo<MsgIdCase>& info) { return std::string(info.param.name); });

// At 1:00:00.00 the serial is 360000 * 100 + 41 = 0x02255129. The second call reads the counter
// after the first one raised it, so it gets ...2A. Neither message had a MSGID to delete.
TEST(AddMsgIdTest, SameHundredthGivesSerialsOneApart) {
  test::FakeEnv env;
  env.SetTime(TimeOfDay(1, 0, 0, 0));
  MsgIdCounter = 41;
  TMessage a, b;
  a.OrigPoint = 3;
  a.AddMsgId();
  b.AddMsgId();
  EXPECT_EQ(a.GetKludge("MSGID:"), "MSGID: 0:0/0.3 02255129");
  EXPECT_EQ(b.GetKludge("MSGID:"), "MSGID: 0:0/0.0 0225512A");
}

// Only To, Subject, the current date and the destination come over. From, the origin, Attr, the
// kludges and the text all stay empty.
TEST(MessageTest, MakeReplyAnswersTheSender) {
  test::FakeEnv env;
  env.SetTime(TimeOfDay(8, 9, 10, 0));
  TMessage msg;
  msg.From = "Joe Sender";
  msg.To = "Sysop";
  msg.Subject = "Question";
  msg.OrigZone = 2;
  msg.OrigNet = 250;
  msg.OrigNode = 7;
  msg.OrigPoint = 1;
  msg.Attr = kAttrPrivate;
  msg.AddKludge("PID: A");
  msg.Text = "body\r";
  auto reply = msg.MakeReply();
  EXPECT_EQ(reply->To, "Joe Sender");
  EXPECT_EQ(reply->From, "");
  EXPECT_EQ(reply->Subject, "Question");
  EXPECT_EQ(reply->DateTime, FtsDateNow());
  EXPECT_EQ(reply->DateTime, "05 Mar 26  08:09:10");
  EXPECT_EQ(reply->DestZone, 2);
  EXPECT_EQ(reply->DestNet, 250);
  EXPECT_EQ(reply->DestNode, 7);
  EXPECT_EQ(reply->DestPoint, 1);
  EXPECT_EQ(reply->OrigZone, 0);
  EXPECT_EQ(reply->Attr, 0u);
  EXPECT_TRUE(reply->Kludges.empty());
  EXPECT_EQ(reply->TextSize(), 0u);
}

TEST(MessageTest, CloneIsDeep) {
  TMessage msg;
  msg.From = "A";
  msg.To = "B";
  msg.Subject = "S";
  msg.DateTime = "01 Jan 99  00:00:00";
  msg.TimesRead = 1;
  msg.DestNode = 2;
  msg.OrigNode = 3;
  msg.Cost = 4;
  msg.OrigNet = 5;
  msg.DestNet = 6;
  msg.DestZone = 7;
  msg.OrigZone = 8;
  msg.DestPoint = 9;
  msg.OrigPoint = 10;
  msg.ReplyTo = 0x10001;
  msg.Attr = 0x20002;
  msg.NextReply = 0x30003;
  msg.AddKludge("PID: A");
  msg.AddKludge("PID: A");
  // Built with an explicit length so that the trailing NUL is part of Text.
  msg.Text = std::string("x\r\0", 3);

  auto copy = msg.Clone();
  EXPECT_EQ(copy->From, "A");
  EXPECT_EQ(copy->To, "B");
  EXPECT_EQ(copy->Subject, "S");
  EXPECT_EQ(copy->DateTime, msg.DateTime);
  // Widening every field to uint32_t lets the 16-bit and 32-bit fields be compared in one
  // expectation.
  EXPECT_EQ((std::vector<uint32_t>{copy->TimesRead, copy->DestNode, copy->OrigNode, copy->Cost,
                                   copy->OrigNet, copy->DestNet, copy->DestZone, copy->OrigZone,
                                   copy->DestPoint, copy->OrigPoint, copy->ReplyTo, copy->Attr,
                                   copy->NextReply}),
            (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x10001, 0x20002, 0x30003}));
  EXPECT_EQ(copy->Kludges, msg.Kludges);
  EXPECT_EQ(copy->Text, msg.Text);

  // Changing the copy's kludges and text must leave the original as it was.
  copy->AddKludge("AREA:X");
  copy->Text[0] = 'y';
  EXPECT_EQ(msg.Kludges.size(), 2u);
  EXPECT_EQ(msg.Text[0], 'x');
}

}  // namespace
}  // namespace kes
