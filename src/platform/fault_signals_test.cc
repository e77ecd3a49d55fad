/*
 * Checks the signal table, the address text and the mask filling directly. Then it runs the real
 * handler in death-test children to check the exit code, the appended log line, a stack overflow
 * and the unarmed report.
 */
#include "platform/fault_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "platform/terminal.h"
#include "util/testutil.h"

namespace kes {
namespace {

TEST(FaultSignalsTest, Numbers) {
  struct Case {
    int signal_number, code, number;
  };
  // FPE_FLTINV has no case of its own and falls to the default 207; SIGTERM is not a fault and
  // gives 0.
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, 216}, {SIGBUS, BUS_ADRERR, 216}, {SIGILL, ILL_ILLOPC, 216},
      {SIGABRT, 0, 216},           {SIGFPE, FPE_INTDIV, 200}, {SIGFPE, FPE_FLTDIV, 200},
      {SIGFPE, FPE_FLTINV, 207},   {SIGFPE, FPE_FLTOVF, 205}, {SIGFPE, FPE_FLTUND, 206},
      {SIGFPE, FPE_INTOVF, 215},   {SIGTERM, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultNumberForSignal(c.signal_number, c.code), c.number) << c.signal_number;
}

TEST(FaultSignalsTest, AddressText) {
  EXPECT_EQ(FaultAddressText(0), "0000:0000");
  EXPECT_EQ(FaultAddressText(0x1234ABCDu), "1234:ABCD");
  EXPECT_EQ(FaultAddressText(0x7FFF00001234ABCDull), "1234:ABCD");
}

TEST(FaultSignalsTest, MasksFilledWithoutAllocating) {
  struct Case {
    const char* mask;
    bool date;
    int a, b, c;
    const char* text;
  };
  // Upper-case letters pad with blanks, lower-case with zeros. Hour 13 with 't' gives 01 and 'p';
  // hour 0 gives 12 with "am".
  const Case cases[] = {
      {"jj/mm/aa", true, 5, 3, 1997, "05/03/97"},  {"mm-jj-aaaa", true, 5, 3, 2026, "03-05-2026"},
      {"JJ.MM.AA", true, 5, 3, 2005, " 5. 3.05"},  {"hh:mm:ss", false, 9, 7, 3, "09:07:03"},
      {"hh:mm:sst", false, 13, 5, 9, "01:05:09p"}, {"hh:mm te", false, 0, 30, 0, "12:30 am"},
  };
  for (const Case& c : cases) {
    char buffer[24];
    strcpy(buffer, c.mask);
    if (c.date)
      FillDateMask(buffer, c.a, c.b, c.c);
    else
      FillTimeMask(buffer, c.a, c.b, c.c);
    EXPECT_STREQ(buffer, c.text) << c.mask;
  }
}

TEST(FaultSignalsTest, AttributeSequences) {
  EXPECT_EQ(AttributeSequence(64), "\x1b[0;30;41m");  // black on red
  EXPECT_EQ(AttributeSequence(79), "\x1b[0;97;41m");  // bright white on red
  EXPECT_EQ(AttributeSequence(0x17), "\x1b[0;37;44m");
}

// The real handler, in a child process: the report goes to standard output
// and the log, and the exit code is the fault number.
TEST(FaultSignalsDeathTest, SegmentationFaultIsReportedAs216) {
  test::TempDir dir;
  std::string log = dir / "kes.log";
  // Existing text shows the handler appends rather than truncates; the file must exist, as the
  // handler does not create it.
  test::WriteFile(log, "before\r\n");
  EXPECT_EXIT(
      {
        InstallFaultSignals();
        FaultReportSetup setup;
        setup.console_prefix = "Kestrune has encountered a serious error (RTE #";
        setup.console_suffix = ")\n";
        setup.log_path = log;
        setup.log_infix = " Kes - >>> RTE #";
        setup.date_mask = "jj/mm/aa";
        setup.time_mask = "hh:mm:ss";
        ArmFaultReport(setup);
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(216), "");
  std::string text = test::ReadFile(log);
  ASSERT_EQ(text.find("before\r\n"), 0u);
  std::string line = text.substr(8);
  // "dd/mm/yy hh:mm:ss Kes - >>> RTE #216 at SSSS:OOOO\r\n"
  EXPECT_EQ(line.size(), 17u + 32u + 2u) << line;
  EXPECT_EQ(line.substr(17), " Kes - >>> RTE #216 at 0000:0000\r\n");
}

// Deep enough to pass any stack limit long before it returns.
int Recurse(long depth) {
  // Each level holds a 1 KiB volatile frame and reads it after the recursive call, so every level
  // stays on the stack.
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth > (1L << 40)) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

TEST(FaultSignalsDeathTest, StackOverflowIsReportedToo) {
  EXPECT_EXIT(
      {
        InstallFaultSignals();
        Recurse(0);
      },
      ::testing::ExitedWithCode(216), "");
}

TEST(FaultSignalsDeathTest, BeforeArmingTheRunTimeReportsAlone) {
  EXPECT_EXIT(
      {
        InstallFaultSignals();
        raise(SIGFPE);
      },
      ::testing::ExitedWithCode(207), "");
}

}  // namespace
}  // namespace kes
