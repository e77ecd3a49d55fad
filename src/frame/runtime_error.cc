#include "frame/runtime_error.h"

#include "frame/fatal.h"
#include "frame/log.h"
#include "platform/env.h"
#include "platform/fault_signals.h"
#include "support/text.h"

namespace kes {
namespace {

bool g_program_report = false;
// Set while the fault line is being logged: a log write that fails then must
// not report a second fault.
bool g_reporting = false;

}  // namespace

void SetProgramFaultReport(bool on) { g_program_report = on; }
bool ProgramFaultReport() { return g_program_report; }

void ReportRuntimeError(int number, uint64_t address) {
  std::string fault = IntToStr(number) + " at " + FaultAddressText(address);
  if (!g_program_report) {
    GetEnv()->ConsoleErrorWrite("Runtime error " + fault + ".\n");
    return;
  }
  GetEnv()->ConsoleErrorWrite("Kestrune has encountered a serious error (RTE #" + fault + ")\n");
  if (!LogIsOpen() || g_reporting) return;
  g_reporting = true;
  try {
    LogLine(">>> RTE #" + fault);
  } catch (const ProgramExit&) {
  }
  g_reporting = false;
}

void RaiseRuntimeError(int number) {
  if (!g_reporting)
    ReportRuntimeError(number, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  throw ProgramExit{number};
}

}  // namespace kes
