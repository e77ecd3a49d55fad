/*
 * Helpers shared by the file services. They write console lines padded to 78 columns and open an
 * area's files list, logging a warning when that fails. They also compose a message sent from the
 * program's own address and post it to a TOB's base, recording the area as written.
 */
#include "fileservices/file_service.h"

#include "areas/dry_run_base.h"
#include "areas/written_areas.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "support/dates.h"
#include "support/text.h"

namespace kes {

void ConsoleLine(const std::string& text) {
  GetEnv()->ConsoleWrite(PadRight(text, kConsoleWidth) + "\n");
}

void ConsoleProgress(const FileAreaDef& area) {
  // The leading and trailing carriage returns keep the cursor at the start of the line, so the
  // next progress text overwrites this one. The padding blanks out the rest of a longer previous
  // description.
  GetEnv()->ConsoleWrite("\r" + PadRight(area.Description, kConsoleWidth) + "\r");
}

void ClearConsoleLine() { GetEnv()->ConsoleWrite("\r" + std::string(kConsoleWidth, ' ') + "\r"); }

bool OpenAreaFilesList(const FileAreaDef& area, FilesList* list) {
  if (list->Open(area.ListFile) == kOsOk) return true;
  LogLine("WARNING : " + GetMessage(kMsgCantOpenFilesList) + " (" + area.ListFile + ")");
  return false;
}

std::unique_ptr<TMessage> ComposedMessage(const std::string& from, const std::string& to,
                                          const std::string& subject) {
  auto msg = std::make_unique<TMessage>();
  msg->AddKludge(kPidKludge);
  msg->AddKludge(kChrsKludge);
  msg->Attr = kAttrLocal;
  // Each text keeps at most one character less than its field size. A shorter text is kept whole.
  msg->From = from.substr(0, kFromSize - 1);
  msg->To = to.substr(0, kToSize - 1);
  msg->Subject = subject.substr(0, kSubjectSize - 1);
  msg->DateTime = FtsDateNow();
  msg->OrigZone = SystemAddress.Zone;
  msg->OrigNet = SystemAddress.Net;
  msg->OrigNode = SystemAddress.Node;
  msg->OrigPoint = SystemAddress.Point;
  return msg;
}

void PostComposedMessage(TOB& tob, TMessage* msg, const std::string& mem_label) {
  // In a dry run the message is logged and then still handed to AddMessage.
  if (DryRun) LogWouldPost(tob.Tag, *msg);
  if (!tob.Base->AddMessage(msg)) FatalError(GetMessage(kMsgCouldNotAdd));
  RecordWrittenArea(tob.Tag);
  // The free heap is logged only at log level 4 or above, after the caller's label.
  if (LogLevel >= 4) LogLine(mem_label + IntToStr(GetEnv()->FreeHeap()));
}

}  // namespace kes
