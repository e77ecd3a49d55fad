// The settings of the configuration file: one global per keyword, holding
// its default until the configuration is read, read-only afterwards.
#ifndef KESTRUNE_FRAME_SETTINGS_H_
#define KESTRUNE_FRAME_SETTINGS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "frame/config_reader.h"
#include "support/dates.h"

namespace kes {

// ---- command line and run ----
extern std::string ConfigFileName;   // beside the program, ".cfg"
extern std::string NfaMemoFileName;  // the configuration name with extension NFA
extern bool RescanMode;              // RESCAN word or keyword
// TEST word (--dry-run): everything is read as in a real run and nothing is
// written but the log, which tells what the run would have done.
extern bool DryRun;

// ---- run counters ----
extern int32_t MsgsRead, MsgsCopied, StatMsgsWritten;
extern int32_t AfxRequestCount, AfxAnswerCount, NewFilesAnnounced;
extern int32_t AfxScanPointer;       // -1: nothing to save

// ---- keywords ----
extern uint16_t SquishUserNo;        // SQUISHUSERNO, 2
extern uint32_t JamUserCrc;          // JAMUSERCRC / JAMUSERNAME
extern uint16_t FidoUserNo;          // FIDOUSERNO, 2
extern int32_t SquishMaxMsg;         // SQUISHMAXMSG, 100
extern std::string StatMsgFrom;      // STATMSGFROM, "Kestrune v1.29 OS/2"
extern std::string StatMsgTo;        // STATMSGTO
extern std::string StatMsgSubject;   // STATMSGSUBJECT
extern std::string NfaSubject;       // NFASUBJECT
extern bool TrackKeyword;            // TRACKKEYWORD
extern uint16_t AfxMaxAnswers;       // AFXMAXANSWERS, 20
extern uint16_t AfxMaxDescLines;     // AFXMAXDESCLINES, 5
extern std::string AfxReqArea;       // AFXREQAREA (tag)
extern std::string NfaAnnounce;      // NFAANNOUNCE (tag)
extern std::string AfxAnsArea;       // AFXANSAREA (tag)
extern std::string SystemAddressText;  // ADDRESS, "<UndefAdr>"
extern FidoAddress SystemAddress;      // ADDRESS, all zero
extern uint16_t NfaMemoSize;         // NFAMEMOSIZE, 1000
extern std::string AllFilesListing;  // ALLFILESLISTING
extern std::string HudsonPath;       // HUDSONPATH
extern uint16_t HudsonUserNo;        // HUDSONUSERNO, 2
extern std::string FstArea;          // FSTAREA (tag)
extern std::string FstSubject;       // FSTSUBJECT
extern bool V128Ok;                  // V128OK

// Puts every setting of the command line and the configuration file, the
// run counters and the error state back to their defaults, as at program
// start: the keywords of this header, LogLevel, DebugMode, LogSizeLimit,
// PopUpOnError, LockTimeout, ConfigLineNo and MsgBErr.  The text blocks are
// released.  The global lists (areas, filters, scans) are their owners' to
// clear; the language is not changed.  The defaults are written there and
// nowhere else; it runs once before main.
void ResetSettings();

// Text blocks; null while not defined.
extern std::unique_ptr<TextBlock> AfxFoundHdr, AfxFoundFtr, StatFtr, NfaMessageHdr,
    NfaMessageFtr, AflFileHdr, AflFileFtr, FstFtr, FstAreaTpl, AflAreaHdr, AflAreaFtr,
    AfxAreaTpl;

// The version of the program, declared once: the banner, the log and the
// messages it composes show it.  A macro so that the texts below are built
// from it at compile time.
#define KESTRUNE_VERSION "1.29 OS/2"
inline constexpr const char* kVersion = KESTRUNE_VERSION;

// The control lines and sender of the messages the program composes.
inline constexpr const char* kPidKludge = "PID: Kestrune " KESTRUNE_VERSION;
inline constexpr const char* kChrsKludge = "CHRS: IBMPC";
inline constexpr const char* kProgramVersionName = "Kestrune v" KESTRUNE_VERSION;

}  // namespace kes

#endif  // KESTRUNE_FRAME_SETTINGS_H_
