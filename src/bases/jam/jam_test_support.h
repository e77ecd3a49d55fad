// Helpers shared by the JAM unit tests: file bytes, sample messages and the
// fixture of the base tests (an area in a temporary directory, a fixed
// clock).
#ifndef KESTRUNE_BASES_JAM_JAM_TEST_SUPPORT_H_
#define KESTRUNE_BASES_JAM_JAM_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bases/jam/jam_base.h"
#include "bases/message.h"
#include "support/coding.h"
#include "support/text.h"
#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes::test {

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

// ---- the base tests ----

constexpr uint32_t kUser = 0x5EED1234;

// The CRC a JAM reader computes for a name, from first principles.
inline uint32_t NameCrc(const std::string& lower_name) {
  return Crc32Update(lower_name.data(), lower_name.size(), 0xFFFFFFFF);
}

struct RawSubfield {
  uint16_t id;
  std::string data;
  bool operator==(const RawSubfield&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RawSubfield& s) {
  return os << s.id << ":'" << s.data << "'";
}

class JamBaseTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "area"; }
  std::unique_ptr<TJamBase> Open(uint8_t kind = 1, const std::string& path = "") {
    MsgBErr = 0;
    return TJamBase::Init(path.empty() ? Path() : path, kUser, kind);
  }
  std::string Jhr(const std::string& p = "") const {
    return ReadFile((p.empty() ? Path() : p) + ".jhr");
  }
  std::string Jdx(const std::string& p = "") const {
    return ReadFile((p.empty() ? Path() : p) + ".jdx");
  }
  std::string Jdt(const std::string& p = "") const {
    return ReadFile((p.empty() ? Path() : p) + ".jdt");
  }
  std::string Jlr() const { return ReadFile(Path() + ".jlr"); }

  // A base of two messages at path, then damage done to the bytes of its
  // .jhr, .jdx and .jdt (the second header's offset is at jdx[12]).
  void WriteDamagedBase(const std::string& path,
                        void (*damage)(std::string* jhr, std::string* jdx, std::string* jdt)) {
    {
      auto base = Open(1, path);
      ASSERT_TRUE(base);
      TMessage a = SampleMessage("first");
      TMessage b = SampleMessage("second");
      ASSERT_TRUE(base->AddMessage(&a));
      ASSERT_TRUE(base->AddMessage(&b));
    }
    std::string jhr = Jhr(path), jdx = Jdx(path), jdt = Jdt(path);
    damage(&jhr, &jdx, &jdt);
    WriteFile(path + ".jhr", jhr);
    WriteFile(path + ".jdx", jdx);
    WriteFile(path + ".jdt", jdt);
  }

  // Offset in the .jhr of the header of index record k.
  uint32_t HeaderOffset(size_t k, const std::string& p = "") const {
    return Le32At(Jdx(p), k * 8 + 4);
  }

  std::vector<RawSubfield> Subfields(size_t k, const std::string& p = "") const {
    std::string jhr = Jhr(p);
    uint32_t off = HeaderOffset(k, p);
    size_t pos = off + 76;
    size_t end = pos + Le32At(jhr, off + 8);
    std::vector<RawSubfield> out;
    while (pos + 8 <= end && end <= jhr.size()) {
      uint16_t id = static_cast<uint16_t>(Le32At(jhr, pos) & 0xFFFF);
      uint32_t len = Le32At(jhr, pos + 4);
      out.push_back({id, jhr.substr(pos + 8, len)});
      pos += 8 + len;
    }
    return out;
  }

  // Adds messages with subjects m1..mN.
  void AddNumbered(int n) {
    auto base = Open();
    ASSERT_TRUE(base);
    for (int i = 1; i <= n; ++i) {
      TMessage m = SampleMessage("m" + std::to_string(i));
      ASSERT_TRUE(base->AddMessage(&m));
    }
  }

  FakeEnv env_;  // fixed clock: 2026-01-01 12:00:00
  TempDir dir_;
};

}  // namespace kes::test

#endif  // KESTRUNE_BASES_JAM_JAM_TEST_SUPPORT_H_
