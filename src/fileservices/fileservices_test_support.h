// Test fixture of the file-services tests: a temporary directory with a log
// open in it, the console captured, and the globals the file-area code reads
// reset around each test.
#ifndef KESTRUNE_FILESERVICES_FILESERVICES_TEST_SUPPORT_H_
#define KESTRUNE_FILESERVICES_FILESERVICES_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "areas/msgarea.h"
#include "fileservices/filearea.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "platform/env.h"
#include "support/locking.h"
#include "util/fake_env.h"
#include "util/log_checks.h"
#include "util/testutil.h"

namespace kes {

// The real environment, with the console kept in memory and, on request, a
// fixed free-space figure.
class CapturingEnv : public EnvWrapper {
 public:
  CapturingEnv() : EnvWrapper(PosixEnv()) {}
  void ConsoleWrite(const std::string& text) override { console += text; }
  int64_t DiskFree(const std::string& path) override {
    disk_free_paths.push_back(path);
    return fixed_disk_free ? *fixed_disk_free : EnvWrapper::DiskFree(path);
  }

  std::string console;
  std::vector<std::string> disk_free_paths;
  std::optional<int64_t> fixed_disk_free;
};

// A failure a test injects into a file operation, with the OS error number.
struct InjectedFailure {
  std::string what;
  test::FakeOp op;
  int code;
};

class FileServicesTest : public ::testing::Test, public test::LogChecks {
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
    AfxScan.clear();
    NFAScan.clear();
    AFLScan.clear();
    FStScan.clear();
    FileAreas.clear();
    MsgAreas.clear();
    ConfigLineNo = 0;
    MsgBErr = 0;
    LogLevel = 1;
    DebugMode = false;
    SetLanguage(Language::kEnglish);
  }

  // Defines the *.MSG area tag in directory name of the temporary directory.
  void AddFidoArea(const std::string& tag, const std::string& name) {
    test::MakeDirs(tmp_ / name);
    auto area = std::make_unique<MsgAreaDef>();
    area->Tag = tag;
    area->Path = tmp_ / name + "\\";
    MsgAreas.push_back(std::move(area));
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
  CapturingEnv env_;
};

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_FILESERVICES_TEST_SUPPORT_H_
