// Helpers shared by the Squish tests: a fixture with a fresh base in a
// temporary directory, message builders and byte patches of the files.
#ifndef KESTRUNE_BASES_SQUISH_SQUISH_TEST_SUPPORT_H_
#define KESTRUNE_BASES_SQUISH_SQUISH_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/squish/squish_base.h"
#include "util/squish_check.h"
#include "bases/squish/squish_format.h"
#include "platform/env.h"
#include "support/coding.h"
#include "support/locking.h"
#include "util/fake_env.h"
#include "util/base_bytes.h"
#include "util/testutil.h"

namespace kes::squish_test {

using test::Le16;
using test::Le32;
using test::MakeMessage;
using test::Patch;
using test::Patch16;
using test::Patch32;

// Each test gets base_, named "area", in its own temporary directory; Create makes the files and
// opens them, Open only opens existing ones. MsgBErr is cleared in SetUp so a test's checks on it
// see only its own errors.
class SquishTest : public ::testing::Test {
 public:
  void SetUp() override {
    MsgBErr = 0;
    base_ = dir_ / "area";
  }

  // A failed create only records a test failure; Open is still tried and may give null.
  std::unique_ptr<TSquishBase> Create(uint32_t skip = 0, uint32_t max = 0, uint16_t user = 2) {
    EXPECT_TRUE(CreateSquishBase(base_, skip, max, 60)) << MsgBErr;
    return Open(user);
  }
  std::unique_ptr<TSquishBase> Open(uint16_t user = 2) {
    auto b = TSquishBase::Init(base_, user);
    EXPECT_NE(b, nullptr) << MsgBErr;
    return b;
  }
  void Add(TSquishBase* b, const std::string& subject, const std::string& text = "Hello\r") {
    auto m = MakeMessage(subject, text);
    ASSERT_TRUE(b->AddMessage(m.get())) << MsgBErr;
  }
  std::vector<std::string> Subjects(TSquishBase* b) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= b->MessageCount(); ++i) {
      auto m = b->ReadMessage(i);
      // An unreadable message shows as a marker with its error code, so a comparison of subject
      // lists names the failing error and keeps going.
      out.push_back(m ? m->Subject : "<unreadable " + std::to_string(MsgBErr) + ">");
    }
    return out;
  }
  // The index record of message n (1-based), straight from the file.
  SquishIndexRecord IndexRecord(int n) {
    std::string sqi = test::ReadFile(sqi_path());
    SquishIndexRecord r;
    // Records are fixed size, so message n starts (n-1) records in; for example, n 3 starts at
    // 2*kSquishIndexRecordSize. When the file is shorter than that offset, a length of 0 is passed
    // and the decode fails the expectation.
    size_t at = static_cast<size_t>(n - 1) * kSquishIndexRecordSize;
    EXPECT_EQ(DecodeSquishIndexRecord(reinterpret_cast<const uint8_t*>(sqi.data()) + at,
                                      sqi.size() >= at ? sqi.size() - at : 0, &r),
              0);
    return r;
  }
  SquishBaseHeader Header() {
    std::string sqd = test::ReadFile(sqd_path());
    SquishBaseHeader h;
    // The header is decoded from the start of the .sqd; a non-zero decode result fails the test,
    // but h is returned anyway.
    EXPECT_EQ(DecodeSquishBaseHeader(reinterpret_cast<const uint8_t*>(sqd.data()), sqd.size(), &h),
              0);
    return h;
  }
  void ExpectSound() {
    SquishCheckResult r = CheckSquishBase(base_);
    EXPECT_TRUE(r.ok()) << r.Describe();
  }
  std::string sqd_path() const { return base_ + ".sqd"; }
  std::string sqi_path() const { return base_ + ".sqi"; }
  std::string sql_path() const { return base_ + ".sql"; }

  test::TempDir dir_;
  std::string base_;
};

}  // namespace kes::squish_test

#endif  // KESTRUNE_BASES_SQUISH_SQUISH_TEST_SUPPORT_H_
