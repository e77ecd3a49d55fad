// The JAM message base format: the byte layout of its four files and the
// encoding of their records.
//
//   <base>.jhr  base header (1024 bytes), then message headers (76 bytes),
//               each followed directly by its sub-fields
//   <base>.jdt  message texts
//   <base>.jdx  index: one 8-byte record per message number
//   <base>.jlr  last-read records, 16 bytes per user
//
// All numbers are little-endian.  Every record is encoded and decoded field
// by field; decoders check the size (and the signature where there is one)
// before anything else.
#ifndef KESTRUNE_BASES_JAM_JAM_FORMAT_H_
#define KESTRUNE_BASES_JAM_JAM_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kes {

// ---- sizes and fixed values ----
constexpr size_t kJamBaseHeaderSize = 1024;
constexpr size_t kJamBaseReservedSize = 1000;
constexpr size_t kJamMsgHeaderSize = 76;
constexpr size_t kJamSubfieldHeaderSize = 8;
constexpr size_t kJamIndexRecordSize = 8;
constexpr size_t kJamLastReadRecordSize = 16;
// The work buffer that holds the sub-fields of one message.
constexpr size_t kJamWorkBufferSize = 4096;

constexpr uint8_t kJamSignature[4] = {'J', 'A', 'M', 0};
constexpr uint16_t kJamRevision = 1;
// Header offset of an index record whose number holds no message.
constexpr uint32_t kJamNoOffset = 0xFFFFFFFF;
// "No value" of the CRC fields.
constexpr uint32_t kJamNoCrc = 0xFFFFFFFF;
// The most messages a base can hold here: messages are counted by the
// signed 32-bit indexes of the message area interface.  Message numbers and
// file offsets are 32-bit in the format; a base whose numbers, or an add
// whose offsets, would pass 32 bits is refused (JamIndexFits, the add).
constexpr uint32_t kJamMaxMessages = 0x7FFFFFFF;
// The largest message number, file offset and text length of the format.
constexpr uint32_t kJamMax32 = 0xFFFFFFFF;

// Whether an index of `records` records starting at message number
// base_msg_num can be addressed: at most kJamMaxMessages records, the last
// number at most kJamMax32.
bool JamIndexFits(uint64_t records, uint32_t base_msg_num);

// File name extensions, in the lower case Linux JAM programs open.
inline constexpr const char* kJamHeaderExt = ".jhr";
inline constexpr const char* kJamTextExt = ".jdt";
inline constexpr const char* kJamIndexExt = ".jdx";
inline constexpr const char* kJamLastReadExt = ".jlr";

// ---- sub-field identifiers ----
enum JamSubfieldId : uint16_t {
  kJamSfOAddress = 0,
  kJamSfDAddress = 1,
  kJamSfSenderName = 2,
  kJamSfReceiverName = 3,
  kJamSfMsgId = 4,
  kJamSfReplyId = 5,
  kJamSfSubject = 6,
  kJamSfPid = 7,
  kJamSfTrace = 8,  // VIA lines
  kJamSfFtsKludge = 2000,
  kJamSfSeenBy2D = 2001,
  kJamSfPath2D = 2002,
  kJamSfFlags = 2003,
  kJamSfTzUtcInfo = 2004,
};

// ---- attribute bits of the message header ----
enum JamAttr : uint32_t {
  kJamAttrLocal = 0x00000001,
  kJamAttrInTransit = 0x00000002,
  kJamAttrPrivate = 0x00000004,
  kJamAttrRead = 0x00000008,
  kJamAttrSent = 0x00000010,
  kJamAttrKillSent = 0x00000020,
  kJamAttrArchiveSent = 0x00000040,
  kJamAttrHold = 0x00000080,
  kJamAttrCrash = 0x00000100,
  kJamAttrImmediate = 0x00000200,
  kJamAttrDirect = 0x00000400,
  kJamAttrGate = 0x00000800,
  kJamAttrFileRequest = 0x00001000,
  kJamAttrFileAttach = 0x00002000,
  kJamAttrTruncFile = 0x00004000,
  kJamAttrKillFile = 0x00008000,
  kJamAttrReceiptReq = 0x00010000,
  kJamAttrConfirmReq = 0x00020000,
  kJamAttrOrphan = 0x00040000,
  kJamAttrTypeLocal = 0x00800000,
  kJamAttrTypeEcho = 0x01000000,
  kJamAttrTypeNet = 0x02000000,
  kJamAttrDeleted = 0x80000000,
};

// The FTS-0001 attribute word of a message <-> the JAM attribute dword.
// Bits without a counterpart are dropped in both directions; the type bits
// are not part of the conversion.
uint32_t FtsToJamAttr(uint32_t fts_attr);
uint32_t JamToFtsAttr(uint32_t jam_attr);
// The type bit written for an area kind (0 local, 1 echomail, 2 netmail);
// 0 for any other kind.
uint32_t JamTypeBit(uint8_t kind);

// What a decoder found wrong with a record.
enum class JamDecode {
  kOk,
  kTooShort,      // fewer bytes than the record
  kBadSignature,  // not "JAM\0"
  kBadRevision,   // message header revision other than 1
};

// ---- base header (first 1024 bytes of the .jhr) ----
struct JamBaseHeader {
  uint32_t date_created = 0;
  uint32_t mod_counter = 0;
  uint32_t active_msgs = 0;  // kept up to date but never relied upon
  uint32_t password_crc = kJamNoCrc;
  uint32_t base_msg_num = 1;
  std::array<uint8_t, kJamBaseReservedSize> reserved{};  // written back as read
};
void EncodeJamBaseHeader(const JamBaseHeader& h, uint8_t* out);  // kJamBaseHeaderSize bytes
// A stored base message number of 0 is taken as 1.
JamDecode DecodeJamBaseHeader(const uint8_t* in, size_t size, JamBaseHeader* h);

// ---- message header (76 bytes; its sub-fields follow) ----
struct JamMsgHeader {
  uint16_t revision = kJamRevision;
  uint16_t reserved_word = 0;
  uint32_t subfield_len = 0;
  uint32_t times_read = 0;
  uint32_t msgid_crc = kJamNoCrc;
  uint32_t reply_crc = kJamNoCrc;
  uint32_t reply_to = 0;
  uint32_t reply_first = 0;
  uint32_t reply_next = 0;
  uint32_t date_written = 0;
  uint32_t date_received = 0;
  uint32_t date_processed = 0;
  uint32_t msg_num = 0;
  uint32_t attribute = 0;
  uint32_t attribute2 = 0;
  uint32_t text_offset = 0;
  uint32_t text_len = 0;
  uint32_t password_crc = kJamNoCrc;
  uint32_t cost = 0;
};
void EncodeJamMsgHeader(const JamMsgHeader& h, uint8_t* out);  // kJamMsgHeaderSize bytes
// Checks size, then signature, then revision; *h is filled only on kOk.
JamDecode DecodeJamMsgHeader(const uint8_t* in, size_t size, JamMsgHeader* h);

// ---- sub-fields: 8-byte header (id, high id word, data length), data ----
// Writes one sub-field at buf[*pos] and advances *pos.  False, with nothing
// written, when it does not fit into buf_size bytes.
bool EncodeJamSubfield(uint16_t id, const std::string& data, uint8_t* buf, size_t buf_size,
                       size_t* pos);
// The sub-field that starts at buf[pos], when it lies completely within the
// first limit bytes: its identifier and the position and length of its data.
// False for a sub-field cut by the limit (a damaged or oversized header).
bool DecodeJamSubfield(const uint8_t* buf, size_t limit, size_t pos, uint16_t* id, size_t* data_pos,
                       size_t* data_len);

// ---- index record (.jdx) ----
struct JamIndexRecord {
  uint32_t user_crc = kJamNoCrc;  // CRC of the addressee's name
  uint32_t hdr_offset = kJamNoOffset;
};
void EncodeJamIndexRecord(const JamIndexRecord& r, uint8_t* out);
JamDecode DecodeJamIndexRecord(const uint8_t* in, size_t size, JamIndexRecord* r);

// ---- last-read record (.jlr) ----
struct JamLastRead {
  uint32_t user_crc = 0;
  uint32_t user_id = 0;  // the field that is searched
  uint32_t last_read = 0;
  uint32_t high_read = 0;
};
void EncodeJamLastRead(const JamLastRead& r, uint8_t* out);
JamDecode DecodeJamLastRead(const uint8_t* in, size_t size, JamLastRead* r);

}  // namespace kes

#endif  // KESTRUNE_BASES_JAM_JAM_FORMAT_H_
