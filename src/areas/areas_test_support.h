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

class AreasTest : public ::testing::Test {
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

  // The log lines written so far, without their date and time.
  std::vector<std::string> Log() const { return test::LogTexts(test::ReadFile(LogFileName)); }
  bool LogHas(const std::string& text) const {
    std::vector<std::string> lines = Log();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // Lines of the log that begin with prefix.
  std::vector<std::string> LogLinesStarting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Log()) {
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    }
    return found;
  }

  // Runs f, which must end the run with a fatal error logged as
  // "Error : " + text.
  template <typename F>
  void ExpectFatal(F f, const std::string& text) {
    ExpectFatalWith(f, [&] { return text; });
  }
  // The same, with the text made after the run ended (for texts that hold
  // the MsgBErr left by the failure).
  template <typename F, typename T>
  void ExpectFatalWith(F f, T make_text) {
    bool ended = false;
    try {
      f();
    } catch (const ProgramExit& e) {
      ended = true;
      EXPECT_EQ(e.code, 1);
    }
    const std::string text = make_text();
    EXPECT_TRUE(ended) << "no fatal error; expected: " << text;
    std::vector<std::string> errors = LogLinesStarting("Error : ");
    ASSERT_FALSE(errors.empty()) << "expected: " << text;
    EXPECT_EQ(errors.back(), "Error : " + text);
  }

  test::TempDir tmp_;
  AreasFakeEnv env_;  // console, keyboard, clock and failures of the test
};

}  // namespace kes

#endif  // KESTRUNE_AREAS_AREAS_TEST_SUPPORT_H_
