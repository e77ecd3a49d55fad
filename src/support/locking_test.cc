/*
 * Checks LockRegion's retry policy, the centisecond clock and IOOk against test::FakeEnv. The fake
 * counts lock attempts and milliseconds slept, and it can hold regions or inject failures.
 * LockTimeout and MsgBErr are globals, so the tests set them back to their defaults.
 */
#include "support/locking.h"

#include <gtest/gtest.h>

#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes {
namespace {

class LockingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(env_.OpenFile(dir_ / "base.sqd", OpenMode::kCreate, &file_), 0);
    // LockTimeout is global; each test starts from 2000 centiseconds, which is 20 seconds.
    LockTimeout = 2000;
  }
  void TearDown() override { LockTimeout = 2000; }

  test::TempDir dir_;
  test::FakeEnv env_;
  std::unique_ptr<File> file_;
};

TEST_F(LockingTest, FreeRegionIsLockedAtOnce) {
  EXPECT_EQ(LockRegion(file_.get(), 0, 1), 0);
  // When nothing holds the region, there is one attempt and no pause.
  EXPECT_EQ(env_.lock_attempts(), 1);
  EXPECT_EQ(env_.slept_ms(), 0);
  EXPECT_EQ(UnlockRegion(file_.get(), 0, 1), 0);
}

TEST_F(LockingTest, RegionFreedAfterThreeSecondsIsLockedOnTheFourthAttempt) {
  env_.HoldRegions(3);
  EXPECT_EQ(LockRegion(file_.get(), 0, 1), 0);
  // Three refusals cost three one-second pauses before the fourth attempt succeeds.
  EXPECT_EQ(env_.lock_attempts(), 4);
  EXPECT_EQ(env_.slept_ms(), 3000);
}

TEST_F(LockingTest, RegionHeldForGoodIsGivenUpAfterTheTimeout) {
  // Both refusal codes, 33 and 5, are retried, and -1 holds the region for good.
  for (int rc : {33, 5}) {
    test::FakeEnv env;
    std::unique_ptr<File> file;
    ASSERT_EQ(env.OpenFile(dir_ / "base.sqd", OpenMode::kReadWrite, &file), 0);
    env.HoldRegions(-1, rc);
    EXPECT_EQ(LockRegion(file.get(), 0, 1), rc);
    // Attempts at 0, 1, ..., 20 seconds, and the one after the timeout.
    EXPECT_GE(env.slept_ms(), 20000);
    EXPECT_LE(env.slept_ms(), 21000);
    EXPECT_GE(env.lock_attempts(), 21);
    EXPECT_LE(env.lock_attempts(), 22);
  }
}

TEST_F(LockingTest, ShorterTimeoutFromTheConfiguration) {
  // 500 centiseconds allow about five pauses, so at most 6000 ms are slept.
  LockTimeout = 500;
  env_.HoldRegions(-1);
  EXPECT_EQ(LockRegion(file_.get(), 0, 1), 33);
  EXPECT_LE(env_.slept_ms(), 6000);
  // With a timeout of 0, the loop repeats only while no time has passed, so at most one retry
  // follows the first refusal.
  LockTimeout = 0;
  env_.HoldRegions(-1);
  int before = env_.lock_attempts();
  EXPECT_EQ(LockRegion(file_.get(), 0, 1), 33);
  EXPECT_LE(env_.lock_attempts() - before, 2);
}

TEST_F(LockingTest, WaitAcrossMidnightStillStopsAfterTheTimeout) {
  // The wait starts at 23:59:59.50. When the elapsed time goes negative after midnight, a day is
  // added, so the wait still ends after about 20 seconds, on the next day.
  env_.SetTime({2026, 3, 5, 23, 59, 59, 50});
  env_.HoldRegions(-1);
  EXPECT_EQ(LockRegion(file_.get(), 0, 1), 33);
  EXPECT_GE(env_.slept_ms(), 20000);
  EXPECT_LE(env_.slept_ms(), 21000);
  EXPECT_EQ(env_.Now().day, 6);
}

TEST_F(LockingTest, NoLockSupportWarnsAndCarriesOn) {
  // Code 1 (no lock support) is not a refusal. It gets no retry, a console warning and a result of
  // 0.
  env_.HoldRegions(1, 1);
  EXPECT_EQ(LockRegion(file_.get(), 0, 1), 0);
  EXPECT_EQ(env_.console(), "<<Warning : SHARE not installed>>\n");
  EXPECT_EQ(env_.slept_ms(), 0);
}

TEST_F(LockingTest, OtherErrorsAreNotRetried) {
  // Code 6 is neither a refusal nor 1, so it is returned after one attempt with no warning.
  env_.HoldRegions(1, 6);
  EXPECT_EQ(LockRegion(file_.get(), 0, 1), 6);
  EXPECT_EQ(env_.lock_attempts(), 1);
  EXPECT_EQ(env_.console(), "");
}

TEST(CentisecondsTest, ClockAndMidnightWrap) {
  test::FakeEnv env;
  env.SetTime({2026, 3, 5, 1, 2, 3, 4});
  // 1:02:03.04 is 372304 centiseconds.
  EXPECT_EQ(CentisecondsNow(), 360000 + 2 * 6000 + 3 * 100 + 4);
  env.SetTime({2026, 3, 5, 23, 59, 59, 90});
  int32_t start = CentisecondsNow();
  // 23:59:59.90 is 8639990 centiseconds, and 300 ms later the clock reads 20. Then 20 - 8639990 +
  // 8640000 = 30.
  env.AdvanceMs(300);
  EXPECT_EQ(CentisecondsSince(start), 30);
}

TEST(IOOkTest, StoresTheErrorCode) {
  test::TempDir dir;
  MsgBErr = 0;
  std::unique_ptr<File> f;
  EXPECT_FALSE(IOOk(GetEnv()->OpenFile(dir / "missing.jhr", OpenMode::kReadWrite, &f)));
  // Opening a missing file fails with code 2, which is stored as 10002.
  EXPECT_EQ(MsgBErr, 10002);
  EXPECT_TRUE(IOOk(0));
  EXPECT_EQ(MsgBErr, 10002);  // success leaves the last error alone
  // The high bit is masked off, so 0x8005 gives 10005.
  EXPECT_FALSE(IOOk(0x8000 | 5));
  EXPECT_EQ(MsgBErr, 10005);
  MsgBErr = 0;
}

}  // namespace
}  // namespace kes

namespace kes {
namespace {

TEST(IOOkTest, InjectedFailuresGiveTheirCodes) {
  test::TempDir dir;
  test::FakeEnv env;
  std::unique_ptr<File> f;
  ASSERT_EQ(GetEnv()->OpenFile(dir / "base.jdt", OpenMode::kCreate, &f), 0);
  // A count of 1 lets one write through before 112 is returned, as the next two writes show.
  env.FailOn(test::FakeOp::kWrite, "base.jdt", 112, 1);
  env.FailOpen("BASE.JHR", 32);
  EXPECT_TRUE(IOOk(f->Write("a", 1)));
  EXPECT_FALSE(IOOk(f->Write("b", 1)));  // the second write fails
  EXPECT_EQ(MsgBErr, 10112);
  std::unique_ptr<File> g;
  EXPECT_FALSE(IOOk(GetEnv()->OpenFile(dir / "BASE.JHR", OpenMode::kCreate, &g)));
  EXPECT_EQ(MsgBErr, 10032);
  env.ClearFailures();
  EXPECT_TRUE(IOOk(f->Write("c", 1)));
  MsgBErr = 0;
}

}  // namespace
}  // namespace kes
