#include "bases/jam/jam_base.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bases/jam/jam_test_support.h"
#include "frame/fatal.h"
#include "support/dates.h"
#include "support/text.h"
#include "util/fake_env.h"
#include "util/testutil.h"

namespace kes {
namespace {

using test::JamBaseTest;
using test::kUser;
using test::Le32At;
using test::NameCrc;
using test::PutLe32;
using test::RawSubfield;
using test::ReadFile;
using test::SampleMessage;
using test::Snapshot;
using test::WriteFile;
using namespace std::string_literals;

TEST_F(JamBaseTest, FirstMessageOfANewArea) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  ASSERT_TRUE(base->Lock());
  EXPECT_EQ(base->MessageCount(), 0);
  TMessage m = SampleMessage();
  ASSERT_TRUE(base->AddMessage(&m));
  EXPECT_EQ(base->MessageCount(), 1);
  base->Unlock();

  // The caller's message keeps its control lines, with the new MSGID.
  ASSERT_EQ(m.Kludges.size(), 3u);
  EXPECT_EQ(m.Kludges[0], "PID: Test 1.0");
  EXPECT_EQ(m.Kludges[1], "CHRS: CP850 2");
  ASSERT_EQ(m.Kludges[2].rfind("MSGID: 2:250/99.0 ", 0), 0u);
  const std::string msgid = m.Kludges[2].substr(7);

  std::string jdx = Jdx();
  ASSERT_EQ(jdx.size(), 8u);
  EXPECT_EQ(Le32At(jdx, 0), NameCrc("bob reader"));  // addressee, not the user
  EXPECT_EQ(Le32At(jdx, 4), 1024u);

  std::string jhr = Jhr();
  EXPECT_EQ(Le32At(jhr, 12), 1u);  // active messages
  EXPECT_EQ(Le32At(jhr, 8), 2u);   // one for the message, one for the write
  EXPECT_EQ(jhr.substr(1024, 4), std::string("JAM\0", 4));
  EXPECT_EQ(Le32At(jhr, 1024 + 4) & 0xFFFF, 1u);                      // revision
  EXPECT_EQ(Le32At(jhr, 1024 + 16), NameCrc(LowerCaseAscii(msgid)));  // MSGID CRC
  EXPECT_EQ(Le32At(jhr, 1024 + 20), 0xFFFFFFFFu);                     // no REPLY
  EXPECT_EQ(Le32At(jhr, 1024 + 24), 0u);                              // reply-to: none
  EXPECT_EQ(Le32At(jhr, 1024 + 28), 0u);                              // first reply: none
  EXPECT_EQ(Le32At(jhr, 1024 + 36), 1772706030u);                     // 05 Mar 26 10:20:30
  EXPECT_EQ(Le32At(jhr, 1024 + 40), 0u);
  EXPECT_EQ(Le32At(jhr, 1024 + 44), 1767268800u);  // now, 2026-01-01 12:00
  EXPECT_EQ(Le32At(jhr, 1024 + 48), 1u);           // message number
  EXPECT_EQ(Le32At(jhr, 1024 + 52), 0x01000000u);  // echomail
  EXPECT_EQ(Le32At(jhr, 1024 + 60), 0u);           // text offset
  EXPECT_EQ(Le32At(jhr, 1024 + 64), 23u);          // text length
  EXPECT_EQ(Le32At(jhr, 1024 + 68), 0xFFFFFFFFu);
  const std::vector<RawSubfield> expected = {
      {4, msgid},        {7, "Test 1.0"}, {2000, "CHRS: CP850 2"}, {2, "Ann Sender"},
      {3, "Bob Reader"}, {6, "Hello"},    {0, "2:250/99.0"},
  };
  EXPECT_EQ(Subfields(0), expected);
  EXPECT_EQ(Jdt(), "First line\rSecond line\r");

  auto back = base->ReadMessage(1);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->From, "Ann Sender");
  EXPECT_EQ(back->To, "Bob Reader");
  EXPECT_EQ(back->Subject, "Hello");
  EXPECT_EQ(FtsDateToUnix(back->DateTime), 1772706030u);
  EXPECT_EQ(back->Kludges, (StringList{"MSGID: " + msgid, "PID: Test 1.0", "CHRS: CP850 2"}));
  EXPECT_EQ(back->Text, "First line\rSecond line\r");
  EXPECT_EQ(back->OrigZone, 2);
  EXPECT_EQ(back->OrigNet, 250);
  EXPECT_EQ(back->OrigNode, 99);
  EXPECT_EQ(back->OrigPoint, 0);
  // No destination sub-field: every part unknown, point 0.
  EXPECT_EQ(back->DestZone, 65535);
  EXPECT_EQ(back->DestNet, 65535);
  EXPECT_EQ(back->DestNode, 65535);
  EXPECT_EQ(back->DestPoint, 0);
  EXPECT_EQ(back->Attr, 0u);
}

TEST_F(JamBaseTest, CopiedMessageKeepsItsFieldsAndGainsNoUnknownAddress) {
  TMessage m = SampleMessage();
  m.DestZone = 1;
  m.DestNet = 2;
  m.DestNode = 3;
  m.DestPoint = 4;
  m.TimesRead = 3;
  m.Cost = 12;
  m.AddKludge("REPLY: 1:2/3 ABCDEF01");
  m.AddKludge("VIA: 2:250/1 @20260101.120000 Tosser");
  {
    auto base = Open();
    ASSERT_TRUE(base->AddMessage(&m));
  }
  EXPECT_EQ(Le32At(Jhr(), 1024 + 20), NameCrc("1:2/3 abcdef01"));
  EXPECT_EQ(Le32At(Jhr(), 1024 + 12), 3u);
  EXPECT_EQ(Le32At(Jhr(), 1024 + 72), 12u);

  auto base = Open();
  auto back = base->ReadMessage(1);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->DestZone, 1);
  EXPECT_EQ(back->DestNet, 2);
  EXPECT_EQ(back->DestNode, 3);
  EXPECT_EQ(back->DestPoint, 4);
  EXPECT_EQ(back->TimesRead, 3);
  EXPECT_EQ(back->Cost, 12);
  ASSERT_EQ(back->Kludges.size(), 5u);
  EXPECT_EQ(back->Kludges[1], "REPLY: 1:2/3 ABCDEF01");
  EXPECT_EQ(back->Kludges[3], "VIA: 2:250/1 @20260101.120000 Tosser");

  // A message read without an origin (65535 parts) copied elsewhere does
  // not get a made-up address sub-field.
  back->OrigZone = back->OrigNet = back->OrigNode = 65535;
  back->OrigPoint = 0;
  const std::string other = dir_ / "other";
  auto copy = Open(0, other);
  ASSERT_TRUE(copy->AddMessage(back.get()));
  for (const RawSubfield& s : Subfields(0, other)) {
    EXPECT_NE(s.id, 0) << s;
    if (s.id == 1) {
      EXPECT_EQ(s.data, "1:2/3.4");
    }
  }
}

// Address sub-fields as other writers store them: the format allows a
// domain behind the address.
TEST_F(JamBaseTest, AddressSubfieldsWithAndWithoutDomain) {
  struct Case {
    const char* text;
    FidoAddress want;
  };
  const Case cases[] = {
      {"1:2/3.4", {1, 2, 3, 4}},
      {"1:2/3", {1, 2, 3, 0}},
      {"1:2/3.4@fidonet", {1, 2, 3, 4}},
      {"21:1/101@fsxnet", {21, 1, 101, 0}},
      {"not an address", {65535, 65535, 65535, 0}},
  };
  {
    TJamFile jam(Path());
    ASSERT_TRUE(jam.CreateBase());
    ASSERT_TRUE(jam.LockBase(true));
    for (size_t k = 0; k < std::size(cases); ++k) {
      size_t pos = 0;
      ASSERT_TRUE(jam.AddSubfield(2, "Ann", &pos));
      ASSERT_TRUE(jam.AddSubfield(0, cases[k].text, &pos));
      ASSERT_TRUE(jam.AddSubfield(1, cases[k].text, &pos));
      jam.msg_header() = JamMsgHeader();
      jam.msg_header().subfield_len = static_cast<uint32_t>(pos);
      jam.index_record().hdr_offset = static_cast<uint32_t>(jam.HeaderFileSize());
      const uint32_t n = static_cast<uint32_t>(k) + 1;
      ASSERT_TRUE(jam.StoreMsgIdx(n));
      bool written = false;
      ASSERT_TRUE(jam.StoreMsgHdr(n, pos, &written));
    }
    ASSERT_TRUE(jam.UnlockBase(true));
  }
  auto base = Open();
  ASSERT_TRUE(base->Lock());
  ASSERT_EQ(base->MessageCount(), static_cast<int32_t>(std::size(cases)));
  for (size_t k = 0; k < std::size(cases); ++k) {
    auto m = base->ReadMessage(static_cast<int32_t>(k) + 1);
    ASSERT_TRUE(m) << MsgBErr;
    const FidoAddress& w = cases[k].want;
    EXPECT_EQ((FidoAddress{m->OrigZone, m->OrigNet, m->OrigNode, m->OrigPoint}), w)
        << cases[k].text;
    EXPECT_EQ((FidoAddress{m->DestZone, m->DestNet, m->DestNode, m->DestPoint}), w)
        << cases[k].text;
  }
  base->Unlock();
}

TEST_F(JamBaseTest, AttributeBitsRoundTrip) {
  struct Case {
    uint32_t fts;
    uint32_t jam;  // 0: the format has no such bit
  };
  const Case cases[] = {
      {0x0001, 0x00000004}, {0x0002, 0x00000100}, {0x0004, 0x00000008}, {0x0008, 0x00000010},
      {0x0010, 0x00002000}, {0x0020, 0x00000002}, {0x0040, 0x00040000}, {0x0080, 0x00000020},
      {0x0100, 0x00000001}, {0x0200, 0x00000080}, {0x0400, 0},          {0x0800, 0x00001000},
      {0x1000, 0x00010000}, {0x2000, 0x00020000}, {0x4000, 0},          {0x8000, 0},
      {0x00010000, 0},
  };
  auto base = Open(2);
  ASSERT_TRUE(base->Lock());
  for (const Case& c : cases) {
    TMessage m = SampleMessage();
    m.Attr = c.fts;
    ASSERT_TRUE(base->AddMessage(&m));
  }
  std::string jhr = Jhr();
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(Le32At(jhr, HeaderOffset(k) + 52), c.jam | 0x02000000u) << std::hex << c.fts;
    auto back = base->ReadMessage(static_cast<int32_t>(k) + 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Attr, c.jam ? c.fts : 0u) << std::hex << c.fts;
  }
  // All bits at once come back as the thirteen the format has.
  TMessage all = SampleMessage();
  all.Attr = 0xFFFFFFFF;
  ASSERT_TRUE(base->AddMessage(&all));
  auto back = base->ReadMessage(base->MessageCount());
  EXPECT_EQ(back->Attr, 0x3BFFu);
  base->Unlock();
}

TEST_F(JamBaseTest, AreaKindGivesTheTypeBit) {
  const std::pair<uint8_t, uint32_t> cases[] = {
      {0, 0x00800000}, {1, 0x01000000}, {2, 0x02000000}, {7, 0}};
  for (const auto& [kind, bit] : cases) {
    std::string path = dir_ / ("kind" + std::to_string(kind));
    auto base = Open(kind, path);
    TMessage m = SampleMessage();
    m.Attr = 0x0100;  // local
    ASSERT_TRUE(base->AddMessage(&m));
    EXPECT_EQ(Le32At(Jhr(path), 1024 + 52), 0x00000001u | bit) << int(kind);
  }
}

// The list of numbers of a big index with holes here and there and in
// runs, against the plain list of the records that are no holes.
TEST_F(JamBaseTest, BigIndexWithHolesListsEveryOtherNumber) {
  AddNumbered(1);
  constexpr uint32_t kRecords = 20000, kBase = 100;
  std::string jdx;
  std::vector<uint32_t> listed;  // index i + 1 -> number
  for (uint32_t k = 0; k < kRecords; ++k) {
    const bool hole = k % 7 == 3 || (k >= 9000 && k < 9100) || k == 0 || k == kRecords - 2;
    std::string record(8, '\0');
    PutLe32(&record, 0, 0);
    PutLe32(&record, 4, hole ? 0xFFFFFFFF : 1024);
    jdx += record;
    if (!hole) listed.push_back(kBase + k);
  }
  WriteFile(Path() + ".jdx", jdx);
  std::string jhr = Jhr();
  PutLe32(&jhr, 20, kBase);
  WriteFile(Path() + ".jhr", jhr);

  auto base = Open();
  ASSERT_TRUE(base) << MsgBErr;
  ASSERT_TRUE(base->Lock());
  ASSERT_EQ(base->MessageCount(), static_cast<int32_t>(listed.size()));
  for (size_t i = 0; i < listed.size(); ++i) {
    ASSERT_EQ(base->MessageNumber(static_cast<int32_t>(i + 1)), listed[i]) << i + 1;
  }
  EXPECT_EQ(base->MessageNumber(0), 0u);
  EXPECT_EQ(base->MessageNumber(static_cast<int32_t>(listed.size()) + 1), 0u);
  // Last-read pointers both ways, at the ends and around the holes.
  for (size_t i : {size_t{0}, size_t{1}, size_t{7000}, listed.size() / 2, listed.size() - 1}) {
    base->SetLastRead(static_cast<int32_t>(i + 1));
    EXPECT_EQ(Le32At(Jlr(), 8), listed[i]);
    EXPECT_EQ(base->GetLastRead(), static_cast<int32_t>(i + 1));
  }
  // A pointer on a hole, below the base or past the end is no index.
  for (uint32_t number : {kBase + 3, kBase + 9050, kBase - 1, kBase + kRecords}) {
    std::string jlr = Jlr();
    PutLe32(&jlr, 8, number);
    WriteFile(Path() + ".jlr", jlr);
    EXPECT_EQ(base->GetLastRead(), 0) << number;
  }
  // A message added under the lock is listed last, after the hole before it.
  TMessage m = SampleMessage("new");
  ASSERT_TRUE(base->AddMessage(&m));
  EXPECT_EQ(base->MessageCount(), static_cast<int32_t>(listed.size()) + 1);
  EXPECT_EQ(base->MessageNumber(base->MessageCount()), kBase + kRecords);
  auto back = base->ReadMessage(base->MessageCount());
  ASSERT_TRUE(back) << MsgBErr;
  EXPECT_EQ(back->Subject, "new");
  base->Unlock();
}

TEST_F(JamBaseTest, DeletedNumbersAndLastReadPointers) {
  AddNumbered(5);
  std::string jdx = Jdx();
  PutLe32(&jdx, 1 * 8 + 4, 0xFFFFFFFF);  // number 2 removed
  WriteFile(Path() + ".jdx", jdx);
  std::string jhr = Jhr();
  PutLe32(&jhr, 20, 10);  // first index record is message number 10
  WriteFile(Path() + ".jhr", jhr);

  auto base = Open();
  ASSERT_TRUE(base->Lock());
  EXPECT_EQ(base->MessageCount(), 4);
  EXPECT_EQ(base->MessageNumber(2), 12u);
  auto m = base->ReadMessage(2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Subject, "m3");

  // No record for the user: one is appended, pointing before the first.
  ASSERT_EQ(Jlr(), "");
  EXPECT_EQ(base->GetLastRead(), 0);
  std::string jlr = Jlr();
  ASSERT_EQ(jlr.size(), 16u);
  EXPECT_EQ(Le32At(jlr, 0), kUser);
  EXPECT_EQ(Le32At(jlr, 4), kUser);
  EXPECT_EQ(Le32At(jlr, 8), 9u);
  EXPECT_EQ(Le32At(jlr, 12), 9u);

  // By index: the third listed number, 13, not 3.
  base->SetLastRead(3);
  EXPECT_EQ(Le32At(Jlr(), 8), 13u);
  EXPECT_EQ(Le32At(Jlr(), 12), 9u);  // highest read untouched
  EXPECT_EQ(base->GetLastRead(), 3);
  base->SetLastRead(0);
  base->SetLastRead(5);
  EXPECT_EQ(Le32At(Jlr(), 8), 13u);
  base->Unlock();

  // Another user gets a record of its own behind the first.
  {
    auto other = TJamBase::Init(Path(), kUser + 1, 1);
    ASSERT_TRUE(other->Lock());
    other->SetLastRead(1);
    other->Unlock();
  }
  jlr = Jlr();
  ASSERT_EQ(jlr.size(), 32u);
  EXPECT_EQ(Le32At(jlr, 16 + 4), kUser + 1);
  EXPECT_EQ(Le32At(jlr, 16 + 8), 10u);

  // The message last read is removed by another program: start again.
  jdx = Jdx();
  PutLe32(&jdx, 3 * 8 + 4, 0xFFFFFFFF);
  WriteFile(Path() + ".jdx", jdx);
  ASSERT_TRUE(base->Lock());
  EXPECT_EQ(base->MessageCount(), 3);
  EXPECT_EQ(base->GetLastRead(), 0);
  base->Unlock();
}

TEST_F(JamBaseTest, SeenByLinesAndTheAreaLine) {
  TMessage m = SampleMessage();
  m.AddKludge("AREA:ECHO.TAG");
  m.AddKludge("SEEN-BY: 250/1 99");
  m.AddKludge("SEEN-BY: 251/1");
  {
    auto base = Open(1);
    ASSERT_TRUE(base->AddMessage(&m));
  }
  EXPECT_EQ(m.GetKludge("AREA:"), "AREA:ECHO.TAG");
  EXPECT_EQ(m.GetKludge("SEEN-BY:"), "SEEN-BY: 250/1 99");
  EXPECT_EQ(m.GetKludge("PID:"), "PID: Test 1.0");
  EXPECT_NE(m.GetKludge("MSGID:"), "");

  std::vector<std::string> seen_by;
  for (const RawSubfield& s : Subfields(0)) {
    EXPECT_EQ(s.data.find("AREA"), std::string::npos) << s;
    if (s.id == 2001) seen_by.push_back(s.data);
  }
  EXPECT_EQ(seen_by, (std::vector<std::string>{"250/1 99", "251/1"}));
  // The AREA line ends with a CR alone, as every line of a text: readers
  // show an LF as a stray character.
  const std::string text = "AREA:ECHO.TAG\rFirst line\rSecond line\r";
  EXPECT_EQ(Jdt(), text);
  EXPECT_EQ(Le32At(Jhr(), 1024 + 64), text.size());

  // Read back, the AREA line is a control line again, also as earlier
  // versions stored it (CR LF).
  for (const std::string& stored : {text, "AREA:ECHO.TAG\r\nFirst line\rSecond line\r"s}) {
    SCOPED_TRACE(stored);
    WriteFile(Path() + ".jdt", stored);
    std::string jhr = Jhr();
    PutLe32(&jhr, 1024 + 64, static_cast<uint32_t>(stored.size()));
    WriteFile(Path() + ".jhr", jhr);
    auto base = Open(1);
    auto back = base->ReadMessage(1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text, "First line\rSecond line\r");
    ASSERT_EQ(back->Kludges.size(), 6u);
    EXPECT_EQ(back->Kludges[3], "SEEN-BY: 250/1 99");
    EXPECT_EQ(back->Kludges[4], "SEEN-BY: 251/1");
    EXPECT_EQ(back->Kludges[5], "AREA:ECHO.TAG");
    // Read for a decision, the .jdt is left alone: the header and the
    // sub-field lines, without the line the text carries.
    auto header = base->ReadHeader(1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Text, "");
    EXPECT_EQ(header->From, back->From);
    EXPECT_EQ(header->Subject, back->Subject);
    EXPECT_EQ(header->OrigNet, back->OrigNet);
    EXPECT_EQ(StringList(back->Kludges.begin(), back->Kludges.begin() + 5), header->Kludges);

    // Written back (a copy of a copy), the two SEEN-BY lines are two
    // sub-fields again and the text has one AREA line.
    test::TempDir other_dir;
    const std::string other = other_dir / "other";
    auto copy = Open(1, other);
    ASSERT_TRUE(copy->AddMessage(back.get()));
    int count = 0;
    for (const RawSubfield& s : Subfields(0, other)) count += s.id == 2001;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Jdt(other), text);
  }
}

// A run killed while it created a base leaves an empty .jhr, with or
// without the other files: the base is made whole at the next opening
// instead of failing for good.
TEST_F(JamBaseTest, CreationCutOffIsCompletedAtTheNextOpening) {
  for (bool others : {false, true}) {
    SCOPED_TRACE(others ? "all four files empty" : "an empty .jhr alone");
    test::TempDir dir;
    const std::string path = dir / "cut";
    WriteFile(path + ".jhr", "");
    if (others) {
      for (const char* ext : {".jdt", ".jdx", ".jlr"}) WriteFile(path + ext, "");
    }
    auto base = Open(1, path);
    ASSERT_TRUE(base) << MsgBErr;
    TMessage m = SampleMessage();
    ASSERT_TRUE(base->AddMessage(&m));
    EXPECT_EQ(Jhr(path).substr(0, 4), std::string("JAM\0", 4));
    EXPECT_EQ(Le32At(Jdx(path), 4), 1024u);
  }
}

TEST_F(JamBaseTest, DatesGoThroughTheTwoDigitYearWindow) {
  const std::pair<std::string, uint32_t> cases[] = {
      {"05 Mar 26  10:20:30", 1772706030u},
      {"31 Dec 99  23:59:59", 946684799u},
      {"01 Jan 80  00:00:00", 315532800u},
      {"30 Jun 79  00:00:00", 3455308800u},
  };
  auto base = Open();
  ASSERT_TRUE(base->Lock());
  for (size_t k = 0; k < std::size(cases); ++k) {
    TMessage m = SampleMessage();
    m.DateTime = cases[k].first;
    ASSERT_TRUE(base->AddMessage(&m));
    EXPECT_EQ(Le32At(Jhr(), HeaderOffset(k) + 36), cases[k].second) << cases[k].first;
    auto back = base->ReadMessage(static_cast<int32_t>(k) + 1);
    EXPECT_EQ(FtsDateToUnix(back->DateTime), cases[k].second) << back->DateTime;
  }
  // A date that cannot be read keeps at most its time of day, in 1970.
  TMessage bad = SampleMessage();
  bad.DateTime = "Someday in spring";
  ASSERT_TRUE(base->AddMessage(&bad));
  EXPECT_LT(Le32At(Jhr(), HeaderOffset(std::size(cases)) + 36), 86400u);
  EXPECT_TRUE(base->ReadMessage(base->MessageCount()));
  base->Unlock();
}

TEST_F(JamBaseTest, EmptyBodies) {
  auto base = Open();
  ASSERT_TRUE(base->Lock());
  TMessage empty = SampleMessage();
  empty.Text.clear();
  ASSERT_TRUE(base->AddMessage(&empty));
  EXPECT_EQ(Le32At(Jhr(), 1024 + 64), 0u);
  TMessage kludges_only = SampleMessage();
  kludges_only.Text = "\x01TZUTC: 0100\r";
  ASSERT_TRUE(base->AddMessage(&kludges_only));
  for (int32_t i : {1, 2}) {
    auto back = base->ReadMessage(i);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->TextSize(), 0u) << i;
  }
  EXPECT_EQ(base->ReadMessage(2)->GetKludge("TZUTC:"), "TZUTC: 0100");
  base->Unlock();
}

TEST_F(JamBaseTest, InterfaceLimits) {
  AddNumbered(2);
  auto base = Open();
  EXPECT_EQ(base->MessageCount(), 0);  // not locked
  EXPECT_EQ(base->GetLastRead(), 0);
  EXPECT_EQ(Jlr(), "");           // and nothing written for it
  auto m = base->ReadMessage(2);  // takes its own lock
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Subject, "m2");
  for (int32_t bad : {0, 3, -1}) {
    MsgBErr = 0;
    EXPECT_FALSE(base->ReadMessage(bad));
    EXPECT_EQ(MsgBErr, 1001) << bad;
  }
  EXPECT_FALSE(base->DeleteMessage(1));
  EXPECT_EQ(MsgBErr, 1002);
  base->SetMaxMessages(5);
  EXPECT_EQ(base->GetMaxMessages(), 0x7FFFFFFF);  // counted by 32-bit indexes
}

TEST_F(JamBaseTest, MessagesOfOtherWritersAppearAtTheNextLock) {
  auto reader = Open();
  auto writer = Open();
  ASSERT_TRUE(reader->Lock());
  EXPECT_EQ(reader->MessageCount(), 0);
  reader->Unlock();
  ASSERT_TRUE(writer->Lock());
  TMessage m = SampleMessage();
  ASSERT_TRUE(writer->AddMessage(&m));
  ASSERT_TRUE(writer->AddMessage(&m));
  EXPECT_EQ(writer->MessageCount(), 2);
  writer->Unlock();
  ASSERT_TRUE(reader->Lock());
  EXPECT_EQ(reader->MessageCount(), 2);
  reader->Unlock();
}

TEST_F(JamBaseTest, HeaderCountersOfOtherProgramsAreNotRelied) {
  AddNumbered(2);
  std::string jhr = Jhr();
  PutLe32(&jhr, 12, 0xCEBD4350);  // garbage left by a broken tosser
  PutLe32(&jhr, 16, 0x7F6CAFFF);
  WriteFile(Path() + ".jhr", jhr);
  auto base = Open();
  ASSERT_TRUE(base->Lock());
  EXPECT_EQ(base->MessageCount(), 2);
  EXPECT_EQ(base->ReadMessage(2)->Subject, "m2");
  TMessage m = SampleMessage("m3");
  EXPECT_TRUE(base->AddMessage(&m));
  EXPECT_EQ(base->MessageCount(), 3);
  base->Unlock();
  EXPECT_EQ(Le32At(Jhr(), 16), 0x7F6CAFFFu);  // never rewritten with a value of ours
}

TEST_F(JamBaseTest, RefusedLockGivesItsCode) {
  auto base = Open();
  env_.HoldRegions(-1);
  EXPECT_FALSE(base->Lock());
  EXPECT_EQ(MsgBErr, 11033);
  EXPECT_EQ(base->MessageCount(), 0);
  TMessage m = SampleMessage();
  EXPECT_FALSE(base->AddMessage(&m));
  EXPECT_FALSE(base->ReadMessage(1));
  env_.ReleaseRegions();
  EXPECT_TRUE(base->Lock());
  base->Unlock();
}

}  // namespace
}  // namespace kes
