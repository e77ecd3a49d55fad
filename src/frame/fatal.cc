/*
 * Stops the run on an error. FatalError builds the message, adding the configuration line number
 * while a file is read, logs it with any detail and the MsgBErr state, shows it in the pop-up or
 * on the console, then throws ProgramExit with code 1. FailureDetail builds that detail line.
 */
#include "frame/fatal.h"

#include "frame/catalogue.h"
#include "frame/log.h"
#include "platform/env.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {

int32_t ConfigLineNo = 0;
bool PopUpOnError = false;

void ExitProgram(int code) { throw ProgramExit{code}; }

void FatalError(const std::string& text) { FatalError(text, std::string()); }

void FatalError(const std::string& text, const std::string& detail) {
  std::string message = text;
  // With ConfigLineNo at 2, "Missing "EndTxt" keyword" becomes "Missing "EndTxt" keyword line #2".
  if (ConfigLineNo > 0) message += " " + GetMessage(kMsgLineNo) + IntToStr(ConfigLineNo);
  const std::string& error = GetMessage(kMsgErrorPrefix);
  LogLine(error + message);
  if (!detail.empty()) LogLine(detail);
  if (MsgBErr == kErrJamTooBig) LogLine("601 : JAM base has grown too big. Pack before Kestrune");
  if (MsgBErr != 0) LogLine("Current MsgBErr value : " + IntToStr(MsgBErr));
  Env* env = GetEnv();
  // With the pop-up, the error line goes to the box and only the detail reaches the console.
  if (PopUpOnError) {
    ErrorPopUp(error + message);
    if (!detail.empty()) env->ConsoleErrorWrite(detail + "\n");
  } else {
    env->ConsoleErrorWrite("\n" + error + message + "\n" + (detail.empty() ? "" : detail + "\n"));
  }
  ExitProgram(1);
}

std::string FailureDetail(const std::string& path, int rc) {
  Env* env = GetEnv();
  OsFailure failure = env->LastFailure();
  // The platform's record is used only when its error equals rc, so an earlier, unrelated failure
  // is not reported for this one.
  if (failure.error != 0 && failure.error == rc) return failure.path + ": " + failure.reason;
  return env->ResolvePath(path) + ": " + OsErrorText(rc);
}

}  // namespace kes
