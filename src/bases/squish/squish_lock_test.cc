// Sharing a base with another program: a second process takes byte 0 of
// the .sqd with a classic fcntl record lock, the way Linux tossers do.
#include <gtest/gtest.h>

#include "bases/squish/squish_test_support.h"
#include "util/foreign_lock.h"

namespace kes::squish_test {
namespace {

using test::ForeignCanLock;
using test::ForeignLockHolder;

class SquishLockTest : public SquishTest {
 protected:
  void TearDown() override { LockTimeout = saved_timeout_; }
  uint16_t saved_timeout_ = LockTimeout;
};

TEST_F(SquishLockTest, WaitsForAnotherProgramThatReleases) {
  auto b = Create();
  ForeignLockHolder other(sqd_path(), 3000);
  ASSERT_TRUE(other.holding());
  EXPECT_FALSE(ForeignCanLock(sqd_path()));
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
  ForeignLockHolder other(sqd_path());
  ASSERT_TRUE(other.holding());
  LockTimeout = 150;
  EXPECT_FALSE(b->Lock());
  EXPECT_EQ(MsgBErr, 11033);
  EXPECT_EQ(b->lock_count(), 0);
  // Every changing operation needs the lock.
  auto m = MakeMessage("Refused");
  EXPECT_FALSE(b->AddMessage(m.get()));
  EXPECT_EQ(MsgBErr, 11033);
  EXPECT_EQ(test::ReadFile(sqd_path()), sqd);
  other.Release();
  EXPECT_TRUE(b->Lock());
  b->Unlock();
}

TEST_F(SquishLockTest, OurCountedLockKeepsOthersOut) {
  auto b = Create();
  EXPECT_TRUE(ForeignCanLock(sqd_path()));
  ASSERT_TRUE(b->Lock());
  ASSERT_TRUE(b->Lock());
  EXPECT_FALSE(ForeignCanLock(sqd_path()));
  b->Unlock();
  EXPECT_FALSE(ForeignCanLock(sqd_path()));  // still one level
  b->Unlock();
  EXPECT_TRUE(ForeignCanLock(sqd_path()));
  b->Unlock();  // at 0: nothing happens
  EXPECT_EQ(b->lock_count(), 0);

  // Operations that lock for their own duration give the lock back.
  Add(b.get(), "One");
  EXPECT_EQ(b->GetMaxMessages(), 0);
  EXPECT_TRUE(ForeignCanLock(sqd_path()));

  // Closing a base locked three times releases it completely.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(b->Lock());
  EXPECT_FALSE(ForeignCanLock(sqd_path()));
  b.reset();
  EXPECT_TRUE(ForeignCanLock(sqd_path()));
}

TEST_F(SquishLockTest, UnreadableHeaderGivesTheLockBack) {
  auto b = Create();
  Patch16(sqd_path(), 0, 255);
  EXPECT_FALSE(b->Lock());
  EXPECT_EQ(MsgBErr, kErrSqBadHeaderLength);
  EXPECT_EQ(b->lock_count(), 0);
  EXPECT_TRUE(ForeignCanLock(sqd_path()));
}

}  // namespace
}  // namespace kes::squish_test
