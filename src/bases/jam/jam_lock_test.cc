// The lock of a JAM base against other programs, which lock byte 0 of the
// .jhr with classic fcntl record locks.  These tests fork a child that plays
// the other program, and use the real clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bases/jam/jam_base.h"
#include "bases/jam/jam_test_support.h"
#include "support/locking.h"
#include "util/testutil.h"

namespace kes {
namespace {

bool ClassicLock(int fd) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, F_SETLK, &fl) == 0;
}

// Another program holding byte 0 of a file with a classic lock, for
// hold_ms milliseconds or, when hold_ms < 0, until the object ends.
class ForeignHolder {
 public:
  ForeignHolder(const std::string& path, int hold_ms) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      int fd = open(path.c_str(), O_RDWR);
      char ok = fd >= 0 && ClassicLock(fd) ? '1' : '0';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      if (hold_ms < 0) {
        for (;;) pause();
      }
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
      _exit(0);  // the lock goes with the process
    }
    close(ready[1]);
    char c = '0';
    if (read(ready[0], &c, 1) != 1) c = '0';
    close(ready[0]);
    holding_ = c == '1';
  }
  ~ForeignHolder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

// Whether another program could lock byte 0 of the file right now.
bool ForeignCanLock(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    _exit(fd >= 0 && ClassicLock(fd) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class JamLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_timeout_ = LockTimeout;
    base_ = TJamBase::Init(path(), 1, 1);
    ASSERT_TRUE(base_);
  }
  void TearDown() override { LockTimeout = saved_timeout_; }
  std::string path() const { return dir_ / "locked"; }
  std::string jhr() const { return path() + ".jhr"; }

  test::TempDir dir_;
  std::unique_ptr<TJamBase> base_;
  uint16_t saved_timeout_ = 0;
};

TEST_F(JamLockTest, WaitsForAnotherProgramThatLetsGo) {
  ForeignHolder other(jhr(), 3000);
  ASSERT_TRUE(other.holding());
  EXPECT_TRUE(base_->Lock());  // retried once a second within LOCKMAXDELAY
  EXPECT_FALSE(ForeignCanLock(jhr()));
  base_->Unlock();
}

TEST_F(JamLockTest, GivesUpOnALockHeldForGood) {
  LockTimeout = 50;  // gives up after the second attempt
  ForeignHolder other(jhr(), -1);
  ASSERT_TRUE(other.holding());
  MsgBErr = 0;
  EXPECT_FALSE(base_->Lock());
  EXPECT_EQ(MsgBErr, 11033);
  EXPECT_EQ(base_->MessageCount(), 0);
  TMessage m = test::SampleMessage();
  EXPECT_FALSE(base_->AddMessage(&m));
  EXPECT_EQ(MsgBErr, 11033);
}

TEST_F(JamLockTest, OtherProgramsAreKeptOutUntilTheLastUnlock) {
  EXPECT_TRUE(ForeignCanLock(jhr()));
  ASSERT_TRUE(base_->Lock());
  ASSERT_TRUE(base_->Lock());
  EXPECT_FALSE(ForeignCanLock(jhr()));
  base_->Unlock();
  EXPECT_FALSE(ForeignCanLock(jhr()));
  base_->Unlock();
  EXPECT_TRUE(ForeignCanLock(jhr()));
  base_->Unlock();  // one too many: nothing happens
  EXPECT_TRUE(ForeignCanLock(jhr()));

  // Ending a base locked three times lets go completely.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(base_->Lock());
  EXPECT_FALSE(ForeignCanLock(jhr()));
  base_.reset();
  EXPECT_TRUE(ForeignCanLock(jhr()));
}

}  // namespace
}  // namespace kes
