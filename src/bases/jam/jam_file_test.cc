/*
 * Exercises TJamFile on real files in a temporary directory, checking results through its
 * accessors and by reading the files back with Snapshot, ReadFile and Le32At. The cases cover the
 * exact bytes of a new base, lookup whatever the case of file names, filling in missing files
 * without touching the rest, cleanup after a failed create, error codes on a closed or unlocked
 * base, the base message number rules, sub-field buffer bounds, piecewise text reads and last-read
 * lookups.
 */
#include "bases/jam/jam_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bases/jam/jam_base.h"
#include "bases/jam/jam_test_support.h"
#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::Le32At;
using test::ReadFile;
using test::Snapshot;
using test::TempDir;
using test::WriteFile;

TEST(JamFileTest, NewBaseIsOneHeaderAndThreeEmptyLowerCaseFiles) {
  TempDir dir;
  TJamFile jam(dir.path() + "/SYSOP");
  // Before any file exists OpenBase fails with the OS not-found code in last_io(); the upper-case
  // path still yields lower-case files.
  EXPECT_FALSE(jam.OpenBase());
  EXPECT_EQ(jam.last_io(), kOsFileNotFound);
  ASSERT_TRUE(jam.CreateBase());
  jam.CloseBase();

  auto files = Snapshot(dir.path());
  ASSERT_EQ(files.size(), 4u);
  const std::string& jhr = files["sysop.jhr"];
  // A new .jhr is exactly one 1024-byte base header: 24 bytes of fields, then a reserved area that
  // is all zero.
  ASSERT_EQ(jhr.size(), 1024u);
  EXPECT_EQ(jhr.substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(Le32At(jhr, 4), 0u);            // creation date
  EXPECT_EQ(Le32At(jhr, 8), 0u);            // modification counter
  EXPECT_EQ(Le32At(jhr, 12), 0u);           // active messages
  EXPECT_EQ(Le32At(jhr, 16), 0xFFFFFFFFu);  // password CRC
  EXPECT_EQ(Le32At(jhr, 20), 1u);           // base message number
  EXPECT_EQ(jhr.find_first_not_of('\0', 24), std::string::npos);
  EXPECT_EQ(files["sysop.jdt"], "");
  EXPECT_EQ(files["sysop.jdx"], "");
  EXPECT_EQ(files["sysop.jlr"], "");
}

TEST(JamFileTest, ExistingFilesAreFoundInAnyCase) {
  TempDir dir;
  {
    TJamFile jam(dir.path() + "/area");
    ASSERT_TRUE(jam.CreateBase());
  }
  for (const char* ext : {"jhr", "jdt", "jdx", "jlr"}) {
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    // Renames, e.g., area.jdx to AREA.JDX, so OpenBase has to find the files case-insensitively.
    std::filesystem::rename(dir / ("area." + std::string(ext)), dir / ("AREA." + upper));
  }
  TJamFile jam(dir.path() + "/area");
  EXPECT_TRUE(jam.OpenBase());
  jam.CloseBase();
  // Still four files: opening used the upper-case ones and made no lower-case twins.
  EXPECT_EQ(Snapshot(dir.path()).size(), 4u);  // no second base beside it
}

// A base another program left without some of its files keeps every file
// it has; only the missing ones are made.
TEST(JamFileTest, CreateBaseMakesOnlyTheMissingFiles) {
  struct Case {
    std::vector<std::string> missing;
  };
  const Case cases[] = {{{"jlr"}}, {{"jdx"}}, {{"jdt", "jlr"}}, {{"jhr"}}};
  for (const Case& c : cases) {
    TempDir dir;
    {
      auto base = TJamBase::Init(dir / "echo", 77, 1);
      ASSERT_TRUE(base);
      TMessage m = test::SampleMessage();
      ASSERT_TRUE(base->AddMessage(&m));
      ASSERT_TRUE(base->Lock());
      base->GetLastRead();  // gives the .jlr a record
      base->Unlock();
    }
    // Taken before the removal, so each kept file can be compared byte for byte after Init.
    auto before = Snapshot(dir.path());
    for (const auto& ext : c.missing) std::filesystem::remove(dir / ("echo." + ext));

    auto base = TJamBase::Init(dir / "echo", 77, 1);
    ASSERT_TRUE(base) << c.missing[0] << " MsgBErr " << MsgBErr;
    base.reset();
    auto after = Snapshot(dir.path());
    ASSERT_EQ(after.size(), 4u);
    for (const auto& [name, bytes] : before) {
      std::string ext = name.substr(name.size() - 3);
      bool was_missing = std::find(c.missing.begin(), c.missing.end(), ext) != c.missing.end();
      if (!was_missing) {
        EXPECT_EQ(after[name], bytes) << name << " changed when " << c.missing[0] << " was missing";
      } else if (ext == "jhr") {
        // A recreated .jhr holds only a new header, so only its size is checked.
        EXPECT_EQ(after[name].size(), 1024u);
      } else {
        EXPECT_EQ(after[name], "") << name;
      }
    }
  }
}

TEST(JamFileTest, FailedCreateRemovesOnlyWhatItCreated) {
  TempDir dir;
  WriteFile(dir / "part.jdt", "text of another program");
  test::FakeEnv env;
  // Every write to part.jhr fails with a full disk, so CreateBase fails while writing the new base
  // header.
  env.FailOn(test::FakeOp::kWrite, "part.jhr", kOsDiskFull);
  TJamFile jam(dir / "part");
  EXPECT_FALSE(jam.CreateBase());
  EXPECT_FALSE(jam.is_open());
  EXPECT_EQ(jam.jam_error(), kJamShortWrite);
  auto files = Snapshot(dir.path());
  // Only the .jdt that existed before remains, unchanged.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files["part.jdt"], "text of another program");
}

TEST(JamFileTest, OpenTwiceAndOperationsOnAClosedOrUnlockedBase) {
  TempDir dir;
  TJamFile jam(dir / "b");
  ASSERT_TRUE(jam.CreateBase());
  // A second open or create succeeds but records kJamAlreadyOpen.
  EXPECT_TRUE(jam.OpenBase());
  EXPECT_EQ(jam.jam_error(), kJamAlreadyOpen);
  EXPECT_TRUE(jam.CreateBase());
  EXPECT_EQ(jam.jam_error(), kJamAlreadyOpen);

  // Without LockBase, every write and the unlock itself fail with kJamNotLocked.
  EXPECT_FALSE(jam.UpdateBaseHeader(true));
  EXPECT_EQ(jam.jam_error(), kJamNotLocked);
  EXPECT_FALSE(jam.StoreMsgIdx(1));
  EXPECT_EQ(jam.jam_error(), kJamNotLocked);
  EXPECT_FALSE(jam.StoreLastRead(false));
  EXPECT_EQ(jam.jam_error(), kJamNotLocked);
  EXPECT_FALSE(jam.UnlockBase(false));
  EXPECT_EQ(jam.jam_error(), kJamNotLocked);

  EXPECT_TRUE(jam.CloseBase());
  // Closing a closed base still succeeds but records kJamNotOpen, which later reads and locks also
  // give.
  EXPECT_TRUE(jam.CloseBase());
  EXPECT_EQ(jam.jam_error(), kJamNotOpen);
  EXPECT_FALSE(jam.FetchIdx(1));
  EXPECT_EQ(jam.jam_error(), kJamNotOpen);
  EXPECT_FALSE(jam.LockBase(true));
  EXPECT_EQ(jam.jam_error(), kJamNotOpen);
}

TEST(JamFileTest, BaseNumberZeroIsReadAndWrittenAsOne) {
  TempDir dir;
  {
    TJamFile jam(dir / "z");
    ASSERT_TRUE(jam.CreateBase());
  }
  std::string jhr = ReadFile(dir / "z.jhr");
  test::PutLe32(&jhr, 20, 0);
  WriteFile(dir / "z.jhr", jhr);

  TJamFile jam(dir / "z");
  ASSERT_TRUE(jam.OpenBase());
  EXPECT_EQ(jam.base_header().base_msg_num, 1u);
  ASSERT_TRUE(jam.LockBase(true));
  // The unlock writes the header back: the number is stored as 1 and the modification counter goes
  // from 0 to 1.
  ASSERT_TRUE(jam.UnlockBase(true));
  EXPECT_EQ(Le32At(ReadFile(dir / "z.jhr"), 20), 1u);
  EXPECT_EQ(Le32At(ReadFile(dir / "z.jhr"), 8), 1u);  // the write counted
}

TEST(JamFileTest, FetchBelowTheBaseNumberFails) {
  TempDir dir;
  TJamFile jam(dir / "f");
  ASSERT_TRUE(jam.CreateBase());
  // Changed only in memory; FetchIdx checks n against it before reading the index.
  jam.base_header().base_msg_num = 5;
  EXPECT_FALSE(jam.FetchIdx(4));
  EXPECT_EQ(jam.jam_error(), kJamNumberTooLow);
  EXPECT_FALSE(jam.FetchIdx(5));  // no index record yet
  EXPECT_EQ(jam.jam_error(), kJamShortRead);
}

TEST(JamFileTest, SubfieldBufferHoldsExactlyItsSize) {
  TempDir dir;
  TJamFile jam(dir / "s");
  size_t pos = 0;
  // Each sub-field takes an 8-byte header plus its data (8 + 2040 = 2048), so two fill the default
  // buffer exactly; no base needs to be open.
  ASSERT_TRUE(jam.AddSubfield(2000, std::string(2040, 'a'), &pos));
  ASSERT_TRUE(jam.AddSubfield(2000, std::string(2040, 'b'), &pos));
  EXPECT_EQ(pos, 4096u);
  EXPECT_FALSE(jam.AddSubfield(2000, "", &pos));

  pos = 0;
  ASSERT_TRUE(jam.AddSubfield(2000, std::string(2040, 'a'), &pos));
  // 2041 bytes need 2049 of the 2048 left, so the add fails and leaves pos unchanged.
  EXPECT_FALSE(jam.AddSubfield(2000, std::string(2041, 'b'), &pos));
  EXPECT_EQ(pos, 2048u);

  size_t found = 0;
  EXPECT_FALSE(jam.FindSubfield(2001, &found, pos));
  found = 0;
  ASSERT_TRUE(jam.FindSubfield(2000, &found, pos));
  EXPECT_EQ(jam.SubfieldData(found), std::string(2040, 'a'));
}

TEST(JamFileTest, EmptyTextAndEmptyLastReadFile) {
  TempDir dir;
  TJamFile jam(dir / "t");
  ASSERT_TRUE(jam.CreateBase());
  jam.msg_header().text_len = 0;
  uint8_t buf[16];
  size_t got = 99;
  // With text_len 0 the first read is already the end, and got is overwritten with 0.
  EXPECT_TRUE(jam.ReadMsgText(true, buf, sizeof buf, &got));
  EXPECT_EQ(jam.jam_error(), kJamNoMoreText);
  EXPECT_EQ(got, 0u);

  EXPECT_FALSE(jam.FindLastRead(1234));
  EXPECT_EQ(jam.jam_error(), kJamNoLastRead);
  jam.CloseBase();

  // A cut record at the end is a read error, not "no record".
  WriteFile(dir / "t.jlr", std::string(20, '\0'));
  // The 20 bytes are one whole 16-byte record of zeros followed by 4 bytes of a cut one.
  ASSERT_TRUE(jam.OpenBase());
  EXPECT_FALSE(jam.FindLastRead(1234));
  EXPECT_EQ(jam.jam_error(), kJamShortRead);
  // User 0 matches record 0 before the cut tail is reached.
  EXPECT_TRUE(jam.FindLastRead(0));
  EXPECT_EQ(jam.last_read_record_no(), 0u);
}

TEST(JamFileTest, TextIsReadInPiecesOfTheCallersBuffer) {
  TempDir dir;
  TJamFile jam(dir / "p");
  ASSERT_TRUE(jam.CreateBase());
  ASSERT_TRUE(jam.LockBase(true));
  jam.msg_header().text_offset = 0;
  jam.msg_header().text_len = 10;
  const std::string text = "0123456789";
  ASSERT_TRUE(jam.StoreMsgTxtBuf(reinterpret_cast<const uint8_t*>(text.data()), 10, true));
  uint8_t buf[4];
  size_t got = 0;
  std::string read;
  // A 4-byte buffer over 10 bytes gives pieces of 4, 4 and 2, then got 0, which ends the loop.
  ASSERT_TRUE(jam.ReadMsgText(true, buf, sizeof buf, &got));
  while (got > 0) {
    read.append(reinterpret_cast<char*>(buf), got);
    ASSERT_TRUE(jam.ReadMsgText(false, buf, sizeof buf, &got));
  }
  EXPECT_EQ(read, text);
  EXPECT_EQ(jam.jam_error(), kJamNoMoreText);
}

}  // namespace
}  // namespace kes
