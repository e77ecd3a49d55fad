#include "areas/dry_run_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "areas/areas_test_support.h"
#include "areas/tob.h"
#include "frame/settings.h"
#include "platform/read_only_env.h"

namespace kes {
namespace {

// Every file under dir with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    files[entry.path().string()] = entry.is_regular_file() ? test::ReadFile(entry.path()) : "/";
  }
  return files;
}

TMessage NewMessage(const std::string& subject) {
  TMessage msg;
  msg.From = "John Smith";
  msg.To = "All";
  msg.Subject = subject;
  msg.DateTime = "01 Jan 26  10:00:00";
  msg.OrigZone = 2;
  msg.OrigNet = 999;
  msg.OrigNode = 1;
  msg.Text = "Hello\r";
  return msg;
}

// The areas of one format, as the AREA keyword defines them: one with two
// messages, one whose base does not exist.
struct Format {
  const char* name;
  const char* type;  // AREA type letter and kind
  const char* existing;
  const char* missing;
};
void PrintTo(const Format& format, std::ostream* os) { *os << format.name; }

const Format kFormats[] = {
    {"*.MSG", "FL", "msg/src", "msg/none"},
    {"Squish", "ML", "squish/src", "squish/none"},
    {"JAM", "JL", "jam/src", "jam/none"},
};

class DryRunBaseTest : public AreasTest, public ::testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    AreasTest::SetUp();
    for (const char* dir : {"msg/src", "squish", "jam"}) test::MakeDirs(tmp_ / dir);
    const Format& f = GetParam();
    KeywordArea(std::string("SRC \"D\" ") + f.type + " " + tmp_ / f.existing);
    KeywordArea(std::string("NONE \"D\" ") + f.type + " " + tmp_ / f.missing);
    // Two messages, written for real; the bases' own files that a first
    // opening makes (last-read files) are then removed, so that the dry run
    // meets a base that lacks them.
    {
      TOB src("SRC");
      ASSERT_TRUE(src.Base->AddMessage(new_message_.get()));
      TMessage second = NewMessage("Second");
      ASSERT_TRUE(src.Base->AddMessage(&second));
    }
    for (const char* made : {"msg/src/lastread", "squish/src.sql", "jam/src.jlr"}) {
      std::filesystem::remove(tmp_ / made);
    }
    CloseLog();  // the log lies in the tree: open it again once it is snapshotted
    before_ = Snapshot(tmp_.path());
    ASSERT_TRUE(OpenLog());
    DryRun = true;
    SetEnv(&read_only_);
  }
  void TearDown() override {
    SetEnv(&env_);
    DryRun = false;
    TDryRunBase::ForgetAddedMessages();
    AreasTest::TearDown();
  }
  // The tree as it was, but for the log.
  void ExpectTreeUnchanged() {
    std::map<std::string, std::string> now = Snapshot(tmp_.path());
    now.erase(LogFileName);
    std::map<std::string, std::string> was = before_;
    was.erase(LogFileName);
    EXPECT_EQ(now, was);
  }

  std::unique_ptr<TMessage> new_message_ = std::make_unique<TMessage>(NewMessage("First"));
  std::map<std::string, std::string> before_;
  ReadOnlyEnv read_only_{&env_};
};

TEST_P(DryRunBaseTest, ExistingBaseIsReadUnderItsLockAndNeverChanged) {
  LogLevel = 3;
  const int locks_before = env_.lock_attempts();
  {
    TOB src("src");
    TMsgBase* base = src.Base.get();
    if (std::string(GetParam().type) != "FL") {
      EXPECT_GT(env_.lock_attempts(), locks_before);  // locked as in a real run
    }
    ASSERT_EQ(base->MessageCount(), 2);
    EXPECT_EQ(base->GetLastRead(), 0);
    std::unique_ptr<TMessage> first = base->ReadMessage(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Subject, "First");
    // Every change stays in memory.
    base->SetLastRead(2);
    EXPECT_EQ(base->GetLastRead(), 0);
    base->SetMaxMessages(5);
    EXPECT_EQ(base->GetMaxMessages(), 5);
    TMessage added = NewMessage("Added");
    ASSERT_TRUE(base->AddMessage(&added));
    EXPECT_FALSE(added.GetKludge("MSGID:").empty());  // as every base gives it
    EXPECT_EQ(base->MessageCount(), 3);
    std::unique_ptr<TMessage> third = base->ReadMessage(3);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Subject, "Added");
    EXPECT_FALSE(base->ReadMessage(4));
    EXPECT_EQ(MsgBErr, kErrBadIndex);
    EXPECT_TRUE(base->DeleteMessage(1));
    EXPECT_EQ(base->MessageCount(), 3);
  }
  EXPECT_TRUE(LogHas("Last-read pointer a real run would set: SRC 2"));
  // A later step of the same run finds the message where it would be.
  {
    TOB again("SRC");
    ASSERT_EQ(again.Base->MessageCount(), 3);
    EXPECT_EQ(again.Base->ReadMessage(3)->Subject, "Added");
  }
  ExpectTreeUnchanged();
}

TEST_P(DryRunBaseTest, MissingBaseIsReadAsEmptyAndNotCreated) {
  const std::string path = GetEnv()->ResolvePath(MsgAreas[1]->Path);
  for (int round = 0; round < 2; ++round) {
    TOB none("NONE");
    EXPECT_EQ(none.Base->MessageCount(), round);
    EXPECT_EQ(none.Base->GetLastRead(), 0);
    TMessage added = NewMessage("Added");
    EXPECT_TRUE(none.Base->AddMessage(&added));
    EXPECT_EQ(none.Base->ReadMessage(round + 1)->Subject, "Added");
  }
  // Said once, in the words of the log.
  EXPECT_EQ(LogLinesStarting("Missing base"),
            std::vector<std::string>(
                {"Missing base read as empty (a real run creates it): NONE (" + path + ")"}));
  EXPECT_FALSE(TOB::TryInit("NONE"));
  ExpectTreeUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Formats, DryRunBaseTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return std::string(
                               info.param.name == std::string("*.MSG") ? "Msg" : info.param.name);
                         });

}  // namespace
}  // namespace kes
