// One run of the program: InitProgram, RunServices, EndProgram, and the exit
// handler that reports run-time faults and closes the log.
#include "app/program.h"

#include <memory>
#include <new>
#include <string>

#include "app/config_file.h"
#include "areas/msgarea.h"
#include "areas/tob.h"
#include "areas/written_areas.h"
#include "fileservices/allfix.h"
#include "fileservices/file_stats.h"
#include "fileservices/filearea.h"
#include "fileservices/listing.h"
#include "fileservices/new_files.h"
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
#include "platform/read_only_env.h"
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

// What the command line asked for besides the run.
enum class Request { kRun, kHelp, kVersion };
Request g_request = Request::kRun;
bool g_config_given = false;
bool g_log_given = false;
// The file system as a dry run sees it, from the moment the log is open.
std::unique_ptr<ReadOnlyEnv> g_dry_run_env;
Env* g_env_before_dry_run = nullptr;

void PrintHelp() {
  Env* env = GetEnv();
  DirEntry entry;
  const bool config_found = env->FindFile(ConfigFileName, &entry) == kOsOk;
  Console(
      "Usage: kestrune [RESCAN] [TEST] [DEBUG] [LOG1|LOG2|LOG3|LOG4] [LOG:<log file>]"
      " [<configuration file>]\n"
      "\n"
      "  RESCAN        read the scanned message areas again from their first message\n"
      "  TEST, --dry-run  read everything, write nothing but the log, which tells\n"
      "                what the run would have copied, posted and written\n"
      "  DEBUG         debug mode (log level 5 and the debug lines)\n"
      "  LOG1 .. LOG4  log level (a LOGLEVEL line of the configuration overrides it)\n"
      "  LOG:<file>    log file instead of the default one\n"
      "  <file>        configuration file instead of the default one\n"
      "  --help, -h, -?  this text;  --version  the version\n"
      "\n"
      "Configuration file: " +
      env->ResolvePath(ConfigFileName) + (config_found ? "" : "  (not found)") + "\n" +
      "Log file:           " + env->ResolvePath(LogFileName) +
      "\n"
      "\n"
      "The configuration file is the one named on the command line, else the one\n"
      "beside the program, else, for a program installed in a bin directory,\n"
      "etc/kestrune/kestrune.cfg of its prefix (/etc for /usr).  The log file lies\n"
      "beside the configuration file unless LOG: names one.  See kestrune(1) and\n"
      "kestrune.cfg(5).\n"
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
  if (p == GetMessage(kMsgWordTest) || p == "--DRY-RUN") {
    DryRun = true;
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
  Env* env = GetEnv();
  DirEntry entry;
  if (!p.empty() && env->FindFile(p, &entry) == kOsOk) {
    ConfigFileName = p;
    g_config_given = true;
    return;
  }
  // Help and version are given once every parameter is known, so that the
  // paths the help shows are the ones the run would use.
  if (p == "--HELP" || p == "-H" || p == "-?") {
    if (g_request == Request::kRun) g_request = Request::kHelp;
    return;
  }
  if (p == "--VERSION") {
    if (g_request == Request::kRun) g_request = Request::kVersion;
    return;
  }
  if (p.compare(0, 4, "LOG:") == 0) {
    LogFileName = p.substr(4);
    g_log_given = true;
    return;
  }
  // A word with a point or a separator was meant as a file name: say that
  // it names none, and why.
  if (p.find_first_of("./\\") != std::string::npos) {
    std::unique_ptr<File> file;
    int rc = env->OpenFile(p, OpenMode::kReadOnly, &file);
    if (rc != kOsOk) {
      env->ConsoleErrorWrite(GetMessage(kMsgConfigNotFound) + " (" + Trim(raw) + ")\n" +
                             FailureDetail(p, rc) + "\n");
      ExitProgram(1);
    }
  }
  env->ConsoleErrorWrite(GetMessage(kMsgBadParameter) + " (" + p + ")\n");
  ExitProgram(1);
}

// The configuration file when the command line names none: the file beside
// the program; when there is none there and the program is installed (it
// lies in a directory named bin), etc/<name>/<name>.cfg of its prefix, /etc
// for the prefix /usr.
std::string DefaultConfigFile(const std::string& dir, const std::string& base) {
  const std::string beside = dir + base + ".cfg";
  DirEntry entry;
  if (GetEnv()->FindFile(beside, &entry) == kOsOk) return beside;
  std::string bin = dir;
  while (bin.size() > 1 && bin.back() == '/') bin.pop_back();
  size_t slash = bin.rfind('/');
  if (slash == std::string::npos || bin.substr(slash + 1) != "bin") return beside;
  std::string prefix = bin.substr(0, slash);
  std::string etc = prefix == "/usr" ? "/etc" : prefix + "/etc";
  return etc + "/" + base + "/" + base + ".cfg";
}

// The directory part of a path, its separator included ("" for none).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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
// Services

// Step 5 of RunServices: every filter over its scanned areas.
void RunMessageFilters() { ProcessFilters(); }
// Step 6: one statistics message per filter.
void WriteFilterStatistics() { WriteAllStatisticsMessages(); }
// EndProgram: releases the filter definitions.
void ReleaseFilters() {
  Filters.clear();
  Filters.shrink_to_fit();
}


// Step 3: the Allfix requests, between a title line and the blanking of
// the service's progress line.
void AnswerAllfixRequests() {
  Console(PadRight(GetMessage(kMsgProcessingAllfix), kConsoleWidth) + "\n");
  ProcessAllfixRequests();
  Console("\r" + std::string(kConsoleWidth - 1, ' ') + "\r");
}

// Step 7: the Allfix scan pointer, stored at the very end of the run so that
// a run stopped earlier reads the same requests again.  A request area that
// cannot be opened now keeps its old pointer, without stopping the run.
void SaveAfxScanPointer() {
  if (AfxReqArea.empty() || AfxScanPointer == -1) return;
  std::unique_ptr<TOB> area = TOB::TryInit(AfxReqArea);
  if (area) area->Base->SetLastRead(AfxScanPointer);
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

  // The configuration and the log bear the program's name; the
  // configuration lies beside the program (or, installed, in etc/), the log
  // beside the configuration.
  std::string program = env->ProgramPath();
  std::string dir = DirectoryOf(program);
  std::string base = program.substr(dir.size());
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);

  g_request = Request::kRun;
  g_config_given = g_log_given = false;
  for (int i = 1; i < argc; ++i) ApplyParameter(argv[i]);
  if (!g_config_given) ConfigFileName = DefaultConfigFile(dir, base);
  if (!g_log_given) LogFileName = DirectoryOf(ConfigFileName) + base + ".log";
  if (g_request == Request::kHelp) PrintHelp();
  if (g_request == Request::kVersion) PrintVersion();
  if (g_request != Request::kRun) ExitProgram(0);

  NfaMemoFileName = ForceExtension(ConfigFileName, "NFA");

  if (int rc = kOsOk; !OpenLog(&rc)) {
    env->ConsoleErrorWrite(GetMessage(kMsgCantOpenLog) + "\n" + FailureDetail(LogFileName, rc) +
                           "\n");
    ExitProgram(1);
  }
  LogLine(GetMessage(kMsgBegin));
  if (DryRun) {
    // Nothing but the log, opened above, may change on disk from here on.
    g_dry_run_env = std::make_unique<ReadOnlyEnv>(env);
    g_env_before_dry_run = SetEnv(g_dry_run_env.get());
    env = g_dry_run_env.get();
    LogLine(GetMessage(kMsgDryRun));
  }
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
  if (DryRun) Console(GetMessage(kMsgDryRun) + "\n\n");

  ReadConfigFile(ConfigFileName);
  InstallRuntimeErrorHandler();
  CheckV128();
  if (LogLevel >= 3 && TrackKeyword) LogLine("Keyword tracking enabled");
  if (LogLevel >= 3) LogLine("After init memory : " + IntToStr(env->FreeHeap()));
}

void RunServices() {
  if (!AllFilesListing.empty()) MakeAllFilesListing(AllFilesListing, AFLScan);
  if (!NFAScan.empty()) {
    if (NfaAnnounce.empty()) FatalError(GetMessage(kMsgNfaAreaMissing));
    TOB announce(NfaAnnounce);
    ProcessNewFiles(NFAScan, NfaMemoFileName, announce);
  }
  if (!AfxReqArea.empty()) AnswerAllfixRequests();
  if (!FStScan.empty()) {
    if (FstArea.empty()) FatalError(GetMessage(kMsgFstAreaMissing));
    TOB stats(FstArea);
    MakeFileStats(FStScan, stats);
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
  // The totals of a dry run count what a real run would have done.
  const std::string mark = DryRun ? " " + GetMessage(kMsgDryRunMark) : std::string();
  std::string totals = IntToStr(MsgsRead) + " " + GetMessage(kMsgMessagesRead) + ", " +
                       IntToStr(MsgsCopied) + " " + GetMessage(kMsgMessagesFiltered) + "." + mark;
  Console(PadRight(totals, kConsoleWidth) + "\n");
  LogLine(totals);
  if (StatMsgsWritten > 0) {
    std::string text = IntToStr(StatMsgsWritten) + " " + GetMessage(kMsgStatMessages) + "." + mark;
    Console(text + "\n");
    LogLine(text);
  }
  if (AfxRequestCount > 0) {
    std::string text = IntToStr(AfxRequestCount) + " " + GetMessage(kMsgAllfixRequests) + ", " +
                       IntToStr(AfxAnswerCount) + " " + GetMessage(kMsgAllfixAnswers) + "." + mark;
    Console(text + "\n");
    LogLine(text);
  }
  if (NewFilesAnnounced > 0) {
    std::string text =
        IntToStr(NewFilesAnnounced) + " " + GetMessage(kMsgFilesAnnounced) + "." + mark;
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
  if (g_dry_run_env) {
    SetEnv(g_env_before_dry_run);
    g_dry_run_env.reset();
  }
  return code;
}

}  // namespace kes
