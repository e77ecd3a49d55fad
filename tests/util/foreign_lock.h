// Another program holding a lock: a child process takes a classic fcntl
// write lock on one byte of a file (byte 0 unless told: byte 406 of a
// Hudson MSGINFO.BBS), the way Linux tossers and readers lock a base, so that the program meets a lock of another process exactly as it
// would in use.
//
//   test::ForeignLockHolder other(base + ".sqd");   // held until Release
//   ASSERT_TRUE(other.holding());
//   EXPECT_FALSE(b->Lock());                        // MsgBErr 11033
//   other.Release();
//   EXPECT_TRUE(test::ForeignCanLock(base + ".sqd"));
#ifndef KESTRUNE_TESTS_UTIL_FOREIGN_LOCK_H_
#define KESTRUNE_TESTS_UTIL_FOREIGN_LOCK_H_

#include <sys/types.h>

#include <cstdint>

#include <string>

namespace kes::test {

class ForeignLockHolder {
 public:
  // Starts the process and returns once it holds the lock (or could not
  // take it: holding() is false then).  With hold_ms >= 0 it lets go by
  // itself after that many milliseconds; otherwise it holds until Release.
  explicit ForeignLockHolder(const std::string& path, int hold_ms = -1, uint32_t offset = 0);
  ~ForeignLockHolder();  // Release
  ForeignLockHolder(const ForeignLockHolder&) = delete;
  ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;

  bool holding() const { return holding_; }
  // Ends the process; the lock is free when this returns.
  void Release();

 private:
  pid_t pid_ = -1;
  int stop_ = -1;  // closing it tells the process to go
  bool holding_ = false;
};

// Whether another process could take the lock on byte offset of path right
// now (one attempt, no wait).
bool ForeignCanLock(const std::string& path, uint32_t offset = 0);

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_FOREIGN_LOCK_H_
