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
#include "util/settings_test.h"
#include "util/testutil.h"

namespace kes {

class AreasTest : public test::SettingsTest, public test::LogChecks {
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
    ResetAll();
    MsgAreas.clear();
  }

  test::TempDir tmp_;
  test::FakeEnv env_;  // console, keyboard, clock and failures of the test
};

}  // namespace kes

#endif  // KESTRUNE_AREAS_AREAS_TEST_SUPPORT_H_
