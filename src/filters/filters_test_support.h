// Test fixture of the filter tests: a temporary directory with a log open in
// it, the console captured, the globals the filters read reset around each
// test, and helpers to build *.MSG areas byte by byte and to parse filter
// blocks from text.
#ifndef KESTRUNE_FILTERS_FILTERS_TEST_SUPPORT_H_
#define KESTRUNE_FILTERS_FILTERS_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "areas/dry_run_base.h"
#include "areas/msgarea.h"
#include "areas/tob.h"
#include "filters/filterdef.h"
#include "frame/catalogue.h"
#include "frame/config_reader.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "support/coding.h"
#include "support/locking.h"
#include "util/fake_env.h"
#include "util/log_checks.h"
#include "util/msg_files.h"
#include "util/settings_test.h"
#include "util/testutil.h"

namespace kes {

// The raw *.MSG helpers of tests/util/msg_files.h, by their short names.
using test::ReadStoredBody;
using test::SourceMsg;
using test::StoredBody;
using test::WriteMsg;

class FiltersTest : public test::SettingsTest, public test::LogChecks {
 protected:
  void SetUp() override {
    ResetGlobals();
    previous_env_ = SetEnv(&console_);
    LogFileName = tmp_ / "kestrune.log";
    ASSERT_TRUE(OpenLog());
  }
  void TearDown() override {
    CloseLog();
    SetEnv(previous_env_);
    ResetGlobals();
  }

  static void ResetGlobals() {
    ResetAll();
    Filters.clear();
    MsgAreas.clear();
    TDryRunBase::ForgetAddedMessages();
    SystemAddress = FidoAddress{2, 999, 1, 0};
  }

  // ---- log and console ----
  const std::string& Console() const { return console_.console(); }

  // ---- areas ----
  // Defines a *.MSG area in directory name of the temporary directory.
  std::string AddFidoArea(const std::string& tag, const std::string& name) {
    std::string dir = tmp_ / name;
    test::MakeDirs(dir);
    auto area = std::make_unique<MsgAreaDef>();
    area->Tag = tag;
    area->Path = dir + "\\";
    area->BaseType = btFido;
    area->Kind = akEchoMail;
    MsgAreas.push_back(std::move(area));
    return dir;
  }

  // Reads every message of an area through its base.
  static std::vector<std::unique_ptr<TMessage>> ReadAll(const std::string& tag) {
    TOB tob(tag);
    std::vector<std::unique_ptr<TMessage>> result;
    const int32_t count = tob.Base->MessageCount();
    for (int32_t i = 1; i <= count; ++i) {
      std::unique_ptr<TMessage> msg = tob.Base->ReadMessage(i);
      EXPECT_TRUE(msg) << tag << " #" << i;
      if (msg) result.push_back(std::move(msg));
    }
    return result;
  }
  static int32_t LastRead(const std::string& tag) { return TOB(tag).Base->GetLastRead(); }
  static void SetLastReadOf(const std::string& tag, int32_t n) { TOB(tag).Base->SetLastRead(n); }

  // ---- filter blocks ----
  // Writes a configuration file holding "BEGINFILTER" and then lines, reads
  // the BEGINFILTER line and parses the block as the configuration reader
  // does.  ConfigLineNo is 0 again afterwards.
  std::unique_ptr<FilterDef> ParseBlock(const std::vector<std::string>& lines) {
    std::string text = "BEGINFILTER\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    std::string path = tmp_ / "filter.cfg";
    test::WriteFile(path, text);
    TextFile file;
    EXPECT_EQ(file.Open(path), 0);
    ConfigLineNo = 0;
    std::string keyword, argument;
    ReadConfigLine(file, &keyword, &argument);
    EXPECT_EQ(keyword, "BEGINFILTER");
    struct LineNoReset {
      ~LineNoReset() { ConfigLineNo = 0; }
    } reset;
    return ParseFilterBlock(file);
  }
  // Parses a block and appends it to Filters.
  FilterDef* AddFilter(const std::vector<std::string>& lines) {
    Filters.push_back(ParseBlock(lines));
    return Filters.back().get();
  }

  test::TempDir tmp_;
  test::FakeEnv console_{false};  // keeps what the program writes to the console
  Env* previous_env_ = nullptr;
};

inline bool HasKludge(const TMessage& msg, const std::string& line) {
  return std::find(msg.Kludges.begin(), msg.Kludges.end(), line) != msg.Kludges.end();
}

}  // namespace kes

#endif  // KESTRUNE_FILTERS_FILTERS_TEST_SUPPORT_H_
