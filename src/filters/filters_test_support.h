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
#include "util/log_checks.h"
#include "util/testutil.h"

namespace kes {

// Keeps what the program writes to the console.
class ConsoleCapture : public EnvWrapper {
 public:
  ConsoleCapture() : EnvWrapper(PosixEnv()) {}
  void ConsoleWrite(const std::string& text) override { console += text; }
  std::string console;
};

// A message as a tosser would have stored it in a *.MSG area.
struct SourceMsg {
  std::string from = "John Smith";
  std::string to = "All";
  std::string subject = "Hello";
  std::vector<std::string> kludges;  // without 0x01
  std::string text = "Hello world\r";
  FidoAddress orig{2, 999, 1, 0};
  FidoAddress dest{2, 999, 2, 0};
  uint16_t reply_to = 0;
  uint16_t next_reply = 0;
};

// Writes n.msg in dir: the 190-byte header, the kludges, the text, a NUL.
inline void WriteMsg(const std::string& dir, int n, const SourceMsg& m) {
  uint8_t header[190] = {};
  EncodeFixedText(header + 0, 36, m.from);
  EncodeFixedText(header + 36, 36, m.to);
  EncodeFixedText(header + 72, 72, m.subject);
  EncodeFixedText(header + 144, 20, "01 Jan 26  10:00:00");
  EncodeLE16(header + 166, m.dest.Node);
  EncodeLE16(header + 168, m.orig.Node);
  EncodeLE16(header + 172, m.orig.Net);
  EncodeLE16(header + 174, m.dest.Net);
  EncodeLE16(header + 176, m.dest.Zone);
  EncodeLE16(header + 178, m.orig.Zone);
  EncodeLE16(header + 180, m.dest.Point);
  EncodeLE16(header + 182, m.orig.Point);
  EncodeLE16(header + 184, m.reply_to);
  EncodeLE16(header + 188, m.next_reply);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  for (const std::string& k : m.kludges) bytes += "\x01" + k + "\r";
  bytes += m.text;
  bytes += '\0';
  test::WriteFile(dir + "/" + std::to_string(n) + ".msg", bytes);
}

// The body of a stored *.MSG file split into its control lines (0x01 lines
// and an AREA line, which the format stores without 0x01) and the text after
// them, read from the bytes of the file.
struct StoredBody {
  std::vector<std::string> control;
  std::string text;
  bool Has(const std::string& line) const {
    return std::find(control.begin(), control.end(), line) != control.end();
  }
  // The first control line beginning with prefix, or an empty text.
  std::string Get(const std::string& prefix) const {
    for (const std::string& line : control) {
      if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
    return "";
  }
};
inline StoredBody ReadStoredBody(const std::string& path) {
  StoredBody result;
  std::string bytes = test::ReadFile(path);
  size_t pos = bytes.size() < 190 ? bytes.size() : 190;
  for (;;) {
    size_t cr = bytes.find('\r', pos);
    if (cr == std::string::npos) break;
    std::string line = bytes.substr(pos, cr - pos);
    if (!line.empty() && line[0] == '\x01') {
      result.control.push_back(line.substr(1));
    } else if (line.compare(0, 5, "AREA:") == 0) {
      result.control.push_back(line);
    } else {
      break;
    }
    pos = cr + 1;
  }
  result.text = bytes.substr(pos);
  return result;
}

class FiltersTest : public ::testing::Test, public test::LogChecks {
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
    Filters.clear();
    MsgAreas.clear();
    ConfigLineNo = 0;
    MsgBErr = 0;
    LogLevel = 1;
    DebugMode = false;
    RescanMode = false;
    DryRun = false;
    TDryRunBase::ForgetAddedMessages();
    TrackKeyword = false;
    MsgsRead = MsgsCopied = StatMsgsWritten = 0;
    SquishMaxMsg = 100;
    FidoUserNo = 2;
    StatFtr.reset();
    StatMsgFrom = kProgramVersionName;
    StatMsgTo = "Those who like stats";
    StatMsgSubject = "Statistics";
    SystemAddress = FidoAddress{2, 999, 1, 0};
    SetLanguage(Language::kEnglish);
  }

  // ---- log and console ----
  const std::string& Console() const { return console_.console; }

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
  ConsoleCapture console_;
  Env* previous_env_ = nullptr;
};

inline bool HasKludge(const TMessage& msg, const std::string& line) {
  return std::find(msg.Kludges.begin(), msg.Kludges.end(), line) != msg.Kludges.end();
}

}  // namespace kes

#endif  // KESTRUNE_FILTERS_FILTERS_TEST_SUPPORT_H_
