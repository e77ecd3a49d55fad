/*
 * Turns fatal signals into numbered run-time faults. InstallFaultSignals puts OnFault on five
 * signals and gives it an alternate stack. ArmFaultReport copies the report texts, masks and UTC
 * offset into fixed static buffers beforehand, so the handler only reads prepared data. On a
 * signal, OnFault maps it to a fault number, and ReportFault writes the console text with write().
 * When armed with a log path, ReportFault also appends a dated line; the process then exits with
 * the number. The g_armed flag selects the program's report over the plain run-time one.
 */
#include "platform/fault_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cctype>

#include "platform/console.h"
#include "platform/terminal.h"

namespace kes {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Handlers replaced by InstallFaultSignals, indexed like kSignals, put back by RemoveFaultSignals.
struct sigaction g_previous[kSignalCount];
bool g_installed = false;

// The handler runs on its own stack, so that a stack overflow is reported
// like any other memory fault.
alignas(16) char g_alt_stack[64 * 1024];
stack_t g_previous_stack;

// Everything the handler needs, prepared by normal code.
constexpr size_t kTextSize = 256;
constexpr size_t kPathSize = 4096;
constexpr size_t kMaskSize = 24;
// Cleared before ArmFaultReport rewrites the buffers and set only after, so a fault during the
// copy gets the plain report rather than half-written text.
volatile sig_atomic_t g_armed = 0;
char g_console_prefix[kTextSize];
char g_console_suffix[kTextSize];
char g_log_path[kPathSize];
char g_log_infix[kTextSize];
char g_date_mask[kMaskSize];
char g_time_mask[kMaskSize];
long g_utc_offset = 0;  // seconds east of UTC when the report was armed
bool g_errors_to_stderr = false;  // ErrorsAlsoToStderr(), asked beforehand

// Cuts the copy at size - 1 bytes so the terminator always fits.
void CopyText(char* dst, size_t size, const std::string& src) {
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Async-signal-safe text assembly into a fixed buffer.
struct Buffer {
  // Add drops bytes past the end of this array rather than writing beyond it.
  char data[kPathSize];
  size_t length = 0;
  void Add(const char* s, size_t n) {
    for (size_t i = 0; i < n && length < sizeof(data); ++i) data[length++] = s[i];
  }
  void Add(const char* s) { Add(s, strlen(s)); }
  // Collects digits least significant first, then adds them in reverse: 216 yields 6, 1, 2 and is
  // written as 216. The do loop still writes one 0 for zero.
  void AddNumber(unsigned long v) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) Add(&digits[--n], 1);
  }
  // Four hex digits of bits 15..0, high nibble first: 0xABCD gives ABCD.
  void AddHex4(unsigned v) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) Add(&kHex[(v >> shift) & 0xF], 1);
  }
};

// Writes "N at SSSS:OOOO" from the low 32 bits of address, the same text FaultAddressText returns.
void AddFault(Buffer* b, int number, uint64_t address) {
  b->AddNumber(static_cast<unsigned long>(number));
  b->Add(" at ");
  b->AddHex4(static_cast<unsigned>((address >> 16) & 0xFFFF));
  b->Add(":");
  b->AddHex4(static_cast<unsigned>(address & 0xFFFF));
}

// Repeats because write may take fewer bytes than asked; stops on an error or a zero-length write.
void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(long z, int* year, int* month, int* day) {
  // Shifts the epoch to 0000-03-01 so leap days end each year, in 400-year eras of 146097 days.
  // For z = 0: 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving 1970-01-01.
  z += 719468;
  // Floors the division so negative day counts fall in the earlier era.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

void ReportFault(int number, uint64_t address) {
  RestoreTerminalAfterFault();
  Buffer console;
  if (g_armed) {
    console.Add(g_console_prefix);
    AddFault(&console, number, address);
    console.Add(g_console_suffix);
  } else {
    console.Add("Runtime error ");
    AddFault(&console, number, address);
    console.Add(".\n");
  }
  WriteAll(STDOUT_FILENO, console.data, console.length);
  if (g_errors_to_stderr) WriteAll(STDERR_FILENO, console.data, console.length);
  // Without arming, or with an empty log path, only the console report is made.
  if (!g_armed || g_log_path[0] == '\0') return;

  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Uses the offset captured at arming instead of calling localtime_r, which is not
  // async-signal-safe; an offset change since arming is not seen.
  long local = static_cast<long>(ts.tv_sec) + g_utc_offset;
  // Floor division puts a negative time in the day before: -1 gives day -1 and 86399 seconds.
  long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  long secs = local - days * 86400;
  int year, month, day;
  CivilFromDays(days, &year, &month, &day);
  char date[kMaskSize];
  char time_text[kMaskSize];
  // Fills copies, because the Fill functions overwrite the mask in place.
  memcpy(date, g_date_mask, kMaskSize);
  memcpy(time_text, g_time_mask, kMaskSize);
  FillDateMask(date, day, month, year);
  FillTimeMask(time_text, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
               static_cast<int>(secs % 60));
  Buffer line;
  line.Add(date);
  line.Add(" ");
  line.Add(time_text);
  line.Add(g_log_infix);
  AddFault(&line, number, address);
  line.Add("\r\n");
  // O_APPEND writes the line at the current end even if others wrote since; without O_CREAT a
  // missing log is not created.
  int fd = open(g_log_path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  WriteAll(fd, line.data, line.length);
  close(fd);
}

// SA_RESETHAND has already restored the default action, so a second fault inside the report is not
// handled again.
void OnFault(int signal_number, siginfo_t* info, void*) {
  int number = FaultNumberForSignal(signal_number, info ? info->si_code : 0);
  // A signal with no number of its own is reported as a protection fault.
  if (number == 0) number = 216;
  // A signal sent by a process (kill, raise) carries no fault address.
  uint64_t address = info && info->si_code > 0 ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  ReportFault(number, address);
  // _exit ends the process with the fault number as exit code, skipping atexit handlers and stdio
  // buffers.
  _exit(number);
}

// Fills the first run of letter (lower case searched first, then upper case)
// with the decimal digits of value, right to left; the places the digits do
// not reach get '0' under a lower-case letter and a blank under an upper-case
// one.
void FillField(char* mask, char letter, int value) {
  int length = static_cast<int>(strlen(mask));
  int start = -1;
  for (int i = 0; i < length && start < 0; ++i)
    if (mask[i] == letter) start = i;
  // Assumes letter is lower case; the upper-case form is derived from it.
  char upper = static_cast<char>(letter - 'a' + 'A');
  for (int i = 0; i < length && start < 0; ++i)
    if (mask[i] == upper) start = i;
  if (start < 0) return;
  int end = start;
  while (end + 1 < length && (mask[end + 1] == letter || mask[end + 1] == upper)) ++end;
  // Negative values are written as 0.
  unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  bool digits_left = true;
  // Right to left: "jj" with 5 gives "05", "JJ" gives " 5", and "aa" with 1997 keeps only 97
  // because higher digits are dropped.
  for (int i = end; i >= start; --i) {
    if (digits_left) {
      mask[i] = static_cast<char>('0' + v % 10);
      v /= 10;
      digits_left = v != 0;
    } else {
      mask[i] = mask[i] == letter ? '0' : ' ';
    }
  }
}

}  // namespace

// SIGFPE is split by si_code; every other listed signal is 216, and any other signal returns 0.
int FaultNumberForSignal(int signal_number, int code) {
  switch (signal_number) {
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV:
        case FPE_FLTDIV:
          return 200;
        case FPE_FLTOVF:
          return 205;
        case FPE_FLTUND:
          return 206;
        case FPE_INTOVF:
          return 215;
        default:
          return 207;
      }
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGABRT:
      return 216;
    default:
      return 0;
  }
}

std::string FaultAddressText(uint64_t address) {
  Buffer b;
  b.AddHex4(static_cast<unsigned>((address >> 16) & 0xFFFF));
  b.Add(":");
  b.AddHex4(static_cast<unsigned>(address & 0xFFFF));
  return std::string(b.data, b.length);
}

// Asks ErrorsAlsoToStderr now because the handler cannot. SA_ONSTACK runs OnFault on g_alt_stack
// so a stack overflow can still be reported. A second call does nothing.
void InstallFaultSignals() {
  if (g_installed) return;
  g_errors_to_stderr = ErrorsAlsoToStderr();
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  stack_t stack;
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof g_alt_stack;
  stack.ss_flags = 0;
  sigaltstack(&stack, &g_previous_stack);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_installed = true;
}

// Also disarms, so a later install starts in run-time mode.
void RemoveFaultSignals() {
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  sigaltstack(&g_previous_stack, nullptr);
  g_installed = false;
  g_armed = 0;
}

// The UTC offset is taken here because the handler cannot call localtime_r; texts longer than
// their buffers are cut.
void ArmFaultReport(const FaultReportSetup& setup) {
  g_armed = 0;
  CopyText(g_console_prefix, kTextSize, setup.console_prefix);
  CopyText(g_console_suffix, kTextSize, setup.console_suffix);
  CopyText(g_log_path, kPathSize, setup.log_path);
  CopyText(g_log_infix, kTextSize, setup.log_infix);
  CopyText(g_date_mask, kMaskSize, setup.date_mask);
  CopyText(g_time_mask, kMaskSize, setup.time_mask);
  time_t now = time(nullptr);
  struct tm local;
  g_utc_offset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
  g_armed = 1;
}

void DisarmFaultReport() { g_armed = 0; }

void FillDateMask(char* buffer, int day, int month, int year) {
  FillField(buffer, 'm', month);
  FillField(buffer, 'j', day);
  FillField(buffer, 'a', year);
}

void FillTimeMask(char* buffer, int hour, int minute, int second) {
  // 't' becomes 'a' or 'p' and hours go to the 12-hour clock: 0 becomes 12 and 13 becomes 1. 'e'
  // is located first but becomes 'm' only after filling, so the minute field cannot take it.
  char* t = strchr(buffer, 't');
  char* e = nullptr;
  if (t != nullptr) {
    *t = hour < 12 ? 'a' : 'p';
    if (hour == 0)
      hour = 12;
    else if (hour > 12)
      hour -= 12;
    e = strchr(buffer, 'e');
  }
  FillField(buffer, 'h', hour);
  FillField(buffer, 'm', minute);
  FillField(buffer, 's', second);
  if (e != nullptr) *e = 'm';
}

}  // namespace kes
