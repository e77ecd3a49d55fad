// Errno of a failed fcntl region lock to its OS/2 number: 33 when the region
// is held by somebody else, 1 when the file system cannot lock at all, the
// general table otherwise.
#ifndef KESTRUNE_PLATFORM_LOCK_ERRORS_H_
#define KESTRUNE_PLATFORM_LOCK_ERRORS_H_

namespace kes {

int OsLockErrorFromErrno(int err);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_LOCK_ERRORS_H_
