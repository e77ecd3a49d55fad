/*
 * Tests MakeAllFilesListing on one keyword file area whose files.bbs names ONE.ZIP, a file that is
 * never written to the area's download directory. The fixture puts a header block and an old
 * listing in place, so each test can check that the listing is either replaced whole, with no
 * temporary file left behind, or left exactly as it was.
 */
#include "fileservices/listing.h"

#include <gtest/gtest.h>

#include <string>

#include "fileservices/fileservices_test_support.h"
#include "frame/settings.h"

namespace kes {
namespace {

class ListingTest : public FileServicesTest {
 protected:
  void SetUp() override {
    FileServicesTest::SetUp();
    test::MakeDirs(tmp_ / "u");
    Write("u/files.bbs", "ONE.ZIP One\r\n>more\r\n");
    KeywordFileArea("UTILS \"Utilities\" " + tmp_ / "u/files.bbs " + tmp_ / "u");
    AFLScan = AfxScan;
    listing_ = Write("allfiles.txt", "the old listing\r\n");
    AflFileHdr = std::make_unique<TextBlock>(TextBlock{"All files"});
  }
  void TearDown() override {
    // The header is a global, so it is reset before the base teardown to keep it from reaching
    // other tests.
    AflFileHdr.reset();
    FileServicesTest::TearDown();
  }

  std::string listing_;
};

TEST_F(ListingTest, ListingIsReplacedWhole) {
  MakeAllFilesListing(listing_, AFLScan);
  // ONE.ZIP is padded to 13 columns and the <Missing> column to 20, so the continuation line's
  // text starts after 13 + 20 = 33 blanks.
  EXPECT_EQ(test::ReadFile(listing_),
            "All files\r\n"
            "ONE.ZIP      <Missing>           One\r\n" +
                std::string(33, ' ') + "more\r\n");
  EXPECT_FALSE(test::FileExists(listing_ + ".tmp"));
}

TEST_F(ListingTest, NoAreasNoListing) {
  AFLScan.clear();
  MakeAllFilesListing(listing_, AFLScan);
  EXPECT_EQ(test::ReadFile(listing_), "the old listing\r\n");
  EXPECT_TRUE(Log().empty());
}

// A listing that cannot be written whole is fatal and leaves the old one.
TEST_F(ListingTest, FailuresKeepTheOldListing) {
  test::FakeEnv fake;
  const InjectedFailure failures[] = {
      {"directory not writable", test::FakeOp::kOpen, 5},
      {"disk full", test::FakeOp::kWrite, 112},
      {"replace refused", test::FakeOp::kReplace, 5},
  };
  for (const InjectedFailure& c : failures) {
    SCOPED_TRACE(c.what);
    fake.ClearFailures();
    // Each failure is armed alone, after the previous one is cleared, on operations whose paths
    // name allfiles.
    fake.FailOn(c.op, "allfiles", c.code);
    ExpectFatal([&] { MakeAllFilesListing(listing_, AFLScan); },
                "Can not create files listing (" + listing_ + ") : " + std::to_string(c.code));
    EXPECT_EQ(test::ReadFile(listing_), "the old listing\r\n");
    EXPECT_FALSE(test::FileExists(listing_ + ".tmp"));
  }
}

}  // namespace
}  // namespace kes
