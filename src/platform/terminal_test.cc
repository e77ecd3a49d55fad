// The console as the operator sees it: code page 850 text converted only on
// a UTF-8 terminal.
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

// What the console shows of text written by a child process whose standard
// output is a terminal (tty) or a pipe, under the given locale variables.
std::string ConsoleBytes(bool tty, const char* lang, const std::string& text) {
  int out_fd = -1, child_fd = -1;
  if (tty) {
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
  pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    setenv("LANG", lang, 1);
    dup2(child_fd, 1);
    PosixEnv()->ConsoleWrite(text);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(child_fd);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(out_fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(out_fd);
  return got;
}

// Console text is code page 850: a terminal whose locale uses UTF-8 gets it
// converted, anything else the bytes as they are.
TEST(ConsoleTest, Cp850ConvertedOnlyOnAUtf8Terminal) {
  const std::string text = "El\x82ve \xC9\xCD\xBB";  // e-acute, box drawing
  struct Case {
    bool tty;
    const char* lang;
    std::string shown;
  } cases[] = {
      {true, "fr_FR.UTF-8", "El\xC3\xA9ve \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {true, "fr_FR.ISO-8859-1", text},
      {true, "C", text},
      {false, "fr_FR.UTF-8", text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleBytes(c.tty, c.lang, text), c.shown)
        << (c.tty ? "terminal, " : "pipe, ") << c.lang;
  }
}

}  // namespace
}  // namespace kes
