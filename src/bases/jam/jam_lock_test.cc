// The lock of a JAM base against other programs, which lock byte 0 of the
// .jhr with classic fcntl record locks.  These tests fork a child that plays
// the other program, and use the real clock.
#include <gtest/gtest.h>

#include "bases/jam/jam_base.h"
#include "bases/jam/jam_test_support.h"
#include "support/locking.h"
#include "util/foreign_lock.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::ForeignCanLock;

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
  test::ForeignLockHolder other(jhr(), 3000);
  ASSERT_TRUE(other.holding());
  EXPECT_TRUE(base_->Lock());  // retried once a second within LOCKMAXDELAY
  EXPECT_FALSE(ForeignCanLock(jhr()));
  base_->Unlock();
}

TEST_F(JamLockTest, GivesUpOnALockHeldForGood) {
  LockTimeout = 50;  // gives up after the second attempt
  test::ForeignLockHolder other(jhr(), -1);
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
