/*
 * Checks fixed expected values for three mappings: errno to OS/2 number, OS/2 number to message
 * text, and errno of a failed region lock to OS/2 number.
 */
#include "platform/os_errors.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "platform/lock_errors.h"

namespace kes {
namespace {

TEST(OsErrorsTest, ErrnoTable) {
  struct Case {
    int err;
    int os;
  } cases[] = {
      {0, 0},       {ENOENT, 2},   {ENOTDIR, 3},  {EMFILE, 4},         {ENFILE, 4}, {EACCES, 5},
      {EPERM, 5},   {EROFS, 5},    {EISDIR, 5},   {EBADF, 6},          {ENOMEM, 8}, {EXDEV, 17},
      {EEXIST, 80}, {ENOSPC, 112}, {EDQUOT, 112}, {ENAMETOOLONG, 206}, {EIO, 31},   {EINVAL, 31},
      {ELOOP, 31},
  };
  // The errno is streamed into the failure message so a failing row can be identified.
  for (const Case& c : cases) EXPECT_EQ(OsErrorFromErrno(c.err), c.os) << c.err;
}

TEST(OsErrorsTest, TextsOfTheNumbers) {
  EXPECT_EQ(OsErrorText(2), "No such file or directory");
  // 3 shares ENOENT with 2 in OsErrorText, so both give the same text.
  EXPECT_EQ(OsErrorText(3), "No such file or directory");
  EXPECT_EQ(OsErrorText(5), "Permission denied");
  EXPECT_EQ(OsErrorText(33), "Locked by another program");
  EXPECT_EQ(OsErrorText(112), "No space left on device");
  // 31 has no errno case in OsErrorText and falls to the "error N" default.
  EXPECT_EQ(OsErrorText(31), "error 31");
}

TEST(OsErrorsTest, LockErrors) {
  EXPECT_EQ(OsLockErrorFromErrno(EAGAIN), 33);
  EXPECT_EQ(OsLockErrorFromErrno(EACCES), 33);
  EXPECT_EQ(OsLockErrorFromErrno(ENOLCK), 1);
  // EINVAL gives 31 in the general table but 1 here, because the lock switch is checked first.
  EXPECT_EQ(OsLockErrorFromErrno(EINVAL), 1);
  EXPECT_EQ(OsLockErrorFromErrno(EOPNOTSUPP), 1);
  // EBADF is not a lock case, so it falls through to the general table.
  EXPECT_EQ(OsLockErrorFromErrno(EBADF), 6);
}

}  // namespace
}  // namespace kes
