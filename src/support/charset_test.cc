#include "support/charset.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Every code page 850 character to each other set and back: the same byte
// where the set has the character, '?' where it has none.
TEST(CharsetTest, EveryCp850CharacterToEachSetAndBack) {
  // The code points of code page 437 above 0x7F.
  std::u32string cp437;
  for (int b = 0x80; b < 0x100; ++b) {
    std::string converted = ToCp850(std::string(1, static_cast<char>(b)), Charset::kCp437);
    if (converted != "?") cp437 += Cp850ToUnicode(static_cast<unsigned char>(converted[0]));
  }
  int latin1_forms = 0, cp437_forms = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    const char32_t u = Cp850ToUnicode(static_cast<unsigned char>(b));
    const bool in_latin1 = u < 0x80 || (u >= 0xA0 && u < 0x100);
    const bool in_cp437 = u < 0x80 || cp437.find(u) != std::u32string::npos;
    latin1_forms += in_latin1;
    cp437_forms += in_cp437;
    const std::string latin1 = FromCp850(one, Charset::kLatin1);
    EXPECT_EQ(latin1, in_latin1 ? std::string(1, static_cast<char>(u)) : "?");
    if (in_latin1) {
      EXPECT_EQ(ToCp850(latin1, Charset::kLatin1), one);
    }
    const std::string dos = FromCp850(one, Charset::kCp437);
    ASSERT_EQ(dos.size(), 1u);
    if (in_cp437) {
      EXPECT_EQ(ToCp850(dos, Charset::kCp437), one);
    } else {
      EXPECT_EQ(dos, "?");
    }
    EXPECT_EQ(FromCp850(one, Charset::kCp850), one);
    EXPECT_EQ(FromCp850(one, Charset::kOther), one);
  }
  // 128 ASCII + the 96 printable Latin-1 characters; code page 437 shares
  // its letters but lacks the box corners and symbols 850 put in their place.
  EXPECT_EQ(latin1_forms, 224);
  EXPECT_EQ(cp437_forms, 128 + 83);
  EXPECT_EQ(FromCp850("Fran\x87ois \xC9", Charset::kUtf8), "Fran\xC3\xA7ois \xE2\x95\x94");
}

TEST(CharsetTest, MissingCharactersAreNamed) {
  std::u32string missing;
  EXPECT_EQ(ToCp850("\xE2\x82\xAC 5 \xCE\xB1 \xC3", Charset::kUtf8, &missing), "? 5 ? ?");
  EXPECT_EQ(missing, (std::u32string{0x20AC, 0x3B1, 0xFFFD}));
  missing.clear();
  EXPECT_EQ(ToCp850("\x85\xE9", Charset::kLatin1, &missing), "?\x82");
  EXPECT_EQ(missing, std::u32string{0x85});
  EXPECT_EQ(CodePointText(0x20AC), "U+20AC");
  EXPECT_EQ(CodePointText(0xE9), "U+00E9");
  EXPECT_EQ(CodePointText(0x1F600), "U+1F600");
}

// A file read block by block gets the answer the whole text gets, wherever
// the blocks are cut.
TEST(CharsetTest, DetectorFedInPiecesAgreesWithTheWholeText) {
  const std::string texts[] = {
      "na\xC3\xAFve and \xE2\x82\xAC and \xF0\x9F\x98\x80.",
      "plain ASCII only",
      "Fran\x87ois L\x82on",        // code page 850
      "\xC3\xA9t\xC3",              // cut at the very end
      "ok \xE2\x82\xAC then \xE9",  // valid start, code page 850 later
      "\xE2\x82x",                  // broken in the middle
      "\xC0\xAF",                   // overlong
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (size_t piece = 1; piece <= text.size(); ++piece) {
      Utf8Detector detector;
      for (size_t at = 0; at < text.size(); at += piece) {
        detector.Feed(text.data() + at, std::min(piece, text.size() - at));
      }
      EXPECT_EQ(detector.LooksLikeUtf8(), LooksLikeUtf8(text)) << piece;
    }
  }
  EXPECT_TRUE(LooksLikeUtf8(texts[0]));
  EXPECT_FALSE(LooksLikeUtf8(texts[3]));
  EXPECT_FALSE(LooksLikeUtf8(texts[4]));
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
