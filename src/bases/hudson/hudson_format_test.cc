// The Hudson records: round trips byte for byte, decoders refusing short
// buffers, text blocks at their boundaries, dates and attributes both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bases/hudson/hudson_format.h"
#include "bases/message.h"

namespace kes {
namespace {

// Lets a string's bytes be passed to the decoders, which take unsigned buffers. The pointer is
// valid only while the string lives, so a temporary passed in must be used within the same full
// expression.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(HudsonFormatTest, RecordsRoundTripAtTheirOffsets) {
  HudsonInfo info;
  info.high = 700;
  info.total = 650;
  info.active[0] = 1;
  info.active[199] = 0xBEEF;
  // Filling the buffer with 0xAA first means any byte the encoder failed to write would show up in
  // the byte comparisons and the decode.
  std::string buf(kHudsonInfoSize, '\xAA');
  EncodeHudsonInfo(info, reinterpret_cast<uint8_t*>(buf.data()));
  // Little-endian words in this order: low 1 gives 01 00, high 700 (0x02BC) gives BC 02, total 650
  // (0x028A) gives 8A 02, and board 1's count of 1 gives 01 00.
  EXPECT_EQ(buf.substr(0, 8), std::string("\x01\x00\xBC\x02\x8A\x02\x01\x00", 8));
  EXPECT_EQ(buf.substr(404, 2), "\xEF\xBE");  // board 200 at 6 + 2 * 199
  HudsonInfo back;
  ASSERT_TRUE(DecodeHudsonInfo(U(buf), buf.size(), &back));
  EXPECT_EQ(back, info);

  HudsonHeader h;
  h.number = 0x1234;
  h.prev_reply = 2;
  h.next_reply = 3;
  h.times_read = 4;
  h.first_block = 0x0506;
  h.block_count = 7;
  h.dest_net = 8, h.dest_node = 9, h.orig_net = 10, h.orig_node = 11;
  h.dest_zone = 12, h.orig_zone = 13;
  h.cost = 14;
  h.msg_attr = 0x48, h.net_attr = 0x81, h.board = 200;
  h.post_time = "10:20";
  h.post_date = "03-05-97";
  h.to = "All";
  h.from = "Kes Tester";
  h.subject = std::string(72, 's');
  std::string hb(kHudsonHeaderSize, '\xAA');
  EncodeHudsonHeader(h, reinterpret_cast<uint8_t*>(hb.data()));
  EXPECT_EQ(hb.substr(0, 2), "\x34\x12");
  // first_block follows four words (number, prev_reply, next_reply, times_read), so it starts at
  // offset 8.
  EXPECT_EQ(hb.substr(8, 2), "\x06\x05");
  // Ten words fill bytes 0 to 19. Then come dest_zone 0x0C, orig_zone 0x0D, cost 14 as 0E 00, the
  // two attribute bytes, and board 200 as 0xC8.
  EXPECT_EQ(hb.substr(20, 7), std::string("\x0C\x0D\x0E\x00\x48\x81\xC8", 7));
  EXPECT_EQ(hb.substr(27, 6), "\x05" "10:20");
  EXPECT_EQ(hb.substr(33, 9), "\x08" "03-05-97");
  // The addressee field is 36 bytes from offset 42: length 3, "All", then NUL fill.
  EXPECT_EQ(hb.substr(42, 5), std::string("\x03" "All\0", 5));
  EXPECT_EQ(hb.substr(78, 11), "\x0AKes Tester");
  // The sender field spans 78 to 113, so the subject starts at 114. Its 73 bytes end exactly at
  // the header size, 187, and 72 characters fill it.
  EXPECT_EQ(static_cast<uint8_t>(hb[114]), 72);
  HudsonHeader hback;
  ASSERT_TRUE(DecodeHudsonHeader(U(hb), hb.size(), &hback));
  EXPECT_EQ(hback, h);

  std::string ib(kHudsonIndexSize, '\0');
  // A deleted number with the top board shows that both index fields span their whole width.
  EncodeHudsonIndex({0xFFFF, 200}, reinterpret_cast<uint8_t*>(ib.data()));
  EXPECT_EQ(ib, "\xFF\xFF\xC8");
  HudsonIndex iback;
  ASSERT_TRUE(DecodeHudsonIndex(U(ib), ib.size(), &iback));
  EXPECT_EQ(iback, (HudsonIndex{0xFFFF, 200}));

  HudsonLastRead lr{};
  lr[6] = 42;
  std::string lb(kHudsonLastReadSize, '\0');
  EncodeHudsonLastRead(lr, reinterpret_cast<uint8_t*>(lb.data()));
  // Board 7 is at index 6, so its word starts at byte 12; 42 is 0x2A.
  EXPECT_EQ(lb.substr(12, 2), std::string("\x2A\x00", 2));
  HudsonLastRead lback;
  ASSERT_TRUE(DecodeHudsonLastRead(U(lb), lb.size(), &lback));
  EXPECT_EQ(lback, lr);

  std::string tb(kHudsonToIdxSize, '\0'), name;
  EncodeHudsonToIdx("* Deleted *", reinterpret_cast<uint8_t*>(tb.data()));
  ASSERT_TRUE(DecodeHudsonToIdx(U(tb), tb.size(), &name));
  EXPECT_EQ(name, "* Deleted *");
  uint16_t rec = 0;
  // The bytes 10 27 are the word 0x2710, which is 10000.
  ASSERT_TRUE(DecodeHudsonExportEntry(U(std::string("\x10\x27")), 2, &rec));
  EXPECT_EQ(rec, 10000);
}

TEST(HudsonFormatTest, DecodersRefuseShortBuffersAndClampLengths) {
  const std::string zeros(kHudsonInfoSize, '\0');
  HudsonInfo info;
  HudsonHeader h;
  HudsonIndex i;
  HudsonLastRead lr;
  std::string name;
  uint16_t w;
  // Each call gets a length one byte short of its record (2 of 3 for the index, 35 of 36 for the
  // name, 1 of 2 for the export entry), and each must refuse it.
  EXPECT_FALSE(DecodeHudsonInfo(U(zeros), kHudsonInfoSize - 1, &info));
  EXPECT_FALSE(DecodeHudsonHeader(U(zeros), kHudsonHeaderSize - 1, &h));
  EXPECT_FALSE(DecodeHudsonIndex(U(zeros), 2, &i));
  EXPECT_FALSE(DecodeHudsonLastRead(U(zeros), kHudsonLastReadSize - 1, &lr));
  EXPECT_FALSE(DecodeHudsonToIdx(U(zeros), 35, &name));
  EXPECT_FALSE(DecodeHudsonExportEntry(U(zeros), 1, &w));

  // A length byte beyond its field never reads into the next field.
  std::string hb(kHudsonHeaderSize, 'x');
  // The time field is 6 wide, so 255 is clamped to 5.
  hb[27] = '\xFF';   // time: at most 5
  // A claimed 80 (0x50) is clamped to 35, the addressee width minus its length byte.
  hb[42] = '\x50';   // addressee: at most 35
  hb[114] = '\xFF';  // subject: at most 72
  ASSERT_TRUE(DecodeHudsonHeader(U(hb), hb.size(), &h));
  EXPECT_EQ(h.post_time.size(), 5u);
  EXPECT_EQ(h.to.size(), 35u);
  EXPECT_EQ(h.subject.size(), 72u);
  // Longer texts are cut to the field.
  EncodeHudsonText(reinterpret_cast<uint8_t*>(hb.data()), kHudsonNameSize, std::string(50, 'n'));
  // Fifty characters into a 36-byte field keep 35 of them. Byte 36 belongs to the next field and
  // keeps its 'x'.
  EXPECT_EQ(static_cast<uint8_t>(hb[0]), 35);
  EXPECT_EQ(hb[36], 'x');
}

// Block counts, the length byte of each block, and the text read back, for
// bodies at the boundaries of the format.
TEST(HudsonFormatTest, TextBlocksAtTheirBoundaries) {
  // Sixty-four blocks of 255 hold 16320 characters. 16319 plus the added CR fills them exactly,
  // and anything longer must be cut.
  const std::string a254(254, 'a'), a255(255, 'a'), a16319(16319, 'a');
  const struct {
    const char* name;
    std::string body;
    std::vector<int> lengths;  // length byte of each block
    std::string read;
  } cases[] = {
      {"empty: one empty block, no CR", "", {0}, ""},
      {"a CR is added", "Hi", {3}, "Hi\r"},
      {"LF does not end a line", "Hi\n", {4}, "Hi\n\r"},
      {"soft CR does not end a line", "Hi\x8D", {4}, "Hi\x8D\r"},
      {"254 + CR", a254, {255}, a254 + "\r"},
      {"255 ending in CR: one block", a254 + "\r", {255}, a254 + "\r"},
      {"255 not ending in CR: the CR alone in block 2", a255, {255, 1}, a255 + "\r"},
      {"256", a255 + "\r", {255, 1}, a255 + "\r"},
      {"64 full blocks", a16319 + "\r", std::vector<int>(64, 255), a16319 + "\r"},
      {"longer: cut, the CR last", a16319 + "bbbb", std::vector<int>(64, 255), a16319 + "\r"},
      {"longer ending in CR", a16319 + "bbb\r", std::vector<int>(64, 255), a16319 + "\r"},
      {"longer, last character kept", a16319 + "bb\n", std::vector<int>(64, 255), a16319 + "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string blocks = EncodeHudsonBlocks(c.body);
    // Every block takes 256 bytes, its length byte included, whatever that length is.
    ASSERT_EQ(blocks.size(), c.lengths.size() * kHudsonBlockSize);
    for (size_t k = 0; k < c.lengths.size(); ++k) {
      EXPECT_EQ(static_cast<uint8_t>(blocks[k * kHudsonBlockSize]), c.lengths[k]) << k;
    }
    EXPECT_EQ(DecodeHudsonBlocks(U(blocks), c.lengths.size()), c.read);
  }
  // In the 64th block the final position holds the last character written
  // (no CR is added after a CR LF).
  std::string blocks = EncodeHudsonBlocks(a16319 + "xyz\r\n");
  EXPECT_EQ(blocks.back(), '\n');
}

TEST(HudsonFormatTest, DecodingReadsAtMost64Blocks) {
  std::string blocks = EncodeHudsonBlocks(std::string(16319, 'a') + "\r");
  blocks += EncodeHudsonBlocks("more");
  // Sixty-five blocks are offered, but only 64 are read: 16319 characters and the CR give 16320.
  // The block holding "more" is ignored.
  EXPECT_EQ(DecodeHudsonBlocks(U(blocks), 65).size(), 16320u);
  // Blocks of length 0 in between are passed over.
  std::string gap = EncodeHudsonBlocks("ab\r") + EncodeHudsonBlocks("") + EncodeHudsonBlocks("c\r");
  // The middle block, made from an empty body, has length 0 and adds nothing between "ab\r" and
  // "c\r".
  EXPECT_EQ(DecodeHudsonBlocks(U(gap), 3), "ab\rc\r");
}

TEST(HudsonFormatTest, PostDateReadsAsAnFtsDate) {
  const struct {
    const char* date;
    const char* time;
    const char* fts;
  } cases[] = {
      {"03-05-97", "10:20", "05 mar 97  10:20:00"},
      {"12-31-99", "23:59", "31 dec 99  23:59:00"},
      {"13-01-00", "00:00", "01 jan 00  00:00:00"},  // no month 13: January
      {"xx-02-03", "01:02", "02 jan 03  01:02:00"},
  };
  // Post dates are mm-dd-yy. "03-05-97" becomes day 05 of March, and the seconds always read 00.
  // An unreadable month field such as "xx" falls back to January, as month 13 does.
  for (const auto& c : cases) EXPECT_EQ(HudsonDateToFts(c.date, c.time), c.fts) << c.date;
}

TEST(HudsonFormatTest, FtsDatesAreWrittenAsPeersReadThem) {
  LocalTime now;
  // Every unreadable case must give this fixed now, written as a two-digit-year post date and an
  // hh:mm time.
  now.year = 2026, now.month = 1, now.day = 2, now.hour = 3, now.minute = 4;
  const struct {
    const char* fts;
    const char* date;
    const char* time;
  } cases[] = {
      {"05 Mar 97  10:20:30", "03-05-97", "10:20"},
      {"5 Mar 97  10:20:30", "03-05-97", "10:20"},      // one-digit day
      {" 5 Mar 97  10:20:30", "03-05-97", "10:20"},
      {"Wed  5 Mar 97 10:20", "03-05-97", "10:20"},     // SEAdog, with a weekday
      {"05 Mar 1997 10:20:30", "03-05-97", "10:20"},    // four-digit year
      {"31 dec 05  23:59:59", "12-31-05", "23:59"},
      {"5 Mar 97  9:05:00", "03-05-97", "09:05"},
      {"", "01-02-26", "03:04"},                         // unreadable: now
      {"garbage", "01-02-26", "03:04"},
      {"05 Xyz 97  10:20:30", "01-02-26", "03:04"},
      {"05 Mar 97", "01-02-26", "03:04"},
      {"45 Mar 97  10:20:30", "01-02-26", "03:04"},
      {"05 Mar 97  25:20:30", "01-02-26", "03:04"},
  };
  for (const auto& c : cases) {
    std::string date, time;
    FtsToHudsonDate(c.fts, now, &date, &time);
    EXPECT_EQ(date, c.date) << c.fts;
    EXPECT_EQ(time, c.time) << c.fts;
  }
}

TEST(HudsonFormatTest, AttributesBothWays) {
  const struct {
    uint32_t attr;
    uint8_t msg, net;
  } cases[] = {
      {kAttrLocal, 0x40, 0},
      {kAttrReceived, 0x10, 0},
      {kAttrPrivate, 0x08, 0},
      {kAttrCrash, 0, 0x08},
      {kAttrKillSent, 0, 0x01},
      {kAttrSent, 0, 0x02},
      {kAttrFileAttached, 0, 0x04},
      {kAttrReturnReceiptRequest, 0, 0x10},
      {kAttrAuditRequest, 0, 0x20},
      {kAttrIsReturnReceipt, 0, 0x40},
      {kAttrFileRequest, 0, 0x80},
      {kAttrHold | kAttrInTransit, 0, 0},  // no place in the format
  };
  for (const auto& c : cases) {
    // Starting with the deleted bit set shows that the conversion only touches the bits the
    // message flags carry.
    uint8_t msg = 0x01, net = 0;  // the deleted bit is left alone
    HudsonAttrFromMsg(c.attr, &msg, &net);
    EXPECT_EQ(msg, c.msg | 0x01) << c.attr;
    EXPECT_EQ(net, c.net) << c.attr;
    // Hold and in-transit have no bits in either byte, so they are lost on the way back.
    EXPECT_EQ(HudsonAttrToMsg(c.msg, c.net), c.attr & ~uint32_t{kAttrHold | kAttrInTransit});
  }
}

TEST(HudsonFormatTest, KindSetsTheExportBits) {
  const struct {
    uint8_t kind;
    bool mark;
    uint8_t in, out;
  } cases[] = {
      {kHudsonLocal, true, 0x26 | 0x40, 0x40},
      {kHudsonEchoMail, true, 0x06, 0x20},
      {kHudsonEchoMail, false, 0x00, 0x00},
      {kHudsonNetMail, true, 0x20, 0x06},
      {kHudsonNetMail, false, 0x20, 0x04},
  };
  for (const auto& c : cases) {
    // The kind is widened to int because streaming a uint8_t prints it as a character.
    EXPECT_EQ(HudsonKindAttr(c.in, c.kind, c.mark), c.out) << int{c.kind} << c.mark;
  }
}

}  // namespace
}  // namespace kes
