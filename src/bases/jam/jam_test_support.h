// Helpers shared by the JAM unit tests.
#ifndef KESTRUNE_BASES_JAM_JAM_TEST_SUPPORT_H_
#define KESTRUNE_BASES_JAM_JAM_TEST_SUPPORT_H_

#include <filesystem>
#include <map>
#include <string>

#include "bases/message.h"
#include "support/coding.h"
#include "util/testutil.h"

namespace kes::test {

// Every file of a directory by name, with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
  }
  return files;
}

inline uint32_t Le32At(const std::string& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0xDEADBEEF;
  return DecodeLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

inline void PutLe32(std::string* bytes, size_t offset, uint32_t value) {
  EncodeLE32(reinterpret_cast<uint8_t*>(bytes->data()) + offset, value);
}

// A plain echomail message as a tosser would hand it over.
inline TMessage SampleMessage(const std::string& subject = "Hello") {
  TMessage m;
  m.From = "Ann Sender";
  m.To = "Bob Reader";
  m.Subject = subject;
  m.DateTime = "05 Mar 26  10:20:30";
  m.OrigZone = 2;
  m.OrigNet = 250;
  m.OrigNode = 99;
  m.AddKludge("PID: Test 1.0");
  m.AddKludge("CHRS: CP850 2");
  m.Text = "First line\rSecond line\r";
  return m;
}

}  // namespace kes::test

#endif  // KESTRUNE_BASES_JAM_JAM_TEST_SUPPORT_H_
