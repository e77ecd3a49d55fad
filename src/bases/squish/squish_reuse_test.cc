// Reuse of free frames over a long run: the same seeded sequence of adds
// (with trimming), deletes and limit changes must leave exactly the same
// files whether it runs inside one long lock, where the free chain is kept
// in memory between changes, or with every change locking on its own,
// where the chain is read from the file each time.  The digest pins the
// bytes as well, so any change in which frame is chosen shows up.
#include <gtest/gtest.h>

#include <random>

#include "bases/squish/squish_test_support.h"

namespace kes::squish_test {
namespace {

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

class SquishReuseTest : public SquishTest {
 protected:
  void SetUp() override {
    SquishTest::SetUp();
    previous_env_ = SetEnv(&clock_);
  }
  void TearDown() override { SetEnv(previous_env_); }

  // Runs the sequence in a fresh base at path; one_lock keeps the base
  // locked from start to end.  Gives the .sqd and .sqi bytes.
  std::string Run(const std::string& path, bool one_lock) {
    MsgIdCounter = 0;
    EXPECT_TRUE(CreateSquishBase(path, 2, 40, 60)) << MsgBErr;
    auto b = TSquishBase::Init(path, 1);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return {};
    if (one_lock) {
      EXPECT_TRUE(b->Lock());
    }
    std::mt19937 rng(4242);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 1500; ++step) {
      int op = pick(0, 99);
      if (op < 80) {
        // Sizes spread widely so that first fit skips frames that are too
        // small and frames of many lengths pile up in the chain.
        size_t len = static_cast<size_t>(pick(0, 4) == 0 ? pick(0, 3000) : pick(0, 400));
        auto m = MakeMessage("S" + std::to_string(step), std::string(len, 'a' + step % 26));
        EXPECT_TRUE(b->AddMessage(m.get())) << MsgBErr << " step " << step;
      } else if (op < 97) {
        int32_t n = pick(1, std::max(1, b->MessageCount()));
        if (b->MessageCount() > 0) {
          EXPECT_TRUE(b->DeleteMessage(n)) << MsgBErr;
        }
      } else {
        b->SetMaxMessages(pick(0, 1) == 0 ? pick(10, 60) : 0);
      }
    }
    if (one_lock) b->Unlock();
    b.reset();
    SquishCheckResult r = CheckSquishBase(path);
    EXPECT_TRUE(r.ok()) << r.Describe();
    std::string sqd = test::ReadFile(path + ".sqd");
    // The base name field holds the path, which differs from run to run.
    if (sqd.size() >= 24 + kSquishBaseNameSize)
      sqd.replace(24, kSquishBaseNameSize, kSquishBaseNameSize, '\0');
    return sqd + "|" + test::ReadFile(path + ".sqi");
  }

  // A clock that stands still, so that arrival stamps and MSGID serials are
  // the same in both runs.
  test::FakeEnv clock_{LocalTime{2026, 3, 5, 10, 20, 30, 0, 4}, false};
  Env* previous_env_ = nullptr;
};

TEST_F(SquishReuseTest, LongLockedRunWritesTheSameBytesAsSeparateChanges) {
  std::string locked = Run(dir_ / "locked", true);
  std::string separate = Run(dir_ / "separate", false);
  ASSERT_FALSE(locked.empty());
  EXPECT_TRUE(locked == separate);
  // Written by the code that read the whole free chain from the file on
  // every add.
  EXPECT_EQ(Fnv1a(locked), 0xa0d18785b11de443ull) << std::hex << Fnv1a(locked);
}

}  // namespace
}  // namespace kes::squish_test
