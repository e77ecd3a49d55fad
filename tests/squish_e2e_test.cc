// End-to-end runs with Squish areas: the real executable creates a missing
// Squish destination, keeps it within the filter's maximum, scans it as a
// source with its last-read pointer, and stops on a base another program
// keeps locked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bases/msg/msg_base.h"
#include "bases/squish/squish_base.h"
#include "filters/filters_test_support.h"
#include "support/coding.h"
#include "util/foreign_lock.h"
#include "util/squish_check.h"
#include "util/testutil.h"

namespace kes {
namespace {

class SquishE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"src", "sq", "out"}) test::MakeDirs(tmp_ / dir);
  }

  void WriteConfig(const std::string& extra) {
    std::string config = "V128OK\nADDRESS 2:999/1\nLOGLEVEL 4\n";
    config += "AREA SRC \"Source\" FE " + tmp_ / "src" + "\n";
    config += "AREA SQ \"Squish echo\" ME " + tmp_ / "sq/Echo" + "\n";
    config += "AREA OUT \"Copies\" FL " + tmp_ / "out" + "\n";
    test::WriteFile(tmp_ / "kes.cfg", config + extra);
  }

  test::RunResult Run() {
    return test::RunKestrune({tmp_ / "kes.cfg", "LOG:" + tmp_ / "run.log"}, tmp_.path());
  }
  bool LogHas(const std::string& line) const {
    std::vector<std::string> lines = test::LogTexts(test::ReadFile(tmp_ / "run.log"));
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  test::TempDir tmp_;
};

const char kIntoSquish[] =
    "BEGINFILTER\n"
    "  SCAN SRC\n"
    "  TO SQ 3\n"
    "  INCLUDE FROM \"smith\"\n"
    "ENDFILTER\n";
const char kOutOfSquish[] =
    "BEGINFILTER\n"
    "  SCAN SQ\n"
    "  TO OUT\n"
    "  INCLUDE FROM \"smith\"\n"
    "ENDFILTER\n";

TEST_F(SquishE2eTest, DestinationIsCreatedTrimmedAndScanned) {
  SourceMsg m;
  for (int n = 1; n <= 5; ++n) {
    m.subject = "S" + std::to_string(n);
    WriteMsg(tmp_ / "src", n, m);
  }
  WriteConfig(kIntoSquish);
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  // Created in lower case beside the configured name, kept at 3 messages.
  const std::string base = tmp_ / "sq/echo";
  ASSERT_TRUE(test::FileExists(base + ".sqd"));
  ASSERT_TRUE(test::FileExists(base + ".sqi"));
  // The log says with which maximum it was created (SQUISHMAXMSG, 100 by
  // default); the filter's own limit applies to what it adds.
  EXPECT_TRUE(LogHas("Squish base created SQ (" + base +
                     ".sqd), maximum number of messages (SQUISHMAXMSG): 100"));
  // and how many messages the filter's limit of 3 deleted.
  EXPECT_TRUE(
      LogHas("Squish base trimmed SQ: 2 oldest message(s) deleted to keep its maximum of 3"));
  SquishCheckResult check = CheckSquishBase(base);
  EXPECT_TRUE(check.ok()) << check.Describe();
  EXPECT_EQ(check.messages, 3u);
  {
    auto sq = TSquishBase::Init(base, 2);
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->GetMaxMessages(), 3);
    ASSERT_EQ(sq->MessageCount(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
      auto copy = sq->ReadMessage(i);
      ASSERT_NE(copy, nullptr) << i;
      EXPECT_EQ(copy->Subject, "S" + std::to_string(i + 2));
      EXPECT_EQ(copy->GetKludge("AREA:"), "AREA:SRC");
    }
  }

  // The Squish area as a source: read once, its last-read pointer kept in
  // the .sql as the unique id of the last message (user 2).
  WriteConfig(std::string(kIntoSquish) + kOutOfSquish);
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(TFidoBase::Init(tmp_ / "out", 2)->MessageCount(), 3);
  const std::string sql = test::ReadFile(base + ".sql");
  ASSERT_EQ(sql.size(), 12u);
  EXPECT_EQ(DecodeLE32(reinterpret_cast<const uint8_t*>(sql.data()) + 8), 5u);

  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(TFidoBase::Init(tmp_ / "out", 2)->MessageCount(), 3);
  EXPECT_TRUE(CheckSquishBase(base).ok());
}

TEST_F(SquishE2eTest, BaseLockedByAnotherProgramEndsTheRun) {
  const std::string base = tmp_ / "sq/echo";
  ASSERT_TRUE(CreateSquishBase(base, 0, 100, 60));
  WriteMsg(tmp_ / "src", 1, SourceMsg());
  WriteConfig(std::string("LOCKMAXDELAY 100\n") + kIntoSquish);
  const std::string sqd = test::ReadFile(base + ".sqd");

  // The other program: a classic fcntl lock on byte 0 of the .sqd, held
  // until the run is over.
  test::RunResult r;
  {
    test::ForeignLockHolder other(base + ".sqd");
    ASSERT_TRUE(other.holding());
    r = Run();
  }

  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(LogHas("Error : Can not lock base for exclusive access (SQ)")) << r.out;
  EXPECT_TRUE(LogHas("Current MsgBErr value : 11033")) << r.out;
  EXPECT_EQ(test::ReadFile(base + ".sqd"), sqd);
}

}  // namespace
}  // namespace kes
