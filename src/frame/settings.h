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

// Text blocks; null while not defined.
extern std::unique_ptr<TextBlock> AfxFoundHdr, AfxFoundFtr, StatFtr, NfaMessageHdr,
    NfaMessageFtr, AflFileHdr, AflFileFtr, FstFtr, FstAreaTpl, AflAreaHdr, AflAreaFtr,
    AfxAreaTpl;

// The JAM user CRC of a name: the CRC-32 (from 0xFFFFFFFF, no inversion) of
// the name with A..Z turned to lower case.
uint32_t JamNameCrc(const std::string& name);

// The control lines and sender of the messages the program composes.
inline constexpr const char* kPidKludge = "PID: Kestrune 1.29 OS/2";
inline constexpr const char* kChrsKludge = "CHRS: IBMPC";
inline constexpr const char* kProgramVersionName = "Kestrune v1.29 OS/2";

}  // namespace kes

#endif  // KESTRUNE_FRAME_SETTINGS_H_
