// What the console of the process is: standard output (console text) and
// standard error (a second copy of the errors that end a run).
//
// A run from cron has neither as a terminal: its output goes to a mail or a
// file, where the carriage-return progress lines are clutter, and it is
// often thrown away, so the errors are also written to standard error.
#ifndef KESTRUNE_PLATFORM_CONSOLE_H_
#define KESTRUNE_PLATFORM_CONSOLE_H_

#include <string>

namespace kes {

// Standard output is a terminal (asked once, then remembered).
bool StdoutIsTerminal();
// Error texts also go to standard error: standard output is not a terminal
// and standard error is open on another file than standard output (a cron
// mail that collects both would otherwise show each error twice).  Asked
// once, then remembered.
bool ErrorsAlsoToStderr();

// text without its progress lines: the pieces that end with a CR not
// followed by LF.
std::string WithoutProgressLines(const std::string& text);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_CONSOLE_H_
