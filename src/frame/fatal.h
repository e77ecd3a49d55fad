// The single way the program stops on an error.
//
// FatalError logs the text (with the configuration line number while a file
// is being read, and MsgBErr when set), shows it on the console or in the
// error pop-up, and ends the run with exit code 1.  The run ends by throwing
// ProgramExit, which main() catches to run the exit handler and return the
// code: nothing below the entry point calls exit().
#ifndef KESTRUNE_FRAME_FATAL_H_
#define KESTRUNE_FRAME_FATAL_H_

#include <cstdint>
#include <string>

namespace kes {

// Thrown to end the run with an exit code.  Never caught below main().
struct ProgramExit {
  int code;
};

[[noreturn]] void ExitProgram(int code);

extern int32_t ConfigLineNo;   // line last read of the file being read; 0 outside
extern bool PopUpOnError;      // POPUPONERROR

[[noreturn]] void FatalError(const std::string& text);
// The same, with the line that lets the operator mend the fault: detail
// (what was tried and why it failed, see FailureDetail) follows the error
// line in the log and on the console.  An empty detail adds nothing.
[[noreturn]] void FatalError(const std::string& text, const std::string& detail);

// "path: reason" for a file operation on path that failed with the OS/2
// error rc: the platform's record of that failure (the path as resolved on
// disk and the system's reason) when it is the one of rc, otherwise the
// resolved path and the meaning of rc.
std::string FailureDetail(const std::string& path, int rc);

// The error box of POPUPONERROR; falls back to the console without a terminal.
void ErrorPopUp(const std::string& text);

}  // namespace kes

#endif  // KESTRUNE_FRAME_FATAL_H_
