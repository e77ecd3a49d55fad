// BaseStatus: what an operation inside a base format gives back.
//
// The format and file layers of every base format (<fmt>_format, <fmt>_file
// and the helpers of <fmt>_base) return a BaseStatus instead of touching
// MsgBErr: success, or the reason of a failure as a code and its context
// (the OS error of the file or lock call behind it).  Each public TMsgBase
// operation turns the status it ends with into its result and MsgBErr in one
// place, through ReportStatus.
//
//   BaseStatus s = file_->ReadIndexRecord(n, &rec);
//   if (!s) return ReportStatus(s);   // MsgBErr = s.msgb_err(), false
#ifndef KESTRUNE_BASES_BASE_STATUS_H_
#define KESTRUNE_BASES_BASE_STATUS_H_

#include <cstdint>

#include "support/msgb_error.h"

namespace kes {

class BaseStatus {
 public:
  BaseStatus() = default;  // success

  // A file operation failed with os_error: MsgBErr 10000 + os_error.
  static BaseStatus Io(int os_error) {
    return BaseStatus(kErrIoBase, static_cast<uint16_t>(os_error & 0x7FFF), os_error);
  }
  // The region lock was refused with os_error: MsgBErr 11000 + os_error.
  static BaseStatus Lock(int os_error) {
    return BaseStatus(kErrLockBase, static_cast<uint16_t>(os_error & 0x7FFF), os_error);
  }
  // A JAM file error (JamError), after a file call that gave os_error:
  // MsgBErr 12000 + jam_error.
  static BaseStatus Jam(uint16_t jam_error, int os_error = 0) {
    return BaseStatus(kErrJamBase, jam_error, os_error);
  }
  // A Hudson engine code (hudson_format.h), or the OS error of a file call
  // of the engine: MsgBErr 13000 + engine_code.
  static BaseStatus Hudson(uint16_t engine_code, int os_error = 0) {
    return BaseStatus(kErrHudsonBase, engine_code, os_error);
  }
  // A code of its own, stored in MsgBErr as it is (501, 601, 1001, 20000 +
  // frame type...).
  static BaseStatus Code(uint16_t code) { return BaseStatus(0, code, 0); }

  bool ok() const { return range_ == 0 && code_ == 0; }
  explicit operator bool() const { return ok(); }

  // The number within its range: the OS error of Io and Lock, the JamError
  // of Jam, the code of Code; 0 on success.
  uint16_t code() const { return code_; }
  // The OS error of the call behind the failure; 0 when there was none.
  int os_error() const { return os_error_; }
  bool is_lock() const { return range_ == kErrLockBase; }
  bool is_io() const { return range_ == kErrIoBase; }
  // The MsgBErr value that stands for this status; 0 on success.
  uint16_t msgb_err() const { return static_cast<uint16_t>(range_ + code_); }

 private:
  BaseStatus(uint16_t range, uint16_t code, int os_error)
      : range_(range), code_(code), os_error_(os_error) {}

  uint16_t range_ = 0;
  uint16_t code_ = 0;
  int os_error_ = 0;
};

// The one mapping from a status to MsgBErr, used by every public TMsgBase
// operation: on failure stores s.msgb_err() in MsgBErr.  Success leaves
// MsgBErr alone.  Gives s.ok().
bool ReportStatus(const BaseStatus& s);

}  // namespace kes

#endif  // KESTRUNE_BASES_BASE_STATUS_H_
