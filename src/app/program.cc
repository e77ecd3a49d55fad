// One run of the program: InitProgram, RunServices, EndProgram, and the exit
// handler that reports run-time faults and closes the log.
#include "app/program.h"

#include <new>
#include <string>

#include "app/config_file.h"
#include "areas/msgarea.h"
#include "areas/tob.h"
#include "areas/written_areas.h"
#include "fileservices/filearea.h"
#include "filters/filter_engine.h"
#include "filters/filterdef.h"
#include "filters/statistics.h"
#include "frame/catalogue.h"
#include "frame/config_reader.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/runtime_error.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "platform/fault_signals.h"
#include "support/dates.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {
namespace {

constexpr char kReleaseDate[] = "06/95";
constexpr size_t kConsoleWidth = 78;

// The text that follows the version line of the log, kept scrambled in the
// program's data (each byte XOR kScrambleKey).
constexpr unsigned char kScrambleKey = 0x5A;
constexpr unsigned char kScrambledText[14] = {0x1C, 0x28, 0x3F, 0x3F, 0x2D, 0x3B, 0x28,
                                              0x3F, 0x7A, 0x38, 0x2F, 0x33, 0x36, 0x3E};

std::string UnscrambledText() {
  std::string text;
  for (unsigned char c : kScrambledText) text += static_cast<char>(c ^ kScrambleKey);
  return text;
}

void Console(const std::string& text) { GetEnv()->ConsoleWrite(text); }

// A CR LF pair of a catalogue text becomes the console's line end.
std::string ConsoleLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// ---------------------------------------------------------------------------
// Command line

void PrintHelp() {
  Console(
      "Usage: kestrune [RESCAN] [DEBUG] [LOG1|LOG2|LOG3|LOG4] [LOG:<log file>]"
      " [<configuration file>]\n"
      "\n"
      "  RESCAN        read the scanned message areas again from their first message\n"
      "  DEBUG         debug mode (log level 5 and the debug lines)\n"
      "  LOG1 .. LOG4  log level (a LOGLEVEL line of the configuration overrides it)\n"
      "  LOG:<file>    log file instead of the default one\n"
      "  <file>        configuration file instead of the default one\n"
      "  --help, -h, -?  this text;  --version  the version\n"
      "\n"
      "Configuration file: " +
      ConfigFileName + "\n" + "Log file:           " + LogFileName +
      "\n"
      "\n"
      "Exit codes: 0 complete run, 1 error (see the log),"
      " 100 and above a run-time fault.\n");
}

void PrintVersion() {
  Console(std::string("Kestrune ") + GetMessage(kMsgVersionWord) + " " + kVersion + "\n");
}

// Applies one parameter; the first rule that matches wins.
void ApplyParameter(const std::string& raw) {
  std::string p = UpperCase(Trim(raw));
  if (p == GetMessage(kMsgWordRescan)) {
    RescanMode = true;
    return;
  }
  if (p == GetMessage(kMsgWordDebug)) {
    DebugMode = true;
    LogLevel = 5;
    return;
  }
  for (int level = 1; level <= 4; ++level) {
    if (p == GetMessage(kMsgWordLog1 + level - 1)) {
      LogLevel = static_cast<uint16_t>(level);
      return;
    }
  }
  DirEntry entry;
  if (!p.empty() && GetEnv()->FindFile(p, &entry) == kOsOk) {
    ConfigFileName = p;
    return;
  }
  if (p == "--HELP" || p == "-H" || p == "-?") {
    PrintHelp();
    ExitProgram(0);
  }
  if (p == "--VERSION") {
    PrintVersion();
    ExitProgram(0);
  }
  if (p.compare(0, 4, "LOG:") == 0) {
    LogFileName = p.substr(4);
    return;
  }
  Console(GetMessage(kMsgBadParameter) + " (" + p + ")\n");
  ExitProgram(1);
}

// ---------------------------------------------------------------------------
// Exit handler

void InstallRuntimeErrorHandler() {
  FaultReportSetup setup;
  setup.console_prefix = "Kestrune has encountered a serious error (RTE #";
  setup.console_suffix = ")\n";
  if (LogIsOpen()) setup.log_path = GetEnv()->ResolvePath(LogFileName);
  setup.log_infix = " Kes - >>> RTE #";
  setup.date_mask = DateMask;
  setup.time_mask = TimeMask;
  ArmFaultReport(setup);
  SetProgramFaultReport(true);
}

// Runs at the end of every run.  A fault has been reported where it happened
// (signal handler or RaiseRuntimeError); what is left is to give the report
// back to the run time and close the log.
void RuntimeErrorHandler() {
  DisarmFaultReport();
  SetProgramFaultReport(false);
  CloseLog();
}

// ---------------------------------------------------------------------------
// Services.  The file services are not part of this build.

// Step 5 of RunServices: every filter over its scanned areas.
void RunMessageFilters() { ProcessFilters(); }
// Step 6: one statistics message per filter.
void WriteFilterStatistics() { WriteAllStatisticsMessages(); }
// EndProgram: releases the filter definitions.
void ReleaseFilters() {
  Filters.clear();
  Filters.shrink_to_fit();
}

void ServiceNotAvailable(const std::string& service, const std::string& keyword) {
  LogLine("WARNING : " + service + " not available in this build (" + keyword + " ignored)");
}

void SaveAfxScanPointer() {
  if (AfxReqArea.empty() || AfxScanPointer == -1) return;
  if (FindMsgArea(AfxReqArea) < 0) return;
  TOB area(AfxReqArea);
  area.Base->SetLastRead(AfxScanPointer);
}

// ---------------------------------------------------------------------------
// The three steps

void InitProgram(int argc, char** argv) {
  Env* env = GetEnv();
  if (ApplyCountrySettings()) SetLanguage(Language::kFrench);

  // Defaults in the language of the country, whatever FRANCAIS or ENGLISH
  // says later.
  StatMsgTo = GetMessage(kMsgStatsDefault).substr(0, kNameFieldSize);
  StatMsgSubject = GetMessage(kMsgStatsSubjectDefault).substr(0, kSubjectFieldSize);
  NfaSubject = GetMessage(kMsgNfaSubjectDefault).substr(0, kSubjectFieldSize);
  JamUserCrc = JamCrc("kestrune");

  // The log and the configuration lie beside the program and bear its name.
  std::string program = env->ProgramPath();
  size_t slash = program.find_last_of("/\\");
  std::string dir = slash == std::string::npos ? "" : program.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  LogFileName = dir + base + ".log";
  ConfigFileName = dir + base + ".cfg";

  for (int i = 1; i < argc; ++i) ApplyParameter(argv[i]);

  NfaMemoFileName = ForceExtension(ConfigFileName, "NFA");

  if (!OpenLog()) {
    Console(GetMessage(kMsgCantOpenLog) + "\n");
    ExitProgram(1);
  }
  LogLine(GetMessage(kMsgBegin));
  if (LogLevel >= 3) {
    LogLine(GetMessage(kMsgAvailableMemory) + IntToStr(env->FreeHeap()) + " " +
            GetMessage(kMsgBytes));
    uint8_t major = 0, minor = 0;
    env->OsVersion(&major, &minor);
    LogLine("OS Version : " + IntToStr(major) + "." + IntToStr(minor));
    LogLine("Country code returned by the OS : " + IntToStr(CountryCode));
    LogLine("Log level " + IntToStr(LogLevel));
    if (DebugMode) LogLine("Debug mode is active");
  }
  if (LogLevel >= 2) LogLine(std::string(kProgramVersionName) + " - " + UnscrambledText());

  Console(ConsoleLines("Kestrune" + GetMessage(kMsgBanner)) + ", " + kReleaseDate + " - " +
          GetMessage(kMsgVersionWord) + " " + kVersion + "\n\n");

  ReadConfigFile(ConfigFileName);
  InstallRuntimeErrorHandler();
  CheckV128();
  if (LogLevel >= 3 && TrackKeyword) LogLine("Keyword tracking enabled");
  if (LogLevel >= 3) LogLine("After init memory : " + IntToStr(env->FreeHeap()));
}

void RunServices() {
  if (!AllFilesListing.empty()) ServiceNotAvailable("All files listing", "ALLFILESLISTING");
  if (!NFAScan.empty()) {
    if (NfaAnnounce.empty()) FatalError(GetMessage(kMsgNfaAreaMissing));
    ServiceNotAvailable("New files announcements", "NFASCAN");
  }
  if (!AfxReqArea.empty()) ServiceNotAvailable("Allfix requests", "AFXREQAREA");
  if (!FStScan.empty()) {
    if (FstArea.empty()) FatalError(GetMessage(kMsgFstAreaMissing));
    ServiceNotAvailable("File-area statistics", "FSTSCAN");
  }

  Console(GetMessage(kMsgProcessingFilters) + "\n");
  int32_t start = CentisecondsNow();
  RunMessageFilters();
  if (LogLevel >= 2) {
    // A run shorter than 5 hundredths counts as 5.  64-bit arithmetic keeps
    // the rate right past 21 million messages.
    int64_t elapsed = CentisecondsSince(start);
    if (elapsed < 5) elapsed = 5;
    LogLine(IntToStr(static_cast<int64_t>(MsgsRead) * 100 / elapsed) + GetMessage(kMsgPerSecond));
  }

  WriteFilterStatistics();
  SaveAfxScanPointer();
}

void EndProgram() {
  Env* env = GetEnv();
  std::string totals = IntToStr(MsgsRead) + " " + GetMessage(kMsgMessagesRead) + ", " +
                       IntToStr(MsgsCopied) + " " + GetMessage(kMsgMessagesFiltered) + ".";
  Console(PadRight(totals, kConsoleWidth) + "\n");
  LogLine(totals);
  if (StatMsgsWritten > 0) {
    std::string text = IntToStr(StatMsgsWritten) + " " + GetMessage(kMsgStatMessages) + ".";
    Console(text + "\n");
    LogLine(text);
  }
  if (AfxRequestCount > 0) {
    std::string text = IntToStr(AfxRequestCount) + " " + GetMessage(kMsgAllfixRequests) + ", " +
                       IntToStr(AfxAnswerCount) + " " + GetMessage(kMsgAllfixAnswers) + ".";
    Console(text + "\n");
    LogLine(text);
  }
  if (NewFilesAnnounced > 0) {
    std::string text = IntToStr(NewFilesAnnounced) + " " + GetMessage(kMsgFilesAnnounced) + ".";
    Console(text + "\n");
    LogLine(text);
  }

  // Memory report: what each group of objects gave back.
  int64_t noted = env->FreeHeap();
  auto released = [&](const char* label) {
    if (DebugMode) LogLine("Mem: " + IntToStr(env->FreeHeap() - noted) + label);
    noted = env->FreeHeap();
  };
  MsgAreas.clear();
  MsgAreas.shrink_to_fit();
  released(" bytes for message areas list");
  ReleaseFilters();
  released(" bytes for filters definitions");
  // The scan lists only refer to areas that FileAreas owns.
  AfxScan.clear();
  AfxScan.shrink_to_fit();
  released(" bytes for AfxScan list");
  NFAScan.clear();
  NFAScan.shrink_to_fit();
  released(" bytes for NFAScan list");
  AFLScan.clear();
  AFLScan.shrink_to_fit();
  released(" bytes for AFLScan list");
  FStScan.clear();
  FStScan.shrink_to_fit();
  FileAreas.clear();
  FileAreas.shrink_to_fit();
  released(" bytes for file areas list");
  for (auto* block :
       {&AflFileHdr, &AflFileFtr, &AfxFoundHdr, &AfxFoundFtr, &StatFtr, &NfaMessageHdr,
        &NfaMessageFtr, &FstFtr, &FstAreaTpl, &AflAreaHdr, &AflAreaFtr, &AfxAreaTpl})
    block->reset();
  released(" bytes for headers & footers");
  if (WrittenAreasDefined()) {
    WriteWrittenAreas();
    released(" bytes for areas written to.");
  }

  if (LogLevel >= 3)
    LogLine(GetMessage(kMsgAvailableMemory) + IntToStr(env->FreeHeap()) + " " +
            GetMessage(kMsgBytes));
  LogLine(GetMessage(kMsgEnd));

  // A negative limit means the log is never cut.
  if (LogSizeLimit >= 0 && LogFileSize() > LogSizeLimit) {
    Console(GetMessage(kMsgReducingLog));
    ReduceLogFile();
    Console("Ok\n");
  }
  CloseLog();
}

}  // namespace

int RunProgram(int argc, char** argv) {
  InstallFaultSignals();
  int code = 0;
  try {
    InitProgram(argc, argv);
    RunServices();
    EndProgram();
  } catch (const ProgramExit& e) {
    code = e.code;
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(kRteHeapOverflow, 0);
    code = kRteHeapOverflow;
  }
  RuntimeErrorHandler();
  RemoveFaultSignals();
  return code;
}

}  // namespace kes
