// OS/2 error numbers, the codes every file operation of the program reports.
// The message-base layer stores them as MsgBErr = 10000 + code, and operators
// know those values (10002 file not found, 10005 access denied, ...).
#ifndef KESTRUNE_PLATFORM_OS_ERRORS_H_
#define KESTRUNE_PLATFORM_OS_ERRORS_H_

#include <string>

namespace kes {

enum OsError : int {
  kOsOk = 0,
  kOsInvalidFunction = 1,   // also: no lock support on this file system
  kOsFileNotFound = 2,
  kOsPathNotFound = 3,
  kOsTooManyOpenFiles = 4,
  kOsAccessDenied = 5,
  kOsInvalidHandle = 6,
  kOsNotEnoughMemory = 8,
  kOsNotSameDevice = 17,
  kOsGeneralFailure = 31,   // any errno without a better match
  kOsSharingViolation = 32,
  kOsLockViolation = 33,    // a region lock refused
  kOsHandleEof = 38,        // a record read past the end of a file
  kOsFileExists = 80,
  kOsDiskFull = 112,
  kOsSharingBufferExceeded = 36,
  kOsFilenameTooLong = 206,
};

// Maps an errno value to its OS/2 number (one table for the whole program).
int OsErrorFromErrno(int err);

// What an OS/2 number means, in the words the system uses for the errno
// values it stands for ("No such file or directory" for 2); "error N" for a
// number without a text.
std::string OsErrorText(int code);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_OS_ERRORS_H_
