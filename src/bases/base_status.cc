/*
 * Maps a finished operation's status onto its result and MsgBErr.
 */
#include "bases/base_status.h"

namespace kes {

bool ReportStatus(const BaseStatus& s) {
  if (s.ok()) return true;
  MsgBErr = s.msgb_err();
  return false;
}

}  // namespace kes
