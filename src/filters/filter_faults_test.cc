// Injected faults, in the manner of LevelDB's fault-injection environment:
// a filter run copies the selected messages of a *.MSG area into an area of
// each format (Hudson included), once with the Nth operation of one kind on the destination's
// files failing (that one only), for every N the run performs.  After each failed run the
// destination passes its structural check; the next run completes; and no
// selected message is lost (a message may be there twice: a run that
// stopped saved no last-read pointer, so the next one copies it again).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "areas/msgarea.h"
#include "areas/tob.h"
#include "bases/msg/msg_base.h"
#include "filters/filter_engine.h"
#include "filters/filterdef.h"
#include "frame/config_reader.h"
#include "frame/fatal.h"
#include "frame/settings.h"
#include "frame/log.h"
#include "util/fake_env.h"
#include "util/hudson_check.h"
#include "util/jam_check.h"
#include "util/mem_env.h"
#include "util/settings_test.h"
#include "util/squish_check.h"
#include "util/testutil.h"

namespace kes {
namespace {

constexpr int kSelected = 5;

class FilterFaultsTest : public test::SettingsTest, public testing::WithParamInterface<char> {
 protected:
  void SetUp() override {
    test::SettingsTest::SetUp();
    MsgAreas.clear();
    Filters.clear();
    const char type = Type();
    const std::string dest = type == 'F' ? "/dst/area/" : type == 'H' ? "5" : "/dst/area";
    SquishMaxMsg = 0;  // new Squish bases keep every message
    HudsonPath = "/dst/hudson";
    KeywordArea("SRC \"Source\" FE /src/");
    KeywordArea("DST \"Copies\" " + std::string(1, type) + "L " + dest);
    // 't': a Squish area that keeps 6 messages, so that adds delete too.
    mem_.Put("/filter.cfg", std::string("BEGINFILTER\r\n SCAN SRC\r\n TO DST") +
                                (Trimmed() ? " 6" : "") +
                                "\r\n INCLUDE SUBJECT \"keep\"\r\nENDFILTER\r\n");
    mem_.CreateDirectory("/src");
    mem_.CreateDirectory("/dst");
    if (type == 'F') mem_.CreateDirectory("/dst/area");
    if (type == 'H') mem_.CreateDirectory("/dst/hudson");
    OpenLogFile();
    {
      TextFile file;
      ASSERT_EQ(file.Open("/filter.cfg"), 0);
      std::string keyword, argument;
      ReadConfigLine(file, &keyword, &argument);
      KeywordBeginFilter(file);
      ConfigLineNo = 0;
    }
    {
      auto src = TFidoBase::Init("/src/", 2);
      ASSERT_TRUE(src);
      for (int i = 1; i <= kSelected + 1; ++i) {
        TMessage m = Message(i <= kSelected ? "keep " + std::to_string(i) : "skip");
        ASSERT_TRUE(src->AddMessage(&m));
      }
    }
    // A destination that holds messages already; a Squish one a free frame.
    {
      TOB dst("DST");
      for (const char* subject : {"old 1", "old 2", "old 3"}) {
        TMessage m = Message(subject);
        ASSERT_TRUE(dst.Base->AddMessage(&m));
      }
      if (type == 'M') {
        ASSERT_TRUE(dst.Base->DeleteMessage(2));
      }
    }
    CloseLog();
    initial_ = mem_.Files();
  }
  void TearDown() override {
    CloseLog();
    MsgAreas.clear();
    Filters.clear();
    test::SettingsTest::TearDown();
  }

  // The destination's base type; 't' is a Squish area with a maximum.
  static char Type() { return GetParam() == 't' ? 'M' : GetParam(); }
  static bool Trimmed() { return GetParam() == 't'; }

  static TMessage Message(const std::string& subject) {
    TMessage m;
    m.From = "Ann Sender";
    m.To = "All";
    m.Subject = subject;
    m.DateTime = "05 Mar 26  10:20:30";
    m.OrigZone = 2;
    m.OrigNet = 250;
    m.OrigNode = 1;
    m.AddKludge("PID: Test 1.0");
    m.Text = "Some text of " + subject + "\r" + std::string(300, 'x') + "\r";
    return m;
  }

  void OpenLogFile() {
    LogFileName = "/kestrune.log";
    ASSERT_TRUE(OpenLog());
  }

  // The files as they were before the first run.
  void Restore() {
    CloseLog();
    mem_.Clear();
    for (const auto& [path, bytes] : initial_) mem_.Put(path, bytes);
    OpenLogFile();
  }

  // One filter run; false when it stopped.
  bool RunFilters() {
    try {
      ProcessFilters();
      return true;
    } catch (const ProgramExit&) {
      return false;
    }
  }

  // The structural check of the destination, in its format.
  std::string Problems() {
    switch (Type()) {
      case 'J':
        return CheckJamBase("/dst/area").Describe();
      case 'M':
        return CheckSquishBase("/dst/area").Describe();
      case 'H': {
        // The Hudson checker reads the disk: the base is put there.
        test::TempDir disk;
        for (const auto& [path, bytes] : mem_.Files()) {
          if (path.rfind("/dst/hudson/", 0) == 0) test::WriteFile(disk / path.substr(12), bytes);
        }
        return CheckHudsonBase(disk.path()).Describe();
      }
      default: {
        std::string problems;
        for (const auto& [path, bytes] : mem_.Files()) {
          if (path.rfind("/dst/area/", 0) != 0 || path == "/dst/area/lastread") continue;
          if (bytes.size() < 190 || bytes.back() != '\0') problems += path + " is cut\n";
        }
        return problems;
      }
    }
  }

  // How many times each subject is in the destination.
  std::map<std::string, int> Subjects() {
    std::map<std::string, int> out;
    TOB dst("DST");
    for (int32_t i = 1; i <= dst.Base->MessageCount(); ++i) {
      auto m = dst.Base->ReadMessage(i);
      if (m) ++out[m->Subject];
    }
    return out;
  }

  test::MemEnv mem_;
  test::FakeEnv env_{&mem_};
  std::map<std::string, std::string> initial_;
};

TEST_P(FilterFaultsTest, EveryFailingOperationOfARunIsSurvived) {
  struct Kind {
    test::FakeOp op;
    const char* name;
  } const kinds[] = {
      {test::FakeOp::kWrite, "write"},       {test::FakeOp::kSync, "sync"},
      {test::FakeOp::kLink, "link"},         {test::FakeOp::kRename, "rename"},
      {test::FakeOp::kTruncate, "truncate"}, {test::FakeOp::kOpen, "open"},
  };
  std::string figures;
  for (const Kind& kind : kinds) {
    int n = 1;
    for (;; ++n) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(n));
      Restore();
      const int injected = env_.injected();
      env_.FailOnce(kind.op, "/dst/", kOsDiskFull, n - 1);
      const bool completed = RunFilters();
      env_.ClearFailures();
      if (env_.injected() == injected) {
        // The run did fewer such operations: every one has been failed.
        EXPECT_TRUE(completed);
        break;
      }
      // (A run may survive a failure: SetMaxMessages only sets MsgBErr.)
      EXPECT_EQ(Problems(), "");
      ASSERT_TRUE(RunFilters());
      EXPECT_EQ(Problems(), "");
      std::map<std::string, int> subjects = Subjects();
      for (int i = 1; i <= kSelected; ++i) {
        EXPECT_GE(subjects["keep " + std::to_string(i)], 1) << "keep " << i;
      }
      if (!Trimmed()) {
        EXPECT_EQ(subjects["old 1"], 1);
        EXPECT_EQ(subjects["old 3"], 1);
      }
    }
    figures += " " + std::to_string(n - 1) + " " + kind.name;
  }
  RecordProperty("failed_operations", figures);
  std::printf("[ faults   ] %c:%s\n", GetParam(), figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, FilterFaultsTest, testing::Values('F', 'J', 'M', 't', 'H'),
                         [](const testing::TestParamInfo<char>& info) {
                           switch (info.param) {
                             case 'F':
                               return std::string("Msg");
                             case 'J':
                               return std::string("Jam");
                             case 'M':
                               return std::string("Squish");
                             case 'H':
                               return std::string("Hudson");
                             default:
                               return std::string("SquishWithAMaximum");
                           }
                         });

}  // namespace
}  // namespace kes
