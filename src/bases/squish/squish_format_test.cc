/*
 * Checks the byte layout and value rules of the Squish format code. It covers hash values and case
 * folding, and the packing of date texts and clock readings with their range edges. For each
 * record it encodes, spot-checks raw bytes at fixed offsets, decodes back, and checks the error
 * codes for short or wrong input. Expected stamps are written as shift expressions so that each
 * bit field can be read off.
 */
#include "bases/squish/squish_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bases/msgbase.h"

namespace kes {
namespace {

// Capitals must hash like their lower-case letters; "abc" builds up 0x61, 0x672, 0x6783.
TEST(SquishHashTest, KnownValuesAndCaseFolding) {
  struct Case {
    const char* name;
    uint32_t hash;
  } cases[] = {
      {"abc", 0x6783},
      {"ABC", 0x6783},
      {"aBc", 0x6783},
      {"abcdefghij", 0x1ABEFEFA},  // the top-bits fold acts from the 7th letter on
      {"ABCDEFGHIJ", 0x1ABEFEFA},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SquishHash(c.name), c.hash) << c.name;
  // Only ASCII capitals fold: an accented capital (0x90) keeps its value.
  EXPECT_EQ(SquishHash("\x90"), 0x90u);
  // The name ends at its first NUL.
  EXPECT_EQ(SquishHash(std::string("abc\0def", 7)), 0x6783u);
}

// 0x2265 and 0x528F are 17 << 9 | 3 << 5 | 5 and 10 << 11 | 20 << 5 | 15, the packing of 5 Mar
// 1997 10:20:30; the other rows reuse them where only the year, the month name or the spacing
// differs.
TEST(SquishStampTest, FromFtsDateText) {
  struct Case {
    const char* text;
    uint16_t date, time;
  } cases[] = {
      {"05 Mar 97  10:20:30", 0x2265, 0x528F},
      // Two-digit years below 80 are this century and pack the true year.
      {"05 Mar 26  10:20:30", static_cast<uint16_t>((46 << 9) | (3 << 5) | 5), 0x528F},
      {"31 Dec 79  23:59:58", static_cast<uint16_t>((99 << 9) | (12 << 5) | 31),
       static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)},
      {"01 Jan 80  00:00:00", static_cast<uint16_t>((0 << 9) | (1 << 5) | 1), 0},
      // A month name that is not known gives month 0.
      {"05 Xyz 97  10:20:30", 0x2205, 0x528F},
      {"05 mar 97  10:20:31", 0x2265, 0x528F},  // seconds halved
      // Some programs write the day with a leading blank instead of a zero.
      {" 5 Mar 97  10:20:30", 0x2265, 0x528F},
  };
  for (const Case& c : cases) {
    SquishStamp s = SquishStampFromFtsDate(c.text);
    EXPECT_EQ(s.date, c.date) << c.text;
    EXPECT_EQ(s.time, c.time) << c.text;
  }
  // No readable year: no date rather than a wrong one.
  EXPECT_EQ(SquishStampFromFtsDate(""), SquishStamp{});
  // An unreadable year falls back to -1, which is below 1980, so the whole stamp stays zero even
  // though the time could be read.
  EXPECT_EQ(SquishStampFromFtsDate("05 Mar xx  10:20:30"), SquishStamp{});
}

TEST(SquishStampTest, FromClockAndRange) {
  LocalTime t;
  t.year = 2026;
  t.month = 7;
  t.day = 14;
  t.hour = 8;
  t.minute = 9;
  t.second = 10;
  SquishStamp s = SquishStampFromTime(t);
  EXPECT_EQ(s.date, (46 << 9) | (7 << 5) | 14);
  // Ten seconds pack as 5, since the field holds seconds / 2.
  EXPECT_EQ(s.time, (8 << 11) | (9 << 5) | 5);
  // One year on either side of the 1980..2107 range gives the zero stamp; 2107 itself still packs,
  // as year field 127.
  EXPECT_EQ(PackSquishStamp(1979, 1, 1, 0, 0, 0), SquishStamp{});
  EXPECT_EQ(PackSquishStamp(2108, 1, 1, 0, 0, 0), SquishStamp{});
  EXPECT_EQ(PackSquishStamp(2107, 12, 31, 0, 0, 0).date, (127 << 9) | (12 << 5) | 31);
}

// Every field, the reserved ones included, gets a distinct value so that the re-encode below
// proves no byte is lost or moved.
TEST(SquishRecordTest, BaseHeaderLayoutAndChecks) {
  SquishBaseHeader h;
  h.num_msg = h.high_msg = 3;
  h.skip_msg = 2;
  h.high_water = 7;
  h.uid = 9;
  h.base_name[0] = 'x';
  h.begin_frame = 256;
  h.last_frame = 600;
  h.free_frame = 400;
  h.last_free_frame = 500;
  h.end_frame = 900;
  h.max_msg = 100;
  h.keep_days = 60;
  h.reserved = 0x1234;
  h.reserved2[123] = 0x55;
  uint8_t b[kSquishBaseHeaderSize];
  EncodeSquishBaseHeader(h, b);
  EXPECT_EQ(DecodeLE16(b), 256);
  EXPECT_EQ(DecodeLE32(b + 12), 2u);
  EXPECT_EQ(b[24], 'x');
  EXPECT_EQ(DecodeLE32(b + 104), 256u);
  EXPECT_EQ(DecodeLE32(b + 120), 900u);
  EXPECT_EQ(DecodeLE16(b + 128), 60);
  EXPECT_EQ(DecodeLE16(b + 130), 28);
  EXPECT_EQ(b[255], 0x55);

  SquishBaseHeader d;
  ASSERT_EQ(DecodeSquishBaseHeader(b, sizeof b, &d), 0);
  uint8_t again[kSquishBaseHeaderSize];
  EncodeSquishBaseHeader(d, again);
  EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);

  // One byte short gives the short-record code before any signature check.
  EXPECT_EQ(DecodeSquishBaseHeader(b, 255, &d), 10038);
  b[0] = 1;  // length 257
  EXPECT_EQ(DecodeSquishBaseHeader(b, sizeof b, &d), kErrSqBadHeaderLength);
  b[0] = 0;
  // A frame header size of 27 instead of 28 is refused with its own code.
  b[130] = 27;
  EXPECT_EQ(DecodeSquishBaseHeader(b, sizeof b, &d), kErrSqBadFrameSize);
}

TEST(SquishRecordTest, FrameMessageAndIndexRoundTrip) {
  SquishFrameHeader f;
  f.next = 1;
  f.prev = 2;
  f.frame_length = 3;
  f.msg_length = 4;
  f.ctrl_length = 5;
  f.type = kFrameUpdate;
  uint8_t fb[kSquishFrameHeaderSize];
  EncodeSquishFrameHeader(f, fb);
  // The frame identifier is stored low byte first.
  EXPECT_EQ(fb[0], 0x53);
  EXPECT_EQ(fb[1], 0x44);
  EXPECT_EQ(fb[2], 0xAE);
  EXPECT_EQ(fb[3], 0xAF);
  SquishFrameHeader fd;
  ASSERT_EQ(DecodeSquishFrameHeader(fb, sizeof fb, &fd), 0);
  EXPECT_EQ(fd.ctrl_length, 5u);
  EXPECT_EQ(fd.type, kFrameUpdate);
  fb[3] = 0;
  EXPECT_EQ(DecodeSquishFrameHeader(fb, sizeof fb, &fd), kErrSqBadFrameId);

  SquishMsgHeader m;
  m.attr = 0x00020101;
  SetFieldText(&m.from, std::string(50, 'F'));  // cut to 35
  SetFieldText(&m.to, "Sysop");
  m.dest_point = 7;
  m.date_written = {0x2265, 0x528F};
  m.utc_offset = -60;
  m.reply_to = 11;
  m.replies[0] = 12;
  m.replies[8] = 13;
  m.umsgid = 14;
  SetFieldText(&m.fts_date, "05 Mar 97  10:20:30");
  uint8_t mb[kSquishMsgHeaderSize];
  EncodeSquishMsgHeader(m, mb);
  // From starts at offset 4; a 50-character name keeps 35 characters, the last at index 34, with
  // the NUL at index 35.
  EXPECT_EQ(mb[4 + 34], 'F');
  EXPECT_EQ(mb[4 + 35], 0);
  EXPECT_EQ(DecodeLE16(mb + 162), 7);
  EXPECT_EQ(DecodeLE16(mb + 164), 0x2265);
  EXPECT_EQ(DecodeLE32(mb + 174), 11u);
  EXPECT_EQ(DecodeLE32(mb + 178), 12u);
  EXPECT_EQ(DecodeLE32(mb + 214), 14u);
  // fts_date starts at 218, so its first byte is the text's leading '0'.
  EXPECT_EQ(mb[218], '0');
  SquishMsgHeader md;
  ASSERT_EQ(DecodeSquishMsgHeader(mb, sizeof mb, &md), 0);
  EXPECT_EQ(FieldText(md.from), std::string(35, 'F'));
  EXPECT_EQ(FieldText(md.to), "Sysop");
  EXPECT_EQ(md.utc_offset, -60);
  EXPECT_EQ(md.replies[8], 13u);
  EXPECT_EQ(FieldText(md.fts_date), "05 Mar 97  10:20:30");

  SquishIndexRecord r{100, 200, 300};
  uint8_t rb[kSquishIndexRecordSize];
  EncodeSquishIndexRecord(r, rb);
  SquishIndexRecord rd;
  ASSERT_EQ(DecodeSquishIndexRecord(rb, sizeof rb, &rd), 0);
  EXPECT_EQ(rd.offset, 100u);
  EXPECT_EQ(rd.umsgid, 200u);
  EXPECT_EQ(rd.hash, 300u);
  // Eleven bytes, one short of a record, must fail.
  EXPECT_NE(DecodeSquishIndexRecord(rb, 11, &rd), 0);
}

}  // namespace
}  // namespace kes
