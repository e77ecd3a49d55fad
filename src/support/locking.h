// Byte-range locking policy and the I/O check of the message-base layer.
#ifndef KESTRUNE_SUPPORT_LOCKING_H_
#define KESTRUNE_SUPPORT_LOCKING_H_

#include <cstdint>

#include "platform/env.h"
#include "support/msgb_error.h"

namespace kes {

// Hundredths of a second during which a refused lock is retried
// (LOCKMAXDELAY); 2000 by default.
extern uint16_t LockTimeout;
constexpr uint16_t kDefaultLockTimeout = 2000;

// Locks [offset, offset+length) of file, retrying a refused lock (5 or 33)
// once a second until LockTimeout has passed.  A file system without lock
// support (1) gives a console warning "<<Warning : SHARE not installed>>" and
// 0.  Returns 0 when locked, else the last refusal code.
int LockRegion(File* file, uint32_t offset, uint32_t length);

// Told when LockRegion starts waiting for a lock another program holds and
// when the wait ends, so that the caller who knows what the file is (the
// area opener) can say so: this layer has no log of its own.
class LockWaitListener {
 public:
  virtual ~LockWaitListener() = default;
  // The first attempt on file was refused; the retries begin.
  virtual void WaitBegins(const File& file) = 0;
  // The wait is over after centiseconds: rc 0, the lock was taken; else the
  // refusal LockRegion gives up with.
  virtual void WaitEnds(const File& file, int32_t centiseconds, int rc) = 0;
};
// Sets the listener LockRegion tells (nullptr: none) and gives the one set
// before.
LockWaitListener* SetLockWaitListener(LockWaitListener* listener);
int UnlockRegion(File* file, uint32_t offset, uint32_t length);

// True when rc is 0; otherwise MsgBErr = 10000 + (rc & 0x7FFF) and false.
// The message bases report through their status (bases/base_status.h).
bool IOOk(int rc);

// Hundredths of a second since midnight, and since a start value (one day
// added when midnight passed).
int32_t CentisecondsNow();
int32_t CentisecondsSince(int32_t start);

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_LOCKING_H_
