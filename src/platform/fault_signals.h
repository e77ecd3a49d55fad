// Fatal signals turned into run-time faults with their classic numbers:
// 200 division by zero, 205/206 floating overflow/underflow, 207 invalid
// floating point operation, 215 arithmetic overflow, 216 general protection
// fault (SIGSEGV, SIGBUS, SIGILL, SIGABRT).  The process then ends with the
// fault number as its exit code.
//
// The handler runs with async-signal-safe code only: every text it writes is
// prepared beforehand in static buffers, and the log line is appended by
// opening the log file by name with O_APPEND.
//
// The console report also goes to standard error when ErrorsAlsoToStderr()
// (console.h) says so.
//
// Two reporting modes:
//   * installed, not armed: the run time reports alone, on standard output:
//     "Runtime error 216 at 0000:0000.";
//   * armed: console_prefix + "216 at SSSS:OOOO" + console_suffix on standard
//     output, and when a log path is given one log line
//     date + " " + time + log_infix + "216 at SSSS:OOOO" + CR LF,
//     the date and time filled into the date and time masks.
#ifndef KESTRUNE_PLATFORM_FAULT_SIGNALS_H_
#define KESTRUNE_PLATFORM_FAULT_SIGNALS_H_

#include <cstdint>
#include <string>

namespace kes {

// The fault number of a signal and its si_code; 0 for a signal that is not a
// fault.
int FaultNumberForSignal(int signal_number, int code);

// "SSSS:OOOO": the low 32 bits of address as two groups of four upper-case
// hexadecimal digits.
std::string FaultAddressText(uint64_t address);

// Installs the handlers (keeping the previous ones) in "run time" mode.
void InstallFaultSignals();
// Restores the handlers that were there before InstallFaultSignals.
void RemoveFaultSignals();

struct FaultReportSetup {
  std::string console_prefix;  // before the number on the console
  std::string console_suffix;  // after the address, line end included
  std::string log_path;        // resolved path of the log; empty = no log line
  std::string log_infix;       // between the time and the number
  std::string date_mask;       // masks of the log lines (j m a / h m s t e)
  std::string time_mask;
};
// Switches to the program's own report.
void ArmFaultReport(const FaultReportSetup& setup);
// Back to the run time's report.
void DisarmFaultReport();

// Fills a date or time mask as the log does, without allocating (usable in a
// signal handler).  buffer holds the mask on entry and the result on exit.
void FillDateMask(char* buffer, int day, int month, int year);
void FillTimeMask(char* buffer, int hour, int minute, int second);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_FAULT_SIGNALS_H_
