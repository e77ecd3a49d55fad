#include "support/locking.h"

namespace kes {

uint16_t MsgBErr = 0;
uint16_t LockTimeout = kDefaultLockTimeout;

namespace {

constexpr int32_t kCentisecondsPerDay = 8640000;
constexpr int kRetryPauseMs = 1000;

bool Refused(int rc) { return rc == kOsAccessDenied || rc == kOsLockViolation; }

LockWaitListener* g_lock_wait_listener = nullptr;

}  // namespace

LockWaitListener* SetLockWaitListener(LockWaitListener* listener) {
  LockWaitListener* previous = g_lock_wait_listener;
  g_lock_wait_listener = listener;
  return previous;
}

int32_t CentisecondsNow() {
  LocalTime t = GetEnv()->Now();
  return t.hour * 360000 + t.minute * 6000 + t.second * 100 + t.hundredths;
}

int32_t CentisecondsSince(int32_t start) {
  int32_t elapsed = CentisecondsNow() - start;
  if (elapsed < 0) elapsed += kCentisecondsPerDay;
  return elapsed;
}

// The first attempt is made at once; after a refusal the next one follows a
// one-second pause, until the refusals have lasted longer than LockTimeout.
int LockRegion(File* file, uint32_t offset, uint32_t length) {
  if (file == nullptr) return kOsInvalidHandle;
  int32_t start = CentisecondsNow();
  int rc = 0;
  bool waited = false;
  do {
    if (Refused(rc)) {
      if (!waited && g_lock_wait_listener != nullptr) g_lock_wait_listener->WaitBegins(*file);
      waited = true;
      GetEnv()->SleepMs(kRetryPauseMs);
    }
    rc = file->LockRegion(offset, length);
  } while (Refused(rc) && CentisecondsSince(start) <= LockTimeout);
  if (waited && g_lock_wait_listener != nullptr) {
    g_lock_wait_listener->WaitEnds(*file, CentisecondsSince(start), rc);
  }
  if (rc == kOsInvalidFunction) {
    // No lock support where the file lives: carry on without locks.
    GetEnv()->ConsoleWrite("<<Warning : SHARE not installed>>\n");
    rc = 0;
  }
  return rc;
}

int UnlockRegion(File* file, uint32_t offset, uint32_t length) {
  if (file == nullptr) return kOsInvalidHandle;
  return file->UnlockRegion(offset, length);
}

bool IOOk(int rc) {
  if (rc == 0) return true;
  MsgBErr = IoErrorCode(rc);
  return false;
}

}  // namespace kes
