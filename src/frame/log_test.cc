/*
 * Tests of the log: the line format under the date and time masks, charset conversion, appending
 * across a reopen, failure paths, size reduction and DeleteFileRange. The fixture fixes the fake
 * clock so every stamp is predictable, and it restores LogSizeLimit and the fault report setting
 * after each test. The last test checks that the fault handler's in-place mask filling gives the
 * same text as FormatDate and FormatTime.
 */
#include "frame/log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/fatal.h"
#include "frame/runtime_error.h"
#include "platform/fault_signals.h"
#include "support/dates.h"
#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::ReadFile;
using test::WriteFile;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogFileName = dir_ / "kes.log";
    saved_limit_ = LogSizeLimit;
    env_.SetTime({2026, 3, 5, 9, 7, 3, 42});
  }
  void TearDown() override {
    CloseLog();
    LogSizeLimit = saved_limit_;
    SetProgramFaultReport(false);
  }

  test::TempDir dir_;
  test::FakeEnv env_;
  int32_t saved_limit_ = 0;
};

TEST_F(LogTest, FirstOpenCreatesThenAppends) {
  ASSERT_TRUE(OpenLog());
  LogLine("first");
  CloseLog();
  // Reopening must seek to the end, so the second line follows the first instead of overwriting
  // it.
  ASSERT_TRUE(OpenLog());
  LogLine("second");
  CloseLog();
  EXPECT_EQ(ReadFile(LogFileName),
            "05/03/26 09:07:03 Kes - first\r\n05/03/26 09:07:03 Kes - second\r\n");
}

TEST_F(LogTest, LineFollowsTheCountryMasks) {
  std::string saved_date = DateMask, saved_time = TimeMask;
  DateMask = "mm-jj-aa";
  TimeMask = "hh.mm.sst";
  // Hour 13 under the mask hh.mm.sst comes out as 01 with the suffix p, as the expected text
  // shows.
  env_.SetTime({2026, 3, 5, 13, 5, 9, 0});
  ASSERT_TRUE(OpenLog());
  LogLine("x");
  CloseLog();
  DateMask = saved_date;
  TimeMask = saved_time;
  EXPECT_EQ(ReadFile(LogFileName), "03-05-26 01.05.09p Kes - x\r\n");
}

TEST_F(LogTest, LogCharsetUtf8ConvertsEachLine) {
  ASSERT_TRUE(OpenLog());
  // The first line goes out byte for byte; after LogCharset changes, the same text is converted
  // and comes out longer.
  LogLine("Fran\x87ois \xC9");
  LogCharset = Charset::kUtf8;
  LogLine("Fran\x87ois \xC9");
  LogCharset = Charset::kCp850;
  CloseLog();
  EXPECT_EQ(ReadFile(LogFileName),
            "05/03/26 09:07:03 Kes - Fran\x87ois \xC9\r\n"
            "05/03/26 09:07:03 Kes - Fran\xC3\xA7ois \xE2\x95\x94\r\n");
}

TEST_F(LogTest, LongTextIsKeptWholeWithItsLineEnd) {
  std::string text(400, 'x');
  ASSERT_TRUE(OpenLog());
  // 400 characters check that long text is written whole and still ends with its line end, so the
  // next line gets its own entry.
  LogLine(text);
  LogLine("next");
  CloseLog();
  std::vector<std::string> lines = test::LogTexts(ReadFile(LogFileName));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], text);
  EXPECT_EQ(lines[1], "next");
}

TEST_F(LogTest, LogThatCannotBeCreatedIsReported) {
  LogFileName = dir_ / "missing-dir/sub/kes.log";
  EXPECT_FALSE(OpenLog());
  EXPECT_FALSE(LogIsOpen());
}

TEST_F(LogTest, FailingWriteIsRuntimeFault101) {
  ASSERT_TRUE(OpenLog());
  // Every later write to kes.log fails with a disk-full error, which LogLine turns into fault 101.
  env_.FailOn(test::FakeOp::kWrite, "kes.log", kOsDiskFull);
  try {
    LogLine("lost");
    FAIL() << "no fault";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 101);
  }
  EXPECT_NE(env_.console().find("Runtime error 101 at "), std::string::npos) << env_.console();

  // With the program's report in place the console line has its wording; the
  // log line cannot be written, and that does not raise a second fault.
  env_.ClearConsole();
  SetProgramFaultReport(true);
  // The report tries to log the fault line, that write fails as well, and the guard in
  // ReportRuntimeError stops a second report; the search from offset 60 finds no other RTE.
  EXPECT_THROW(LogLine("lost"), ProgramExit);
  EXPECT_EQ(env_.console().find("Kestrune has encountered a serious error (RTE #101 at "), 0u)
      << env_.console();
  EXPECT_EQ(env_.console().find("RTE", 60), std::string::npos) << "reported twice";
}

TEST_F(LogTest, ReduceKeepsTheNewestBytes) {
  std::string old;
  // Numbered lines are built past 5000 bytes and cut to exactly 5000, so the 1000 bytes that are
  // kept start in the middle of a line.
  for (int i = 0; old.size() < 5000; ++i) old += "line " + std::to_string(i) + "\r\n";
  old.resize(5000);
  WriteFile(LogFileName, old);
  LogSizeLimit = 1000;
  ASSERT_TRUE(OpenLog());
  EXPECT_EQ(LogFileSize(), 5000);
  ReduceLogFile();
  EXPECT_EQ(LogFileSize(), 1000);
  LogLine("after");
  CloseLog();
  std::string now = ReadFile(LogFileName);
  EXPECT_EQ(now.substr(0, 1000), old.substr(4000));
  // The new line lands right after the kept bytes, which shows that ReduceLogFile left the
  // position at the new end.
  EXPECT_EQ(now.substr(1000), "05/03/26 09:07:03 Kes - after\r\n");
}

TEST_F(LogTest, ReduceLeavesALogAtOrUnderTheLimitAlone) {
  // 5000 equals the size, 6000 is above it and -1 turns reduction off; none of them may change the
  // file.
  for (int32_t limit : {5000, 6000, -1}) {
    WriteFile(LogFileName, std::string(5000, 'a'));
    LogSizeLimit = limit;
    ASSERT_TRUE(OpenLog());
    ReduceLogFile();
    CloseLog();
    EXPECT_EQ(ReadFile(LogFileName).size(), 5000u) << "limit " << limit;
  }
}

TEST_F(LogTest, DeleteFileRangeCases) {
  struct Case {
    int64_t start, count;
    int32_t buffer;
    std::string expected;
  };
  // Buffers of 1 or 2 bytes force many small moves; the last three cases move nothing and only
  // truncate.
  const Case cases[] = {
      {0, 3, 4, "3456789"},   // from the start, several blocks
      {2, 3, 1, "0156789"},   // inside, one byte at a time
      {7, 10, 2, "0123456"},  // count past the end is cut
      {0, 0, 32768, "0123456789"}, {0, 10, 32768, ""}, {4, 6, 32768, "0123"},  // nothing to move
  };
  for (const Case& c : cases) {
    std::string path = dir_ / "range.bin";
    WriteFile(path, "0123456789");
    std::unique_ptr<File> file;
    ASSERT_EQ(GetEnv()->OpenFile(path, OpenMode::kReadWrite, &file), 0);
    EXPECT_EQ(DeleteFileRange(file.get(), c.start, c.count, c.buffer), 0);
    file.reset();
    EXPECT_EQ(ReadFile(path), c.expected) << c.start << "," << c.count << "," << c.buffer;
  }
}

TEST_F(LogTest, DeleteFileRangeReportsAFailingRead) {
  std::string path = dir_ / "range.bin";
  WriteFile(path, std::string(100, 'z'));
  std::unique_ptr<File> file;
  ASSERT_EQ(GetEnv()->OpenFile(path, OpenMode::kReadWrite, &file), 0);
  env_.FailOn(test::FakeOp::kRead, "range.bin", kOsGeneralFailure);
  // The read error comes back unchanged as the return value, not as a thrown fault.
  EXPECT_EQ(DeleteFileRange(file.get(), 0, 10, 16), kOsGeneralFailure);
}

// The fault handler fills the masks on its own (it cannot allocate); its
// dates and times must read like those of the other log lines.
TEST(FaultTimestampTest, SameTextAsTheLog) {
  const char* date_masks[] = {"jj/mm/aa", "mm-jj-aa", "aa.mm.jj", "JJ/MM/AAAA"};
  const char* time_masks[] = {"hh:mm:ss", "hh.mm.sst", "HH:MM:SS", "hh:mm te"};
  const int dates[][3] = {{1, 1, 2026}, {31, 12, 1999}, {5, 3, 2007}};
  const int times[][3] = {{0, 0, 0}, {12, 5, 9}, {23, 59, 59}, {13, 0, 1}};
  for (const char* mask : date_masks) {
    for (const auto& d : dates) {
      // The buffer has room for each mask and its terminator, because FillDateMask rewrites the
      // copied mask in place.
      char buffer[24];
      strcpy(buffer, mask);
      FillDateMask(buffer, d[0], d[1], d[2]);
      EXPECT_EQ(buffer, FormatDate(mask, d[0], d[1], d[2])) << mask;
    }
  }
  for (const char* mask : time_masks) {
    for (const auto& t : times) {
      char buffer[24];
      strcpy(buffer, mask);
      FillTimeMask(buffer, t[0], t[1], t[2]);
      EXPECT_EQ(buffer, FormatTime(mask, TimeToSeconds(t[0], t[1], t[2]))) << mask;
    }
  }
}

}  // namespace
}  // namespace kes
