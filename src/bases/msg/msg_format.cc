/*
 * Converts between TMessage header fields and the fixed 190-byte message header, and between a
 * message number and a 4-byte last-read record. Text fields go through EncodeFixedText and
 * DecodeTextField at their fixed widths. Numbers are little-endian 16-bit words through EncodeLE16
 * and DecodeLE16. Each decoder checks the size before writing anything.
 */
#include "bases/msg/msg_format.h"

#include <string>

#include "support/coding.h"

namespace kes {

// out needs kMsgHeaderSize bytes; the fields cover offsets 0 to 190 without gaps, so every byte is
// written and out needs no clearing first.
void EncodeMsgHeader(const TMessage& msg, uint8_t* out) {
  EncodeFixedText(out + kMsgFromOffset, kFromSize, msg.From);
  EncodeFixedText(out + kMsgToOffset, kToSize, msg.To);
  EncodeFixedText(out + kMsgSubjectOffset, kSubjectSize, msg.Subject);
  EncodeFixedText(out + kMsgDateOffset, kDateTimeSize, msg.DateTime);
  EncodeLE16(out + kMsgTimesReadOffset, msg.TimesRead);
  EncodeLE16(out + kMsgDestNodeOffset, msg.DestNode);
  EncodeLE16(out + kMsgOrigNodeOffset, msg.OrigNode);
  EncodeLE16(out + kMsgCostOffset, msg.Cost);
  EncodeLE16(out + kMsgOrigNetOffset, msg.OrigNet);
  EncodeLE16(out + kMsgDestNetOffset, msg.DestNet);
  EncodeLE16(out + kMsgDestZoneOffset, msg.DestZone);
  EncodeLE16(out + kMsgOrigZoneOffset, msg.OrigZone);
  EncodeLE16(out + kMsgDestPointOffset, msg.DestPoint);
  EncodeLE16(out + kMsgOrigPointOffset, msg.OrigPoint);
  // The casts keep the low 16 bits, so ReplyTo 0x12345 is stored as 0x2345.
  EncodeLE16(out + kMsgReplyToOffset, static_cast<uint16_t>(msg.ReplyTo));
  EncodeLE16(out + kMsgAttrOffset, static_cast<uint16_t>(msg.Attr));
  EncodeLE16(out + kMsgNextReplyOffset, static_cast<uint16_t>(msg.NextReply));
}

bool DecodeMsgHeader(const uint8_t* data, size_t size, TMessage* msg) {
  // Checked before any field is written; a 189-byte buffer fails and leaves msg as it was.
  if (size < kMsgHeaderSize) return false;
  msg->From = DecodeTextField(data + kMsgFromOffset, kFromSize);
  msg->To = DecodeTextField(data + kMsgToOffset, kToSize);
  msg->Subject = DecodeTextField(data + kMsgSubjectOffset, kSubjectSize);
  msg->DateTime = DecodeTextField(data + kMsgDateOffset, kDateTimeSize);
  msg->TimesRead = DecodeLE16(data + kMsgTimesReadOffset);
  msg->DestNode = DecodeLE16(data + kMsgDestNodeOffset);
  msg->OrigNode = DecodeLE16(data + kMsgOrigNodeOffset);
  msg->Cost = DecodeLE16(data + kMsgCostOffset);
  msg->OrigNet = DecodeLE16(data + kMsgOrigNetOffset);
  msg->DestNet = DecodeLE16(data + kMsgDestNetOffset);
  msg->DestZone = DecodeLE16(data + kMsgDestZoneOffset);
  msg->OrigZone = DecodeLE16(data + kMsgOrigZoneOffset);
  msg->DestPoint = DecodeLE16(data + kMsgDestPointOffset);
  msg->OrigPoint = DecodeLE16(data + kMsgOrigPointOffset);
  // A stored 0x8101 reads back as 0x8101 in the wider field.
  msg->ReplyTo = DecodeLE16(data + kMsgReplyToOffset);
  msg->Attr = DecodeLE16(data + kMsgAttrOffset);
  msg->NextReply = DecodeLE16(data + kMsgNextReplyOffset);
  return true;
}

void EncodeMsgLastRead(uint16_t number, uint8_t* out) {
  // Both words get the same value, so 0x1234 becomes the bytes 34 12 34 12.
  EncodeLE16(out, number);
  EncodeLE16(out + 2, number);
}

bool DecodeMsgLastRead(const uint8_t* data, size_t size, uint16_t* number) {
  if (size < kLastReadRecordSize) return false;
  *number = DecodeLE16(data);
  return true;
}

}  // namespace kes
