#include "frame/settings.h"

#include "support/text.h"

namespace kes {

std::string ConfigFileName;
std::string NfaMemoFileName;
bool RescanMode = false;
bool DryRun = false;

int32_t MsgsRead = 0, MsgsCopied = 0, StatMsgsWritten = 0;
int32_t AfxRequestCount = 0, AfxAnswerCount = 0, NewFilesAnnounced = 0;
int32_t AfxScanPointer = -1;

uint16_t SquishUserNo = 2;
// JamNameCrc("kestrune"), set again at start-up.
uint32_t JamUserCrc = 0x1A9CD70Bu;
uint16_t FidoUserNo = 2;
int32_t SquishMaxMsg = 100;
std::string StatMsgFrom = kProgramVersionName;
std::string StatMsgTo = "Those who like stats";
std::string StatMsgSubject = "Statistics";
std::string NfaSubject = "New files announce";
bool TrackKeyword = false;
uint16_t AfxMaxAnswers = 20;
uint16_t AfxMaxDescLines = 5;
std::string AfxReqArea;
std::string NfaAnnounce;
std::string AfxAnsArea;
std::string SystemAddressText = "<UndefAdr>";
FidoAddress SystemAddress;
uint16_t NfaMemoSize = 1000;
std::string AllFilesListing;
std::string HudsonPath;
uint16_t HudsonUserNo = 2;
std::string FstArea;
std::string FstSubject;
bool V128Ok = false;

std::unique_ptr<TextBlock> AfxFoundHdr, AfxFoundFtr, StatFtr, NfaMessageHdr, NfaMessageFtr,
    AflFileHdr, AflFileFtr, FstFtr, FstAreaTpl, AflAreaHdr, AflAreaFtr, AfxAreaTpl;

uint32_t JamNameCrc(const std::string& name) {
  std::string lower = LowerCaseAscii(name);
  return Crc32Update(lower.data(), lower.size(), 0xFFFFFFFFu);
}

}  // namespace kes
