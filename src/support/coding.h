// Little-endian encoding of on-disk record fields.  Every record of the base
// formats is encoded and decoded field by field with these helpers; no
// structure is ever read or written as a block of memory.
#ifndef KESTRUNE_SUPPORT_CODING_H_
#define KESTRUNE_SUPPORT_CODING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kes {

inline void EncodeLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t DecodeLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t DecodeLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Copies text into a fixed NUL-terminated field of width bytes: at most
// width-1 characters, the rest of the field filled with NUL.
inline void EncodeFixedText(uint8_t* p, size_t width, const std::string& text) {
  std::memset(p, 0, width);
  size_t n = text.size() < width ? text.size() : width - 1;
  std::memcpy(p, text.data(), n);
}
// The bytes of a fixed field up to its first NUL (the whole field when there
// is none); bytes after the NUL are ignored, whatever they hold.
inline std::string DecodeFixedText(const uint8_t* p, size_t width) {
  const void* nul = std::memchr(p, 0, width);
  const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : width;
  // Assigned rather than constructed: the copy is then the library's
  // memcpy, not an inline move that is slow on short texts.
  std::string text;
  text.assign(reinterpret_cast<const char*>(p), n);
  return text;
}
// The text of a NUL-terminated field of a message header, the one rule of
// every base format: up to its first NUL (bytes after it are whatever the
// writer had in memory), and never more than width - 1 bytes, like the text
// EncodeFixedText stores.
inline std::string DecodeTextField(const uint8_t* p, size_t width) {
  return DecodeFixedText(p, width == 0 ? 0 : width - 1);
}

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_CODING_H_
