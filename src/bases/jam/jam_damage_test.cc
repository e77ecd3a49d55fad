// Damaged JAM bases and failing writes: each case breaks one thing in a
// sound base, then runs the operations.  Whatever fails must fail with its
// code, never crash, and leave the files exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bases/jam/jam_base.h"
#include "bases/jam/jam_test_support.h"
#include "frame/fatal.h"
#include "support/text.h"
#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::JamBaseTest;
using test::Le32At;
using test::PutLe32;
using test::ReadFile;
using test::SampleMessage;
using test::Snapshot;
using test::WriteFile;

TEST_F(JamBaseTest, TooManySubfieldsStopTheRunWithTheBaseUntouched) {
  AddNumbered(1);
  auto before = Snapshot(dir_.path());
  auto base = Open();
  TMessage m = SampleMessage();
  for (int i = 0; i < 50; ++i)
    m.AddKludge("X-LONG-" + std::to_string(i) + ": " + std::string(90, 'x'));
  const size_t kludges = m.Kludges.size();
  EXPECT_THROW(base->AddMessage(&m), ProgramExit);
  EXPECT_EQ(m.Kludges.size(), kludges + 1);  // all of them, plus the new MSGID
  EXPECT_NE(m.GetKludge("MSGID:"), "");
  EXPECT_EQ(base->MessageCount(), 0);  // nested lock given back
  base.reset();
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

// Big bases are kept: only numbers that would pass 32 bits are refused,
// when the base is opened or locked.
TEST_F(JamBaseTest, TooBigOnlyWhenNumbersPass32Bits) {
  {
    auto base = Open();
    ASSERT_TRUE(base);
  }
  // Far beyond the 8190 records of the 64 KB index block of old.
  WriteFile(Path() + ".jdx", std::string(20000 * 8, '\xFF'));
  auto base = Open();
  ASSERT_TRUE(base) << MsgBErr;
  ASSERT_TRUE(base->Lock());
  EXPECT_EQ(base->MessageCount(), 0);  // every number deleted
  base->Unlock();

  // Base message number 0xFFFFFFFE: two records reach the last number,
  // a third passes it, found at the next lock or opening.
  std::string jhr = Jhr();
  PutLe32(&jhr, 20, 0xFFFFFFFE);
  WriteFile(Path() + ".jhr", jhr);
  WriteFile(Path() + ".jdx", std::string(2 * 8, '\xFF'));
  ASSERT_TRUE(base->Lock());
  base->Unlock();
  WriteFile(Path() + ".jdx", std::string(3 * 8, '\xFF'));  // another tosser added one
  MsgBErr = 0;
  EXPECT_FALSE(base->Lock());
  EXPECT_EQ(MsgBErr, 601);
  EXPECT_EQ(base->MessageCount(), 0);
  base.reset();
  EXPECT_FALSE(Open());
  EXPECT_EQ(MsgBErr, 601);
}

// A write that fails half-way never leaves an index record without its
// header: the messages already stored stay readable.  The failure says what
// the file system said (10112: the disk is full); a header or text left
// half-written stops the run.
TEST_F(JamBaseTest, FailedWritesLeaveTheStoredMessagesReadable) {
  AddNumbered(2);
  const std::string jdx_before = Jdx();
  struct Case {
    const char* file;
    int after;   // writes of that file that succeed first
    bool fatal;  // the add stops the run
  } const cases[] = {
      {"area.jdt", 0, true},   // the text
      {"area.jhr", 0, true},   // the message header
      {"area.jhr", 1, true},   // its sub-fields
      {"area.jdx", 0, false},  // the index record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " after " + std::to_string(c.after));
    env_.FailOn(test::FakeOp::kWrite, c.file, kOsDiskFull, c.after);
    auto base = Open();
    TMessage m = SampleMessage("lost");
    MsgBErr = 0;
    if (c.fatal) {
      EXPECT_THROW(base->AddMessage(&m), ProgramExit);
    } else {
      EXPECT_FALSE(base->AddMessage(&m));
    }
    EXPECT_EQ(MsgBErr, 10112);
    env_.ClearFailures();
  }
  EXPECT_EQ(Jdx(), jdx_before);
  auto base = Open();
  ASSERT_TRUE(base->Lock());
  ASSERT_EQ(base->MessageCount(), 2);
  EXPECT_EQ(base->ReadMessage(2)->Subject, "m2");
  TMessage m = SampleMessage("m3");
  ASSERT_TRUE(base->AddMessage(&m));
  EXPECT_EQ(base->ReadMessage(3)->Subject, "m3");
  base->Unlock();
}

// The base header is written with each add, so that a run killed before
// its last Unlock leaves the count of active messages right; a header that
// cannot be written with the add is written at the Unlock.
TEST_F(JamBaseTest, EachAddWritesTheCounts) {
  auto base = Open();
  ASSERT_TRUE(base->Lock());
  for (uint32_t i = 1; i <= 3; ++i) {
    TMessage m = SampleMessage("m" + std::to_string(i));
    ASSERT_TRUE(base->AddMessage(&m));
    EXPECT_EQ(Le32At(Jhr(), 12), i);  // still locked: as a kill would leave it
  }
  // The base header is the third write of the .jhr in an add.
  env_.FailOn(test::FakeOp::kWrite, "area.jhr", kOsDiskFull, 2);
  TMessage m = SampleMessage("m4");
  MsgBErr = 0;
  EXPECT_FALSE(base->AddMessage(&m));
  EXPECT_EQ(MsgBErr, 10112);
  env_.ClearFailures();
  EXPECT_EQ(Le32At(Jhr(), 12), 3u);
  EXPECT_EQ(base->MessageCount(), 4);  // the message was stored all the same
  base->Unlock();
  EXPECT_EQ(Le32At(Jhr(), 12), 4u);
}

// An add builds on the last message of the index: when that one is damaged
// the add is refused with 602 before anything is written, instead of
// writing the new message where a damaged header points.  Deleted numbers
// at the end of the index are no damage.
TEST_F(JamBaseTest, AddToADamagedTailIsRefused) {
  struct Case {
    const char* name;
    void (*damage)(std::string* jhr, std::string* jdx, std::string* jdt);
    uint16_t code;  // 0: the add succeeds
  };
  // Two messages; the second header's offset is at jdx[12].
  const Case cases[] = {
      {"garbage index record",
       [](std::string*, std::string* jdx, std::string*) { *jdx += "\x12\x34\x56\x78gArB"; }, 602},
      {"header offset past the end",
       [](std::string* jhr, std::string* jdx, std::string*) {
         PutLe32(jdx, 12, static_cast<uint32_t>(jhr->size()) + 100);
       },
       602},
      {"header offset inside the base header",
       [](std::string*, std::string* jdx, std::string*) { PutLe32(jdx, 12, 16); }, 602},
      {"cut header file",
       [](std::string* jhr, std::string*, std::string*) { jhr->resize(jhr->size() - 10); }, 602},
      {"cut text file",
       [](std::string*, std::string*, std::string* jdt) { jdt->resize(jdt->size() - 3); }, 602},
      {"last header signature",
       [](std::string* jhr, std::string* jdx, std::string*) { (*jhr)[Le32At(*jdx, 12)] = 'X'; },
       602},
      {"cut index record", [](std::string*, std::string* jdx, std::string*) { jdx->resize(13); },
       602},
      {"deleted numbers at the end",
       [](std::string*, std::string* jdx, std::string*) { *jdx += std::string(16, '\xFF'); }, 0},
      {"unreferenced bytes of a killed add",
       [](std::string* jhr, std::string*, std::string* jdt) {
         *jhr += "JAM";
         *jdt += "half a text";
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "d";
    WriteDamagedBase(path, c.damage);
    if (HasFatalFailure()) return;
    auto before = Snapshot(dir.path());
    auto base = Open(1, path);
    ASSERT_TRUE(base) << MsgBErr;
    ASSERT_TRUE(base->Lock());
    TMessage m = SampleMessage("third");
    MsgBErr = 0;
    EXPECT_EQ(base->AddMessage(&m), c.code == 0);
    EXPECT_EQ(MsgBErr, c.code);
    if (c.code != 0) {
      base->Unlock();
      base.reset();
      EXPECT_EQ(Snapshot(dir.path()), before);
    } else {
      const int32_t last = base->MessageCount();
      auto back = base->ReadMessage(last);
      ASSERT_TRUE(back) << MsgBErr;
      EXPECT_EQ(back->Subject, "third");
      base->Unlock();
    }
  }
}

// Damaged bases: the error of the format, never a crash, and the files left
// exactly as they were.
TEST_F(JamBaseTest, DamagedBases) {
  enum Where { kAtOpen, kAtRead, kReadable };
  struct Case {
    const char* name;
    void (*damage)(std::string* jhr, std::string* jdx, std::string* jdt);
    Where where;
    uint16_t code;  // MsgBErr for kAtOpen / kAtRead
  };
  // Two messages; the second header's offset is at jdx[12].
  const Case cases[] = {
      {"base header signature",
       [](std::string* jhr, std::string*, std::string*) { (*jhr)[1] = 'X'; }, kAtOpen, 12022},
      {"cut base header", [](std::string* jhr, std::string*, std::string*) { jhr->resize(600); },
       kAtOpen, 12009},
      {"message signature",
       [](std::string* jhr, std::string* jdx, std::string*) { (*jhr)[Le32At(*jdx, 12)] = 'j'; },
       kAtRead, 19},
      {"message revision",
       [](std::string* jhr, std::string* jdx, std::string*) { (*jhr)[Le32At(*jdx, 12) + 4] = 2; },
       kAtRead, 20},
      {"header offset past the end",
       [](std::string* jhr, std::string* jdx, std::string*) {
         PutLe32(jdx, 12, static_cast<uint32_t>(jhr->size()) + 100);
       },
       kAtRead, 9},
      {"sub-field length past the file",
       [](std::string* jhr, std::string* jdx, std::string*) {
         PutLe32(jhr, Le32At(*jdx, 12) + 8, 4000);
       },
       kAtRead, 9},
      {"sub-field length past the buffer",
       [](std::string* jhr, std::string* jdx, std::string*) {
         // the first sub-field of the second message claims 70000 bytes
         PutLe32(jhr, Le32At(*jdx, 12) + 76 + 4, 70000);
       },
       kReadable, 0},
      {"text offset past the end",
       [](std::string* jhr, std::string* jdx, std::string*) {
         PutLe32(jhr, Le32At(*jdx, 12) + 60, 0x7FFFFFF0);
       },
       kReadable, 0},
      {"text length past the end",
       [](std::string* jhr, std::string* jdx, std::string*) {
         PutLe32(jhr, Le32At(*jdx, 12) + 64, 0xFFFFFFFF);
       },
       kReadable, 0},
      {"cut index record", [](std::string*, std::string* jdx, std::string*) { jdx->resize(13); },
       kReadable, 0},
      // The second number would pass 32 bits.
      {"base number far above the index",
       [](std::string* jhr, std::string*, std::string*) { PutLe32(jhr, 20, 0xFFFFFFFF); }, kAtOpen,
       601},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "d";
    WriteDamagedBase(path, c.damage);
    if (HasFatalFailure()) return;
    auto before = Snapshot(dir.path());

    {
      auto base = Open(1, path);
      if (c.where == kAtOpen) {
        EXPECT_FALSE(base);
        EXPECT_EQ(MsgBErr, c.code);
      } else {
        ASSERT_TRUE(base) << MsgBErr;
        ASSERT_TRUE(base->Lock());
        int32_t count = base->MessageCount();
        EXPECT_GE(count, 1);
        for (int32_t i = 1; i <= count; ++i) {
          MsgBErr = 0;
          auto m = base->ReadMessage(i);
          if (c.where == kAtRead && i == count) {
            EXPECT_FALSE(m);
            EXPECT_EQ(MsgBErr, c.code);
          } else {
            ASSERT_TRUE(m) << i << " MsgBErr " << MsgBErr;
            if (i == 2) {
              EXPECT_LE(m->TextSize(), 65500u);
            }
          }
        }
        base->Unlock();
      }
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

// A message that could not be addressed with the 32-bit numbers and
// offsets of the format is refused before anything is written: a cut
// offset would overwrite the messages at the start of the files.
TEST_F(JamBaseTest, AddThatCannotBeAddressedIsRefusedBeforeWriting) {
  struct Case {
    const char* name;
    const char* ext;   // file grown (sparse) past 4 GiB, or nullptr
    uint32_t base_no;  // base message number put into the header, or 0
    uint16_t code;
  };
  const Case cases[] = {
      {"text file past 4 GiB", ".jdt", 0, 601},
      {"header file past 4 GiB", ".jhr", 0, 601},
      {"message number past 32 bits", nullptr, 0xFFFFFFFF, 601},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "big";
    {
      auto base = Open(1, path);
      ASSERT_TRUE(base);
      TMessage m = SampleMessage("first");
      ASSERT_TRUE(base->AddMessage(&m));
    }
    if (c.base_no != 0) {
      std::string jhr = ReadFile(path + ".jhr");
      PutLe32(&jhr, 20, c.base_no);
      WriteFile(path + ".jhr", jhr);
    }
    if (c.ext != nullptr) {
      std::filesystem::resize_file(path + c.ext, (uint64_t{1} << 32) + 16);
    }
    // The heads of the files (base header, first message, its text) and
    // every size, as they were.
    auto heads = [&]() {
      std::string all;
      for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
        std::ifstream in(path + ext, std::ios::binary);
        std::string head(2048, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(in.gcount()));
        all += std::string(ext) + ":" + std::to_string(std::filesystem::file_size(path + ext)) +
               ":" + std::to_string(std::hash<std::string>()(head)) + " ";
      }
      return all;
    };
    const std::string before = heads();
    {
      auto base = Open(1, path);
      ASSERT_TRUE(base) << MsgBErr;
      TMessage m = SampleMessage("second");
      MsgBErr = 0;
      EXPECT_FALSE(base->AddMessage(&m));
      EXPECT_EQ(MsgBErr, c.code);
      EXPECT_EQ(m.Kludges.size(), 3u);  // PID, CHRS and the new MSGID
    }
    EXPECT_EQ(heads(), before);
  }
}

// Every single damaged byte of the headers and the index: whatever a read
// gives, it never crashes and never writes.
TEST_F(JamBaseTest, AnyDamagedHeaderByteIsSurvived) {
  {
    auto base = Open();
    TMessage a = SampleMessage("first");
    a.AddKludge("SEEN-BY: 250/1");
    TMessage b = SampleMessage("second");
    ASSERT_TRUE(base->AddMessage(&a));
    ASSERT_TRUE(base->AddMessage(&b));
  }
  const std::string jhr = Jhr(), jdx = Jdx();
  struct Target {
    const char* ext;
    const std::string* bytes;
    size_t from;
  };
  for (const Target& t : {Target{".jhr", &jhr, 1024}, Target{".jdx", &jdx, 0}}) {
    for (size_t i = t.from; i < t.bytes->size(); ++i) {
      for (char value : {'\xFF', '\x7F'}) {
        std::string damaged = *t.bytes;
        damaged[i] = value;
        WriteFile(Path() + t.ext, damaged);
        auto before = Snapshot(dir_.path());
        {
          auto base = Open();
          ASSERT_TRUE(base);
          if (base->Lock()) {
            for (int32_t k = 1; k <= base->MessageCount(); ++k) base->ReadMessage(k);
            base->Unlock();
          }
        }
        ASSERT_EQ(Snapshot(dir_.path()), before) << t.ext << " byte " << i;
      }
      WriteFile(Path() + t.ext, *t.bytes);
    }
  }
}

}  // namespace
}  // namespace kes
