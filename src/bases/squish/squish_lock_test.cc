// Sharing a base with another program: a second process takes byte 0 of
// the .sqd with a classic fcntl record lock, the way Linux tossers do.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bases/squish/squish_test_support.h"

namespace kes::squish_test {
namespace {

// A forked process that plays the other program.
class OtherProgram {
 public:
  // Takes the lock on byte 0 of file and holds it for hold_ms milliseconds,
  // or until Stop() when hold_ms is negative.  Returns once the lock is held.
  bool HoldLock(const std::string& file, int hold_ms) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(stop_) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(stop_[1]);
      int fd = open(file.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 1;
      char ok = (fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0) ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1 || ok != 'y') _exit(2);
      if (hold_ms >= 0) {
        usleep(static_cast<useconds_t>(hold_ms) * 1000);
      } else {
        char c;
        while (read(stop_[0], &c, 1) > 0) {
        }
      }
      _exit(0);
    }
    close(ready[1]);
    close(stop_[0]);
    char c = 'n';
    bool held = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    return held;
  }

  // Tries once to take byte 0 without waiting; true when it was granted.
  static bool TryLock(const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(file.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 1;
      _exit(fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  void Stop() {
    if (pid_ <= 0) return;
    close(stop_[1]);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~OtherProgram() { Stop(); }

 private:
  pid_t pid_ = -1;
  int stop_[2] = {-1, -1};
};

class SquishLockTest : public SquishTest {
 protected:
  void TearDown() override { LockTimeout = saved_timeout_; }
  uint16_t saved_timeout_ = LockTimeout;
};

TEST_F(SquishLockTest, WaitsForAnotherProgramThatReleases) {
  auto b = Create();
  OtherProgram other;
  ASSERT_TRUE(other.HoldLock(sqd_path(), 3000));
  EXPECT_FALSE(OtherProgram::TryLock(sqd_path()));
  ASSERT_TRUE(b->Lock()) << MsgBErr;
  EXPECT_EQ(b->lock_count(), 1);
  Add(b.get(), "After the wait");
  b->Unlock();
  EXPECT_EQ(b->MessageCount(), 1);
}

TEST_F(SquishLockTest, GivesUpOnALockHeldForGood) {
  auto b = Create();
  Add(b.get(), "Before");
  std::string sqd = test::ReadFile(sqd_path());
  OtherProgram other;
  ASSERT_TRUE(other.HoldLock(sqd_path(), -1));
  LockTimeout = 150;
  EXPECT_FALSE(b->Lock());
  EXPECT_EQ(MsgBErr, 11033);
  EXPECT_EQ(b->lock_count(), 0);
  // Every changing operation needs the lock.
  auto m = MakeMessage("Refused");
  EXPECT_FALSE(b->AddMessage(m.get()));
  EXPECT_EQ(MsgBErr, 11033);
  EXPECT_EQ(test::ReadFile(sqd_path()), sqd);
  other.Stop();
  EXPECT_TRUE(b->Lock());
  b->Unlock();
}

TEST_F(SquishLockTest, OurCountedLockKeepsOthersOut) {
  auto b = Create();
  EXPECT_TRUE(OtherProgram::TryLock(sqd_path()));
  ASSERT_TRUE(b->Lock());
  ASSERT_TRUE(b->Lock());
  EXPECT_FALSE(OtherProgram::TryLock(sqd_path()));
  b->Unlock();
  EXPECT_FALSE(OtherProgram::TryLock(sqd_path()));  // still one level
  b->Unlock();
  EXPECT_TRUE(OtherProgram::TryLock(sqd_path()));
  b->Unlock();  // at 0: nothing happens
  EXPECT_EQ(b->lock_count(), 0);

  // Operations that lock for their own duration give the lock back.
  Add(b.get(), "One");
  EXPECT_EQ(b->GetMaxMessages(), 0);
  EXPECT_TRUE(OtherProgram::TryLock(sqd_path()));

  // Closing a base locked three times releases it completely.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(b->Lock());
  EXPECT_FALSE(OtherProgram::TryLock(sqd_path()));
  b.reset();
  EXPECT_TRUE(OtherProgram::TryLock(sqd_path()));
}

TEST_F(SquishLockTest, UnreadableHeaderGivesTheLockBack) {
  auto b = Create();
  Patch16(sqd_path(), 0, 255);
  EXPECT_FALSE(b->Lock());
  EXPECT_EQ(MsgBErr, kErrSqBadHeaderLength);
  EXPECT_EQ(b->lock_count(), 0);
  EXPECT_TRUE(OtherProgram::TryLock(sqd_path()));
}

}  // namespace
}  // namespace kes::squish_test
