// Damaged bases: each case breaks one thing in a sound base of three
// messages on board 4, then runs the operations.  Whatever fails must fail
// with its code, never crash, and leave the files exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bases/hudson/hudson_test_support.h"
#include "platform/os_errors.h"

namespace kes::hudson_test {
namespace {

constexpr uint16_t kErrEof = kErrIoBase + static_cast<int>(kOsHandleEof);
constexpr uint16_t kOk = 0;  // the operation succeeds

struct Damage {
  const char* name;
  std::function<void(HudsonTest*)> apply;
  uint16_t init;     // Init
  uint16_t read2;    // ReadMessage(2), after Lock
  uint16_t add;      // AddMessage
  uint16_t delete2;  // DeleteMessage(2)
};

class HudsonDamageTest : public HudsonTest, public ::testing::WithParamInterface<Damage> {};

// The offset of a field of header record r.
size_t Hdr(int r, size_t field) { return static_cast<size_t>(r) * kHudsonHeaderSize + field; }

TEST_P(HudsonDamageTest, FailsWithItsCodeAndWritesNothing) {
  const Damage& d = GetParam();
  {
    auto b = Open(4, kHudsonEchoMail);
    for (const char* s : {"One", "Two", "Three"}) Add(b.get(), s, std::string(300, 'x') + "\r");
  }
  ExpectSound();
  d.apply(this);
  const std::string files = AllFiles();
  auto expect = [&](const char* op, bool ok, uint16_t code) {
    if (code == kOk) {
      EXPECT_TRUE(ok) << op << " MsgBErr " << MsgBErr;
    } else {
      EXPECT_FALSE(ok) << op;
      EXPECT_EQ(MsgBErr, code) << op;
      EXPECT_EQ(AllFiles(), files) << op << " changed the base";
    }
  };

  MsgBErr = 0;
  auto b = THudsonBase::Init(dir_.path(), 4, 2, kHudsonEchoMail);
  expect("Init", b != nullptr, d.init);
  if (!b) return;
  ASSERT_TRUE(b->Lock()) << MsgBErr;
  ASSERT_EQ(b->MessageCount(), 3);
  MsgBErr = 0;
  expect("ReadMessage(2)", b->ReadMessage(2) != nullptr, d.read2);
  // Reading many times over never loops or crashes, whatever the damage.
  for (int32_t i = -1; i <= 5; ++i) b->ReadMessage(i);
  b->GetLastRead();
  if (d.add != kOk) {
    MsgBErr = 0;
    auto m = MakeMessage("New");
    expect("AddMessage", b->AddMessage(m.get()), d.add);
  }
  if (d.delete2 != kOk) {
    MsgBErr = 0;
    expect("DeleteMessage(2)", b->DeleteMessage(2), d.delete2);
  }
  b->Unlock();
  EXPECT_EQ(b->lock_count(), 0);
}

const Damage kDamages[] = {
    {"InfoCut", [](HudsonTest* t) { std::filesystem::resize_file(t->path("msginfo.bbs"), 405); },
     OpenError(kHudsonInconsistent), kOk, kOk, kOk},
    {"HeaderRecordMissing",
     [](HudsonTest* t) {
       std::filesystem::resize_file(t->path("msghdr.bbs"), 2 * kHudsonHeaderSize);
     },
     OpenError(kHudsonInconsistent), kOk, kOk, kOk},
    {"AddresseeRecordMissing",
     [](HudsonTest* t) {
       std::filesystem::resize_file(t->path("msgtoidx.bbs"), 2 * kHudsonToIdxSize);
     },
     OpenError(kHudsonInconsistent), kOk, kOk, kOk},
    {"TextFileMissing", [](HudsonTest* t) { std::filesystem::remove(t->path("msgtxt.bbs")); },
     OpenError(kHudsonInconsistent), kOk, kOk, kOk},
    // Blocks of messages 2 and 3 are gone: no stale text is read, and the
    // blocks are not handed out again to a new message.
    {"TextCut",
     [](HudsonTest* t) {
       std::filesystem::resize_file(t->path("msgtxt.bbs"), 3 * kHudsonBlockSize);
     },
     kOk, kErrEof, kHudsonInconsistent, kOk},
    {"HeaderNumberChanged", [](HudsonTest* t) { Patch16(t->path("msghdr.bbs"), Hdr(1, 0), 77); },
     kOk, kErrBadIndex, kOk, kErrBadIndex},
    {"FirstBlockPastTheEnd", [](HudsonTest* t) { Patch16(t->path("msghdr.bbs"), Hdr(1, 8), 5000); },
     kOk, kErrEof, kOk, kOk},
    {"BlockCountHuge", [](HudsonTest* t) { Patch16(t->path("msghdr.bbs"), Hdr(1, 10), 0xFFFF); },
     kOk, kErrEof, kOk, kOk},
    {"LastMessageTextPastTheEnd",
     [](HudsonTest* t) { Patch16(t->path("msghdr.bbs"), Hdr(2, 10), 9); }, kOk, kOk,
     kHudsonInconsistent, kOk},
    {"NoNumberLeft", [](HudsonTest* t) { Patch16(t->path("msginfo.bbs"), 2, 65534); }, kOk, kOk,
     kHudsonNumbersFull, kOk},
    {"NewestHeaderAtTheLastNumber",
     [](HudsonTest* t) { Patch16(t->path("msghdr.bbs"), Hdr(2, 0), 65534); }, kOk, kOk,
     kHudsonNumbersFull, kOk},
};

INSTANTIATE_TEST_SUITE_P(Cases, HudsonDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

// An add killed after its header and addressee records but before its
// index record leaves them past the index: the base opens, and the next add
// writes over them.
TEST_F(HudsonTest, RecordsOfAnAddCutOffAreWrittenOver) {
  {
    auto b = Open(4);
    for (const char* s : {"One", "Two"}) Add(b.get(), s);
  }
  test::WriteFile(path("msghdr.bbs"),
                  test::ReadFile(path("msghdr.bbs")) + std::string(kHudsonHeaderSize, 'h'));
  test::WriteFile(path("msgtoidx.bbs"),
                  test::ReadFile(path("msgtoidx.bbs")) + std::string(kHudsonToIdxSize, 't'));
  auto b = Open(4);
  ASSERT_TRUE(b) << MsgBErr;
  Add(b.get(), "Three");
  b.reset();
  std::vector<HudsonStored> stored = ReadHudsonBase(dir_.path());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2].subject, "Three");
  ExpectSound();
}

// A creation killed half-way leaves some of the files, empty but for the
// info record of an empty base: the next opening makes the base whole
// instead of refusing it for good.
TEST_F(HudsonTest, BasesWhoseCreationWasCutOffAreMadeWhole) {
  uint8_t empty_info[kHudsonInfoSize];
  EncodeHudsonInfo(HudsonInfo(), empty_info);
  const std::string info(reinterpret_cast<const char*>(empty_info), sizeof empty_info);
  struct Left {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
  };
  const Left cases[] = {
      {"info record alone", {{"msginfo.bbs", info}}},
      {"empty info alone", {{"msginfo.bbs", ""}}},
      {"info and index", {{"msginfo.bbs", info}, {"msgidx.bbs", ""}}},
      {"four files, no info",
       {{"msgidx.bbs", ""}, {"msgtoidx.bbs", ""}, {"msghdr.bbs", ""}, {"msgtxt.bbs", ""}}},
      {"all five, info empty",
       {{"msginfo.bbs", ""},
        {"msgidx.bbs", ""},
        {"msgtoidx.bbs", ""},
        {"msghdr.bbs", ""},
        {"msgtxt.bbs", ""}}},
  };
  for (const Left& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name :
         {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
      std::filesystem::remove(dir_ / name);
    }
    for (const auto& [name, bytes] : c.files) test::WriteFile(dir_ / name, bytes);
    auto b = Open(4);
    ASSERT_TRUE(b) << MsgBErr;
    Add(b.get(), "First");
    b.reset();
    EXPECT_EQ(test::ReadFile(path("msginfo.bbs")).size(), kHudsonInfoSize);
    ASSERT_EQ(ReadHudsonBase(dir_.path()).size(), 1u);
    ExpectSound();
  }
  // Files with something in them are another program's base, missing one:
  // refused as before.
  for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs"}) {
    std::filesystem::remove(dir_ / name);
  }
  test::WriteFile(dir_ / "msginfo.bbs", info);
  MsgBErr = 0;
  EXPECT_EQ(THudsonBase::Init(dir_.path(), 4, 2, kHudsonEchoMail), nullptr);
  EXPECT_EQ(MsgBErr, OpenError(kHudsonInconsistent));
}

// An info record that has fallen behind the index (another program died
// before writing it) does not make the new message reuse a number.
TEST_F(HudsonTest, ANumberIsNeverGivenTwice) {
  auto b = Open(4);
  for (const char* s : {"One", "Two", "Three"}) Add(b.get(), s);
  Patch16(path("msginfo.bbs"), 2, 1);
  Add(b.get(), "Four");
  std::vector<HudsonStored> stored = ReadHudsonBase(dir_.path());
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[3].number, 4);
  EXPECT_EQ(Info().high, 4);
}

}  // namespace
}  // namespace kes::hudson_test
