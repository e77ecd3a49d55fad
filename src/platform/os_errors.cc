#include "platform/os_errors.h"

#include <errno.h>
#include <string.h>

#include "platform/lock_errors.h"

namespace kes {

// The one table from errno to OS/2 error numbers.  Anything without a better
// match is a general failure (31), which operators see as 10031.
int OsErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kOsOk;
    case ENOENT:
      return kOsFileNotFound;
    case ENOTDIR:
      return kOsPathNotFound;
    case EMFILE:
    case ENFILE:
      return kOsTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kOsAccessDenied;
    case EBADF:
      return kOsInvalidHandle;
    case ENOMEM:
      return kOsNotEnoughMemory;
    case EXDEV:
      return kOsNotSameDevice;
    case EEXIST:
    case ENOTEMPTY:
      return kOsFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kOsDiskFull;
    case ENAMETOOLONG:
      return kOsFilenameTooLong;
    default:
      return kOsGeneralFailure;
  }
}

std::string OsErrorText(int code) {
  int err = 0;
  switch (code) {
    case kOsFileNotFound:
    case kOsPathNotFound:
      err = ENOENT;
      break;
    case kOsTooManyOpenFiles:
      err = EMFILE;
      break;
    case kOsAccessDenied:
      err = EACCES;
      break;
    case kOsNotEnoughMemory:
      err = ENOMEM;
      break;
    case kOsSharingViolation:
    case kOsLockViolation:
      return "Locked by another program";
    case kOsFileExists:
      err = EEXIST;
      break;
    case kOsDiskFull:
      err = ENOSPC;
      break;
    case kOsFilenameTooLong:
      err = ENAMETOOLONG;
      break;
    default:
      return "error " + std::to_string(code);
  }
  return strerror(err);
}

// A refused region lock is reported as EAGAIN or EACCES; a file system that
// cannot lock says ENOLCK, EINVAL or EOPNOTSUPP, which the callers treat as
// "no file sharing support" (1).
int OsLockErrorFromErrno(int err) {
  switch (err) {
    case EAGAIN:
    case EACCES:
      return kOsLockViolation;
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP:
    case ENOSYS:
      return kOsInvalidFunction;
    default:
      return OsErrorFromErrno(err);
  }
}

}  // namespace kes
