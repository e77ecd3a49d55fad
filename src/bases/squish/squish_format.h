// Byte layout of the Squish message base files.
//
//   <base>.sqd  one 256-byte base header, then frames: a 28-byte frame
//               header followed by frame_length bytes.  A message frame
//               holds a 238-byte message header, the control information
//               and the text; a free frame holds nothing of value.
//   <base>.sqi  one 12-byte index record per message, in message order.
//   <base>.sql  one 32-bit unique id per user number: the last message read.
//
// All numbers are little-endian.  Each record has one Encode and one Decode
// function working on a byte buffer; Decode checks the size and the
// signature first and returns 0 or the MsgBErr code of the problem
// (TSquishFile turns it into its BaseStatus).
#ifndef KESTRUNE_BASES_SQUISH_SQUISH_FORMAT_H_
#define KESTRUNE_BASES_SQUISH_SQUISH_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"
#include "support/coding.h"
#include "support/text.h"

namespace kes {

constexpr size_t kSquishBaseHeaderSize = 256;
constexpr size_t kSquishFrameHeaderSize = 28;
constexpr size_t kSquishMsgHeaderSize = 238;
constexpr size_t kSquishIndexRecordSize = 12;
constexpr size_t kSquishLastReadSize = 4;

constexpr uint32_t kSquishFrameId = 0xAFAE4453;

// Frame types.  Compressed frames (2) are neither read nor written.
constexpr uint16_t kFrameNormal = 0;
constexpr uint16_t kFrameFree = 1;
constexpr uint16_t kFrameCompressed = 2;
constexpr uint16_t kFrameUpdate = 3;

// Set on every message this program writes: the unique id field is valid.
constexpr uint32_t kAttrUidValid = 0x00020000;

// The longest message text ReadMessage hands out.
constexpr uint32_t kSquishMaxText = 65520;

// Widths of the text fields of the headers, NUL included.
constexpr size_t kSquishBaseNameSize = 80;
constexpr size_t kSquishNameSize = kNameFieldSize;
constexpr size_t kSquishSubjectSize = kSubjectFieldSize;
constexpr size_t kSquishDateSize = 20;
constexpr int kSquishReplyCount = 9;

// MsgBErr codes of the format (stored as they are: BaseStatus::Code).
enum SquishError : uint16_t {
  kErrSqBadHeaderLength = 501,  // base header length is not 256
  kErrSqBadFrameId = 502,       // frame identifier wrong
  kErrSqUidNotFound = 503,      // unique id not in the index
  kErrSqBadFrameSize = 504,     // frame header size in the base header is not 28
  kErrSqHeaderNotLocked = 507,  // base header to be written without the lock
  kErrSqBadFrameType = 508,     // frame of an unknown type to be written
  // Damage found before anything was written; the operation is refused so
  // that the base is not made worse.
  kErrSqBadFrame = 510,   // a frame's offsets, lengths, type or links disagree
  kErrSqBadIndex = 511,   // the .sqi or the header counts disagree with each other
};

// A packed date and time, date word first.
struct SquishStamp {
  uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
  bool operator==(const SquishStamp&) const = default;
};

// Packs the six numbers; each is masked to its bit field so that a bad
// value cannot spill into its neighbours.  A year outside 1980..2107 gives
// an all-zero stamp (no date).
SquishStamp PackSquishStamp(int year, int month, int day, int hour, int minute, int second);
// The stamp of an FTS-0001 date text ("05 Mar 97  10:20:30", the day also
// with a leading blank).  Two-digit years follow the program's window (96 is
// 1996, 26 is 2026); a month name that is not known gives month 0; other
// unreadable numbers count as 0, an unreadable year gives the all-zero stamp.
SquishStamp SquishStampFromFtsDate(const std::string& fts_date);
SquishStamp SquishStampFromTime(const LocalTime& t);

// The Squish hash of a To name (up to its first NUL); ASCII capitals are
// folded to lower case first, nothing else.
uint32_t SquishHash(const std::string& name);

struct SquishBaseHeader {
  uint16_t length = kSquishBaseHeaderSize;
  uint16_t reserved = 0;
  uint32_t num_msg = 0;
  uint32_t high_msg = 0;
  uint32_t skip_msg = 0;
  uint32_t high_water = 0;
  uint32_t uid = 1;  // next unique id
  std::array<uint8_t, kSquishBaseNameSize> base_name{};  // raw, written back as read
  uint32_t begin_frame = 0;
  uint32_t last_frame = 0;
  uint32_t free_frame = 0;
  uint32_t last_free_frame = 0;
  uint32_t end_frame = kSquishBaseHeaderSize;
  uint32_t max_msg = 0;
  uint16_t keep_days = 0;
  uint16_t frame_header_size = kSquishFrameHeaderSize;
  std::array<uint8_t, 124> reserved2{};
};

struct SquishFrameHeader {
  uint32_t id = kSquishFrameId;
  uint32_t next = 0;
  uint32_t prev = 0;
  uint32_t frame_length = 0;  // bytes after the frame header
  uint32_t msg_length = 0;    // bytes in use: 238 + control + text
  uint32_t ctrl_length = 0;
  uint16_t type = kFrameNormal;
  uint16_t reserved = 0;
};

struct SquishMsgHeader {
  uint32_t attr = 0;
  std::array<uint8_t, kSquishNameSize> from{};
  std::array<uint8_t, kSquishNameSize> to{};
  std::array<uint8_t, kSquishSubjectSize> subject{};
  uint16_t orig_zone = 0, orig_net = 0, orig_node = 0, orig_point = 0;
  uint16_t dest_zone = 0, dest_net = 0, dest_node = 0, dest_point = 0;
  SquishStamp date_written;
  SquishStamp date_arrived;
  int16_t utc_offset = 0;
  uint32_t reply_to = 0;
  std::array<uint32_t, kSquishReplyCount> replies{};
  uint32_t umsgid = 0;
  std::array<uint8_t, kSquishDateSize> fts_date{};
};

struct SquishIndexRecord {
  uint32_t offset = 0;
  uint32_t umsgid = 0;
  uint32_t hash = 0;
};

// Encoders write exactly the record size at p.
void EncodeSquishBaseHeader(const SquishBaseHeader& h, uint8_t* p);
void EncodeSquishFrameHeader(const SquishFrameHeader& h, uint8_t* p);
void EncodeSquishMsgHeader(const SquishMsgHeader& h, uint8_t* p);
void EncodeSquishIndexRecord(const SquishIndexRecord& r, uint8_t* p);

// Decoders: n is the number of bytes available at p.  Too few bytes give
// 10000 + the end-of-file error; a wrong base header length 501, a wrong
// frame header size 504, a wrong frame identifier 502.  The record is
// filled only on success (0).
uint16_t DecodeSquishBaseHeader(const uint8_t* p, size_t n, SquishBaseHeader* h);
uint16_t DecodeSquishFrameHeader(const uint8_t* p, size_t n, SquishFrameHeader* h);
uint16_t DecodeSquishMsgHeader(const uint8_t* p, size_t n, SquishMsgHeader* h);
uint16_t DecodeSquishIndexRecord(const uint8_t* p, size_t n, SquishIndexRecord* r);

// A frame header fits at offset: past the base header, and ending before
// end (the end offset of the base header).
bool SquishFrameOffsetOk(uint32_t offset, uint32_t end);

// The .sql record: the unique id of the last message read, 0 for none.
void EncodeSquishLastRead(uint32_t uid, uint8_t* p);
uint16_t DecodeSquishLastRead(const uint8_t* p, size_t n, uint32_t* uid);

// Text of a fixed field (DecodeTextField): the bytes up to the first NUL,
// at most width - 1.
template <size_t N>
std::string FieldText(const std::array<uint8_t, N>& field) {
  return DecodeTextField(field.data(), N);
}
// Stores text cut to width - 1 characters, NUL-filled.
template <size_t N>
void SetFieldText(std::array<uint8_t, N>* field, const std::string& text) {
  EncodeFixedText(field->data(), N, text);
}

}  // namespace kes

#endif  // KESTRUNE_BASES_SQUISH_SQUISH_FORMAT_H_
