/*
 * Tests the AREASWRITTENTO record: KeywordAreasWrittenTo names the file, RecordWrittenArea gathers
 * tags, and WriteWrittenAreas appends them as CR LF lines in byte order, then frees the record.
 * The record is global, so each test creates it through the keyword and ends by writing it, and
 * TearDown flushes any record still left.
 */
#include "areas/written_areas.h"

#include <gtest/gtest.h>

#include "areas/areas_test_support.h"

namespace kes {
namespace {

class WrittenAreasTest : public AreasTest {
 protected:
  void TearDown() override {
    // Frees a record a failed test may have left behind.
    LogLevel = 0;
    // With LogLevel at 0 this flush logs nothing, and without a record it does nothing.
    WriteWrittenAreas();
    AreasTest::TearDown();
  }
  std::string file_ = tmp_ / "written.txt";
};

TEST_F(WrittenAreasTest, WithoutTheKeywordNothingIsRecordedNorWritten) {
  LogLevel = 5;
  EXPECT_FALSE(WrittenAreasDefined());
  RecordWrittenArea("FIDO.SYSOP");
  WriteWrittenAreas();
  EXPECT_FALSE(test::FileExists(file_));
  EXPECT_TRUE(LogLinesStarting("Writting").empty());
}

TEST_F(WrittenAreasTest, TagsAreAppendedSortedOnceEach) {
  test::WriteFile(file_, "EARLIER.RUN\r\n");
  KeywordAreasWrittenTo(file_);
  ASSERT_TRUE(WrittenAreasDefined());
  // Three answers to one area and one announcement elsewhere; the sort is by
  // byte value, so case matters and lower case comes after upper case.
  RecordWrittenArea("AFX.ANSWERS");
  RecordWrittenArea("AFX.ANSWERS");
  RecordWrittenArea("AFX.ANSWERS");
  RecordWrittenArea("NEW.FILES");
  RecordWrittenArea("afx.answers");
  // Bytes above 0x7F compare as unsigned, so this tag sorts after the lower-case one.
  RecordWrittenArea("\x82T\x82");
  // Cut to 50, this tag equals the next one, so the two give a single line.
  RecordWrittenArea(std::string(50, 'Z') + "CUT");
  RecordWrittenArea(std::string(50, 'Z'));
  LogLevel = 3;
  WriteWrittenAreas();
  EXPECT_EQ(test::ReadFile(file_), "EARLIER.RUN\r\nAFX.ANSWERS\r\nNEW.FILES\r\n" +
                                       std::string(50, 'Z') + "\r\nafx.answers\r\n\x82T\x82\r\n");
  EXPECT_TRUE(LogHas("Writting written areas to " + file_));
  EXPECT_TRUE(LogLinesStarting("  written to").empty());  // debug mode only
  EXPECT_FALSE(WrittenAreasDefined());                    // the record is freed
}

TEST_F(WrittenAreasTest, EachRunAppendsAndCreatesTheFileWhenMissing) {
  KeywordAreasWrittenTo(file_);
  RecordWrittenArea("B");
  WriteWrittenAreas();
  EXPECT_EQ(test::ReadFile(file_), "B\r\n");

  DebugMode = true;
  // A second definition is allowed here only because the write just freed the record.
  KeywordAreasWrittenTo(file_);  // the next run
  RecordWrittenArea("A");
  WriteWrittenAreas();
  EXPECT_EQ(test::ReadFile(file_), "B\r\nA\r\n");
  EXPECT_TRUE(LogHas("  written to : A"));
}

TEST_F(WrittenAreasTest, NothingWrittenLeavesTheFileAlone) {
  LogLevel = 4;
  KeywordAreasWrittenTo(file_);
  WriteWrittenAreas();
  EXPECT_FALSE(test::FileExists(file_));
  EXPECT_TRUE(LogHas("Writting written areas to " + file_));
  EXPECT_TRUE(LogHas("No areas written to."));
}

TEST_F(WrittenAreasTest, AFileThatCannotBeCreatedIsLoggedNotFatal) {
  const std::string bad = tmp_ / "no/such/dir/written.txt";
  KeywordAreasWrittenTo(bad);
  RecordWrittenArea("A");
  EXPECT_NO_THROW(WriteWrittenAreas());
  // The append open finds nothing, the open-or-create fails as well, and only its code is logged,
  // with no throw.
  EXPECT_EQ(Log(), std::vector<std::string>{"Error creating \"written areas\" file : 3"});
  EXPECT_FALSE(test::FileExists(bad));
}

TEST_F(WrittenAreasTest, KeywordTwiceIsFatalEmptyArgumentDefinesNothing) {
  // An empty argument returns before any record exists, so the call below is the first definition.
  KeywordAreasWrittenTo("");
  EXPECT_FALSE(WrittenAreasDefined());
  KeywordAreasWrittenTo(file_);
  // The fatal message ends with this configuration line number.
  ConfigLineNo = 8;
  ExpectFatal([&] { KeywordAreasWrittenTo(file_); },
              "Keyword already defined: AREASWRITTENTO line #8");
}

}  // namespace
}  // namespace kes
