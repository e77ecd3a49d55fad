#include "areas/tob.h"

#include <gtest/gtest.h>

#include "areas/areas_test_support.h"
#include "bases/squish/squish_format.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "support/text.h"

namespace kes {
namespace {

class TobTest : public AreasTest {
 protected:
  void TearDown() override {
    SquishMaxMsg = saved_squish_max_;
    AreasTest::TearDown();
  }
  // Defines an area as the AREA keyword would.
  void Define(const std::string& tag, const std::string& type_kind, const std::string& path) {
    KeywordArea(tag + " \"D\" " + type_kind + " " + path);
  }
  const int32_t saved_squish_max_ = SquishMaxMsg;
};

constexpr char kPrompt[] = "Another program prevents access to area SQ.SYSOP. Retry (Y/N) ?";

TEST_F(TobTest, OpensAFidoAreaByItsTagInAnyCase) {
  test::MakeDirs(tmp_ / "msg/sysop");
  Define("FIDO.SYSOP", "FE", tmp_ / "msg/sysop");
  TOB ob("fido.sysop");
  EXPECT_EQ(ob.Tag, "fido.sysop");  // kept as the caller wrote it
  ASSERT_NE(ob.Base, nullptr);
  EXPECT_EQ(ob.Base->MessageCount(), 0);
  EXPECT_EQ(ob.Base->GetMaxMessages(), 65535);
}

TEST_F(TobTest, UnknownTagIsFatalAsTheCallerWroteIt) {
  Define("FIDO.SYSOP", "FE", tmp_.path());
  ExpectFatal([] { TOB ob("Fido.Nope"); }, "Unknown message base (Fido.Nope)");
  // The tag is cut to 50 before the lookup.
  const std::string long_tag(50, 'A');
  Define(long_tag, "FE", tmp_.path());
  TOB ob(long_tag + "IGNORED");
  EXPECT_EQ(ob.Tag, long_tag);
}

TEST_F(TobTest, FidoAreaThatCannotBeOpenedFailsAtOnce) {
  Define("FIDO.GONE", "FE", tmp_ / "no/such/dir");
  DebugMode = true;
  ExpectFatalWith([] { TOB ob("fido.gone"); },
                  [] { return "Can not open base FIDO.GONE (" + IntToStr(MsgBErr) + ")"; });
  EXPECT_GT(MsgBErr, 10000);
  EXPECT_EQ(env_.console().find("Retry"), std::string::npos);  // no prompt
  EXPECT_EQ(env_.read_line_calls(), 0);
  EXPECT_TRUE(LogHas("TOB.Init, 1st MsgBErr=" + IntToStr(MsgBErr)));
  // Only a missing last level is created: the rest is named as missing.
  EXPECT_FALSE(test::FileExists(tmp_ / "no"));
  EXPECT_TRUE(LogHas(tmp_ / "no/: No such file or directory"));
  EXPECT_NE(env_.console().find("\n" + tmp_ / "no/: No such file or directory\n"),
            std::string::npos);
}

// A *.MSG area whose directory does not exist yet gets it, in lower case,
// as JAM and Squish areas get their missing files.
TEST_F(TobTest, MissingMsgDirectoryIsCreatedInLowerCase) {
  test::MakeDirs(tmp_ / "Msg");
  Define("FIDO.NEW", "FL", tmp_ / "MSG/NewArea\\");
  TOB ob("FIDO.NEW");
  ASSERT_NE(ob.Base, nullptr);
  EXPECT_EQ(ob.Base->MessageCount(), 0);
  EXPECT_TRUE(IsDirectory(tmp_ / "Msg/newarea"));
  EXPECT_TRUE(LogHas("*.MSG directory created FIDO.NEW (" + tmp_ / "Msg/newarea/)"));
  // Once there, it is simply opened.
  TOB again("FIDO.NEW");
  EXPECT_EQ(LogLinesStarting("*.MSG directory created").size(), 1u);
}

TEST_F(TobTest, MissingSquishBaseIsCreatedWithoutAWordToTheOperator) {
  Define("SQ.NEW", "ME", tmp_ / "squish/NewBase");
  test::MakeDirs(tmp_ / "squish");
  DebugMode = true;
  SquishMaxMsg = 321;
  TOB ob("sq.new");
  ASSERT_NE(ob.Base, nullptr);
  EXPECT_EQ(ob.Base->MessageCount(), 0);
  EXPECT_EQ(ob.Base->GetMaxMessages(), 321);
  const std::string sqd = test::ReadFile(tmp_ / "squish/newbase.sqd");
  SquishBaseHeader header;
  ASSERT_EQ(
      DecodeSquishBaseHeader(reinterpret_cast<const uint8_t*>(sqd.data()), sqd.size(), &header), 0);
  EXPECT_EQ(header.skip_msg, 0u);
  EXPECT_EQ(header.max_msg, 321u);
  EXPECT_EQ(header.keep_days, 60);
  EXPECT_TRUE(test::FileExists(tmp_ / "squish/newbase.sqi"));
  EXPECT_EQ(env_.console(), "");
  EXPECT_TRUE(LogHas("TOB.Init, 1st MsgBErr=10002"));
  // The log says which maximum the base keeps.
  EXPECT_TRUE(LogHas("Squish base created SQ.NEW (" + tmp_ / "squish/newbase.sqd" +
                     "), maximum number of messages (SQUISHMAXMSG): 321"));
}

TEST_F(TobTest, SquishBaseThatCannotBeCreatedIsFatal) {
  test::MakeDirs(tmp_ / "sq");
  Define("SQ.NEW", "ME", tmp_ / "sq/new");
  env_.FailOn(test::FakeOp::kOpen, "sq/new", 5, 1);  // the first open finds nothing
  ExpectFatal([] { TOB ob("SQ.NEW"); }, "Can not create Squish base SQ.NEW (10005)");
}

TEST_F(TobTest, SquishBaseInAMissingDirectoryIsNotCreated) {
  Define("SQ.NODIR", "ME", tmp_ / "no/such/dir/base");
  ExpectFatal([] { TOB ob("SQ.NODIR"); }, "Can not open base SQ.NODIR (10003)");
  EXPECT_FALSE(test::FileExists(tmp_ / "no"));
  EXPECT_TRUE(LogHas(tmp_ / "no/: No such file or directory"));
}

// A Squish base held by another program: the operator is asked once.
TEST_F(TobTest, RefusedSquishBaseAsksToRetry) {
  const struct {
    int refusal;    // OS error of the refused open
    bool released;  // the other program lets go while the operator is asked
    std::vector<std::string> keyboard;
    bool opens;
  } cases[] = {
      {5, true, {"y"}, true},  {162, true, {"Yes please"}, true},  // treated like access denied
      {5, true, {"n"}, false}, {5, true, {""}, false},
      {5, true, {}, false},                                    // end of input: no terminal, no wait
      {162, true, {}, false},  {5, false, {"y", "y"}, false},  // refused again: one retry only
  };
  test::MakeDirs(tmp_ / "sq");
  Define("SQ.SYSOP", "ME", tmp_ / "sq/sysop");
  { TOB create("SQ.SYSOP"); }
  env_.SetHasTerminal(true);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    const int reads_before = env_.read_line_calls();
    env_.ClearConsole();
    env_.FailOpen("sq/sysop", c.refusal);
    env_.ClearFailuresOnAnswer(c.released);
    for (const std::string& line : c.keyboard) env_.AddInputLine(line);
    if (c.opens) {
      TOB ob("SQ.SYSOP");
      EXPECT_NE(ob.Base, nullptr);
    } else {
      ExpectFatal([] { TOB ob("SQ.SYSOP"); },
                  "Can not open base SQ.SYSOP (" + IntToStr(10000 + c.refusal) + ")");
    }
    EXPECT_EQ(env_.console().substr(0, sizeof kPrompt - 1), kPrompt);
    EXPECT_EQ(env_.read_line_calls() - reads_before, 1);  // asked once
    env_.ClearFailures();
    std::string rest;
    while (env_.ReadLine(&rest)) {
    }
  }
}

TEST_F(TobTest, RetryAnswerFollowsTheLanguage) {
  test::MakeDirs(tmp_ / "sq");
  Define("SQ.SYSOP", "ME", tmp_ / "sq/sysop");
  { TOB create("SQ.SYSOP"); }
  SetLanguage(Language::kFrench);
  env_.SetHasTerminal(true);
  env_.FailOpen("sq/sysop", 5);
  env_.ClearFailuresOnAnswer(true);
  env_.AddInputLine("oui");
  TOB ob("SQ.SYSOP");
  EXPECT_NE(ob.Base, nullptr);
  EXPECT_NE(env_.console().find(GetMessage(kMsgRetry)), std::string::npos);
}

TEST_F(TobTest, WithoutATerminalTheQuestionIsNotWaitedFor) {
  test::MakeDirs(tmp_ / "sq");
  Define("SQ.SYSOP", "ME", tmp_ / "sq/sysop");
  { TOB create("SQ.SYSOP"); }
  env_.SetHasTerminal(false);
  env_.FailOpen("sq/sysop", 5);
  env_.ClearFailuresOnAnswer(true);
  env_.AddInputLine("y");  // a pipe holding an answer is not an operator
  ExpectFatal([] { TOB ob("SQ.SYSOP"); }, "Can not open base SQ.SYSOP (10005)");
  EXPECT_EQ(env_.console().substr(0, sizeof kPrompt - 1), kPrompt);
  EXPECT_EQ(env_.read_line_calls(), 0);
}

TEST_F(TobTest, OnlySquishAreasAreRetriedOrCreated) {
  test::MakeDirs(tmp_ / "jam");
  Define("JAM.HELD", "JE", tmp_ / "jam/held");
  env_.FailOpen("jam/held", 5);
  env_.ClearFailuresOnAnswer(true);
  env_.AddInputLine("y");
  ExpectFatal([] { TOB ob("JAM.HELD"); }, "Can not open base JAM.HELD (10005)");
  EXPECT_EQ(env_.console().find("Retry"), std::string::npos);
  EXPECT_EQ(env_.read_line_calls(), 0);
}

TEST_F(TobTest, NameTooLongLogsTheTwoLines) {
  test::MakeDirs(tmp_ / "sq");
  Define("SQ.LONG", "ME", tmp_ / "sq/long");
  env_.FailOpen("sq/long", 206);
  ExpectFatal([] { TOB ob("SQ.LONG"); }, "Can not open base SQ.LONG (10206)");
  std::vector<std::string> log = Log();
  auto hpfs =
      std::find(log.begin(), log.end(), "Unfortunately, Kestrune doesn't support HPFS file names.");
  ASSERT_NE(hpfs, log.end());
  ASSERT_LT(hpfs + 2, log.end());
  EXPECT_EQ(hpfs[1], MsgAreas[0]->Path + " is not 8.3");
  EXPECT_EQ(hpfs[2], "Error : Can not open base SQ.LONG (10206)");
}

TEST_F(TobTest, JamAreaOpensLockedAndTwoTobsMayBeOpen) {
  test::MakeDirs(tmp_ / "jam");
  test::MakeDirs(tmp_ / "msg");
  Define("JAM.ECHO", "JE", tmp_ / "jam/echo");
  Define("FIDO.NET", "FN", tmp_ / "msg");
  TOB jam("JAM.ECHO");
  TOB fido("FIDO.NET");
  ASSERT_NE(jam.Base, nullptr);
  ASSERT_NE(fido.Base, nullptr);
  EXPECT_EQ(jam.Base->GetMaxMessages(), 0x7FFFFFFF);
}

TEST_F(TobTest, LockRefusedIsFatal) {
  test::MakeDirs(tmp_ / "sq");
  Define("SQ.BUSY", "ME", tmp_ / "sq/busy");
  TOB holder("SQ.BUSY");  // holds the base's lock, as another program would
  ExpectFatal([] { TOB ob("sq.busy"); }, "Can not lock base for exclusive access (sq.busy)");
}

// A wait for the lock of a base that another program holds is told in the
// log at level 3: which area and file when it begins, how long it lasted
// when it ends (the lock taken, or given up).
TEST_F(TobTest, WaitingForALockIsLogged) {
  test::MakeDirs(tmp_ / "jam");
  Define("JAM.BUSY", "JE", tmp_ / "jam/busy");
  { TOB create("JAM.BUSY"); }
  const std::string begins = "Waiting for area JAM.BUSY (" + tmp_ / "jam/busy.jhr" +
                             "), locked by another program";
  struct Case {
    uint16_t log_level;
    int refusals;  // -1: for good
    std::vector<std::string> lines;
  } const cases[] = {
      {3, 0, {}},
      {3, 3, {begins, "Area JAM.BUSY locked after waiting 3.00 s"}},
      {3, -1, {begins, "Area JAM.BUSY still locked by another program after 21.00 s"}},
      {2, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    LogLevel = c.log_level;
    test::WriteFile(LogFileName, "");
    env_.HoldRegions(c.refusals);
    if (c.refusals < 0) {
      ExpectFatal([] { TOB ob("JAM.BUSY"); }, "Can not lock base for exclusive access (JAM.BUSY)");
    } else {
      TOB ob("JAM.BUSY");
    }
    env_.ReleaseRegions();
    std::vector<std::string> lines = LogLinesStarting("Waiting for area");
    for (const std::string& l : LogLinesStarting("Area JAM.BUSY ")) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
  }
  // Nothing waits for an answer once the area is open.
  EXPECT_EQ(SetLockWaitListener(nullptr), nullptr);
}

TEST_F(TobTest, TryInitGivesNothingInsteadOfStopping) {
  test::MakeDirs(tmp_ / "msg");
  test::MakeDirs(tmp_ / "sq");
  Define("FIDO.NET", "FN", tmp_ / "msg");
  Define("FIDO.GONE", "FE", tmp_ / "no/such/dir");
  Define("SQ.MISSING", "ME", tmp_ / "sq/missing");
  Define("SQ.BUSY", "ME", tmp_ / "sq/busy");
  Define("HUD.MAIL", "HN", "12");  // no HUDSONPATH
  std::unique_ptr<TOB> ob = TOB::TryInit("fido.net");
  ASSERT_NE(ob, nullptr);
  EXPECT_EQ(ob->Tag, "fido.net");
  ASSERT_NE(ob->Base, nullptr);
  EXPECT_EQ(ob->Base->MessageCount(), 0);

  TOB holder("SQ.BUSY");  // holds the base's lock, as another program would
  const std::string console_before = env_.console();
  const std::vector<std::string> log_before = Log();  // the holder's creation line
  for (const char* tag : {"NO.SUCH", "FIDO.GONE", "SQ.MISSING", "SQ.BUSY", "HUD.MAIL"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(TOB::TryInit(tag), nullptr);
  }
  // Nothing created, asked, shown or logged.
  EXPECT_FALSE(test::FileExists(tmp_ / "sq/missing.sqd"));
  EXPECT_EQ(env_.console(), console_before);
  EXPECT_EQ(env_.read_line_calls(), 0);
  EXPECT_EQ(Log(), log_before);
}

TEST_F(TobTest, HudsonBoardsShareTheBaseOfHudsonPath) {
  Define("HUD.MAIL", "HN", "12");
  Define("HUD.ECHO", "HE", "200 ");
  Define("HUD.BAD", "HE", "ABC");
  Define("HUD.ZERO", "HE", "0");
  // Without a directory the base would be looked for in the root.
  HudsonPath.clear();
  ExpectFatal([] { TOB ob("hud.mail"); },
              "Missing path in area definition (HUD.MAIL : HUDSONPATH)");
  HudsonPath = tmp_ / "none";
  ExpectFatal([] { TOB ob("hud.mail"); }, "Can not open base HUD.MAIL (13003)");

  test::MakeDirs(tmp_ / "hudson");
  HudsonPath = UpperCase(tmp_ / "hudson");  // as the configuration keeps it
  HudsonUserNo = 9;
  {
    TOB mail("hud.mail");  // creates the base
    TOB echo("hud.echo");
    ASSERT_NE(mail.Base, nullptr);
    EXPECT_EQ(echo.Base->MessageCount(), 0);
    EXPECT_EQ(echo.Base->GetMaxMessages(), 8000);
    auto m = std::make_unique<TMessage>();
    m->Subject = "Hello";
    ASSERT_TRUE(echo.Base->AddMessage(m.get()));
    echo.Base->SetLastRead(1);
  }
  EXPECT_TRUE(test::FileExists(tmp_ / "hudson/msginfo.bbs"));
  EXPECT_TRUE(test::FileExists(tmp_ / "hudson/echomail.bbs"));
  // User 9's record, board 200: message 1.
  EXPECT_EQ(test::ReadFile(tmp_ / "hudson/lastread.bbs").size(), 10u * 400);
  ExpectFatal([] { TOB ob("hud.bad"); }, "Invalid area definition (HUD.BAD : ABC)");
  ExpectFatal([] { TOB ob("hud.zero"); }, "Invalid area definition (HUD.ZERO : 0)");
}

}  // namespace
}  // namespace kes
