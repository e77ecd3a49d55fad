/*
 * Checks the header and last-read codecs byte by byte. The tests cover a round trip with over-long
 * texts and over-wide numbers, refusal of a header one byte short, the NUL and width rule for text
 * fields, and the doubled number of a last-read record with its first-word-only decode.
 */
#include "bases/msg/msg_format.h"

#include <gtest/gtest.h>

#include <string>

#include "support/coding.h"

namespace kes {
namespace {

using namespace std::string_literals;

TEST(MsgFormatTest, HeaderRoundTripsAndCutsItsFields) {
  TMessage m;
  // The 36-byte field holds 35 characters plus its NUL.
  m.From = std::string(40, 'F');  // cut to 35
  m.To = "Sysop";
  m.Subject = std::string(80, 'S');  // cut to 71
  m.DateTime = "05 Mar 26  10:20:30";
  m.TimesRead = 7;
  m.DestNode = 1, m.OrigNode = 2, m.Cost = 3, m.OrigNet = 4, m.DestNet = 5;
  m.DestZone = 6, m.OrigZone = 7, m.DestPoint = 8, m.OrigPoint = 9;
  // The high bits are dropped: 0x18101 is stored as 0x8101 and 0x2FFFF as 0xFFFF.
  m.ReplyTo = 0x12345, m.Attr = 0x18101, m.NextReply = 0x2FFFF;  // low 16 bits stored
  uint8_t buf[kMsgHeaderSize];
  EncodeMsgHeader(m, buf);
  // Byte 35 of the From field is the NUL left after the 35 kept characters.
  EXPECT_EQ(buf[kMsgFromOffset + 35], 0);
  EXPECT_EQ(DecodeLE16(buf + kMsgAttrOffset), 0x8101);

  TMessage back;
  ASSERT_TRUE(DecodeMsgHeader(buf, sizeof buf, &back));
  EXPECT_EQ(back.From, std::string(35, 'F'));
  EXPECT_EQ(back.To, "Sysop");
  EXPECT_EQ(back.Subject, std::string(71, 'S'));
  EXPECT_EQ(back.DateTime, "05 Mar 26  10:20:30");
  EXPECT_EQ(back.TimesRead, 7);
  EXPECT_EQ((std::vector<uint32_t>{back.DestNode, back.OrigNode, back.Cost, back.OrigNet,
                                   back.DestNet, back.DestZone, back.OrigZone, back.DestPoint,
                                   back.OrigPoint, back.ReplyTo, back.Attr, back.NextReply}),
            (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0x2345, 0x8101, 0xFFFF}));
}

TEST(MsgFormatTest, DecodeRefusesAShortHeaderAndLeavesTheMessage) {
  // Only the first byte is 'A' and the rest are zero; the size passed below is 189, one short of a
  // header.
  uint8_t buf[kMsgHeaderSize] = {'A'};
  TMessage m;
  m.From = "kept";
  EXPECT_FALSE(DecodeMsgHeader(buf, kMsgHeaderSize - 1, &m));
  EXPECT_EQ(m.From, "kept");
}

// A text field ends at its first NUL and keeps at most its width minus one
// bytes, whatever follows.
TEST(MsgFormatTest, TextFieldsFollowTheOneRule) {
  uint8_t buf[kMsgHeaderSize] = {};
  // The s suffix keeps the embedded NUL, so the garbage after it really lands in the buffer.
  const std::string from = "Joe\0garbage"s;
  std::copy(from.begin(), from.end(), buf + kMsgFromOffset);
  // All 36 bytes are 'T', so the decode must stop at 35 on its own.
  std::fill(buf + kMsgToOffset, buf + kMsgToOffset + 36, 'T');  // no NUL at all
  TMessage m;
  ASSERT_TRUE(DecodeMsgHeader(buf, sizeof buf, &m));
  EXPECT_EQ(m.From, "Joe");
  EXPECT_EQ(m.To, std::string(35, 'T'));
}

TEST(MsgFormatTest, LastReadRecordHoldsTheNumberTwice) {
  uint8_t rec[kLastReadRecordSize];
  EncodeMsgLastRead(0x1234, rec);
  // Little-endian, and the number appears twice.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 4), "\x34\x12\x34\x12"s);
  uint16_t number = 0;
  ASSERT_TRUE(DecodeMsgLastRead(rec, sizeof rec, &number));
  EXPECT_EQ(number, 0x1234);
  // Only the first word counts; a cut record is none.
  const uint8_t other[] = {5, 0, 9, 0};
  ASSERT_TRUE(DecodeMsgLastRead(other, sizeof other, &number));
  EXPECT_EQ(number, 5);
  number = 77;
  // Three bytes are one short of a record, so the call is refused and number keeps 77.
  EXPECT_FALSE(DecodeMsgLastRead(other, 3, &number));
  EXPECT_EQ(number, 77);
}

}  // namespace
}  // namespace kes
