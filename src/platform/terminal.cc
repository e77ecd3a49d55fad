/*
 * Drives the real terminal through POSIX calls. Begin saves the keyboard mode in a file-level
 * global, switches to raw input and the alternate screen, and sets g_raw_active. End, or
 * RestoreTerminalAfterFault after a crash, restores from that same global and clears the flag, so
 * the restore happens at most once. Put only appends escape sequences and text to a buffer that
 * Flush writes out. Keys are read a byte at a time and never block. GetTerminal gives a terminal a
 * test installed, otherwise one function-local PosixTerminal.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>

#include "platform/cp850.h"

namespace kes {
namespace {

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Saved keyboard mode of the real terminal, also used by the fault handler.
struct termios g_saved_mode;
// Set only once raw mode is in place and cleared after the restore, so End and the fault handler
// do nothing when Begin failed or the mode was already given back; volatile sig_atomic_t lets the
// signal handler read it.
volatile sig_atomic_t g_raw_active = 0;

// write may take fewer bytes than asked, so this loops; on an error or a zero return the rest is
// dropped silently.
void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// The terminal shows UTF-8 when the locale of the process says so.
bool LocaleIsUtf8() {
  // The first variable that is set and not empty decides alone, so LC_ALL=C with LANG=fr_FR.UTF-8
  // gives false; the lowercased value matches both "UTF-8" and "utf8" spellings.
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* name : names) {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v;
    for (const char* p = value; *p; ++p)
      v += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

class PosixTerminal : public Terminal {
 public:
  bool Begin() override {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    if (tcgetattr(STDIN_FILENO, &g_saved_mode) != 0) return false;
    struct termios raw = g_saved_mode;
    // Ctrl-C is a key like any other while the box is shown, so that the
    // terminal is always given back in its normal mode.
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    // With both zero, read returns at once with whatever is there, so ReadKey can never block.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    g_raw_active = 1;
    utf8_ = LocaleIsUtf8();
    out_ = kEnterScreen;
    Flush();
    return true;
  }

  // Any output still buffered from Put is written together with the leave sequence before the
  // keyboard mode is restored.
  void End() override {
    if (!g_raw_active) return;
    out_ += kLeaveScreen;
    Flush();
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
    g_raw_active = 0;
  }

  void Size(int* columns, int* rows) override {
    struct winsize ws;
    // Fails when standard output is not a terminal; a reported size of zero also falls back to 80
    // x 25.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      *columns = ws.ws_col;
      *rows = ws.ws_row;
    } else {
      *columns = 80;
      *rows = 25;
    }
  }

  void Put(int column, int row, const std::string& text, uint8_t attribute) override {
    out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    out_ += AttributeSequence(attribute);
    std::string shown;
    // A control byte such as escape becomes '.', so text cannot start an escape sequence of its
    // own; bytes 0x80 and above pass on to the UTF-8 conversion.
    for (unsigned char c : text) shown += (c < 32 || c == 127) ? '.' : static_cast<char>(c);
    out_ += utf8_ ? Cp850ToUtf8(shown) : shown;
  }

  void Flush() override {
    WriteAll(STDOUT_FILENO, out_.data(), out_.size());
    out_.clear();
  }

  bool KeyWaiting() override {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
  }

  int ReadKey() override {
    if (!KeyWaiting()) return -1;
    unsigned char c;
    // One byte per call, so a key that sends several bytes takes several calls.
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
  }

  void DiscardKeys() override {
    tcflush(STDIN_FILENO, TCIFLUSH);
    while (ReadKey() >= 0) {
    }
  }

 private:
  std::string out_;
  bool utf8_ = false;
};

Terminal* g_terminal = nullptr;

}  // namespace

Terminal* GetTerminal() {
  static PosixTerminal real;
  // A replacement set by SetTerminal wins; the static real terminal is created on the first call
  // either way.
  return g_terminal != nullptr ? g_terminal : &real;
}

Terminal* SetTerminal(Terminal* terminal) {
  Terminal* old = GetTerminal();
  g_terminal = terminal;
  return old;
}

std::string AttributeSequence(uint8_t attribute) {
  // Text-mode colours are numbered blue-green-red; ANSI ones red-green-blue.
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  // Bit 3 selects the bright foreground codes 90-97, and bit 7 is ignored; 0x4E gives fg 14,
  // bright, kAnsi[6] = 3, so 93, and bg 4 gives 40 + kAnsi[4] = 41.
  int fg_code = (fg & 8) ? 90 + kAnsi[fg & 7] : 30 + kAnsi[fg & 7];
  return "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(40 + kAnsi[bg]) + "m";
}

// Uses only write, tcsetattr and globals, never the Put buffer, so output not yet flushed is lost;
// clearing the flag makes a later End do nothing.
void RestoreTerminalAfterFault() {
  if (!g_raw_active) return;
  WriteAll(STDOUT_FILENO, kLeaveScreen, sizeof(kLeaveScreen) - 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  g_raw_active = 0;
}

}  // namespace kes
