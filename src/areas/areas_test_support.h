// Test fixture of the message-area tests: a temporary directory with a log
// open in it, the fake Env, and the globals the area code reads reset around each test.
#ifndef KESTRUNE_AREAS_AREAS_TEST_SUPPORT_H_
#define KESTRUNE_AREAS_AREAS_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "areas/msgarea.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "support/locking.h"
#include "support/text.h"
#include "util/fake_env.h"
#include "util/log_checks.h"
#include "util/testutil.h"

namespace kes {

// The test Env with one addition: when release_on_answer is set, the
// injected failures end as soon as the operator answers a question, as when
// the other program lets go of a base while the operator is asked.
class AreasFakeEnv : public test::FakeEnv {
 public:
  bool ReadLine(std::string* line) override {
    if (release_on_answer) ClearFailures();
    return FakeEnv::ReadLine(line);
  }
  bool release_on_answer = false;
};

class AreasTest : public ::testing::Test, public test::LogChecks {
 protected:
  void SetUp() override {
    ResetGlobals();
    ASSERT_EQ(GetEnv(), &env_);
    LogFileName = tmp_ / "kestrune.log";
    ASSERT_TRUE(OpenLog());
  }
  void TearDown() override {
    CloseLog();
    ResetGlobals();
  }

  static void ResetGlobals() {
    MsgAreas.clear();
    ConfigLineNo = 0;
    MsgBErr = 0;
    LogLevel = 1;
    DebugMode = false;
    SetLanguage(Language::kEnglish);
  }

  test::TempDir tmp_;
  AreasFakeEnv env_;  // console, keyboard, clock and failures of the test
};

}  // namespace kes

#endif  // KESTRUNE_AREAS_AREAS_TEST_SUPPORT_H_
