/*
 * Tests request analysis and matching from the subject text alone. The text goes through
 * AnalyzeRequest into terms and a summary, and MatchRequest is then checked against single
 * FileEntry values built by Entry. Each table case is traced under its own text, so a failing case
 * names itself. Logging is checked twice: from log level 4 for the analysis, and in debug mode for
 * each comparison.
 */
#include "fileservices/allfix_request.h"

#include <gtest/gtest.h>

#include <string>

#include "fileservices/fileservices_test_support.h"
#include "support/text.h"

namespace kes {
namespace {

using AllfixRequestTest = FileServicesTest;

// One-character prefixes used to build expected terms: a file-spec marker, a keyword marker, and
// the AND prefix that goes before a marker.
const std::string F(1, FileSpecMarker);
const std::string K(1, KeywordMarker);
const std::string A = "&";

TEST_F(AllfixRequestTest, AnalyzesTokensJoinsAndSummary) {
  struct Case {
    std::string text;
    bool usable;
    AfxRequest terms;
    std::string summary;
  };
  const std::string empty = "Your request was empty !";
  // Summary puts the plain empty-request line under "KeyWord(" and copies it from its second
  // character on, which drops the leading "Y".
  const std::string empty_summary = "KeyWord(our request was empty !)";
  // The "ABC AND DEFG" case shows the order of steps. "ABC" has only 3 significant characters, so
  // it is dropped first, which clears the AND mode. "AND" then sets the mode again, so DEFG is
  // stored with "&". In "defg and /zip hijk" the dropped "ZIP" comes after AND, so HIJK is joined
  // by OR.
  const Case cases[] = {
      {"readme \"os/2 tools\" AND unarc*.* or /archiver",
       true,
       {F + "README", K + "OS/2 TOOLS", A + F + "UNARC*.*", A + K + "ARCHIVER"},
       "FileSpec(README) | KeyWord(OS/2 TOOLS) & FileSpec(UNARC*.*) & KeyWord(ARCHIVER)"},
      // Too few significant characters: the request is empty.
      {"zip*.*", false, {empty}, empty_summary},
      {"AND OR", false, {empty}, empty_summary},
      {"  \t ", false, {empty}, empty_summary},
      {"*.* /zip \"ab\"", false, {empty}, empty_summary},
      // The first term keeps its AND (the summary drops it); MatchRequest
      // evaluates it as the first term.
      {"ABC AND DEFG", true, {A + F + "DEFG"}, "FileSpec(DEFG)"},
      {"DEFG AND HIJK LMNO",
       true,
       {F + "DEFG", A + F + "HIJK", A + F + "LMNO"},
       "FileSpec(DEFG) & FileSpec(HIJK) & FileSpec(LMNO)"},
      {"DEFG OR HIJK AND LMNO",
       true,
       {F + "DEFG", F + "HIJK", A + F + "LMNO"},
       "FileSpec(DEFG) | FileSpec(HIJK) & FileSpec(LMNO)"},
      // A dropped token ends the AND mode; lower-case operators count.
      {"defg and /zip hijk", true, {F + "DEFG", F + "HIJK"}, "FileSpec(DEFG) | FileSpec(HIJK)"},
      // A quoted AND is a keyword (too short here), not an operator.
      {"defg \"and\" hijk", true, {F + "DEFG", F + "HIJK"}, "FileSpec(DEFG) | FileSpec(HIJK)"},
      {"/\"long words\" /tool",
       true,
       {K + "LONG WORDS", K + "TOOL"},
       "KeyWord(LONG WORDS) | KeyWord(TOOL)"},
      {"\"unclosed quote", true, {K + "UNCLOSED QUOTE"}, "KeyWord(UNCLOSED QUOTE)"},
      // Accented letters fold to their base letter and count.
      {"\x82t\x82s", true, {F + "ETES"}, "FileSpec(ETES)"},
      {"-_-_ a.b.c.d", true, {F + "-_-_", F + "A.B.C.D"}, "FileSpec(-_-_) | FileSpec(A.B.C.D)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AfxRequest request;
    std::string summary;
    // 255 keeps every summary in the table uncut.
    EXPECT_EQ(AnalyzeRequest(c.text, 255, &request, &summary), c.usable);
    EXPECT_EQ(request, c.terms);
    EXPECT_EQ(summary, c.summary);
  }
}

TEST_F(AllfixRequestTest, SummaryIsCutAndAnalysisLoggedFromLevelFour) {
  AfxRequest request;
  std::string summary;
  // With a limit of 20, the loop still starts the second term, because the summary is 16
  // characters and so under the limit. " | KeyWord(TOOLS)" takes it past 20, and resize then cuts
  // it to "FileSpec(README) | K".
  AnalyzeRequest("readme /tools", 20, &request, &summary);
  EXPECT_EQ(summary, "FileSpec(README) | K");
  // The log stays empty while LogLevel is below 4.
  EXPECT_TRUE(Log().empty());

  LogLevel = 4;
  AnalyzeRequest("readme /tools", 255, &request, &summary);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "> Analyzing Afx request (readme /tools)",
                       "  Analyzis : \xAE"
                       "FileSpec(README) | KeyWord(TOOLS)\xAF",
                       "< Off request analyzis",
                   }));
}

// Builds an entry as a files list would give it: Name and Ext come from SplitFileName, and the
// description has one line unless given.
FileEntry Entry(const std::string& name, StringList desc = {"A file"}) {
  FileEntry e;
  e.FileName = name;
  SplitFileName(name, &e.Name, &e.Ext);
  e.Desc = std::move(desc);
  return e;
}

TEST_F(AllfixRequestTest, MatchesMasksKeywordsAndJoins) {
  struct Case {
    std::string request;
    FileEntry entry;
    bool matches;
  };
  const StringList unarc_desc = {"Unpacker for OS/2", "Tools and toolkit"};
  // Evaluation runs left to right without precedence. For example, "/defg OR /hijk AND /lmno" on
  // {"defg"} gives false, then true, then true AND false, which is false. "ABCDEFGH.ZIP" fails on
  // "ABCDEFGHIJKL.ZIP": the mask name does not end in '?', so past its 8 characters it reads as
  // blanks against "IJKL". "*.tar.gz" fails on "linux-6.1.tar.gz" because that entry's extension
  // starts at ".1".
  const Case cases[] = {
      // A mask without extension matches every extension.
      {"README", Entry("README"), true},
      {"README", Entry("README.TXT"), true},
      {"README.TXT", Entry("README.DOC"), false},
      {"readme.txt", Entry("Readme.Txt"), true},
      // '*' is a wildcard only at the end of a part.
      {"UNA*.EXE", Entry("UNARC17.EXE"), true},
      {"UNA*.EXE", Entry("UNARC17.ZIP"), false},
      {"U*C.EXE", Entry("UNARC.EXE"), false},
      {"U*C.EXE", Entry("U*C.EXE"), true},
      {"UNARC??.*", Entry("UNARC17.EXE"), true},
      {"UNARC??.*", Entry("UNARC1.EXE"), true},
      // Keywords: any description line, upper-cased, accents folded.
      {"/tool", Entry("UNARC17.EXE", unarc_desc), true},
      {"/toolkit", Entry("UNARC17.EXE", unarc_desc), true},
      {"/tool", Entry("README"), false},
      {"/r\x82seau", Entry("NET.ZIP", {"Le R\x90seau local"}), true},
      {"\"for os\"", Entry("UNARC17.EXE", unarc_desc), true},
      // AND and OR from left to right.
      {"/defg AND /hijk /lmno", Entry("X.ZIP", {"defg hijk lmno"}), true},
      {"/defg AND /hijk /lmno", Entry("X.ZIP", {"defg hijk"}), false},
      {"/defg OR /hijk AND /lmno", Entry("X.ZIP", {"hijk", "lmno"}), true},
      {"/defg OR /hijk AND /lmno", Entry("X.ZIP", {"defg"}), false},
      {"/defg OR /hijk AND /lmno", Entry("X.ZIP", {"lmno"}), false},
      // The first term joined by AND to a dropped token still matches.
      {"ABC AND DEFG", Entry("DEFG.ZIP"), true},
      {"ABC AND DEFG", Entry("ABC.ZIP"), false},
      // Names longer than 8.3 are compared whole.
      {"linux*", Entry("linux-6.1.tar.gz"), true},
      {"LINUX-6.1.TAR.GZ", Entry("linux-6.1.tar.gz"), true},
      {"linux-6.1.tar", Entry("linux-6.1.tar.gz"), false},
      {"ABCDEFGHIJ*.ZIP", Entry("ABCDEFGHIJKL.ZIP"), true},
      {"ABCDEFGHIJ*.ZIP", Entry("ABCDEFGH.ZIP"), false},
      {"ABCDEFGH*", Entry("ABCDEFGHIJKL.ZIP"), true},
      {"ABCDEFGH*", Entry("ABCDEFGH.ZIP"), true},
      {"ABCDEFGH.ZIP", Entry("ABCDEFGHIJKL.ZIP"), false},
      {"ABCDEFG?.ZIP", Entry("ABCDEFGHIJKL.ZIP"), true},
      {"ABCDEFGHIJKL.ZIP", Entry("ABCDEFGH.ZIP"), false},
      {"data*.json", Entry("database.json"), true},
      {"data*.js", Entry("database.json"), false},
      {"data*.js*", Entry("database.json"), true},
      // The extension starts at the first dot.
      {"*.tar.gz", Entry("backup.tar.gz"), true},
      {"*.tar.gz", Entry("linux-6.1.tar.gz"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request + " / " + c.entry.FileName);
    AfxRequest request;
    std::string summary;
    ASSERT_TRUE(AnalyzeRequest(c.request, 255, &request, &summary));
    EXPECT_EQ(MatchRequest(request, c.entry), c.matches);
  }
}

// Terms with no marker after "&" leave match unchanged but still AND it into the result. In the
// third call, UNARC gives result true, NOPE sets match to false, and the plain term ANDs true with
// false. The empty-request line has no marker, so match keeps its false start value.
TEST_F(AllfixRequestTest, PlainElementKeepsThePreviousMatch) {
  const FileEntry unarc = Entry("UNARC17.EXE");
  EXPECT_TRUE(MatchRequest({F + "UNARC*.*", A + "plain"}, unarc));
  EXPECT_TRUE(MatchRequest({F + "NOPE", F + "UNARC*.*", A + "plain"}, unarc));
  EXPECT_FALSE(MatchRequest({F + "UNARC*.*", F + "NOPE", A + "plain"}, unarc));
  EXPECT_FALSE(MatchRequest({"Your request was empty !"}, unarc));
}

TEST_F(AllfixRequestTest, DebugModeLogsEveryComparison) {
  DebugMode = true;
  AfxRequest request;
  std::string summary;
  AnalyzeRequest("una*.exe /tool", 255, &request, &summary);
  MatchRequest(request, Entry("UNARC17.EXE", {"Tools"}));
  // The logged mask and entry parts are padded to 8.3 widths, and the extension keeps its dot.
  // That dot is why PartMatches compares extensions from position 1.
  EXPECT_TRUE(LogHas("Match FSp : UNA?????.EXE/UNARC17 .EXE"));
  EXPECT_TRUE(LogHas("Match Kwd : TOOL/UNARC17 .EXE"));
}

}  // namespace
}  // namespace kes
