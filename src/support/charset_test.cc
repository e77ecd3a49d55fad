#include "support/charset.h"

#include <gtest/gtest.h>

#include "platform/cp850.h"

namespace kes {
namespace {

TEST(CharsetTest, EveryCp850CharacterSurvivesUtf8BothWays) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp850ToUtf8(one);
    size_t unmapped = 0;
    EXPECT_EQ(ToCp850(utf8, Charset::kUtf8, &unmapped), one);
    EXPECT_EQ(unmapped, 0u);
    if (b >= 0x80) {
      EXPECT_TRUE(LooksLikeUtf8(utf8));
    }
  }
}

TEST(CharsetTest, Utf8ToCp850) {
  struct Case {
    const char* utf8;
    const char* cp850;
    size_t unmapped;
  };
  const Case cases[] = {
      {"na\xC3\xAFve", "na\x8Bve", 0},
      {"Fran\xC3\xA7ois Lef\xC3\xA8vre", "Fran\x87ois Lef\x8Avre", 0},
      {"\xE2\x82\xAC 5", "? 5", 1},            // the euro sign has no form
      {"\xCE\xB1\xCE\xB2", "??", 2},           // Greek
      {"\xF0\x9F\x98\x80!", "?!", 1},          // a four-byte character
      {"\xE2\x94\x80\xE2\x96\x88", "\xC4\xDB", 0},  // box drawing, full block
      {"a\xC3", "a?", 1},                      // cut sequence
      {"\xC0\xAF", "??", 2},                   // overlong
      {"\xED\xA0\x80", "???", 3},              // surrogate
      {"\xFF", "?", 1},
      {"\x80", "?", 1},                        // lone continuation byte
      {"plain", "plain", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    size_t unmapped = 0;
    EXPECT_EQ(ToCp850(c.utf8, Charset::kUtf8, &unmapped), c.cp850);
    EXPECT_EQ(unmapped, c.unmapped);
  }
}

TEST(CharsetTest, SingleByteSetsToCp850) {
  // Every printable Latin-1 character has a code page 850 form; the C1
  // controls have none.
  for (int b = 0xA0; b < 0x100; ++b) {
    std::string one(1, static_cast<char>(b));
    size_t unmapped = 0;
    std::string cp850 = ToCp850(one, Charset::kLatin1, &unmapped);
    EXPECT_EQ(unmapped, 0u) << b;
    EXPECT_EQ(static_cast<int>(Cp850ToUnicode(static_cast<unsigned char>(cp850[0]))), b);
  }
  EXPECT_EQ(ToCp850("\x85", Charset::kLatin1), "?");
  EXPECT_EQ(ToCp850("Fran\xE7ois", Charset::kLatin1), "Fran\x87ois");
  // Code page 437 shares its letters with 850; its Greek letters and some
  // box drawing have no 850 form.
  EXPECT_EQ(ToCp850("\x82t\x82 \x9B \xE0", Charset::kCp437), "\x82t\x82 \xBD ?");
  EXPECT_EQ(ToCp850("\x82t\x82", Charset::kCp850), "\x82t\x82");
  EXPECT_EQ(ToCp850("\x82t\x82", Charset::kOther), "\x82t\x82");
}

TEST(CharsetTest, LooksLikeUtf8) {
  EXPECT_TRUE(LooksLikeUtf8("na\xC3\xAFve"));
  EXPECT_FALSE(LooksLikeUtf8("naive"));              // plain ASCII reads the same
  EXPECT_FALSE(LooksLikeUtf8(""));
  EXPECT_FALSE(LooksLikeUtf8("na\x8Bve"));           // code page 850
  EXPECT_FALSE(LooksLikeUtf8("Fran\x87ois L\x82on"));
  EXPECT_FALSE(LooksLikeUtf8("\xC3\xA9t\xE9"));      // one valid pair, then 850
}

TEST(CharsetTest, CharsetFromChrs) {
  struct Case {
    const char* value;
    Charset set;
  };
  const Case cases[] = {
      {"UTF-8 4", Charset::kUtf8},     {"utf-8 4", Charset::kUtf8},
      {"LATIN-1 2", Charset::kLatin1}, {"ISO-8859-1 2", Charset::kLatin1},
      {"CP437 2", Charset::kCp437},    {"CP850 2", Charset::kCp850},
      {"IBMPC 2", Charset::kCp850},    {"", Charset::kCp850},
      {"CP866 2", Charset::kOther},    {"KOI8-R 2", Charset::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetFromChrs(c.value), c.set) << c.value;
  }
}

}  // namespace
}  // namespace kes
