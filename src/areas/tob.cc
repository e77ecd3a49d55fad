#include "areas/tob.h"

#include "areas/msgarea.h"
#include "bases/hudson/hudson_base.h"
#include "bases/jam/jam_base.h"
#include "bases/msg/msg_base.h"
#include "bases/squish/squish_base.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {

namespace {

// The answer to the retry question keeps at most this many characters.
constexpr size_t kMaxAnswer = 10;
// Hudson boards are numbered 1 to 200.
constexpr uint16_t kMaxHudsonBoard = 200;
// Days a newly created Squish base keeps its messages.
constexpr uint16_t kNewSquishKeepDays = 60;

// The MsgBErr values of a failed open that TOB tells apart.
constexpr uint16_t kErrNotFound = 10002;      // the base does not exist
constexpr uint16_t kErrAccessDenied = 10005;  // another program holds it
constexpr uint16_t kErrRefused = 10162;       // the same, as some systems say it
constexpr uint16_t kErrNameTooLong = 10206;   // a name the file system refuses

std::unique_ptr<TMsgBase> OpenSquish(const MsgAreaDef& area) {
  return TSquishBase::Init(area.Path, SquishUserNo);
}

// Asks the operator whether to try a refused base again.  Without a terminal
// (a run from the scheduler, whose standard input may be a pipe that never
// closes) nothing is read and the answer is no; end of input and any answer
// but the yes-letter mean no too, so an unattended run never waits here.
bool AskRetry(const std::string& area_tag) {
  Env* env = GetEnv();
  env->ConsoleWrite(GetMessage(kMsgOtherProgram) + " " + area_tag + ". " + GetMessage(kMsgRetry));
  if (!env->HasTerminal()) {
    env->ConsoleWrite("\n");
    return false;
  }
  std::string answer;
  if (!env->ReadLine(&answer)) return false;
  answer = answer.substr(0, kMaxAnswer);
  if (answer.empty()) return false;
  const std::string& yes = GetMessage(kMsgYes);
  return !yes.empty() &&
         UpCase(static_cast<unsigned char>(answer[0])) == static_cast<unsigned char>(yes[0]);
}

// The board number of a Hudson area.  Its path must be a number from 1 to
// 200; anything else is a fault of the definition, reported by name rather
// than opening whatever board a failed conversion would give.
uint16_t HudsonBoard(const MsgAreaDef& area) {
  int32_t value = 0;
  if (!StrToLong(area.Path, &value) || value < 1 || value > kMaxHudsonBoard) {
    FatalError(GetMessage(kMsgInvalidArea) + " (" + area.Tag + " : " + area.Path + ")");
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

TOB::TOB(const std::string& tag) : Tag(tag.substr(0, kMaxTagLength)) {
  const int index = FindMsgArea(Tag);
  if (index < 0) FatalError(GetMessage(kMsgUnknownBase) + " (" + Tag + ")");
  const MsgAreaDef& area = *MsgAreas[index];

  switch (area.BaseType) {
    case btFido:
      Base = TFidoBase::Init(area.Path, FidoUserNo);
      break;
    case btSquish:
      Base = OpenSquish(area);
      break;
    case btJam:
      Base = TJamBase::Init(area.Path, JamUserCrc, area.Kind);
      break;
    case btHudson: {
      const uint16_t board = HudsonBoard(area);
      // Without a directory the base would land in the root directory.
      if (HudsonPath.empty()) {
        FatalError(GetMessage(kMsgMissingPath) + " (" + area.Tag + " : HUDSONPATH)");
      }
      Base = THudsonBase::Init(HudsonPath, board, HudsonUserNo, area.Kind);
      break;
    }
    default:
      break;
  }

  if (MsgBErr != 0 && DebugMode) LogLine("TOB.Init, 1st MsgBErr=" + IntToStr(MsgBErr));

  if (!Base && area.BaseType == btSquish) {
    if (MsgBErr == kErrNotFound) {
      if (!CreateSquishBase(area.Path, 0, static_cast<uint32_t>(SquishMaxMsg),
                            kNewSquishKeepDays)) {
        FatalError(GetMessage(kMsgCannotCreateSquish) + " " + area.Tag + " (" + IntToStr(MsgBErr) +
                   ")");
      }
      Base = OpenSquish(area);
    } else if (MsgBErr == kErrRefused || MsgBErr == kErrAccessDenied) {
      if (AskRetry(area.Tag)) Base = OpenSquish(area);
    }
  }

  if (!Base) {
    if (MsgBErr == kErrNameTooLong) {
      LogLine("Unfortunately, Kestrune doesn't support HPFS file names.");
      LogLine(area.Path + " is not 8.3");
    }
    FatalError(GetMessage(kMsgCannotOpenBase) + " " + area.Tag + " (" + IntToStr(MsgBErr) + ")");
  }

  if (!Base->Lock()) FatalError(GetMessage(kMsgCannotLockBase) + " (" + Tag + ")");
}

}  // namespace kes
