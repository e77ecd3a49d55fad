// End-to-end runs on a UTF-8 system: a configuration written in UTF-8 (one
// of its included files in code page 850), one area holding messages in
// UTF-8, Latin-1 and code page 850, and the log in UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bases/msg/msg_base.h"
#include "support/charset.h"
#include "support/text.h"
#include "util/testutil.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

struct Sample {
  const char* chrs;  // the CHRS line, or none
  std::string from, subject, text;
};

// "François Lefèvre" writes "Une idée naïve" in each set; Zoë writes in
// UTF-8 about something else.
const Sample kSamples[] = {
    {"CHRS: UTF-8 4", "Fran\xC3\xA7ois Lef\xC3\xA8vre",
     "Une id\xC3\xA9"
     "e na\xC3\xAFve",
     "Caf\xC3\xA9 cr\xC3\xA8me\r"},
    {"CHRS: LATIN-1 2", "Fran\xE7ois Lef\xE8vre",
     "Une id\xE9"
     "e na\xEFve",
     "Caf\xE9 cr\xE8me\r"},
    {"CHRS: IBMPC 2", "Fran\x87ois Lef\x8Avre",
     "Une id\x82"
     "e na\x8Bve",
     "Caf\x82 cr\x8Ame\r"},
    {nullptr, "Fran\x87ois Lef\x8Avre",
     "Re: une id\x82"
     "e na\x8Bve",
     "Caf\x82\r"},
    {"CHRS: UTF-8 4", "Zo\xC3\xAB", "Bient\xC3\xB4t", "\xE2\x82\xAC 5\r"},
};

// The source area lies in a directory whose name the system wrote in UTF-8
// ("échos"): the configuration, read from UTF-8 into code page 850, still
// names it.
constexpr char kSource[] = "\303\251chos";

class CharsetE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {kSource, "dest"}) test::MakeDirs(tmp_ / dir);
    auto base = TFidoBase::Init(tmp_ / kSource, 2);
    ASSERT_TRUE(base);
    for (const Sample& s : kSamples) {
      TMessage msg;
      msg.From = s.from;
      msg.To = "All";
      msg.Subject = s.subject;
      msg.DateTime = "01 Jan 26  10:00:00";
      if (s.chrs) msg.Kludges = {s.chrs};
      msg.Text = s.text;
      ASSERT_TRUE(base->AddMessage(&msg));
      written_.push_back(msg);
    }
  }

  test::RunResult Run() {
    return test::RunKestrune({tmp_ / "kes.cfg", "LOG4", "LOG:" + tmp_ / "run.log"}, tmp_.path(),
                             {"LC_ALL=C.UTF-8", "LC_TIME=", "LANG=C.UTF-8"});
  }

  test::TempDir tmp_;
  std::vector<TMessage> written_;
};

TEST_F(CharsetE2eTest, Utf8ConfigurationMessagesInThreeSetsAndAUtf8Log) {
  // The filter is in an included file of code page 850; the rest in UTF-8,
  // with one character that code page 850 lacks.
  test::WriteFile(tmp_ / "filter.inc",
                  "BEGINFILTER\r\n  SCAN SRC\r\n  TO DEST\r\n  INCLUDE SUBJECT \"na\x8Bve\"\r\n"
                  "  STAT FROM SUBJECT\r\nENDFILTER\r\n");
  std::string config =
      "V128OK\nLOGCHARSET UTF-8\nTRACKKEYWORD\nADDRESS 2:999/1\n"
      "STATMSGFROM Fran\xC3\xA7ois Lef\xC3\xA8vre\n"
      "STATMSGSUBJECT Statistiques \xE2\x82\xAC\n";
  config += "AREA SRC \"Source\" FE " + tmp_ / kSource + "\n";
  config += "AREA DEST \"Copies\" FL " + tmp_ / "dest" + "\n";
  config += "INCLUDE " + tmp_ / "filter.inc" + "\n";
  test::WriteFile(tmp_ / "kes.cfg", config);
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(test::FileExists(tmp_ / "echos"));  // not a new area beside the source

  // Four copies, with the bytes and control lines they came with, and a
  // statistics message in code page 850.
  auto dest = TFidoBase::Init(tmp_ / "dest", 2);
  ASSERT_TRUE(dest);
  ASSERT_EQ(dest->MessageCount(), 5);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    std::unique_ptr<TMessage> copy = dest->ReadMessage(n);
    ASSERT_TRUE(copy);
    const TMessage& source = written_[n - 1];
    EXPECT_EQ(copy->From, source.From);
    EXPECT_EQ(copy->Subject, source.Subject);
    EXPECT_EQ(copy->Text.substr(0, source.Text.size()), source.Text);
    EXPECT_EQ(copy->GetKludge("CHRS:"), source.GetKludge("CHRS:"));
    EXPECT_EQ(copy->GetKludge("KWRD:"), "KWRD:NAIVE");
  }
  std::unique_ptr<TMessage> stats = dest->ReadMessage(5);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->From, "Fran\x87ois Lef\x8Avre");
  EXPECT_EQ(stats->Subject, "Statistiques ?");
  EXPECT_EQ(stats->GetKludge("CHRS:"), "CHRS: IBMPC");
  // One sender and one subject, whatever the set each was written in.
  EXPECT_NE(stats->Text.find("     " + PadRight("Fran\x87ois Lef\x8Avre", 60) + "     4 80%\r"),
            std::string::npos)
      << stats->Text;
  EXPECT_NE(stats->Text.find("     " +
                             PadRight("Une id\x82"
                                      "e na\x8Bve",
                                      60) +
                             "     4 80%\r"),
            std::string::npos)
      << stats->Text;
  EXPECT_NE(stats->Text.find("     " + PadRight("Zo\x89", 60) + "     1 20%\r"), std::string::npos)
      << stats->Text;

  // The log is UTF-8 from the LOGCHARSET line on; it says which files were
  // read as UTF-8 and names the character that was lost.
  const std::string log = test::ReadFile(tmp_ / "run.log");
  EXPECT_TRUE(LooksLikeUtf8(log));
  const Lines lines = test::LogTexts(log);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  const std::string config_name = UpperCase(tmp_ / "kes.cfg");  // as the command line gives it
  EXPECT_TRUE(has("Read as UTF-8, converted to code page 850 (" + config_name + ")"));
  EXPECT_FALSE(has("Read as UTF-8, converted to code page 850 (" + tmp_ / "filter.inc" + ")"));
  EXPECT_TRUE(
      has("WARNING : U+20AC has no code page 850 form, read as ? (" + config_name + " line #6)"));
  EXPECT_TRUE(has("  Include subject \xC2\xABNAIVE\xC2\xBB"));
  EXPECT_TRUE(has("5 message(s) read, 4 message(s) filtered."));
}

}  // namespace
}  // namespace kes
