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

void FatalError(const std::string& text) {
  std::string message = text;
  if (ConfigLineNo > 0) message += " " + GetMessage(kMsgLineNo) + IntToStr(ConfigLineNo);
  const std::string& error = GetMessage(kMsgErrorPrefix);
  LogLine(error + message);
  if (MsgBErr == kErrJamTooBig) LogLine("601 : JAM base has grown too big. Pack before Kestrune");
  if (MsgBErr != 0) LogLine("Current MsgBErr value : " + IntToStr(MsgBErr));
  if (PopUpOnError) {
    ErrorPopUp(error + message);
  } else {
    GetEnv()->ConsoleWrite("\n" + error + message + "\n");
  }
  ExitProgram(1);
}

}  // namespace kes
