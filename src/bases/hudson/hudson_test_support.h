// The fixture of the Hudson tests: a base directory under the fake Env
// (its clock stands still), with the shared message builder and byte
// patches of tests/util/base_bytes.h.
#ifndef KESTRUNE_BASES_HUDSON_HUDSON_TEST_SUPPORT_H_
#define KESTRUNE_BASES_HUDSON_HUDSON_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/hudson/hudson_base.h"
#include "bases/hudson/hudson_format.h"
#include "support/coding.h"
#include "support/locking.h"
#include "util/base_bytes.h"
#include "util/fake_env.h"
#include "util/hudson_check.h"
#include "util/testutil.h"

namespace kes::hudson_test {

using test::FakeOp;

// The MsgBErr of a base that cannot be opened: 13000 + engine code.
constexpr uint16_t OpenError(int code) { return static_cast<uint16_t>(kErrHudsonBase + code); }

using test::Le16;
using test::MakeMessage;
using test::Patch;
using test::Patch16;

class HudsonTest : public ::testing::Test {
 public:
  void SetUp() override { MsgBErr = 0; }

  // Board of the base in dir_, opened for user 2 by default.
  std::unique_ptr<THudsonBase> Open(uint16_t board, uint8_t kind = kHudsonLocal,
                                    uint16_t user = 2) {
    auto b = THudsonBase::Init(dir_.path(), board, user, kind);
    EXPECT_NE(b, nullptr) << MsgBErr;
    return b;
  }
  void Add(THudsonBase* b, const std::string& subject, const std::string& text = "Hello\r") {
    auto m = MakeMessage(subject, text);
    ASSERT_TRUE(b->AddMessage(m.get())) << MsgBErr;
  }
  std::vector<std::string> Subjects(THudsonBase* b) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= b->MessageCount(); ++i) {
      auto m = b->ReadMessage(i);
      out.push_back(m ? m->Subject : "<unreadable " + std::to_string(MsgBErr) + ">");
    }
    return out;
  }
  void ExpectSound() {
    HudsonCheckResult r = CheckHudsonBase(dir_.path());
    EXPECT_TRUE(r.ok()) << r.Describe();
  }
  std::string path(const std::string& name) const { return FindAnyCase(dir_.path(), name); }
  HudsonInfo Info() {
    std::string bytes = test::ReadFile(path("msginfo.bbs"));
    HudsonInfo info;
    EXPECT_TRUE(DecodeHudsonInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 &info));
    return info;
  }
  // The bytes of the five message files, to compare before and after.
  std::string AllFiles() {
    std::string all;
    for (const char* n : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
      all += test::ReadFile(path(n)) + "|";
    }
    return all;
  }

  test::FakeEnv env_;
  test::TempDir dir_;
};

}  // namespace kes::hudson_test

#endif  // KESTRUNE_BASES_HUDSON_HUDSON_TEST_SUPPORT_H_
