/*
 * Answers two questions about the process's standard streams, each asked of the system once and
 * cached in a function-local static. Also strips carriage-return progress lines from text.
 */
#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kes {

bool StdoutIsTerminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

bool ErrorsAlsoToStderr() {
  static const bool wanted = [] {
    if (StdoutIsTerminal()) return false;
    struct stat out, err;
    if (::fstat(STDERR_FILENO, &err) != 0) return false;
    if (::fstat(STDOUT_FILENO, &out) != 0) return true;
    return out.st_dev != err.st_dev || out.st_ino != err.st_ino;
  }();
  return wanted;
}

// "10%\r20%\rdone\n" becomes "done\n"; a CR directly before LF is kept with its line.
std::string WithoutProgressLines(const std::string& text) {
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      out.append(text, start, i + 1 - start);
      start = i + 1;
    } else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      start = i + 1;  // a progress line: dropped with its CR
    }
  }
  out.append(text, start, std::string::npos);
  return out;
}

}  // namespace kes
