// Damaged bases: each case breaks one thing in a sound base of three
// messages, then runs the operations.  Whatever fails must fail with its
// code, never crash, and leave the files exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bases/squish/squish_test_support.h"
#include "platform/os_errors.h"

namespace kes::squish_test {
namespace {

constexpr uint16_t kErrEof = kErrIoBase + static_cast<int>(kOsHandleEof);
constexpr uint16_t kOk = 0;  // the operation succeeds

struct Damage {
  const char* name;
  // Breaks the base; gets the fixture to find the files and frames.
  std::function<void(SquishTest*)> apply;
  uint16_t lock;     // Lock
  uint16_t read2;    // ReadMessage(2)
  uint16_t add;      // AddMessage
  uint16_t delete2;  // DeleteMessage(2)
};

class SquishDamageTest : public SquishTest, public ::testing::WithParamInterface<Damage> {};

std::string Bytes(const std::string& path) { return test::ReadFile(path); }

TEST_P(SquishDamageTest, FailsWithItsCodeAndWritesNothing) {
  const Damage& d = GetParam();
  {
    auto b = Create();
    for (const char* s : {"One", "Two", "Three"}) Add(b.get(), s, std::string(40, 'x') + "\r");
  }
  ExpectSound();
  d.apply(this);
  auto b = Open();
  ASSERT_NE(b, nullptr);
  const std::string sqd = Bytes(sqd_path());
  const std::string sqi = Bytes(sqi_path());

  auto expect = [&](const char* op, bool ok, uint16_t code) {
    if (code == kOk) {
      EXPECT_TRUE(ok) << op << " MsgBErr " << MsgBErr;
    } else {
      EXPECT_FALSE(ok) << op;
      EXPECT_EQ(MsgBErr, code) << op;
      EXPECT_EQ(Bytes(sqd_path()), sqd) << op << " changed the .sqd";
      EXPECT_EQ(Bytes(sqi_path()), sqi) << op << " changed the .sqi";
    }
    EXPECT_EQ(b->lock_count(), 0) << op;
  };

  MsgBErr = 0;
  bool locked = b->Lock();
  if (locked) b->Unlock();
  expect("Lock", locked, d.lock);
  MsgBErr = 0;
  expect("ReadMessage(2)", b->ReadMessage(2) != nullptr, d.read2);
  // Reading many times over never loops or crashes, whatever the damage.
  for (int32_t i = -1; i <= 5; ++i) b->ReadMessage(i);
  b->GetLastRead();
  b->UidToMsgNum(2);
  if (d.add != kOk) {
    MsgBErr = 0;
    auto m = MakeMessage("New");
    expect("AddMessage", b->AddMessage(m.get()), d.add);
  }
  if (d.delete2 != kOk) {
    MsgBErr = 0;
    expect("DeleteMessage(2)", b->DeleteMessage(2), d.delete2);
  }
}

const Damage kDamages[] = {
    {"HeaderLength",
     [](SquishTest* t) { Patch16(t->sqd_path(), 0, 255); },
     kErrSqBadHeaderLength, kErrSqBadHeaderLength, kErrSqBadHeaderLength,
     kErrSqBadHeaderLength},
    {"FrameHeaderSize",
     [](SquishTest* t) { Patch16(t->sqd_path(), 130, 30); },
     kErrSqBadFrameSize, kErrSqBadFrameSize, kErrSqBadFrameSize, kErrSqBadFrameSize},
    {"HeaderCut",
     [](SquishTest* t) { std::filesystem::resize_file(t->sqd_path(), 200); },
     kErrEof, kErrEof, kErrEof, kErrEof},
    {"FrameIdOfMessage2",
     [](SquishTest* t) {
       Patch32(t->sqd_path(), t->IndexRecord(2).offset, 0x12345678);
     },
     kOk, kErrSqBadFrameId, kOk, kErrSqBadFrameId},
    {"FrameIdOfLastMessage",
     [](SquishTest* t) {
       Patch32(t->sqd_path(), t->IndexRecord(3).offset, 0);
     },
     kOk, kOk, kErrSqBadFrameId, kErrSqBadFrameId},
    {"MessageLengthBelowHeaders",
     [](SquishTest* t) {
       Patch32(t->sqd_path(), t->IndexRecord(2).offset + 16, 100);
     },
     kOk, kErrSqBadFrame, kOk, kOk},
    {"ControlLengthPastMessage",
     [](SquishTest* t) {
       Patch32(t->sqd_path(), t->IndexRecord(2).offset + 20, 100000);
     },
     kOk, kErrSqBadFrame, kOk, kOk},
    {"MessageLongerThanFrame",
     [](SquishTest* t) {
       Patch32(t->sqd_path(), t->IndexRecord(2).offset + 16, 5000);
     },
     kOk, kErrSqBadFrame, kOk, kOk},
    {"FramePastTheEndOffset",
     [](SquishTest* t) {
       uint32_t at = t->IndexRecord(2).offset;
       Patch32(t->sqd_path(), at + 12, 0x7FFFFFF0);
       Patch32(t->sqd_path(), at + 16, 0x7FFFFFF0);
     },
     kOk, kErrSqBadFrame, kOk, kOk},
    // A new frame appended at such an end offset would overwrite message 3.
    {"EndOffsetInsideLastFrame",
     [](SquishTest* t) { Patch32(t->sqd_path(), 120, t->IndexRecord(3).offset + 100); },
     kOk, kOk, kErrSqBadFrame, kOk},
    // An end offset past the end of the file: a frame appended there would
    // leave a hole of up to 4 GB before it.
    {"EndOffsetPastTheFile",
     [](SquishTest* t) { Patch32(t->sqd_path(), 120, 0x7FFFFFF0); },
     kOk, kOk, kErrSqBadFrame, kOk},
    {"IndexCut",
     [](SquishTest* t) { std::filesystem::resize_file(t->sqi_path(), 20); },
     kOk, kErrEof, kErrSqBadIndex, kErrSqBadIndex},
    {"IndexPointsIntoHeader",
     [](SquishTest* t) { Patch32(t->sqi_path(), 12, 100); },
     kOk, kErrSqBadFrame, kOk, kErrSqBadFrame},
    {"CountsDisagree",
     [](SquishTest* t) { Patch32(t->sqd_path(), 8, 5); },
     kOk, kOk, kErrSqBadIndex, kErrSqBadIndex},
    {"BrokenBackLink",
     [](SquishTest* t) {
       Patch32(t->sqd_path(), t->IndexRecord(3).offset + 8, 256);
     },
     kOk, kOk, kOk, kErrSqBadFrame},
    {"Message2MarkedFree",
     [](SquishTest* t) {
       Patch16(t->sqd_path(), t->IndexRecord(2).offset + 24, kFrameFree);
     },
     kOk, kErrSquishFrameType + kFrameFree, kOk, kErrSqBadFrame},
    {"CompressedMessage2",
     [](SquishTest* t) {
       Patch16(t->sqd_path(), t->IndexRecord(2).offset + 24,
               kFrameCompressed);
     },
     kOk, 20002, kOk, kOk},
    {"CompressedNeighbour",
     [](SquishTest* t) {
       Patch16(t->sqd_path(), t->IndexRecord(3).offset + 24,
               kFrameCompressed);
     },
     kOk, kOk, kErrSqBadFrameType, kErrSqBadFrameType},
};

INSTANTIATE_TEST_SUITE_P(Cases, SquishDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

// A free chain that runs in a circle: adding must neither hang nor reuse a
// frame it cannot trust; the new message goes to the end of the file.
TEST_F(SquishTest, CircularFreeChainIsNotFollowed) {
  auto b = Create();
  for (const char* s : {"One", "Two", "Three"}) Add(b.get(), s);
  ASSERT_TRUE(b->DeleteMessage(1));
  ASSERT_TRUE(b->DeleteMessage(1));
  SquishBaseHeader h = Header();
  Patch32(sqd_path(), h.last_free_frame + 4, h.free_frame);  // last -> first
  size_t size = test::ReadFile(sqd_path()).size();
  auto m = MakeMessage("New", "a");
  ASSERT_TRUE(b->AddMessage(m.get()));
  EXPECT_EQ(IndexRecord(2).offset, size);
  EXPECT_EQ(b->ReadMessage(2)->Subject, "New");
}

// A free frame whose length claims more than the file holds is never taken.
TEST_F(SquishTest, OversizedFreeFrameIsNotTaken) {
  auto b = Create();
  for (const char* s : {"One", "Two"}) Add(b.get(), s);
  ASSERT_TRUE(b->DeleteMessage(1));
  Patch32(sqd_path(), 256 + 12, 0x00FFFFFF);
  size_t size = test::ReadFile(sqd_path()).size();
  auto m = MakeMessage("New", std::string(5000, 'n'));
  ASSERT_TRUE(b->AddMessage(m.get()));
  EXPECT_EQ(IndexRecord(2).offset, size);
}

// A free frame whose length reaches into the frame after it: a message put
// there would overwrite the next message's frame.
TEST_F(SquishTest, FreeFrameOverlappingTheNextIsNotTaken) {
  auto b = Create();
  for (const char* s : {"One", "Two"}) Add(b.get(), s, std::string(100, 'x'));
  ASSERT_TRUE(b->DeleteMessage(1));
  const uint32_t length = Le32(test::ReadFile(sqd_path()), 256 + 12);
  Patch32(sqd_path(), 256 + 12, length + 100);
  size_t size = test::ReadFile(sqd_path()).size();
  auto m = MakeMessage("New", std::string(150, 'n'));
  ASSERT_TRUE(b->AddMessage(m.get()));
  EXPECT_EQ(IndexRecord(2).offset, size);
  EXPECT_EQ(Subjects(b.get()), (std::vector<std::string>{"Two", "New"}));
  EXPECT_EQ(b->ReadMessage(1)->From, "Kes Tester");
}

}  // namespace
}  // namespace kes::squish_test
