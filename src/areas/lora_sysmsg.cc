/*
 * Fills a LoraMsgAreaRecord from one raw SysMsg.Dat record, reading each field at its fixed offset
 * and the two 16-bit words little-endian.
 */
#include "areas/lora_sysmsg.h"

#include "support/coding.h"

namespace kes {

bool DecodeLoraMsgAreaRecord(const uint8_t* data, size_t size, LoraMsgAreaRecord* record) {
  // Any other size is refused before reading, so no offset runs past the buffer.
  if (size != kLoraMsgAreaRecordSize) return false;
  record->description = DecodeFixedText(data + kLoraDescriptionOffset, kLoraDescriptionWidth);
  record->path = DecodeFixedText(data + kLoraPathOffset, kLoraPathWidth);
  record->flags = data[kLoraFlagsOffset];
  record->tag = DecodeFixedText(data + kLoraTagOffset, kLoraTagWidth);
  record->unsupported_word = DecodeLE16(data + kLoraUnsupportedWordOffset);
  record->board = data[kLoraBoardOffset];
  record->non_hudson_word = DecodeLE16(data + kLoraNonHudsonWordOffset);
  return true;
}

}  // namespace kes
