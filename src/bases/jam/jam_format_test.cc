/*
 * Checks the JAM record codecs byte for byte. Each test encodes a record, reads its little-endian
 * fields back at fixed offsets with the coding helpers, decodes it again, and then feeds shortened
 * or damaged bytes to see which JamDecode result comes back. The sub-field test walks a small
 * buffer with explicit limits, and the last test probes the bounds of JamIndexFits.
 */
#include "bases/jam/jam_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/coding.h"

namespace kes {
namespace {

// Layout: signature at 0, then date_created, mod_counter, active_msgs, password_crc and
// base_msg_num at 4, 8, 12, 16 and 20. The 1000 reserved bytes follow from 24, so reserved[999]
// lands at byte 1023. The default password CRC is written as kJamNoCrc.
TEST(JamFormatTest, BaseHeaderLayoutAndZeroBaseNumber) {
  JamBaseHeader h;
  h.date_created = 0x11223344;
  h.mod_counter = 7;
  h.active_msgs = 3;
  h.base_msg_num = 0;  // stored 0 is written as 1
  h.reserved[999] = 0xAB;
  uint8_t buf[kJamBaseHeaderSize];
  EncodeJamBaseHeader(h, buf);
  EXPECT_EQ(std::memcmp(buf, "JAM\0", 4), 0);
  EXPECT_EQ(DecodeLE32(buf + 4), 0x11223344u);
  EXPECT_EQ(DecodeLE32(buf + 8), 7u);
  EXPECT_EQ(DecodeLE32(buf + 12), 3u);
  EXPECT_EQ(DecodeLE32(buf + 16), 0xFFFFFFFFu);
  EXPECT_EQ(DecodeLE32(buf + 20), 1u);
  EXPECT_EQ(buf[1023], 0xAB);

  // Puts a raw 0 back into the stored base number, because the encoder never writes one, so the
  // decoder's rule of reading 0 as 1 gets exercised.
  EncodeLE32(buf + 20, 0);
  JamBaseHeader back;
  ASSERT_EQ(DecodeJamBaseHeader(buf, sizeof buf, &back), JamDecode::kOk);
  EXPECT_EQ(back.base_msg_num, 1u);
  EXPECT_EQ(back.reserved[999], 0xAB);

  // One byte short of 1024 is refused before the signature is looked at.
  EXPECT_EQ(DecodeJamBaseHeader(buf, sizeof buf - 1, &back), JamDecode::kTooShort);
  buf[2] = 'X';
  EXPECT_EQ(DecodeJamBaseHeader(buf, sizeof buf, &back), JamDecode::kBadSignature);
}

// Message header offsets: signature 0, revision 4, subfield_len 8, reply_to 24, date_written 36,
// msg_num 48, text_offset 60, password_crc 68 and cost 72, for 76 bytes in all.
TEST(JamFormatTest, MessageHeaderFieldsAndChecks) {
  JamMsgHeader h;
  h.subfield_len = 0x0102;
  h.reply_to = 0;
  h.date_written = 0x80000001;  // high bytes must survive (no sign games)
  h.msg_num = 42;
  h.attribute = 0x01000014;
  h.text_offset = 0xFFEE;
  h.text_len = 9;
  h.cost = 5;
  uint8_t buf[kJamMsgHeaderSize];
  EncodeJamMsgHeader(h, buf);
  EXPECT_EQ(DecodeLE16(buf + 4), 1);
  EXPECT_EQ(DecodeLE32(buf + 8), 0x0102u);
  EXPECT_EQ(DecodeLE32(buf + 24), 0u);
  EXPECT_EQ(DecodeLE32(buf + 36), 0x80000001u);
  EXPECT_EQ(DecodeLE32(buf + 48), 42u);
  EXPECT_EQ(DecodeLE32(buf + 60), 0xFFEEu);
  EXPECT_EQ(DecodeLE32(buf + 68), 0xFFFFFFFFu);
  EXPECT_EQ(DecodeLE32(buf + 72), 5u);

  JamMsgHeader back;
  ASSERT_EQ(DecodeJamMsgHeader(buf, sizeof buf, &back), JamDecode::kOk);
  EXPECT_EQ(back.date_written, 0x80000001u);
  EXPECT_EQ(back.attribute, 0x01000014u);

  EXPECT_EQ(DecodeJamMsgHeader(buf, 75, &back), JamDecode::kTooShort);
  // Revision 2 under a good signature gives kBadRevision. Breaking the signature as well then
  // gives kBadSignature, which shows that the signature is checked first.
  EncodeLE16(buf + 4, 2);
  EXPECT_EQ(DecodeJamMsgHeader(buf, sizeof buf, &back), JamDecode::kBadRevision);
  buf[0] = 'j';
  EXPECT_EQ(DecodeJamMsgHeader(buf, sizeof buf, &back), JamDecode::kBadSignature);
}

// Each sub-field is an 8-byte header plus its data. "Ann" takes bytes 0 to 10, and the empty one
// takes its header at 11 to 18, so pos ends at 19. The second header's id sits at 11 and its high
// id word at 13.
TEST(JamFormatTest, SubfieldsWalkOnlyWhatLiesInsideTheLimit) {
  std::vector<uint8_t> buf(64);
  size_t pos = 0;
  ASSERT_TRUE(EncodeJamSubfield(2, "Ann", buf.data(), buf.size(), &pos));
  ASSERT_TRUE(EncodeJamSubfield(2000, "", buf.data(), buf.size(), &pos));
  EXPECT_EQ(pos, 8u + 3 + 8);
  EXPECT_EQ(DecodeLE16(buf.data() + 11), 2000);
  EXPECT_EQ(DecodeLE16(buf.data() + 13), 0);  // high identifier word

  uint16_t id = 0;
  size_t data_pos = 0, data_len = 0;
  ASSERT_TRUE(DecodeJamSubfield(buf.data(), pos, 0, &id, &data_pos, &data_len));
  EXPECT_EQ(id, 2);
  EXPECT_EQ(data_pos, 8u);
  EXPECT_EQ(data_len, 3u);
  // Cut by the limit: the header or the data does not lie inside.
  EXPECT_FALSE(DecodeJamSubfield(buf.data(), 10, 0, &id, &data_pos, &data_len));
  // At pos 11 the header would need bytes up to 18, but the limit of 18 stops at byte 17.
  EXPECT_FALSE(DecodeJamSubfield(buf.data(), 18, 11, &id, &data_pos, &data_len));
  // A data length far past the buffer (damaged header).
  EncodeLE32(buf.data() + 4, 0xFFFFFFF0);
  // The damaged length at byte 4 would put the data end far past the 64-byte buffer, so the
  // sub-field is refused.
  EXPECT_FALSE(DecodeJamSubfield(buf.data(), buf.size(), 0, &id, &data_pos, &data_len));

  // Encoding refuses what does not fit and leaves pos alone.
  pos = 60;
  // 60 + 8 = 68 is past the 64-byte buffer. From 56 the header ends exactly at 64 and is accepted.
  EXPECT_FALSE(EncodeJamSubfield(4, "", buf.data(), buf.size(), &pos));
  EXPECT_EQ(pos, 60u);
  pos = 56;
  EXPECT_TRUE(EncodeJamSubfield(4, "", buf.data(), buf.size(), &pos));
  EXPECT_EQ(pos, 64u);
}

TEST(JamFormatTest, IndexAndLastReadRecords) {
  uint8_t buf[16];
  // Index record: user_crc at 0 and hdr_offset at 4. The last-read record holds user_crc, user_id,
  // last_read and high_read at 0, 4, 8 and 12.
  EncodeJamIndexRecord({0xA1B2C3D4, 0xFFFFFFFF}, buf);
  JamIndexRecord r;
  ASSERT_EQ(DecodeJamIndexRecord(buf, 8, &r), JamDecode::kOk);
  EXPECT_EQ(r.user_crc, 0xA1B2C3D4u);
  EXPECT_EQ(r.hdr_offset, kJamNoOffset);
  EXPECT_EQ(DecodeJamIndexRecord(buf, 7, &r), JamDecode::kTooShort);

  EncodeJamLastRead({1, 2, 3, 4}, buf);
  EXPECT_EQ(DecodeLE32(buf + 4), 2u);
  EXPECT_EQ(DecodeLE32(buf + 12), 4u);
  JamLastRead lr;
  ASSERT_EQ(DecodeJamLastRead(buf, 16, &lr), JamDecode::kOk);
  EXPECT_EQ(lr.last_read, 3u);
  EXPECT_EQ(DecodeJamLastRead(buf, 15, &lr), JamDecode::kTooShort);
}

// JamIndexFits allows at most 0x7FFFFFFF records, with the last number base + records - 1 at most
// 0xFFFFFFFF. From 0x80000001, 0x7FFFFFFF records end exactly at 0xFFFFFFFF, while from 0x80000002
// they would reach 0x100000000. Two records from 0xFFFFFFFF overflow the same way, and an empty
// index always fits.
TEST(JamFormatTest, IndexFitsWhileItsNumbersHave32Bits) {
  struct Case {
    uint64_t records;
    uint32_t base;
    bool fits;
  };
  const Case cases[] = {
      {0, 0xFFFFFFFF, true},          {8190, 1, true},
      {100000, 1, true},              {0x7FFFFFFF, 1, true},
      {0x80000000ull, 1, false},      {1, 0xFFFFFFFF, true},
      {2, 0xFFFFFFFF, false},         {0x7FFFFFFF, 0x80000001, true},
      {0x7FFFFFFF, 0x80000002, false}, {5, 0, true},  // base 0 is taken as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JamIndexFits(c.records, c.base), c.fits) << c.records << " from " << c.base;
  }
}

}  // namespace
}  // namespace kes
