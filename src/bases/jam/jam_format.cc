/*
 * Converts the JAM base header, message headers, sub-fields, index records and last-read records
 * to and from their little-endian byte layouts, and maps attribute bits between the FTS and JAM
 * sets. Each decoder checks the size first, then the signature and, for message headers, the
 * revision, and writes nothing to the output struct unless every check passes. The encoders assume
 * the output has room for the whole record. A base message number of 0 is read and written as 1.
 */
#include "bases/jam/jam_format.h"

#include <cstring>

#include "support/coding.h"

namespace kes {

namespace {

// FTS attribute bit -> JAM attribute bit.
struct AttrPair {
  uint32_t fts;
  uint32_t jam;
};
// One pair per bit, used in both directions; FTS bit 0x0400 has no pair, so it is neither mapped
// nor produced.
constexpr AttrPair kAttrTable[] = {
    {0x0001, kJamAttrPrivate},    {0x0002, kJamAttrCrash},       {0x0004, kJamAttrRead},
    {0x0008, kJamAttrSent},       {0x0010, kJamAttrFileAttach},  {0x0020, kJamAttrInTransit},
    {0x0040, kJamAttrOrphan},     {0x0080, kJamAttrKillSent},    {0x0100, kJamAttrLocal},
    {0x0200, kJamAttrHold},       {0x0800, kJamAttrFileRequest}, {0x1000, kJamAttrReceiptReq},
    {0x2000, kJamAttrConfirmReq},
};

// Reads four bytes, so callers check the size first.
bool HasSignature(const uint8_t* in) { return std::memcmp(in, kJamSignature, 4) == 0; }

}  // namespace

// For example, 0x0081 gives kJamAttrPrivate | kJamAttrKillSent.
uint32_t FtsToJamAttr(uint32_t fts_attr) {
  uint32_t jam = 0;
  for (const AttrPair& p : kAttrTable) {
    if (fts_attr & p.fts) jam |= p.jam;
  }
  return jam;
}

// JAM bits without a pair in the table are dropped.
uint32_t JamToFtsAttr(uint32_t jam_attr) {
  uint32_t fts = 0;
  for (const AttrPair& p : kAttrTable) {
    if (jam_attr & p.jam) fts |= p.fts;
  }
  return fts;
}

// Kinds other than 0, 1 and 2 add no type bit.
uint32_t JamTypeBit(uint8_t kind) {
  switch (kind) {
    case 0:
      return kJamAttrTypeLocal;
    case 1:
      return kJamAttrTypeEcho;
    case 2:
      return kJamAttrTypeNet;
    default:
      return 0;
  }
}

// An index fits when its count is within kJamMaxMessages and its last number, first + records - 1,
// stays within kJamMax32; 64-bit arithmetic keeps that sum from wrapping. For example, base 1 with
// 10 records ends at number 10. Base 0 counts as 1.
bool JamIndexFits(uint64_t records, uint32_t base_msg_num) {
  if (records == 0) return true;
  const uint64_t first = base_msg_num == 0 ? 1 : base_msg_num;
  return records <= kJamMaxMessages && first + records - 1 <= kJamMax32;
}

// ---- base header ----

void EncodeJamBaseHeader(const JamBaseHeader& h, uint8_t* out) {
  std::memcpy(out, kJamSignature, 4);
  EncodeLE32(out + 4, h.date_created);
  EncodeLE32(out + 8, h.mod_counter);
  EncodeLE32(out + 12, h.active_msgs);
  EncodeLE32(out + 16, h.password_crc);
  EncodeLE32(out + 20, h.base_msg_num == 0 ? 1 : h.base_msg_num);
  // Reserved bytes are copied as they stand, so a read followed by a write keeps them.
  std::memcpy(out + 24, h.reserved.data(), kJamBaseReservedSize);
}

JamDecode DecodeJamBaseHeader(const uint8_t* in, size_t size, JamBaseHeader* h) {
  if (size < kJamBaseHeaderSize) return JamDecode::kTooShort;
  if (!HasSignature(in)) return JamDecode::kBadSignature;
  h->date_created = DecodeLE32(in + 4);
  h->mod_counter = DecodeLE32(in + 8);
  h->active_msgs = DecodeLE32(in + 12);
  h->password_crc = DecodeLE32(in + 16);
  h->base_msg_num = DecodeLE32(in + 20);
  if (h->base_msg_num == 0) h->base_msg_num = 1;
  std::memcpy(h->reserved.data(), in + 24, kJamBaseReservedSize);
  return JamDecode::kOk;
}

// ---- message header ----

void EncodeJamMsgHeader(const JamMsgHeader& h, uint8_t* out) {
  std::memcpy(out, kJamSignature, 4);
  EncodeLE16(out + 4, h.revision);
  EncodeLE16(out + 6, h.reserved_word);
  EncodeLE32(out + 8, h.subfield_len);
  EncodeLE32(out + 12, h.times_read);
  EncodeLE32(out + 16, h.msgid_crc);
  EncodeLE32(out + 20, h.reply_crc);
  EncodeLE32(out + 24, h.reply_to);
  EncodeLE32(out + 28, h.reply_first);
  EncodeLE32(out + 32, h.reply_next);
  EncodeLE32(out + 36, h.date_written);
  EncodeLE32(out + 40, h.date_received);
  EncodeLE32(out + 44, h.date_processed);
  EncodeLE32(out + 48, h.msg_num);
  EncodeLE32(out + 52, h.attribute);
  EncodeLE32(out + 56, h.attribute2);
  EncodeLE32(out + 60, h.text_offset);
  EncodeLE32(out + 64, h.text_len);
  EncodeLE32(out + 68, h.password_crc);
  EncodeLE32(out + 72, h.cost);
}

JamDecode DecodeJamMsgHeader(const uint8_t* in, size_t size, JamMsgHeader* h) {
  if (size < kJamMsgHeaderSize) return JamDecode::kTooShort;
  if (!HasSignature(in)) return JamDecode::kBadSignature;
  // The revision is checked before any field is stored, so a failed decode leaves h as it was.
  if (DecodeLE16(in + 4) != kJamRevision) return JamDecode::kBadRevision;
  h->revision = DecodeLE16(in + 4);
  h->reserved_word = DecodeLE16(in + 6);
  h->subfield_len = DecodeLE32(in + 8);
  h->times_read = DecodeLE32(in + 12);
  h->msgid_crc = DecodeLE32(in + 16);
  h->reply_crc = DecodeLE32(in + 20);
  h->reply_to = DecodeLE32(in + 24);
  h->reply_first = DecodeLE32(in + 28);
  h->reply_next = DecodeLE32(in + 32);
  h->date_written = DecodeLE32(in + 36);
  h->date_received = DecodeLE32(in + 40);
  h->date_processed = DecodeLE32(in + 44);
  h->msg_num = DecodeLE32(in + 48);
  h->attribute = DecodeLE32(in + 52);
  h->attribute2 = DecodeLE32(in + 56);
  h->text_offset = DecodeLE32(in + 60);
  h->text_len = DecodeLE32(in + 64);
  h->password_crc = DecodeLE32(in + 68);
  h->cost = DecodeLE32(in + 72);
  return JamDecode::kOk;
}

// ---- sub-fields ----

bool EncodeJamSubfield(uint16_t id, const std::string& data, uint8_t* buf, size_t buf_size,
                       size_t* pos) {
  // Tests *pos first so the subtraction cannot wrap. For example, with 4096 bytes, pos 2048 and
  // 2041 bytes of data, 2049 are needed but only 2048 remain: false, and pos is unchanged.
  if (*pos > buf_size || buf_size - *pos < kJamSubfieldHeaderSize + data.size()) return false;
  uint8_t* p = buf + *pos;
  EncodeLE16(p, id);
  EncodeLE16(p + 2, 0);
  EncodeLE32(p + 4, static_cast<uint32_t>(data.size()));
  if (!data.empty()) std::memcpy(p + kJamSubfieldHeaderSize, data.data(), data.size());
  *pos += kJamSubfieldHeaderSize + data.size();
  return true;
}

bool DecodeJamSubfield(const uint8_t* buf, size_t limit, size_t pos, uint16_t* id, size_t* data_pos,
                       size_t* data_len) {
  // The 8-byte header must lie below limit.
  if (pos > limit || limit - pos < kJamSubfieldHeaderSize) return false;
  uint32_t len = DecodeLE32(buf + pos + 4);
  // The remaining space is compared with the length read from the buffer without adding to it; a
  // sub-field cut by the limit gives false, which ends a search.
  if (limit - pos - kJamSubfieldHeaderSize < len) return false;
  *id = DecodeLE16(buf + pos);
  *data_pos = pos + kJamSubfieldHeaderSize;
  *data_len = len;
  return true;
}

// ---- index and last-read records ----

void EncodeJamIndexRecord(const JamIndexRecord& r, uint8_t* out) {
  EncodeLE32(out, r.user_crc);
  EncodeLE32(out + 4, r.hdr_offset);
}

JamDecode DecodeJamIndexRecord(const uint8_t* in, size_t size, JamIndexRecord* r) {
  if (size < kJamIndexRecordSize) return JamDecode::kTooShort;
  r->user_crc = DecodeLE32(in);
  r->hdr_offset = DecodeLE32(in + 4);
  return JamDecode::kOk;
}

void EncodeJamLastRead(const JamLastRead& r, uint8_t* out) {
  EncodeLE32(out, r.user_crc);
  EncodeLE32(out + 4, r.user_id);
  EncodeLE32(out + 8, r.last_read);
  EncodeLE32(out + 12, r.high_read);
}

JamDecode DecodeJamLastRead(const uint8_t* in, size_t size, JamLastRead* r) {
  if (size < kJamLastReadRecordSize) return JamDecode::kTooShort;
  r->user_crc = DecodeLE32(in);
  r->user_id = DecodeLE32(in + 4);
  r->last_read = DecodeLE32(in + 8);
  r->high_read = DecodeLE32(in + 12);
  return JamDecode::kOk;
}

}  // namespace kes
