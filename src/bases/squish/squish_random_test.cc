// A long seeded sequence of adds, deletes, limit changes and nested locks
// against a simple model of the area, with the structural check after
// every step.
#include <gtest/gtest.h>

#include <random>

#include "bases/squish/squish_test_support.h"

namespace kes::squish_test {
namespace {

// The test assigns uid in order of adding, so it survives deletions and trimming that shift
// message numbers. This lets the last-read mark be followed by identity.
struct ModelMessage {
  std::string subject;
  std::string text;
  uint32_t uid;
};

TEST_F(SquishTest, RandomAddsAndDeletesKeepTheBaseSound) {
  const uint32_t kSeed = 20260714;
  const uint32_t kSkip = 3;
  std::mt19937 rng(kSeed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  auto b = Create(kSkip, 0);
  std::vector<ModelMessage> model;
  uint32_t next_uid = 1;
  uint32_t max = 0;
  int extra_locks = 0;
  uint32_t last_read_uid = 0;

  for (int step = 0; step < 2500; ++step) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + " step " + std::to_string(step));
    // Of each hundred draws, 55 add, 30 delete, 4 change the limit, 5 lock or unlock and 6 set the
    // last-read mark.
    int op = pick(0, 99);
    if (op < 55) {
      std::string subject = "M" + std::to_string(next_uid);
      std::string text(static_cast<size_t>(pick(0, 3) == 0 ? pick(0, 1500) : pick(0, 120)),
                       static_cast<char>('a' + step % 26));
      auto m = MakeMessage(subject, text, "To " + std::to_string(pick(0, 9)));
      for (int k = pick(0, 3); k > 0; --k) m->AddKludge("X-K" + std::to_string(k) + ": v");
      ASSERT_TRUE(b->AddMessage(m.get())) << MsgBErr;
      // The model mirrors trimming before appending: while a maximum is reached, the message just
      // after the first kSkip is removed. For example, with max 5, skip 3 and five messages, the
      // fourth goes, then the new one makes five again.
      while (max > 0 && model.size() >= max && model.size() > kSkip) {
        model.erase(model.begin() + kSkip);
      }
      model.push_back({subject, text, next_uid++});
    } else if (op < 85) {
      // n runs from 0 to one past the last, so both invalid ends are tried, and a refused delete
      // must report kErrBadIndex.
      int32_t n = pick(0, static_cast<int>(model.size()) + 1);
      bool ok = b->DeleteMessage(n);
      if (n >= 1 && n <= static_cast<int32_t>(model.size())) {
        ASSERT_TRUE(ok) << MsgBErr;
        model.erase(model.begin() + (n - 1));
      } else {
        ASSERT_FALSE(ok);
        ASSERT_EQ(MsgBErr, kErrBadIndex);
      }
    } else if (op < 89) {
      // A third of limit changes clear the maximum to 0. The model is trimmed only on the next
      // add, so the count is expected to stay as it is.
      max = pick(0, 2) == 0 ? 0 : static_cast<uint32_t>(pick(5, 40));
      b->SetMaxMessages(static_cast<int32_t>(max));
      ASSERT_EQ(b->GetMaxMessages(), static_cast<int32_t>(max));
    } else if (op < 94) {
      // Nesting is capped at three extra levels: at three, every lock draw unlocks; at zero, an
      // unlock draw does nothing.
      if (extra_locks < 3 && pick(0, 1) == 0) {
        ASSERT_TRUE(b->Lock());
        ++extra_locks;
      } else if (extra_locks > 0) {
        b->Unlock();
        --extra_locks;
      }
    } else if (!model.empty()) {
      int32_t n = pick(1, static_cast<int>(model.size()));
      b->SetLastRead(n);
      // The mark is tracked by uid. The expected last read is that message's current 1-based
      // position, or 0 once it has been deleted or trimmed.
      last_read_uid = model[n - 1].uid;
    }

    ASSERT_EQ(b->MessageCount(), static_cast<int32_t>(model.size()));
    ASSERT_EQ(b->lock_count(), extra_locks);
    int32_t expect_last_read = 0;
    for (size_t i = 0; i < model.size(); ++i) {
      if (model[i].uid == last_read_uid) expect_last_read = static_cast<int32_t>(i + 1);
    }
    ASSERT_EQ(b->GetLastRead(), expect_last_read);
    // Each change writes the header, so the files are complete on disk
    // even inside a locked section.
    SquishCheckResult r = CheckSquishBase(base_);
    ASSERT_TRUE(r.ok()) << r.Describe();
    ASSERT_EQ(r.messages, model.size());
    // Every hundredth step reads every message back in full and compares its subject and text with
    // the model.
    if (step % 100 == 99) {
      for (size_t i = 0; i < model.size(); ++i) {
        auto m = b->ReadMessage(static_cast<int32_t>(i + 1));
        ASSERT_NE(m, nullptr) << MsgBErr;
        ASSERT_EQ(m->Subject, model[i].subject);
        ASSERT_EQ(m->Text, model[i].text);
      }
    }
  }
  while (extra_locks-- > 0) b->Unlock();
  ExpectSound();
}

}  // namespace
}  // namespace kes::squish_test
