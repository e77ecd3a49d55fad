// One message area record of a Lora SysMsg.Dat file: 512 bytes, no file
// header.  Only the fields below are used; every other byte is ignored.
#ifndef KESTRUNE_AREAS_LORA_SYSMSG_H_
#define KESTRUNE_AREAS_LORA_SYSMSG_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kes {

constexpr size_t kLoraMsgAreaRecordSize = 512;

// Byte layout (offset, width) of the fields used.
constexpr size_t kLoraDescriptionOffset = 0;
constexpr size_t kLoraDescriptionWidth = 72;
constexpr size_t kLoraPathOffset = 72;
constexpr size_t kLoraPathWidth = 96;
constexpr size_t kLoraFlagsOffset = 168;
constexpr size_t kLoraTagOffset = 171;
constexpr size_t kLoraTagWidth = 32;
constexpr size_t kLoraUnsupportedWordOffset = 203;  // 16 bits; must be 0
constexpr size_t kLoraBoardOffset = 205;            // 8 bits; 0 = not Hudson
constexpr size_t kLoraNonHudsonWordOffset = 483;    // 16 bits; must be 0

// Bits of the flags byte.
constexpr uint8_t kLoraFlagEchoMail = 1;
constexpr uint8_t kLoraFlagNetMail = 2;
constexpr uint8_t kLoraFlagSquish = 64;

struct LoraMsgAreaRecord {
  std::string description;
  std::string path;
  uint8_t flags = 0;
  std::string tag;
  uint16_t unsupported_word = 0;
  uint8_t board = 0;
  uint16_t non_hudson_word = 0;
};

// Decodes one record from exactly kLoraMsgAreaRecordSize bytes.  Texts end
// at their first NUL (a field without one is taken whole).  False when size
// is not a whole record.
bool DecodeLoraMsgAreaRecord(const uint8_t* data, size_t size, LoraMsgAreaRecord* record);

}  // namespace kes

#endif  // KESTRUNE_AREAS_LORA_SYSMSG_H_
