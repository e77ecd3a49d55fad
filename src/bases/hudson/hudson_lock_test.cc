// Sharing a base with another program: a second process takes byte 406 of
// MSGINFO.BBS with a classic fcntl record lock, the way the Hudson tossers
// and readers of a board do; and the boards of this program share theirs.
#include <gtest/gtest.h>

#include "bases/hudson/hudson_test_support.h"
#include "util/foreign_lock.h"

namespace kes::hudson_test {
namespace {

using test::ForeignCanLock;
using test::ForeignLockHolder;

class HudsonLockTest : public HudsonTest {
 protected:
  bool OthersCanLock() { return ForeignCanLock(path("msginfo.bbs"), kHudsonLockOffset); }
};

TEST_F(HudsonLockTest, ALockHeldByAnotherProgramIsWaitedForThenRefused) {
  auto b = Open(3);
  Add(b.get(), "Before");
  const std::string files = AllFiles();
  ForeignLockHolder other(path("msginfo.bbs"), -1, kHudsonLockOffset);
  ASSERT_TRUE(other.holding());
  EXPECT_FALSE(b->Lock());
  EXPECT_EQ(MsgBErr, 11033);
  EXPECT_GE(env_.slept_ms(), 20000);  // retried for LOCKMAXDELAY
  EXPECT_EQ(b->lock_count(), 0);
  EXPECT_EQ(b->engine()->lock_levels(), 0);
  auto m = MakeMessage("Refused");
  EXPECT_FALSE(b->AddMessage(m.get()));
  EXPECT_EQ(MsgBErr, 11033);
  EXPECT_EQ(AllFiles(), files);
  // Byte 0, which other formats lock, is not the Hudson lock.
  EXPECT_TRUE(ForeignCanLock(path("msginfo.bbs")));
  other.Release();
  ASSERT_TRUE(b->Lock());
  EXPECT_EQ(b->MessageCount(), 1);
  b->Unlock();
}

TEST_F(HudsonLockTest, OneLockForAllBoardsCountedOverAllOfThem) {
  auto b3 = Open(3);
  auto b7 = Open(7);
  EXPECT_TRUE(OthersCanLock());
  ASSERT_TRUE(b3->Lock());
  ASSERT_TRUE(b7->Lock());
  ASSERT_TRUE(b7->Lock());
  EXPECT_EQ(b3->engine()->lock_levels(), 3);
  EXPECT_FALSE(OthersCanLock());
  b3->Unlock();
  EXPECT_FALSE(OthersCanLock());  // board 7 still holds two levels
  b7->Unlock();
  b7->Unlock();
  EXPECT_TRUE(OthersCanLock());

  // An Unlock of a board without a level of its own releases nothing.
  ASSERT_TRUE(b3->Lock());
  b7->Unlock();
  EXPECT_EQ(b3->engine()->lock_levels(), 1);
  EXPECT_FALSE(OthersCanLock());
  // Operations that lock for their own duration give their level back.
  Add(b7.get(), "Seven");
  EXPECT_EQ(b3->engine()->lock_levels(), 1);

  // Closing a board releases its levels only; the last one frees the lock.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(b7->Lock());
  b7.reset();
  EXPECT_FALSE(OthersCanLock());
  b3.reset();
  EXPECT_TRUE(OthersCanLock());
}

}  // namespace
}  // namespace kes::hudson_test
