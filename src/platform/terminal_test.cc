// The console as the operator sees it: code page 850 text converted under a
// UTF-8 locale, progress lines only on a terminal, errors also on standard
// error when nobody watches standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/env.h"

namespace kes {
namespace {

// Where a child process writes its console: standard output a terminal or a
// pipe; standard error another pipe, or the same file as standard output.
struct ConsoleSetup {
  bool tty = false;
  bool same_stderr = false;
  bool error = false;  // ConsoleErrorWrite instead of ConsoleWrite
};
struct ConsoleOutput {
  std::string out;
  std::string err;
};

std::string Drain(int fd) {
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fd);
  return got;
}

// What the console shows of text written by a child process under the given
// locale.
ConsoleOutput ConsoleBytes(const ConsoleSetup& setup, const char* lang, const std::string& text) {
  int out_fd = -1, child_fd = -1;
  if (setup.tty) {
    out_fd = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(out_fd, 0);
    EXPECT_EQ(grantpt(out_fd), 0);
    EXPECT_EQ(unlockpt(out_fd), 0);
    child_fd = open(ptsname(out_fd), O_RDWR | O_NOCTTY);
    EXPECT_GE(child_fd, 0);
    struct termios raw;
    tcgetattr(child_fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(child_fd, TCSANOW, &raw);
  } else {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    out_fd = fds[0];
    child_fd = fds[1];
  }
  int err_fds[2];
  EXPECT_EQ(pipe(err_fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    setenv("LANG", lang, 1);
    dup2(child_fd, 1);
    dup2(setup.same_stderr ? child_fd : err_fds[1], 2);
    if (setup.error) {
      PosixEnv()->ConsoleErrorWrite(text);
    } else {
      PosixEnv()->ConsoleWrite(text);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(child_fd);
  close(err_fds[1]);
  ConsoleOutput got;
  got.out = Drain(out_fd);
  got.err = Drain(err_fds[0]);
  return got;
}

// Console text is code page 850: converted to UTF-8 when the locale uses
// UTF-8, whether or not the console is a terminal (a cron mail is read by a
// person too); the bytes as they are otherwise.
TEST(ConsoleTest, Cp850ConvertedWhenTheLocaleUsesUtf8) {
  const std::string text = "El\x82ve \xC9\xCD\xBB";  // e-acute, box drawing
  const std::string utf8 = "El\xC3\xA9ve \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97";
  struct Case {
    bool tty;
    const char* lang;
    std::string shown;
  } cases[] = {
      {true, "fr_FR.UTF-8", utf8},
      {false, "fr_FR.UTF-8", utf8},
      {true, "fr_FR.ISO-8859-1", text},
      {false, "C", text},
  };
  for (const Case& c : cases) {
    ConsoleSetup setup;
    setup.tty = c.tty;
    EXPECT_EQ(ConsoleBytes(setup, c.lang, text).out, c.shown)
        << (c.tty ? "terminal, " : "pipe, ") << c.lang;
  }
}

// Progress lines (ending with a lone CR) only make sense on a terminal.
TEST(ConsoleTest, ProgressLinesOnlyOnATerminal) {
  const std::string text =
      "Area\r"
      "Msg 100/300\rDone\r\nTotals.\nAsk ?";
  ConsoleSetup setup;
  setup.tty = true;
  EXPECT_EQ(ConsoleBytes(setup, "C", text).out, text);
  setup.tty = false;
  EXPECT_EQ(ConsoleBytes(setup, "C", text).out, "Done\r\nTotals.\nAsk ?");
}

// An error also goes to standard error when standard output is no terminal
// and standard error is another file.
TEST(ConsoleTest, ErrorsAlsoOnStandardErrorWithoutATerminal) {
  const std::string text = "\nError : Can not open base\n";
  struct Case {
    bool tty, same_stderr;
    std::string out, err;
  } cases[] = {
      {false, false, text, "Error : Can not open base\n"},
      {false, true, text, ""},
      {true, false, text, ""},
  };
  for (const Case& c : cases) {
    ConsoleSetup setup;
    setup.tty = c.tty;
    setup.same_stderr = c.same_stderr;
    setup.error = true;
    ConsoleOutput got = ConsoleBytes(setup, "C", text);
    EXPECT_EQ(got.out, c.out) << c.tty << c.same_stderr;
    EXPECT_EQ(got.err, c.err) << c.tty << c.same_stderr;
  }
  // Plain console text never goes there.
  EXPECT_EQ(ConsoleBytes({}, "C", "Processing\n").err, "");
}

}  // namespace
}  // namespace kes
