// End-to-end runs of the Allfix service: a board with two file areas (files
// lists with continuation lines, files present and missing) and one whose
// list is missing, requests posted to ALLFIX in a request area of each
// format the program writes, the real executable, then the answers read
// back line by line, the counters, the scan pointer and the written-areas
// file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bases/hudson/hudson_base.h"
#include "bases/jam/jam_base.h"
#include "bases/msg/msg_base.h"
#include "bases/squish/squish_base.h"
#include "frame/settings.h"
#include "support/text.h"
#include "util/testutil.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

// English, month-day-year dates.
const Lines kCLocale = {"LC_ALL=C", "LC_TIME=", "LANG=C"};

// A request area of one format: its AREA type letter and its location.
struct Format {
  const char* name;
  char type;          // F *.MSG, J JAM, M Squish, H Hudson
  const char* where;  // directory (*.MSG), base path without extension, or
                      // for Hudson the board number (the base in hudson/)
};
const Format kMsg{"Msg", 'F', "req"};
const Format kJam{"Jam", 'J', "jam/req"};
const Format kSquish{"Squish", 'M', "sq/req"};
const Format kHudson{"Hudson", 'H', "3"};
// The Hudson user who reads the boards in these tests: user 2, the
// program's, sees only what is new for the program.
constexpr uint32_t kHudsonReader = 99;

// The lines of a stored body: split at CR, a NUL that ends it dropped.
Lines BodyLines(const std::string& text) {
  Lines lines;
  size_t start = 0;
  for (size_t cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 1) {
    lines.push_back(text.substr(start, cr - start));
  }
  return lines;
}

class AllfixE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"req", "jam", "sq", "ans", "hudson", "files/utils", "files/games"}) {
      test::MakeDirs(tmp_ / dir);
    }
    // UTILS: continuation lines, a blank line, a file missing on disk, a
    // file found in another case, a name longer than 8.3, PACK01..PACK12.
    std::string utils =
        "UNARC17.EXE  Unpacker for OS/2\r\n"
        ">Handles ARC archives\r\n"
        "\r\n"
        " >and more\r\n"
        "UNZIP60.EXE  Info-ZIP unzip\r\n"
        "GONE.ZIP     A file that is not on disk\r\n"
        "linux-6.1.tar.gz The Linux kernel\r\n";
    std::string games;
    for (int n = 1; n <= 25; ++n) {
      const std::string name = Pack(n);
      (n <= 12 ? utils : games) += name + " Pack number " + TwoDigits(n) + "\r\n";
      Dated("files/" + std::string(n <= 12 ? "utils/" : "games/") + name, 10);
    }
    test::WriteFile(tmp_ / "files/utils/Files.BBS", utils);
    test::WriteFile(tmp_ / "files/games/Files.BBS", games);
    Dated("files/utils/UNARC17.EXE", 202752);
    Dated("files/utils/unzip60.exe", 100);
    Dated("files/utils/linux-6.1.tar.gz", 5000);
  }

  static std::string Pack(int n) { return "PACK" + TwoDigits(n) + ".ZIP"; }

  // A file of size bytes dated noon of 12 March 1995.
  void Dated(const std::string& name, size_t size) {
    const std::string path = tmp_ / name;
    test::WriteFile(path, std::string(size, 'x'));
    ASSERT_TRUE(test::SetFileDate(path, 12, 3, 1995));
  }

  void WriteConfig(const Format& format, const std::string& extra = "") {
    std::string config = "V128OK\nADDRESS 2:999/1\nLOGLEVEL 4\n";
    config += "AREASWRITTENTO " + tmp_ / "written.txt" + "\n";
    if (format.type == 'H') {
      config += "HUDSONPATH " + tmp_ / "hudson" + "\n";
      config += std::string("AREA REQ \"Requests\" HE ") + format.where + "\n";
    } else {
      config +=
          std::string("AREA REQ \"Requests\" ") + format.type + "E " + tmp_ / format.where + "\n";
    }
    config += "AREA ANS \"Answers\" JL " + tmp_ / "ans/answers" + "\n";
    config += "FILEAREA UTILS \"Utilities\" " + tmp_ / "files/utils/Files.BBS " +
              tmp_ / "files/utils" + "\n";
    config +=
        "FILEAREA GAMES \"Games\" " + tmp_ / "files/games/Files.BBS " + tmp_ / "files/games" + "\n";
    config += "FILEAREA LOST \"Lost area\" " + tmp_ / "files/lost/Files.BBS " +
              tmp_ / "files/lost" + "\n";
    config += "AFXREQAREA REQ\n";
    config += "AFXFOUNDHDR\nHello {MSGFIRSTNAME},\nENDTXT\n";
    config += "AFXAREATPL\nArea {FILEAREATAG} : {FILEAREADESC}\nENDTXT\n";
    config += "AFXFOUNDFTR\n--- {LOCALADDR}\nENDTXT\n";
    test::WriteFile(tmp_ / "kes.cfg", config + extra);
  }

  test::RunResult Run(const Lines& extra = {}) {
    Lines args = {tmp_ / "kes.cfg", "LOG:" + tmp_ / "run.log"};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::RunKestrune(args, tmp_.path(), kCLocale);
  }
  Lines Log() const { return test::LogTexts(test::ReadFile(tmp_ / "run.log")); }
  bool LogHas(const std::string& line) const {
    Lines lines = Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  size_t LogCount(const std::string& line) const {
    Lines lines = Log();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }

  // The base of a format, locked, as the program opens it (a Hudson board
  // for user as the reader).
  std::unique_ptr<TMsgBase> Open(const Format& format, uint32_t user = kHudsonReader) const {
    std::unique_ptr<TMsgBase> base;
    const std::string path = tmp_ / format.where;
    switch (format.type) {
      case 'H':
        base = THudsonBase::Init(tmp_ / "hudson", static_cast<uint16_t>(std::stoi(format.where)),
                                 user, 1);
        break;
      case 'F':
        base = TFidoBase::Init(path, 2);
        break;
      case 'J':
        base = TJamBase::Init(path, JamCrc("kestrune"), 1);
        break;
      default:
        if (!test::FileExists(path + ".sqd")) CreateSquishBase(path, 0, 0, 60);
        base = TSquishBase::Init(path, 2);
    }
    EXPECT_TRUE(base && base->Lock());
    return base;
  }

  // Posts a message from from (at 2:999/50) to to in the area of format.
  void Post(const Format& format, const std::string& from, const std::string& to,
            const std::string& subject) {
    TMessage msg;
    msg.From = from;
    msg.To = to;
    msg.Subject = subject;
    msg.DateTime = "12 Mar 95  12:00:00";
    msg.OrigZone = 2;
    msg.OrigNet = 999;
    msg.OrigNode = 50;
    msg.DestZone = 2;
    msg.DestNet = 999;
    msg.DestNode = 1;
    msg.Text = "Please.\r";
    ASSERT_TRUE(Open(format)->AddMessage(&msg));
  }

  // Every message of the area; a *.MSG file that is missing is left out.
  std::vector<std::unique_ptr<TMessage>> ReadAll(const Format& format) const {
    std::vector<std::unique_ptr<TMessage>> messages;
    std::unique_ptr<TMsgBase> base = Open(format);
    for (int32_t i = 1; i <= base->MessageCount(); ++i) {
      std::unique_ptr<TMessage> msg = base->ReadMessage(i);
      EXPECT_TRUE(msg || format.type == 'F') << i;
      if (msg) messages.push_back(std::move(msg));
    }
    return messages;
  }
  int32_t LastRead(const Format& format) const { return Open(format)->GetLastRead(); }

  // The two lines of a file entry: name, date and size, description.
  static std::string FileLine(const std::string& name, const std::string& info,
                              const std::string& desc) {
    return (name.size() >= 13 ? name + " " : PadRight(name, 13)) + PadRight(info, 20) + desc;
  }
  static Lines PackLines(int from, int to) {
    Lines lines;
    for (int n = from; n <= to; ++n) {
      if (n == from || n == 13)
        lines.push_back(n <= 12 ? "Area UTILS : Utilities" : "Area GAMES : Games");
      lines.push_back(FileLine(Pack(n), "03/12/95 - 10 b", "Pack number " + TwoDigits(n)));
      lines.push_back("");
    }
    return lines;
  }
  static Lines Answer(const std::string& summary, const std::string& first_name, const Lines& files,
                      const std::string& found, bool note, bool second = false) {
    Lines lines = {"Your request : \xAE" + summary + "\xAF", "", "Hello " + first_name + ","};
    if (second) {
      lines.push_back("");
      lines.push_back("> Second answer");
    }
    lines.push_back("");
    lines.insert(lines.end(), files.begin(), files.end());
    lines.push_back("> Number of files found : " + found);
    if (note) {
      lines.push_back("> There are other files that satisfy your request on this system.");
      lines.push_back(
          "> To get a list of these files, just answer this message with an empty msg.");
    }
    lines.push_back("");
    lines.push_back("--- 2:999/1");
    return lines;
  }

  static void ExpectAnswer(const TMessage& answer, const std::string& to,
                           const std::string& subject, const Lines& body) {
    SCOPED_TRACE(subject);
    EXPECT_EQ(answer.From, "KESTRN 2:999/1");
    EXPECT_EQ(answer.To, to);
    EXPECT_EQ(answer.Subject, subject);
    EXPECT_EQ(answer.Attr & kAttrLocal, kAttrLocal);
    EXPECT_EQ(answer.OrigNet, 999);
    EXPECT_EQ(answer.OrigNode, 1);
    EXPECT_EQ(answer.DestNet, 999);
    EXPECT_EQ(answer.DestNode, 50);
    EXPECT_EQ(answer.GetKludge("PID:"), "PID: Kestrune 1.29 OS/2");
    EXPECT_EQ(answer.GetKludge("CHRS:"), "CHRS: IBMPC");
    EXPECT_EQ(BodyLines(answer.Text), body);
  }

  test::TempDir tmp_;
};

class AllfixFormatTest : public AllfixE2eTest, public ::testing::WithParamInterface<Format> {};

TEST_P(AllfixFormatTest, AnswersFirstAndSecondRequests) {
  const Format& format = GetParam();
  WriteConfig(format);
  Post(format, "John Smith", "allfix", "unarc*.*");
  Post(format, "Jane Doe", "ALLFIX", "pack*.zip");
  Post(format, "Jane Doe", "ALLFIX 2:999/2", "pack*.zip");  // another system's
  Post(format, "Jane Doe", "Sysop", "pack*.zip");           // no request
  Post(format, "Jim Beam", "ALLFIX", "zip");                // empty request
  Post(format, "Ann Lee", "ALLFIX", "linux*");
  Post(format, "Bob Ray", "  AllFix  ", "gone.zip OR /unzip");
  Post(format, "Bob Ray", "ALLFIX", "nosuchfile.zip");  // nothing found

  test::RunResult r = Run({"DEBUG"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("6 Allfix request(s), 4 Allfix answer(s).")) << r.out;
  EXPECT_NE(r.out.find(PadRight("Processing Allfix requests", 78) + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("6 Allfix request(s), 4 Allfix answer(s).\n"), std::string::npos);
  EXPECT_TRUE(LogHas("Processing allfix requests"));
  EXPECT_TRUE(LogHas("Allfix requests processed"));
  EXPECT_TRUE(LogHas("AfxScan old : 0"));
  EXPECT_TRUE(LogHas("AfxScan last : 8"));
  EXPECT_TRUE(LogHas("> Analyzing Afx request (unarc*.*)"));
  // The list that cannot be opened: a warning each time the search reaches
  // it (the second request stops at GAMES, full), and the run goes on.
  EXPECT_EQ(
      LogCount("WARNING : Can't open files list file (" + tmp_ / "files/lost/Files.BBS" + ")"), 4u);

  auto messages = ReadAll(format);
  ASSERT_EQ(messages.size(), 12u);
  ExpectAnswer(
      *messages[8], "John Smith", "unarc*.*",
      Answer("FileSpec(UNARC*.*)", "John",
             {"Area UTILS : Utilities",
              FileLine("UNARC17.EXE", "03/12/95 - 198 kb", "Unpacker for OS/2"),
              std::string(33, ' ') + "Handles ARC archives", std::string(33, ' ') + "and more", ""},
             "1 (198 kb)", false));
  Lines pack = PackLines(1, 20);
  ExpectAnswer(*messages[9], "Jane Doe", "pack*.zip",
               Answer("FileSpec(PACK*.ZIP)", "Jane", pack, "20 (200 b)", true));
  ExpectAnswer(*messages[10], "Ann Lee", "linux*",
               Answer("FileSpec(LINUX*)", "Ann",
                      {"Area UTILS : Utilities",
                       FileLine("linux-6.1.tar.gz", "03/12/95 - 5000 b", "The Linux kernel"), ""},
                      "1 (5000 b)", false));
  ExpectAnswer(*messages[11], "Bob Ray", "gone.zip OR /unzip",
               Answer("FileSpec(GONE.ZIP) | KeyWord(UNZIP)", "Bob",
                      {"Area UTILS : Utilities",
                       FileLine("UNZIP60.EXE", "03/12/95 - 100 b", "Info-ZIP unzip"), "",
                       FileLine("GONE.ZIP", "<Missing>", "A file that is not on disk"), ""},
                      "2 (100 b)", false));
  EXPECT_EQ(LastRead(format), 8);
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "REQ\r\n");

  // Jane replies to her truncated answer: the second answer lists files 21
  // to 25.  A reply that names another system is not for this one.
  Post(format, "Jane Doe", "KESTRN 2:999/1", "Re: pack*.zip");
  Post(format, "Jane Doe", "KESTRN 2:999/2", "Re: pack*.zip");
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("1 Allfix request(s), 1 Allfix answer(s).")) << r.out;
  messages = ReadAll(format);
  ASSERT_EQ(messages.size(), 15u);
  ExpectAnswer(*messages[14], "Jane Doe", "Re: pack*.zip",
               Answer("FileSpec(PACK*.ZIP)", "Jane", PackLines(21, 25), "5 (50 b)", false, true));
  EXPECT_EQ(LastRead(format), 14);

  // RESCAN answers every request again; the next run finds nothing.
  r = Run({"rescan"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("7 Allfix request(s), 5 Allfix answer(s).")) << r.out;
  EXPECT_EQ(ReadAll(format).size(), 20u);
  EXPECT_EQ(LastRead(format), 15);

  test::WriteFile(tmp_ / "run.log", "");
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Allfix request(s)"), std::string::npos) << r.out;
  EXPECT_TRUE(LogHas("Allfix requests processed"));
  EXPECT_EQ(ReadAll(format).size(), 20u);
  EXPECT_EQ(LastRead(format), 20);
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "REQ\r\nREQ\r\nREQ\r\n");
}

INSTANTIATE_TEST_SUITE_P(RequestAreas, AllfixFormatTest, ::testing::Values(kMsg, kJam, kSquish),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return std::string(info.param.name);
                         });

// A Hudson board as request area: it shows the program only the messages
// that are new for its user, so the scan pointer is that user's last-read
// message and RESCAN reaches no further back.
TEST_F(AllfixE2eTest, HudsonRequestBoard) {
  WriteConfig(kHudson);
  Post(kHudson, "John Smith", "allfix", "unarc*.*");
  Post(kHudson, "Jane Doe", "ALLFIX", "pack*.zip");
  Post(kHudson, "Jane Doe", "Sysop", "pack*.zip");  // no request
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("2 Allfix request(s), 2 Allfix answer(s).")) << r.out;
  auto messages = ReadAll(kHudson);
  ASSERT_EQ(messages.size(), 5u);
  ExpectAnswer(
      *messages[3], "John Smith", "unarc*.*",
      Answer("FileSpec(UNARC*.*)", "John",
             {"Area UTILS : Utilities",
              FileLine("UNARC17.EXE", "03/12/95 - 198 kb", "Unpacker for OS/2"),
              std::string(33, ' ') + "Handles ARC archives", std::string(33, ' ') + "and more", ""},
             "1 (198 kb)", false));
  ExpectAnswer(*messages[4], "Jane Doe", "pack*.zip",
               Answer("FileSpec(PACK*.ZIP)", "Jane", PackLines(1, 20), "20 (200 b)", true));
  // The program's user has read the three requests; its own answers stay
  // new for it and are passed over by the next run.
  EXPECT_EQ(Open(kHudson, 2)->MessageCount(), 2);

  Post(kHudson, "Jane Doe", "KESTRN 2:999/1", "Re: pack*.zip");
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("1 Allfix request(s), 1 Allfix answer(s).")) << r.out;
  messages = ReadAll(kHudson);
  ASSERT_EQ(messages.size(), 7u);
  ExpectAnswer(*messages[6], "Jane Doe", "Re: pack*.zip",
               Answer("FileSpec(PACK*.ZIP)", "Jane", PackLines(21, 25), "5 (50 b)", false, true));
  EXPECT_EQ(Open(kHudson, 2)->MessageCount(), 1);

  test::WriteFile(tmp_ / "run.log", "");
  r = Run({"rescan"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Allfix request(s)"), std::string::npos) << r.out;
  EXPECT_EQ(ReadAll(kHudson).size(), 7u);
  EXPECT_EQ(Open(kHudson, 2)->MessageCount(), 0);
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "REQ\r\nREQ\r\n");
}

TEST_F(AllfixE2eTest, AnswerAreaAndAnswerLimit) {
  WriteConfig(kMsg, "AFXANSAREA ans\n");
  Post(kMsg, "John Smith", "ALLFIX", "unarc*.*");
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("1 Allfix request(s), 1 Allfix answer(s).")) << r.out;
  EXPECT_EQ(ReadAll(kMsg).size(), 1u);
  const Format answers{"Ans", 'J', "ans/answers"};
  auto messages = ReadAll(answers);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]->To, "John Smith");
  EXPECT_EQ(BodyLines(messages[0]->Text)[0],
            "Your request : \xAE"
            "FileSpec(UNARC*.*)\xAF");
  EXPECT_EQ(LastRead(kMsg), 1);
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "ANS\r\n");

  // No file allowed in a first answer: the request counts, nothing is
  // written.
  WriteConfig(kMsg, "AFXANSAREA ans\nAFXMAXANSWERS 0\n");
  Post(kMsg, "John Smith", "ALLFIX", "unarc*.*");
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("1 Allfix request(s), 0 Allfix answer(s).")) << r.out;
  EXPECT_EQ(ReadAll(answers).size(), 1u);
  EXPECT_EQ(LastRead(kMsg), 2);
  EXPECT_EQ(test::ReadFile(tmp_ / "written.txt"), "ANS\r\n");
}

TEST_F(AllfixE2eTest, SquishRequestAreaAtItsMaximumLosesNoRequest) {
  // Eight requests in an area that keeps five: every answer added removes
  // the oldest message.
  for (int n = 1; n <= 8; ++n) Post(kSquish, "User " + std::to_string(n), "ALLFIX", Pack(n));
  Open(kSquish)->SetMaxMessages(5);
  WriteConfig(kSquish);
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("8 Allfix request(s), 8 Allfix answer(s).")) << r.out;
  auto messages = ReadAll(kSquish);
  ASSERT_EQ(messages.size(), 5u);
  for (int n = 4; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const TMessage& answer = *messages[n - 4];
    EXPECT_EQ(answer.To, "User " + std::to_string(n));
    EXPECT_EQ(BodyLines(answer.Text)[5],
              FileLine(Pack(n), "03/12/95 - 10 b", "Pack number " + TwoDigits(n)));
  }

  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Allfix request(s)"), std::string::npos) << r.out;

  // Ten messages, two of them requests at the end: the answers remove seven
  // messages, and the saved pointer still names the last request read, so
  // that the next run answers nothing.
  Open(kSquish)->SetMaxMessages(0);
  for (int n = 1; n <= 3; ++n) Post(kSquish, "User", "All", "Chat " + std::to_string(n));
  Post(kSquish, "User 9", "ALLFIX", Pack(9));
  Post(kSquish, "User 10", "ALLFIX", Pack(10));
  Open(kSquish)->SetMaxMessages(5);
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("2 Allfix request(s), 2 Allfix answer(s)."), std::string::npos) << r.out;
  messages = ReadAll(kSquish);
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0]->Subject, "Chat 3");
  EXPECT_EQ(messages[2]->To, "ALLFIX");
  EXPECT_EQ(messages[4]->To, "User 10");
  EXPECT_EQ(LastRead(kSquish), 3);
  r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Allfix request(s)"), std::string::npos) << r.out;
}

TEST_F(AllfixE2eTest, BadInputNeverStopsTheRun) {
  // A files list of garbage bytes with overlong lines, and an entry whose
  // description line holds 10,000 characters.
  std::string garbage;
  uint32_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>(seed >> 16);
  }
  garbage +=
      "\r\n" + std::string(5000, 'G') + "\r\nPACK99.ZIP " + std::string(10000, 'd') + " end\r\n";
  test::WriteFile(tmp_ / "files/games/Files.BBS", garbage);
  const std::string utils_list = test::ReadFile(tmp_ / "files/utils/Files.BBS");

  std::string binary;
  for (int c = 1; c < 72; ++c) binary += static_cast<char>(c * 37 % 255 + 1);
  Post(kMsg, "John Smith", "ALLFIX", binary);
  Post(kMsg, "Eve\x01Mallory\r", "ALLFIX", "\x01PID: fake\rpack99.zip\n\x1b[2J");
  Post(kMsg, "John Smith", "ALLFIX", "unarc*.*");
  Post(kMsg, "John Smith", "ALLFIX", "unarc*.*");
  Post(kMsg, "John Smith", "ALLFIX", "unzip*");
  // A *.MSG file deleted by a reader leaves a hole.
  ASSERT_EQ(std::remove((tmp_ / "req/4.msg").c_str()), 0);
  WriteConfig(kMsg);
  test::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(LogHas("4 Allfix request(s), 3 Allfix answer(s).")) << r.out;

  // No control byte reached the log or the answers' headers and bodies.
  for (const std::string& line : Log()) {
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) < 32;
    })) << line;
  }
  EXPECT_TRUE(LogHas("> Analyzing Afx request ( PID: fake pack99.zip  [2J)"));
  auto messages = ReadAll(kMsg);
  ASSERT_EQ(messages.size(), 7u);
  const TMessage& eve = *messages[4];
  EXPECT_EQ(eve.To, "Eve Mallory ");
  EXPECT_EQ(eve.Subject, " PID: fake pack99.zip  [2J");
  EXPECT_EQ(eve.GetKludge("PID:"), "PID: Kestrune 1.29 OS/2");
  Lines body = BodyLines(eve.Text);
  ASSERT_GE(body.size(), 8u);
  EXPECT_EQ(body[0],
            "Your request : \xAE"
            "FileSpec(FAKE) | FileSpec(PACK99.ZIP)\xAF");
  EXPECT_EQ(body[4], "Area GAMES : Games");
  EXPECT_EQ(body[5], FileLine("PACK99.ZIP", "<Missing>", std::string(45, 'd')));
  for (const auto& msg : messages) {
    for (const std::string& line : BodyLines(msg->Text)) {
      EXPECT_TRUE(std::none_of(line.begin(), line.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 32; }));
    }
  }
  EXPECT_EQ(BodyLines(messages[5]->Text)[0],
            "Your request : \xAE"
            "FileSpec(UNARC*.*)\xAF");
  EXPECT_EQ(BodyLines(messages[6]->Text)[0],
            "Your request : \xAE"
            "FileSpec(UNZIP*)\xAF");
  EXPECT_EQ(LastRead(kMsg), 5);
  // The files lists are read, never written.
  EXPECT_EQ(test::ReadFile(tmp_ / "files/games/Files.BBS"), garbage);
  EXPECT_EQ(test::ReadFile(tmp_ / "files/utils/Files.BBS"), utils_list);
}

}  // namespace
}  // namespace kes
