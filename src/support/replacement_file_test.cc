#include "support/replacement_file.h"

#include <gtest/gtest.h>

#include <string>

#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::FakeOp;

class ReplacementFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return tmp_ / name; }

  test::TempDir tmp_;
  test::FakeEnv env_;
};

TEST_F(ReplacementFileTest, CommitPutsTheNewFileInPlace) {
  test::WriteFile(Path("List.txt"), "old contents");
  ReplacementFile out;
  ASSERT_EQ(out.Create(Path("LIST.TXT")), 0);
  // Big enough to pass through the buffer more than once.
  const std::string line(1000, 'x');
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(out.Write(line + "\r\n"), 0);
    expected += line + "\r\n";
  }
  EXPECT_EQ(test::ReadFile(Path("List.txt")), "old contents");  // until Commit
  EXPECT_EQ(out.Commit(), 0);
  EXPECT_EQ(test::ReadFile(Path("List.txt")), expected);
  EXPECT_FALSE(test::FileExists(Path("list.txt.tmp")));

  // A file that did not exist.
  ReplacementFile fresh;
  ASSERT_EQ(fresh.Create(Path("new.txt")), 0);
  EXPECT_EQ(fresh.Commit(), 0);
  EXPECT_TRUE(test::FileExists(Path("new.txt")));
  EXPECT_EQ(test::ReadFile(Path("new.txt")), "");
}

// Whatever fails, the old file stays as it was and no temporary file is left.
TEST_F(ReplacementFileTest, FailuresLeaveTheOldFile) {
  struct Case {
    const char* what;
    FakeOp op;
    int after;  // calls that succeed first
    size_t lines;
  };
  const Case cases[] = {
      {"temporary file not created", FakeOp::kOpen, 0, 1},
      {"first write", FakeOp::kWrite, 0, 1},
      {"a later write", FakeOp::kWrite, 2, 200},
      {"the rename", FakeOp::kReplace, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(Path("memo.nfa"), "OLD01\r\n");
    env_.ClearFailures();
    env_.FailOn(c.op, "memo.nfa", 112, c.after);
    ReplacementFile out;
    int rc = out.Create(Path("memo.nfa"));
    for (size_t i = 0; i < c.lines && rc == 0; ++i) {
      out.Write(std::string(1000, 'k') + "\r\n");
    }
    if (rc == 0) rc = out.Commit();
    EXPECT_EQ(rc, 112);
    EXPECT_EQ(test::ReadFile(Path("memo.nfa")), "OLD01\r\n");
    EXPECT_FALSE(test::FileExists(Path("memo.nfa.tmp")));
  }

  // Abandoned without Commit (a fatal error on the way).
  env_.ClearFailures();
  {
    ReplacementFile out;
    ASSERT_EQ(out.Create(Path("memo.nfa")), 0);
    out.Write("half");
  }
  EXPECT_EQ(test::ReadFile(Path("memo.nfa")), "OLD01\r\n");
  EXPECT_FALSE(test::FileExists(Path("memo.nfa.tmp")));
}

}  // namespace
}  // namespace kes
