// The *.MSG format: the byte layout of a message file and of the last-read
// file beside it, with the one encode and one decode of each record.
//
// A message file is a 190-byte header followed by the body (control lines
// and text, lines ended by CR, normally ended by one NUL byte).  All numbers
// are little-endian 16-bit words.
#ifndef KESTRUNE_BASES_MSG_MSG_FORMAT_H_
#define KESTRUNE_BASES_MSG_MSG_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "bases/message.h"

namespace kes {

constexpr size_t kMsgHeaderSize = 190;

// Offsets of the header fields.
constexpr size_t kMsgFromOffset = 0;      // 36 bytes, NUL-terminated
constexpr size_t kMsgToOffset = 36;       // 36 bytes
constexpr size_t kMsgSubjectOffset = 72;  // 72 bytes
constexpr size_t kMsgDateOffset = 144;    // 20 bytes, FTS-0001 date text
constexpr size_t kMsgTimesReadOffset = 164;
constexpr size_t kMsgDestNodeOffset = 166;
constexpr size_t kMsgOrigNodeOffset = 168;
constexpr size_t kMsgCostOffset = 170;
constexpr size_t kMsgOrigNetOffset = 172;
constexpr size_t kMsgDestNetOffset = 174;
constexpr size_t kMsgDestZoneOffset = 176;
constexpr size_t kMsgOrigZoneOffset = 178;
constexpr size_t kMsgDestPointOffset = 180;
constexpr size_t kMsgOrigPointOffset = 182;
constexpr size_t kMsgReplyToOffset = 184;
constexpr size_t kMsgAttrOffset = 186;
constexpr size_t kMsgNextReplyOffset = 188;

// The most body bytes a message read from a file keeps.
constexpr size_t kMsgMaxBody = 65530;

// Last-read file ("lastread" in the area's directory): one 4-byte record per
// user number (record n at 4 * n), two equal 16-bit words holding the last
// message number read.
constexpr size_t kLastReadRecordSize = 4;

// Writes the header of msg into out[0..kMsgHeaderSize).  Texts longer than
// their field minus its NUL are cut; the rest of each text field is zero.
// TimesRead is written as it is; ReplyTo, Attr and NextReply keep their low
// 16 bits.
void EncodeMsgHeader(const TMessage& msg, uint8_t* out);

// Fills the header fields of msg from size bytes at data.  False (msg
// untouched) when fewer than kMsgHeaderSize bytes are given.  A text field
// ends at its first NUL; bytes after it are ignored (tossers leave whatever
// was in their memory there), and a field without any NUL keeps at most its
// width minus one bytes, like every text of a message.  TimesRead is the
// stored value; ReplyTo, Attr and NextReply are zero-extended.
bool DecodeMsgHeader(const uint8_t* data, size_t size, TMessage* msg);

// Writes the last-read record of message number into out[0..4): the number
// in both words.
void EncodeMsgLastRead(uint16_t number, uint8_t* out);
// The number of a last-read record (its first word).  False (number
// untouched) when fewer than kLastReadRecordSize bytes are given.
bool DecodeMsgLastRead(const uint8_t* data, size_t size, uint16_t* number);

}  // namespace kes

#endif  // KESTRUNE_BASES_MSG_MSG_FORMAT_H_
