// Checks of the log a test has opened in LogFileName: its lines without date
// and time, and fatal errors with the text they logged.  Test fixtures derive
// from LogChecks to use them as members.
#ifndef KESTRUNE_TESTS_UTIL_LOG_CHECKS_H_
#define KESTRUNE_TESTS_UTIL_LOG_CHECKS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/fatal.h"
#include "frame/log.h"
#include "util/testutil.h"

namespace kes::test {

class LogChecks {
 protected:
  // The log lines written so far, without their date and time.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines = LogTexts(ReadFile(LogFileName));
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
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
};

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_LOG_CHECKS_H_
