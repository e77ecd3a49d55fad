// Damaged *.MSG areas: message files cut or unreadable, writes and opens
// that fail.  Whatever fails must fail with its code, never crash, and
// leave the files as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "bases/msg/msg_test_support.h"
#include "platform/env.h"
#include "support/locking.h"
#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes::msg_test {
namespace {

using namespace std::string_literals;
using test::FileExists;
using test::ReadFile;

struct DamagedCase {
  const char* name;
  std::string file;
  uint16_t err;  // 0: the message is read
  size_t text_size;
};
class DamagedFileTest : public FidoBaseTest, public testing::WithParamInterface<DamagedCase> {};
TEST_P(DamagedFileTest, FailsClearlyAndLeavesTheFile) {
  const DamagedCase& c = GetParam();
  WriteFile(Path("1.msg"), c.file);
  auto base = Open();
  MsgBErr = 0;
  auto msg = base->ReadMessage(1);
  EXPECT_EQ(MsgBErr, c.err);
  if (c.err) {
    EXPECT_EQ(msg, nullptr);
  } else {
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->TextSize(), c.text_size);
  }
  EXPECT_EQ(ReadFile(Path("1.msg")), c.file);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    testing::Values(DamagedCase{"ZeroLength", "", 10038, 0},
                    DamagedCase{"HeaderCut", MsgFile("A", "").substr(0, 100), 10038, 0},
                    DamagedCase{"OneByteShort", MsgFile("A", "").substr(0, 189), 10038, 0},
                    DamagedCase{"HeaderOnly", MsgFile("A", ""), 0, 0},
                    DamagedCase{"ControlLinesOnlyNoNul", MsgFile("A", "\x01PID: A"), 0, 0},
                    DamagedCase{"BinaryBody", MsgFile("A", std::string(300, '\x01') + "\xff\0\r"s),
                                0, 0}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });
// The new file is written before it gets its number: a write that fails,
// or a number that cannot be given, leaves nothing in the area.
TEST_F(FidoBaseTest, FailedWriteLeavesNoMessageBehind) {
  WriteRange(1, 2);
  Open();  // creates the last-read file
  const auto names = Names();
  struct Case {
    test::FakeOp op;
    std::string path;  // FailOn's path part
    int error;
  } const cases[] = {
      {test::FakeOp::kOpen, dir_.path(), kOsAccessDenied},  // the unnamed file
      {test::FakeOp::kWrite, dir_.path(), kOsDiskFull},
      {test::FakeOp::kLink, "3.msg", kOsDiskFull},
  };
  for (const Case& c : cases) {
    auto base = Open();
    test::FakeEnv env;
    env.FailOn(c.op, c.path, c.error);
    TMessage msg;
    msg.Text = std::string(1000, 'x');
    MsgBErr = 0;
    EXPECT_FALSE(base->AddMessage(&msg));
    EXPECT_EQ(MsgBErr, 10000 + c.error);
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(base->MessageCount(), 2);
  }
}
TEST_F(FidoBaseTest, ReadFailureOtherThanMissingStaysAFailure) {
  WriteRange(1, 2);
  auto base = Open();
  test::FakeEnv env;
  env.FailOn(test::FakeOp::kRead, ".msg", kOsAccessDenied);
  MsgBErr = 0;
  EXPECT_EQ(base->ReadMessage(1), nullptr);
  EXPECT_EQ(MsgBErr, 10005);
}
TEST_F(FidoBaseTest, InitFailsWhenLastReadCannotBeOpened) {
  {
    test::FakeEnv env;
    env.FailOpen("lastread", kOsAccessDenied);
    MsgBErr = 0;
    EXPECT_EQ(TFidoBase::Init(dir_.path(), 2), nullptr);
    EXPECT_EQ(MsgBErr, 10005);
  }
  MsgBErr = 0;
  EXPECT_EQ(TFidoBase::Init(dir_ / "no/such", 2), nullptr);
  EXPECT_GT(MsgBErr, 10000);
  EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace kes::msg_test
