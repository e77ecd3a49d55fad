// Helpers of the base-format tests: a message to add, the little-endian
// numbers of a file's bytes, and patches that break a file in place.
#ifndef KESTRUNE_TESTS_UTIL_BASE_BYTES_H_
#define KESTRUNE_TESTS_UTIL_BASE_BYTES_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bases/message.h"
#include "support/coding.h"
#include "util/testutil.h"

namespace kes::test {

// A local message from 2:320/100 to 2:320/200 with one PID control line.
inline std::unique_ptr<TMessage> MakeMessage(const std::string& subject,
                                             const std::string& text = "Hello\r",
                                             const std::string& to = "All") {
  auto m = std::make_unique<TMessage>();
  m->From = "Kes Tester";
  m->To = to;
  m->Subject = subject;
  m->DateTime = "05 Mar 26  10:20:30";
  m->OrigZone = 2;
  m->OrigNet = 320;
  m->OrigNode = 100;
  m->DestZone = 2;
  m->DestNet = 320;
  m->DestNode = 200;
  m->Attr = kAttrLocal;
  m->AddKludge("PID: Test 1.0");
  m->Text = text;
  return m;
}

inline uint32_t Le32(const std::string& bytes, size_t at) {
  return DecodeLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}
inline uint16_t Le16(const std::string& bytes, size_t at) {
  return DecodeLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

// Overwrites bytes of a file in place.
inline void Patch(const std::string& file, size_t at, const std::string& bytes) {
  std::string all = ReadFile(file);
  ASSERT_LE(at + bytes.size(), all.size());
  all.replace(at, bytes.size(), bytes);
  WriteFile(file, all);
}
inline void Patch32(const std::string& file, size_t at, uint32_t v) {
  uint8_t b[4];
  EncodeLE32(b, v);
  Patch(file, at, std::string(reinterpret_cast<char*>(b), 4));
}
inline void Patch16(const std::string& file, size_t at, uint16_t v) {
  uint8_t b[2];
  EncodeLE16(b, v);
  Patch(file, at, std::string(reinterpret_cast<char*>(b), 2));
}

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_BASE_BYTES_H_
