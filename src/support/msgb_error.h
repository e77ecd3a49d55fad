// MsgBErr, the one error code of the message-base layer, and the values it
// takes.  It lives here, below the frame, so that the fatal-error routine
// can name the codes it explains to the operator.
#ifndef KESTRUNE_SUPPORT_MSGB_ERROR_H_
#define KESTRUNE_SUPPORT_MSGB_ERROR_H_

#include <cstdint>

namespace kes {

// The last error of the message-base layer.  0 at program start; a failing
// base operation stores its code, a successful one does not as a rule clear
// it.
extern uint16_t MsgBErr;

// The codes, by ranges.  Offsets are added to an OS/2 error number
// (platform/os_errors.h) or to an error of a format.
enum MsgBErrCode : uint16_t {
  kErrIoBase = 10000,           // + OS error after a file operation
  kErrLockBase = 11000,         // + OS error of a refused region lock
  kErrJamBase = 12000,          // + JAM file error (JamError)
  kErrHudsonBase = 13000,       // + Hudson engine error
  kErrSquishFrameType = 20000,  // + frame type that is not read
  kErrJamCreate = 600,          // the JAM file object could not be made
  kErrJamTooBig = 601,          // JAM numbers or offsets past 32 bits
  kErrJamDamaged = 602,         // the last message an add builds on is damaged
  kErrBadIndex = 1001,
  kErrNotSupported = 1002,
  kErrTextCut = 1003,
};

// The MsgBErr of a failed file operation and of a refused region lock; the
// OS error keeps its low 15 bits.
inline uint16_t IoErrorCode(int os_error) {
  return static_cast<uint16_t>(kErrIoBase + (os_error & 0x7FFF));
}
inline uint16_t LockErrorCode(int os_error) {
  return static_cast<uint16_t>(kErrLockBase + (os_error & 0x7FFF));
}

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_MSGB_ERROR_H_
