// Test fixture of the file-services tests: a temporary directory with a log
// open in it, the console captured, and the globals the file-area code reads
// reset around each test.
#ifndef KESTRUNE_FILESERVICES_FILESERVICES_TEST_SUPPORT_H_
#define KESTRUNE_FILESERVICES_FILESERVICES_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fileservices/filearea.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "platform/env.h"
#include "support/locking.h"
#include "util/fake_env.h"
#include "util/log_checks.h"
#include "util/settings_test.h"
#include "util/testutil.h"

namespace kes {

class FileServicesTest : public test::SettingsTest, public test::LogChecks {
 protected:
  void SetUp() override {
    ResetGlobals();
    SetEnv(&env_);
    LogFileName = tmp_ / "kestrune.log";
    test::WriteFile(LogFileName, "");
    ASSERT_TRUE(OpenLog());
  }
  void TearDown() override {
    CloseLog();
    SetEnv(nullptr);
    ResetGlobals();
  }

  static void ResetGlobals() {
    ResetAll();
    AfxScan.clear();
    NFAScan.clear();
    AFLScan.clear();
    FStScan.clear();
    FileAreas.clear();
  }

  // Writes a file in the temporary directory and gives its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path = tmp_ / name;
    test::WriteFile(path, bytes);
    return path;
  }

  // Runs f on input that may be refused: a fatal error is an acceptable
  // outcome, anything else escaping (or a crash) is not.
  template <typename F>
  static void SurvivesOrStops(F f) {
    try {
      f();
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
    }
  }

  test::TempDir tmp_;
  // Installed by SetUp: the console kept in memory, a free-space figure
  // on request.
  test::FakeEnv env_{false};
};

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_FILESERVICES_TEST_SUPPORT_H_
