#include "areas/tob.h"

#include "areas/dry_run_base.h"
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
// A *.MSG message file that ends before its header does.
constexpr uint16_t kErrCutMessage = 10000 + kOsHandleEof;
// File errors are 10000 + the OS error number.
constexpr uint16_t kErrFileBase = 10000;
constexpr uint16_t kErrFileEnd = 11000;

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

// The base of an area, or null with MsgBErr set.
std::unique_ptr<TMsgBase> OpenBase(const MsgAreaDef& area) {
  switch (area.BaseType) {
    case btFido:
      return TFidoBase::Init(area.Path, FidoUserNo);
    case btSquish:
      return OpenSquish(area);
    case btJam:
      return TJamBase::Init(area.Path, JamUserCrc, area.Kind);
    case btHudson: {
      // The constructor reports a bad board or a missing HUDSONPATH by name;
      // here they only mean that there is no base.
      int32_t board = 0;
      if (HudsonPath.empty() || !StrToLong(area.Path, &board) || board < 1 ||
          board > kMaxHudsonBoard) {
        return nullptr;
      }
      return THudsonBase::Init(HudsonPath, static_cast<uint16_t>(board), HudsonUserNo, area.Kind);
    }
    default:
      return nullptr;
  }
}

// The line that follows a failed open or creation: the file that failed and
// why, when MsgBErr is a file error (a damaged base has only its code).
std::string BaseFailureDetail(const MsgAreaDef& area) {
  if (MsgBErr <= kErrFileBase || MsgBErr >= kErrFileEnd) return std::string();
  return FailureDetail(area.Path, MsgBErr - kErrFileBase);
}

// A *.MSG area is its directory: one that does not exist yet is created (in
// lower case, as every new name), the way JAM and Squish areas get their
// missing files.  Only the last level is made: a missing parent is more
// likely a mistyped path, which then fails to open with its own reason.
void CreateMissingMsgDirectory(const MsgAreaDef& area) {
  Env* env = GetEnv();
  std::string dir = area.Path;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (dir.empty() || env->DirectoryExists(dir)) return;
  if (env->CreateDirectory(dir) != kOsOk) return;
  LogLine(GetMessage(kMsgMsgDirectoryCreated) + " " + area.Tag + " (" + env->ResolvePath(dir) +
          "/)");
}

// The log's account (level 3) of a wait for the lock of an area that
// another program holds: which area and file when the wait begins, how long
// it lasted when it ends.  Set while the area is locked.
class LockWaitLog final : public LockWaitListener {
 public:
  explicit LockWaitLog(const std::string& tag) : tag_(tag), previous_(SetLockWaitListener(this)) {}
  ~LockWaitLog() override { SetLockWaitListener(previous_); }
  LockWaitLog(const LockWaitLog&) = delete;
  LockWaitLog& operator=(const LockWaitLog&) = delete;

  void WaitBegins(const File& file) override {
    if (LogLevel >= 3) {
      LogLine("Waiting for area " + tag_ + " (" + file.path() + "), locked by another program");
    }
  }
  void WaitEnds(const File& file, int32_t centiseconds, int rc) override {
    if (LogLevel < 3) return;
    const std::string waited =
        IntToStr(centiseconds / 100) + "." + PadLeft(IntToStr(centiseconds % 100), 2, '0') + " s";
    LogLine(rc == 0 ? "Area " + tag_ + " locked after waiting " + waited
                    : "Area " + tag_ + " still locked by another program after " + waited);
  }

 private:
  std::string tag_;
  LockWaitListener* previous_;
};

// Base->Lock(), with a wait for another program told in the log.
bool LockBase(TMsgBase* base, const std::string& tag) {
  LockWaitLog wait_log(tag);
  return base->Lock();
}

// Whether the base of area exists, that is whether opening it creates
// nothing but the files a base may lack: the *.MSG directory, the .sqd of a
// Squish base, the .jhr of a JAM base, the MSGINFO.BBS of a Hudson base.
bool BaseExists(const MsgAreaDef& area) {
  Env* env = GetEnv();
  const std::string& path = area.Path;
  DirEntry entry;
  switch (area.BaseType) {
    case btFido: {
      std::string dir = path;
      while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
      return env->DirectoryExists(dir);
    }
    case btSquish:
      return env->FindFile(path + ".sqd", &entry) == kOsOk;
    case btJam:
      return env->FindFile(path + ".jhr", &entry) == kOsOk;
    case btHudson:
      return env->FindFile(HudsonPath + "/msginfo.bbs", &entry) == kOsOk;
    default:
      return true;
  }
}

// In a dry run, the base that stands in front of base.
std::unique_ptr<TMsgBase> ForDryRun(std::unique_ptr<TMsgBase> base, const MsgAreaDef& area) {
  if (!base || !DryRun) return base;
  return std::make_unique<TDryRunBase>(std::move(base), area.Tag);
}

}  // namespace

TOB::TOB(const std::string& tag) : Tag(tag.substr(0, kMaxTagLength)) {
  const int index = FindMsgArea(Tag);
  if (index < 0) FatalError(GetMessage(kMsgUnknownBase) + " (" + Tag + ")");
  const MsgAreaDef& area = *MsgAreas[index];

  if (area.BaseType == btHudson) {
    HudsonBoard(area);
    // Without a directory the base would land in the root directory.
    if (HudsonPath.empty()) {
      FatalError(GetMessage(kMsgMissingPath) + " (" + area.Tag + " : HUDSONPATH)");
    }
  }
  // A dry run creates nothing: a missing base is read as the empty one a
  // real run would create.
  if (DryRun && !BaseExists(area)) {
    const std::string where =
        area.BaseType == btHudson
            ? GetEnv()->ResolvePath(HudsonPath) + ", board " + IntToStr(HudsonBoard(area))
            : GetEnv()->ResolvePath(area.Path);
    Base = MissingBaseStandIn(area.Tag, where);
    Base->Lock();
    return;
  }
  if (area.BaseType == btFido) CreateMissingMsgDirectory(area);
  Base = OpenBase(area);

  if (MsgBErr != 0 && DebugMode) LogLine("TOB.Init, 1st MsgBErr=" + IntToStr(MsgBErr));

  if (!Base && area.BaseType == btSquish) {
    if (MsgBErr == kErrNotFound) {
      if (!CreateSquishBase(area.Path, 0, static_cast<uint32_t>(SquishMaxMsg),
                            kNewSquishKeepDays)) {
        FatalError(
            GetMessage(kMsgCannotCreateSquish) + " " + area.Tag + " (" + IntToStr(MsgBErr) + ")",
            BaseFailureDetail(area));
      }
      // The maximum decides how many messages the base keeps: say which.
      LogLine(GetMessage(kMsgSquishCreated) + " " + area.Tag + " (" +
              GetEnv()->ResolvePath(area.Path + ".sqd") + "), " +
              GetMessage(kMsgSquishCreatedMaximum) + " " + IntToStr(SquishMaxMsg));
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
    FatalError(GetMessage(kMsgCannotOpenBase) + " " + area.Tag + " (" + IntToStr(MsgBErr) + ")",
               BaseFailureDetail(area));
  }

  Base = ForDryRun(std::move(Base), area);
  if (!LockBase(Base.get(), Tag)) FatalError(GetMessage(kMsgCannotLockBase) + " (" + Tag + ")");
}

bool PassOverUnreadable(const MsgAreaDef& area, int32_t index, uint16_t error_before) {
  if (area.BaseType != btFido) return false;
  if (MsgBErr == kErrNotFound) {
    if (DebugMode) LogLine("Message #" + IntToStr(index) + " does not exist, skipped");
  } else if (MsgBErr == kErrCutMessage) {
    std::string dir = area.Path;
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
    LogLine("WARNING : message file " + GetEnv()->ResolvePath(dir + IntToStr(index) + ".msg") +
            " is shorter than its header, skipped");
  } else {
    return false;
  }
  MsgBErr = error_before;
  return true;
}

TOB::~TOB() {
  // Trimming is told once per opening, not once per message added.
  if (Base && Base->Trimmed() > 0) {
    LogLine(GetMessage(kMsgSquishTrimmed) + " " + Tag + ": " + IntToStr(Base->Trimmed()) + " " +
            GetMessage(kMsgSquishTrimmedCount) + " " + IntToStr(Base->GetMaxMessages()));
  }
}

std::unique_ptr<TOB> TOB::TryInit(const std::string& tag) {
  std::unique_ptr<TOB> tob(new TOB());
  tob->Tag = tag.substr(0, kMaxTagLength);
  const int index = FindMsgArea(tob->Tag);
  if (index < 0) return nullptr;
  const MsgAreaDef& area = *MsgAreas[index];
  if (DryRun && !BaseExists(area)) return nullptr;
  tob->Base = ForDryRun(OpenBase(area), area);
  if (!tob->Base || !LockBase(tob->Base.get(), tob->Tag)) return nullptr;
  return tob;
}

}  // namespace kes
