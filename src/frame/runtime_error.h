// Run-time faults of normal code: an input/output error the program cannot
// go on with (100 disk read error, 101 disk write error) or an exhausted
// heap (203).  Faults raised by signals are reported by
// platform/fault_signals.h with the same wording.
//
// Until the program's own handler is in place the fault is reported the way
// a bare run time does ("Runtime error 101 at SSSS:OOOO."); afterwards as
// "Kestrune has encountered a serious error (RTE #101 at SSSS:OOOO)" on the
// console and ">>> RTE #101 at SSSS:OOOO" in the log.
#ifndef KESTRUNE_FRAME_RUNTIME_ERROR_H_
#define KESTRUNE_FRAME_RUNTIME_ERROR_H_

#include <cstdint>

namespace kes {

constexpr int kRteDiskRead = 100;
constexpr int kRteDiskWrite = 101;
constexpr int kRteHeapOverflow = 203;

// Selects the report: the program's (true) or the run time's (false).
void SetProgramFaultReport(bool on);
bool ProgramFaultReport();

// Reports a fault on the console, and in the log when the program's report
// is on and the log is open.
void ReportRuntimeError(int number, uint64_t address);

// Reports the fault (the address is the caller's) and ends the run with the
// fault number as exit code, by throwing ProgramExit.
[[noreturn]] void RaiseRuntimeError(int number);

}  // namespace kes

#endif  // KESTRUNE_FRAME_RUNTIME_ERROR_H_
