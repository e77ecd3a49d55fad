/*
 * Defines the configuration globals declared in frame/settings.h and ResetSettings, which writes
 * every default: run counters, keyword values, the text blocks (released to null) and the log,
 * lock and error globals owned by other files. A namespace-scope initializer calls ResetSettings
 * once during static initialization, so the globals already hold their defaults when main starts.
 * Calling it again later returns everything to that same state.
 */
#include "frame/settings.h"

#include "frame/fatal.h"
#include "frame/log.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {

// Every default is set by ResetSettings, before main.
std::string ConfigFileName;
std::string NfaMemoFileName;
bool RescanMode;
bool DryRun;

int32_t MsgsRead, MsgsCopied, StatMsgsWritten;
int32_t AfxRequestCount, AfxAnswerCount, NewFilesAnnounced;
int32_t AfxScanPointer;

uint16_t SquishUserNo;
uint32_t JamUserCrc;
uint16_t FidoUserNo;
int32_t SquishMaxMsg;
std::string StatMsgFrom;
std::string StatMsgTo;
std::string StatMsgSubject;
std::string NfaSubject;
bool TrackKeyword;
uint16_t AfxMaxAnswers;
uint16_t AfxMaxDescLines;
std::string AfxReqArea;
std::string NfaAnnounce;
std::string AfxAnsArea;
std::string SystemAddressText;
FidoAddress SystemAddress;
uint16_t NfaMemoSize;
std::string AllFilesListing;
std::string HudsonPath;
uint16_t HudsonUserNo;
std::string FstArea;
std::string FstSubject;
bool V128Ok;

std::unique_ptr<TextBlock> AfxFoundHdr, AfxFoundFtr, StatFtr, NfaMessageHdr, NfaMessageFtr,
    AflFileHdr, AflFileFtr, FstFtr, FstAreaTpl, AflAreaHdr, AflAreaFtr, AfxAreaTpl;

void ResetSettings() {
  ConfigFileName.clear();
  NfaMemoFileName.clear();
  RescanMode = false;
  DryRun = false;
  MsgsRead = MsgsCopied = StatMsgsWritten = 0;
  AfxRequestCount = AfxAnswerCount = NewFilesAnnounced = 0;
  // -1 is the header's "nothing to save" mark, unlike the counters above, which start at zero.
  AfxScanPointer = -1;

  SquishUserNo = 2;
  // The CRC is computed from a fixed name at every reset rather than stored as a number.
  JamUserCrc = JamCrc("kestrune");
  FidoUserNo = 2;
  SquishMaxMsg = 100;
  // Taken from kProgramVersionName, so the default sender follows KESTRUNE_VERSION without being
  // edited here.
  StatMsgFrom = kProgramVersionName;
  StatMsgTo = "Those who like stats";
  StatMsgSubject = "Statistics";
  NfaSubject = "New files announce";
  TrackKeyword = false;
  AfxMaxAnswers = 20;
  AfxMaxDescLines = 5;
  AfxReqArea.clear();
  NfaAnnounce.clear();
  AfxAnsArea.clear();
  // The readable text and the parsed address are separate globals: one gets a placeholder, the
  // other a default-constructed FidoAddress.
  SystemAddressText = "<UndefAdr>";
  SystemAddress = FidoAddress();
  NfaMemoSize = 1000;
  AllFilesListing.clear();
  HudsonPath.clear();
  HudsonUserNo = 2;
  FstArea.clear();
  FstSubject.clear();
  V128Ok = false;
  // Each unique_ptr is reached through its address and reset, freeing any block read from an
  // earlier configuration, so every block reads as null, meaning "not defined".
  for (auto* block : {&AfxFoundHdr, &AfxFoundFtr, &StatFtr, &NfaMessageHdr, &NfaMessageFtr,
                      &AflFileHdr, &AflFileFtr, &FstFtr, &FstAreaTpl, &AflAreaHdr, &AflAreaFtr,
                      &AfxAreaTpl}) {
    block->reset();
  }

  // These globals belong to other headers (log, locking, fatal), but their defaults are written
  // here as well.
  LogLevel = kDefaultLogLevel;
  DebugMode = false;
  LogSizeLimit = kDefaultLogSizeLimit;
  LogCharset = Charset::kCp850;
  PopUpOnError = false;
  LockTimeout = kDefaultLockTimeout;
  ConfigLineNo = 0;
  MsgBErr = 0;
}

namespace {

// The defaults are in place before anything reads them: the variables above
// are constructed first (same file, earlier), and the other files' globals
// the function sets are constant-initialized.
[[maybe_unused]] const bool kDefaultsSet = (ResetSettings(), true);

}  // namespace

}  // namespace kes
