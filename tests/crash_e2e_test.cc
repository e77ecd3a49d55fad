// Crash consistency: the real program copies a *.MSG area of a few thousand
// messages (600 for Hudson) into an area of each format and is killed with SIGKILL at a
// random point of the run; right after the kill the destination passes its
// structural check and every message in it is whole; a run to completion
// then leaves every selected message there.
//
// KES_CRASH_KILLS (default 3) kills per format and KES_CRASH_MESSAGES
// (default 2000) messages: by hand,
//   KES_CRASH_KILLS=100 build/test_e2e --gtest_filter='Crash*'
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bases/hudson/hudson_base.h"
#include "bases/hudson/hudson_file.h"
#include "bases/jam/jam_base.h"
#include "bases/msg/msg_base.h"
#include "bases/squish/squish_base.h"
#include "support/locking.h"
#include "support/text.h"
#include "util/hudson_check.h"
#include "util/jam_check.h"
#include "util/squish_check.h"
#include "util/testutil.h"

namespace kes {
namespace {

namespace fs = std::filesystem;

int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// What tells the copies of a message apart from the others: sender and
// subject (as every format keeps them; JAM keeps the date only to the
// second); the text must come through whole.
using Key = std::tuple<std::string, std::string>;

std::multimap<Key, std::string> Messages(TMsgBase* base) {
  std::multimap<Key, std::string> out;
  if (!base || !base->Lock()) return out;
  for (int32_t i = 1; i <= base->MessageCount(); ++i) {
    auto m = base->ReadMessage(i);
    if (m) out.emplace(Key{Trim(m->From), Trim(m->Subject)}, m->Text);
  }
  base->Unlock();
  return out;
}

class CrashTest : public testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    const std::string python = test::FindProgram("python3");
    ASSERT_FALSE(python.empty()) << "python3 is needed to make the source area";
    std::string out;
    // A Hudson base holds 16 MB of text: fewer messages there.
    if (GetParam() == 'H') messages_ = std::min(messages_, 600);
    ASSERT_EQ(test::RunProgram({python, test::SourceDir() + "/scripts/make-board.py", "msg",
                                tmp_ / "src", std::to_string(messages_), "--seed", "7"},
                               {}, &out),
              0)
        << out;
    fs::create_directory(tmp_ / "hudson");
    auto src = TFidoBase::Init(tmp_ / "src", 2);
    source_ = Messages(src.get());
    ASSERT_EQ(source_.size(), static_cast<size_t>(messages_));
    test::WriteFile(tmp_ / "kes.cfg",
                    "V128OK\nADDRESS 2:250/99\nSQUISHMAXMSG 0\nHUDSONPATH " + tmp_ / "hudson" +
                        "\nAREA SRC \"Source\" FE " +
                        tmp_ / "src/" + "\nAREA DST \"Copies\" " + std::string(1, GetParam()) +
                        "L " + Dest() +
                        "\nBEGINFILTER\n SCAN SRC\n TO DST\n INCLUDE KLUDGES \"MSGID:\"\nENDFILTER\n");
  }

  std::string Dest() const {
    return GetParam() == 'F' ? tmp_ / "dst/" : GetParam() == 'H' ? "5" : tmp_ / "dst";
  }
  std::vector<std::string> Args() const { return {tmp_ / "kes.cfg", "LOG:" + tmp_ / "kes.log"}; }

  // A new destination, and the source read from its start.
  void Reset() {
    fs::remove_all(tmp_ / "dst");
    fs::remove_all(tmp_ / "dst.jhr");
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr", ".sqd", ".sqi", ".sql"}) {
      fs::remove(tmp_ / ("dst" + std::string(ext)));
    }
    fs::remove(tmp_ / "src/lastread");
    fs::remove_all(tmp_ / "hudson");
    fs::create_directory(tmp_ / "hudson");
  }

  // The structural check of the destination; after a kill the traces an
  // add can leave are accepted (a JAM count short by one, a Squish link to
  // an uncounted frame).  *.MSG: every message file whole, no other file.
  std::string Problems(bool after_kill) {
    switch (GetParam()) {
      case 'J':
        if (!fs::exists(tmp_ / "dst.jhr")) return "";
        // A creation cut off leaves an empty .jhr, perhaps alone: the next
        // opening makes the base (checked after the next run).
        if (after_kill && fs::file_size(tmp_ / "dst.jhr") == 0) return "";
        // A kill between an index record and the base header leaves the
        // count short by one for good (each add counts on from there).
        return CheckJamBase(tmp_ / "dst", killed_ ? 1 : 0).Describe();
      case 'M':
        if (!fs::exists(tmp_ / "dst.sqd")) return "";
        return CheckSquishBase(tmp_ / "dst", after_kill).Describe();
      case 'H':
        // Its info record may stay one message behind for good, as the
        // JAM count does.
        if (!fs::exists(tmp_ / "hudson/msginfo.bbs")) return "";
        // A creation cut off leaves some of the files, empty: the next
        // opening completes them (checked after the next run).
        if (after_kill && THudsonFile::CheckFiles(tmp_ / "hudson") == THudsonFile::Check::kNone) {
          return "";
        }
        return CheckHudsonBase(tmp_ / "hudson", after_kill || killed_).Describe();
      default: {
        std::string problems;
        if (!fs::exists(tmp_ / "dst")) return "";
        for (const auto& e : fs::directory_iterator(tmp_ / "dst")) {
          const std::string name = e.path().filename();
          if (name == "lastread") continue;
          if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") {
            problems += name + " left in the area\n";
            continue;
          }
          std::string bytes = test::ReadFile(e.path());
          if (bytes.size() < 190 || bytes.back() != '\0') problems += name + " is cut\n";
        }
        return problems;
      }
    }
  }

  std::unique_ptr<TMsgBase> OpenDest() {
    switch (GetParam()) {
      case 'J':
        return TJamBase::Init(tmp_ / "dst", 1, 0);
      case 'M':
        return TSquishBase::Init(tmp_ / "dst", 2);
      case 'H':
        return THudsonBase::Init(tmp_ / "hudson", 5, 2, 0);
      default:
        return TFidoBase::Init(tmp_ / "dst", 2);
    }
  }

  // Whether copy is source whole.  A Hudson message holds 64 blocks of
  // text: a longer one is cut there by the format, and ended with a CR.
  bool Whole(std::string copy, std::string source) const {
    if (GetParam() != 'H' || copy == source) return copy == source;
    while (!copy.empty() && copy.back() == '\0') copy.pop_back();
    if (!copy.empty() && copy.back() == '\r') copy.pop_back();
    return source.compare(0, copy.size(), copy) == 0 && copy.size() >= 15000;
  }

  // Every message of the destination is one of the source, whole; with
  // complete, every source message is there.
  void ExpectMessages(bool complete) {
    auto base = OpenDest();
    if (!base) return;  // killed before the base was made
    std::multimap<Key, std::string> copies = Messages(base.get());
    for (const auto& [key, text] : copies) {
      auto [first, last] = source_.equal_range(key);
      bool found = false;
      for (auto it = first; it != last && !found; ++it) found = Whole(text, it->second);
      EXPECT_TRUE(found) << "copy of " << std::get<1>(key) << " is not a whole message";
    }
    if (!complete) return;
    for (auto it = source_.begin(); it != source_.end();
         it = source_.upper_bound(it->first)) {
      EXPECT_GE(copies.count(it->first), source_.count(it->first)) << std::get<1>(it->first);
    }
  }

  const int kills_ = EnvNumber("KES_CRASH_KILLS", 3);
  int messages_ = EnvNumber("KES_CRASH_MESSAGES", 2000);
  int kills_hit_ = 0;
  bool killed_ = false;  // the destination was written by a killed run
  test::TempDir tmp_;
  std::multimap<Key, std::string> source_;
};

TEST_P(CrashTest, KilledCopiesLeaveSoundBasesAndTheNextRunCompletes) {
  // How long a whole run takes: kills fall anywhere inside it.
  const auto start = std::chrono::steady_clock::now();
  test::RunResult r = test::RunKestrune(Args(), tmp_.path());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const int run_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count()) +
                     1;
  ExpectMessages(true);

  std::mt19937 random(static_cast<unsigned>(GetParam()) * 7919u);
  for (int k = 1; k <= kills_; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k));
    Reset();
    const int at = static_cast<int>(random() % static_cast<unsigned>(run_ms));
    const int rc = test::RunKestruneKilledAfter(Args(), tmp_.path(), at);
    ASSERT_TRUE(rc == 0 || rc == 128 + 9) << rc;
    killed_ = rc != 0;
    if (killed_) ++kills_hit_;
    EXPECT_EQ(Problems(true), "") << "killed after " << at << " ms";
    ExpectMessages(false);
    // A killed run saved no last-read pointer: the next one copies the
    // messages again and completes.
    r = test::RunKestrune(Args(), tmp_.path());
    ASSERT_EQ(r.exit_code, 0) << r.out << test::ReadFile(tmp_ / "kes.log");
    EXPECT_EQ(Problems(false), "");
    ExpectMessages(true);
    if (HasFailure()) break;
  }
  std::printf("[ crash    ] %c: %d runs of %d messages (%d ms), %d killed while running\n",
              GetParam(), kills_, messages_, run_ms, kills_hit_);
}

INSTANTIATE_TEST_SUITE_P(Formats, CrashTest, testing::Values('F', 'J', 'M', 'H'),
                         [](const testing::TestParamInfo<char>& info) {
                           return std::string(info.param == 'F'   ? "Msg"
                                              : info.param == 'J' ? "Jam"
                                              : info.param == 'M' ? "Squish"
                                                                  : "Hudson");
                         });

}  // namespace
}  // namespace kes
