/*
 * Converts the Squish records between their structs and little-endian byte buffers at fixed
 * offsets, packs dates into the two-word stamp and computes the name hash. Each Encode writes the
 * whole record without checks. Each Decode first checks the byte count and, where the record has
 * one, its signature, and fills the struct only after those checks pass. SquishStampFromFtsDate
 * splits a date text into numbers and hands them to PackSquishStamp, as SquishStampFromTime does
 * with a clock reading.
 */
#include "bases/squish/squish_format.h"

#include <cstring>

#include "bases/msgbase.h"
#include "platform/os_errors.h"
#include "support/dates.h"
#include "support/text.h"

namespace kes {

namespace {

// The short-record code that every Decode returns when n is below the record size; the tests
// expect it to be 10038.
constexpr uint16_t kErrShortRecord = kErrIoBase + static_cast<int>(kOsHandleEof);

template <size_t N>
void PutBytes(uint8_t* p, const std::array<uint8_t, N>& a) {
  std::memcpy(p, a.data(), N);
}
template <size_t N>
void GetBytes(const uint8_t* p, std::array<uint8_t, N>* a) {
  std::memcpy(a->data(), p, N);
}

void EncodeStamp(uint8_t* p, const SquishStamp& s) {
  EncodeLE16(p, s.date);
  EncodeLE16(p + 2, s.time);
}
SquishStamp DecodeStamp(const uint8_t* p) {
  SquishStamp s;
  s.date = DecodeLE16(p);
  s.time = DecodeLE16(p + 2);
  return s;
}

// A decimal number of a date piece; fallback when it cannot be read.
int DatePieceNumber(const std::string& piece, int fallback = 0) {
  int32_t v = 0;
  // An empty or non-numeric piece, such as a missing seconds part, gives the fallback instead of
  // failing the whole date.
  if (!StrToLong(piece, &v)) return fallback;
  return v;
}

}  // namespace

SquishStamp PackSquishStamp(int year, int month, int day, int hour, int minute, int second) {
  SquishStamp s;
  // Seven bits hold year - 1980, so 1980 packs as 0 and 2107 as 127; outside that range the
  // default all-zero stamp is returned.
  if (year < 1980 || year > 1980 + 127) return s;
  // Example: 5 Mar 1997 gives 17 << 9 | 3 << 5 | 5 = 0x2265, and 10:20:30 gives 10 << 11 | 20 << 5
  // | 15 = 0x528F; an odd second loses its last bit.
  s.date = static_cast<uint16_t>(((year - 1980) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
  s.time = static_cast<uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) |
                                 ((second / 2) & 0x1F));
  return s;
}

SquishStamp SquishStampFromFtsDate(const std::string& fts_date) {
  // Each month name starts at index 1 + 4 * (month - 1), so a match at index i maps back to month
  // (i + 3) / 4.
  static const char kMonths[] = "*JAN*FEB*MAR*APR*MAY*JUN*JUL*AUG*SEP*OCT*NOV*DEC";
  // The field ends at its first NUL.  A day written with a leading blank
  // (" 5 Mar 97") must not leave an empty first piece.
  std::string rest = Trim(fts_date.substr(0, fts_date.find('\0')));
  std::string day, month_name, year, hour, minute;
  // Day, month and year are split at blanks, then hour and minute at colons; whatever is left
  // after the second colon is the seconds.
  SplitAt(rest, &day, &rest, ' ');
  SplitAt(rest, &month_name, &rest, ' ');
  SplitAt(rest, &year, &rest, ' ');
  SplitAt(rest, &hour, &rest, ':');
  SplitAt(rest, &minute, &rest, ':');
  const std::string& seconds = rest;

  int month = 0;
  std::string upper = UpperCase(month_name);
  if (!upper.empty()) {
    const char* found = std::strstr(kMonths, upper.c_str());
    // Example: "MAR" is found at index 9, and (9 + 1 + 2) / 4 = 3; "JAN" at index 1 gives 1, and
    // "DEC" at index 45 gives 12.
    if (found != nullptr) month = static_cast<int>((found - kMonths + 1 + 2) / 4);
  }
  // Without a readable year there is no date (an all-zero stamp).
  int y = DatePieceNumber(year, -1);
  // Only years 0..99 are widened, so a four-digit year passes through unchanged; the -1 fallback
  // stays below 1980, and PackSquishStamp turns it into the zero stamp.
  if (y >= 0 && y < 100) y = ExpandYear(y);
  return PackSquishStamp(y, month, DatePieceNumber(day), DatePieceNumber(hour),
                         DatePieceNumber(minute), DatePieceNumber(seconds));
}

SquishStamp SquishStampFromTime(const LocalTime& t) {
  return PackSquishStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

uint32_t SquishHash(const std::string& name) {
  uint32_t h = 0;
  for (char ch : name) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c == 0) break;
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    // Example: "abc" gives 0x61, then 0x610 + 0x62 = 0x672, then 0x6720 + 0x63 = 0x6783.
    h = (h << 4) + c;
    // When bits 28..31 are set they are ORed back into bits 4..7; the high bits stay in place and
    // shift out of the 32-bit value later.
    uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h |= g;
      h |= g >> 24;
    }
  }
  return h & 0x7FFFFFFFu;
}

void EncodeSquishBaseHeader(const SquishBaseHeader& h, uint8_t* p) {
  // Offsets follow the 256-byte layout: base_name takes 80 bytes from 24 to 104, and reserved2
  // fills the last 124 bytes from 132 to 256.
  EncodeLE16(p + 0, h.length);
  EncodeLE16(p + 2, h.reserved);
  EncodeLE32(p + 4, h.num_msg);
  EncodeLE32(p + 8, h.high_msg);
  EncodeLE32(p + 12, h.skip_msg);
  EncodeLE32(p + 16, h.high_water);
  EncodeLE32(p + 20, h.uid);
  PutBytes(p + 24, h.base_name);
  EncodeLE32(p + 104, h.begin_frame);
  EncodeLE32(p + 108, h.last_frame);
  EncodeLE32(p + 112, h.free_frame);
  EncodeLE32(p + 116, h.last_free_frame);
  EncodeLE32(p + 120, h.end_frame);
  EncodeLE32(p + 124, h.max_msg);
  EncodeLE16(p + 128, h.keep_days);
  EncodeLE16(p + 130, h.frame_header_size);
  PutBytes(p + 132, h.reserved2);
}

uint16_t DecodeSquishBaseHeader(const uint8_t* p, size_t n, SquishBaseHeader* h) {
  if (n < kSquishBaseHeaderSize) return kErrShortRecord;
  // Both signature checks read the raw bytes before any field of h is written, so on any error h
  // keeps its old contents.
  if (DecodeLE16(p) != kSquishBaseHeaderSize) return kErrSqBadHeaderLength;
  if (DecodeLE16(p + 130) != kSquishFrameHeaderSize) return kErrSqBadFrameSize;
  h->length = DecodeLE16(p + 0);
  h->reserved = DecodeLE16(p + 2);
  h->num_msg = DecodeLE32(p + 4);
  h->high_msg = DecodeLE32(p + 8);
  h->skip_msg = DecodeLE32(p + 12);
  h->high_water = DecodeLE32(p + 16);
  h->uid = DecodeLE32(p + 20);
  GetBytes(p + 24, &h->base_name);
  h->begin_frame = DecodeLE32(p + 104);
  h->last_frame = DecodeLE32(p + 108);
  h->free_frame = DecodeLE32(p + 112);
  h->last_free_frame = DecodeLE32(p + 116);
  h->end_frame = DecodeLE32(p + 120);
  h->max_msg = DecodeLE32(p + 124);
  h->keep_days = DecodeLE16(p + 128);
  h->frame_header_size = DecodeLE16(p + 130);
  GetBytes(p + 132, &h->reserved2);
  return 0;
}

void EncodeSquishFrameHeader(const SquishFrameHeader& h, uint8_t* p) {
  EncodeLE32(p + 0, h.id);
  EncodeLE32(p + 4, h.next);
  EncodeLE32(p + 8, h.prev);
  EncodeLE32(p + 12, h.frame_length);
  EncodeLE32(p + 16, h.msg_length);
  EncodeLE32(p + 20, h.ctrl_length);
  EncodeLE16(p + 24, h.type);
  EncodeLE16(p + 26, h.reserved);
}

uint16_t DecodeSquishFrameHeader(const uint8_t* p, size_t n, SquishFrameHeader* h) {
  if (n < kSquishFrameHeaderSize) return kErrShortRecord;
  if (DecodeLE32(p) != kSquishFrameId) return kErrSqBadFrameId;
  h->id = DecodeLE32(p + 0);
  h->next = DecodeLE32(p + 4);
  h->prev = DecodeLE32(p + 8);
  h->frame_length = DecodeLE32(p + 12);
  h->msg_length = DecodeLE32(p + 16);
  h->ctrl_length = DecodeLE32(p + 20);
  h->type = DecodeLE16(p + 24);
  h->reserved = DecodeLE16(p + 26);
  return 0;
}

void EncodeSquishMsgHeader(const SquishMsgHeader& h, uint8_t* p) {
  EncodeLE32(p + 0, h.attr);
  // The text fields start at 4, 40 and 76, so from and to take 36 bytes each and subject takes 72,
  // ending at 148 where the addresses begin.
  PutBytes(p + 4, h.from);
  PutBytes(p + 40, h.to);
  PutBytes(p + 76, h.subject);
  EncodeLE16(p + 148, h.orig_zone);
  EncodeLE16(p + 150, h.orig_net);
  EncodeLE16(p + 152, h.orig_node);
  EncodeLE16(p + 154, h.orig_point);
  EncodeLE16(p + 156, h.dest_zone);
  EncodeLE16(p + 158, h.dest_net);
  EncodeLE16(p + 160, h.dest_node);
  EncodeLE16(p + 162, h.dest_point);
  EncodeStamp(p + 164, h.date_written);
  EncodeStamp(p + 168, h.date_arrived);
  // The signed offset is stored as its 16-bit two's complement and cast back to int16_t on decode,
  // so -60 round-trips.
  EncodeLE16(p + 172, static_cast<uint16_t>(h.utc_offset));
  EncodeLE32(p + 174, h.reply_to);
  // Nine replies of four bytes each fill 178..214; fts_date then takes the last 20 bytes, which
  // reaches the 238-byte record end.
  for (int i = 0; i < kSquishReplyCount; ++i) EncodeLE32(p + 178 + 4 * i, h.replies[i]);
  EncodeLE32(p + 214, h.umsgid);
  PutBytes(p + 218, h.fts_date);
}

uint16_t DecodeSquishMsgHeader(const uint8_t* p, size_t n, SquishMsgHeader* h) {
  if (n < kSquishMsgHeaderSize) return kErrShortRecord;
  h->attr = DecodeLE32(p + 0);
  GetBytes(p + 4, &h->from);
  GetBytes(p + 40, &h->to);
  GetBytes(p + 76, &h->subject);
  h->orig_zone = DecodeLE16(p + 148);
  h->orig_net = DecodeLE16(p + 150);
  h->orig_node = DecodeLE16(p + 152);
  h->orig_point = DecodeLE16(p + 154);
  h->dest_zone = DecodeLE16(p + 156);
  h->dest_net = DecodeLE16(p + 158);
  h->dest_node = DecodeLE16(p + 160);
  h->dest_point = DecodeLE16(p + 162);
  h->date_written = DecodeStamp(p + 164);
  h->date_arrived = DecodeStamp(p + 168);
  h->utc_offset = static_cast<int16_t>(DecodeLE16(p + 172));
  h->reply_to = DecodeLE32(p + 174);
  for (int i = 0; i < kSquishReplyCount; ++i) h->replies[i] = DecodeLE32(p + 178 + 4 * i);
  h->umsgid = DecodeLE32(p + 214);
  GetBytes(p + 218, &h->fts_date);
  return 0;
}

void EncodeSquishIndexRecord(const SquishIndexRecord& r, uint8_t* p) {
  EncodeLE32(p + 0, r.offset);
  EncodeLE32(p + 4, r.umsgid);
  EncodeLE32(p + 8, r.hash);
}

uint16_t DecodeSquishIndexRecord(const uint8_t* p, size_t n, SquishIndexRecord* r) {
  if (n < kSquishIndexRecordSize) return kErrShortRecord;
  r->offset = DecodeLE32(p + 0);
  r->umsgid = DecodeLE32(p + 4);
  r->hash = DecodeLE32(p + 8);
  return 0;
}

bool SquishFrameOffsetOk(uint32_t offset, uint32_t end) {
  // The sum is taken in 64 bits, so an offset near 0xFFFFFFFF cannot wrap around and pass; with
  // end 284, offset 256 fits and 257 does not.
  return offset >= kSquishBaseHeaderSize &&
         static_cast<uint64_t>(offset) + kSquishFrameHeaderSize <= end;
}

void EncodeSquishLastRead(uint32_t uid, uint8_t* p) { EncodeLE32(p, uid); }

uint16_t DecodeSquishLastRead(const uint8_t* p, size_t n, uint32_t* uid) {
  if (n < kSquishLastReadSize) return kErrShortRecord;
  *uid = DecodeLE32(p);
  return 0;
}

}  // namespace kes
