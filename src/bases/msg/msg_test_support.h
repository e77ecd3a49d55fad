// Helpers shared by the *.MSG tests: raw message files laid out byte by
// byte and a fixture with an area in a temporary directory.
#ifndef KESTRUNE_BASES_MSG_MSG_TEST_SUPPORT_H_
#define KESTRUNE_BASES_MSG_MSG_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bases/msg/msg_base.h"
#include "platform/env.h"
#include "support/locking.h"
#include "util/testutil.h"

namespace kes::msg_test {

using test::TempDir;
using test::WriteFile;

// ---- raw *.MSG files, laid out byte by byte ----

// A text field of width bytes: text (which may hold a NUL and garbage after
// it) padded with NUL bytes.
inline std::string Field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// The thirteen 16-bit words at offset 164: times read, dest node, orig node,
// cost, orig net, dest net, dest zone, orig zone, dest point, orig point,
// reply-to, attribute, next reply.
inline std::string Words(std::initializer_list<uint16_t> words) {
  std::string out;
  for (uint16_t w : words) {
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>(w >> 8);
  }
  out.resize(26, '\0');
  return out;
}

inline std::string MsgFile(const std::string& from, const std::string& body,
                           std::initializer_list<uint16_t> words = {}) {
  return Field(from, 36) + Field("To", 36) + Field("Subject", 72) +
         Field("01 Jan 25  12:00:00", 20) + Words(words) + body;
}

inline uint16_t WordAt(const std::string& file, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(file[offset]) |
                               (static_cast<uint8_t>(file[offset + 1]) << 8));
}

class FidoBaseTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  void WriteMessages(std::initializer_list<int> numbers) {
    for (int n : numbers)
      WriteFile(Path(std::to_string(n) + ".msg"),
                MsgFile("M" + std::to_string(n), std::string("x\r\0", 3)));
  }
  void WriteRange(int first, int last) {
    for (int n = first; n <= last; ++n) WriteMessages({n});
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  std::unique_ptr<TFidoBase> Open(uint16_t user = 2) {
    auto base = TFidoBase::Init(dir_.path(), user);
    EXPECT_NE(base, nullptr) << "MsgBErr " << MsgBErr;
    return base;
  }

  TempDir dir_;
};

}  // namespace kes::msg_test

#endif  // KESTRUNE_BASES_MSG_MSG_TEST_SUPPORT_H_
