/*
 * Tests of FatalError with the log open on a temporary file and a fake environment that captures
 * console output and sleeps. Each test goes through the fixture's Fatal helper, then checks the
 * log lines, the console text and the exit code. TearDown puts the shared globals back so that one
 * case's settings do not carry into the next.
 */
#include "frame/fatal.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/catalogue.h"
#include "frame/log.h"
#include "support/locking.h"
#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes {
namespace {

class FatalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogFileName = dir_ / "kes.log";
    ASSERT_TRUE(OpenLog());
  }
  void TearDown() override {
    CloseLog();
    ConfigLineNo = 0;
    MsgBErr = 0;
    PopUpOnError = false;
    SetLanguage(Language::kEnglish);
  }
  // Closes the log first so that every write is in the file before it is read; the empty entry
  // left by the final line end is dropped.
  std::vector<std::string> Log() {
    CloseLog();
    std::vector<std::string> lines = test::LogTexts(test::ReadFile(LogFileName));
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // Returns the code of the ProgramExit that FatalError throws, or -1 if FatalError returns
  // normally.
  int Fatal(const std::string& text) {
    try {
      FatalError(text);
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  test::TempDir dir_;
  test::FakeEnv env_;
};

TEST_F(FatalTest, LogsAndShowsTheTextAndEndsWithCode1) {
  EXPECT_EQ(Fatal("Unknown message base (X)"), 1);
  EXPECT_EQ(Log(), std::vector<std::string>({"Error : Unknown message base (X)"}));
  EXPECT_EQ(env_.console(), "\nError : Unknown message base (X)\n");
}

TEST_F(FatalTest, LineNumberWhileAFileIsRead) {
  ConfigLineNo = 12;
  Fatal("Bad numeric value");
  EXPECT_EQ(Log(), std::vector<std::string>({"Error : Bad numeric value line #12"}));
}

TEST_F(FatalTest, MsgBErrLines) {
  struct Case {
    uint16_t err;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {0, {"Error : x"}},
      {10002, {"Error : x", "Current MsgBErr value : 10002"}},
      {601,
       {"Error : x", "601 : JAM base has grown too big. Pack before Kestrune",
        "Current MsgBErr value : 601"}},
  };
  // Each case reopens the log that Log() closed and empties the file afterwards, so one case's
  // lines never show up in the next.
  for (const Case& c : cases) {
    ASSERT_TRUE(OpenLog());
    MsgBErr = c.err;
    Fatal("x");
    EXPECT_EQ(Log(), c.log) << c.err;
    test::WriteFile(LogFileName, "");
  }
}

TEST_F(FatalTest, FrenchTexts) {
  SetLanguage(Language::kFrench);
  ConfigLineNo = 3;
  Fatal("Valeur");
  EXPECT_EQ(Log(), std::vector<std::string>({"Erreur : Valeur ligne n\xF8"
                                             "3"}));
}

TEST_F(FatalTest, PopUpWithoutTerminalFallsBackToTheConsoleAtOnce) {
  PopUpOnError = true;
  env_.SetHasTerminal(false);
  EXPECT_EQ(Fatal("boom"), 1);
  EXPECT_EQ(env_.console(), "\nError : boom\n");
  EXPECT_EQ(env_.slept_ms(), 0);
}

}  // namespace
}  // namespace kes
