/*
 * Tests the text helpers, one TEST per function family, with tables where the rules have many
 * corners. It covers trimming and blanking of control bytes, splitting with one object as both
 * text and rest, and code-page folding over all 256 bytes. Wrapping, extensions, number
 * formatting, parsing with its failure positions, and the CRC-32 and JAM CRC values are tested
 * too.
 */
#include "support/text.h"

#include <gtest/gtest.h>

namespace kes {
namespace {

TEST(TextTest, TrimRemovesControlCharactersAndBlanksAtBothEnds) {
  // Every one of the five bytes is at most 32, so nothing is left.
  EXPECT_EQ(Trim(std::string("  \x01\t ", 5)), "");
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  // Bytes above 127 are not blanks.
  EXPECT_EQ(Trim("\x82 "), "\x82");
}

TEST(TextTest, BlankControlsReplacesEveryByteBelow32) {
  // The initializer puts a NUL inside the string; 127 and 0x82 are above 32 and stay, and 32 stays
  // a blank.
  const std::string in = {'a', 1, 'b', '\r', 'c', '\0', 'd', 31, 32, 127, '\x82'};
  EXPECT_EQ(BlankControls(in), "a b c d  \x7f\x82");
}

TEST(TextTest, SplitAt) {
  std::string part, rest;
  SplitAt("MSGID: 2:999/100 1234abcd", &part, &rest, ':');
  EXPECT_EQ(part, "MSGID");
  EXPECT_EQ(rest, "2:999/100 1234abcd");

  SplitAt("  no delimiter here ", &part, &rest, '|');
  EXPECT_EQ(part, "no delimiter here");
  EXPECT_EQ(rest, "");

  // The same variable as text and rest consumes the text piece by piece.
  std::string text = "a, b ,c";
  std::vector<std::string> pieces;
  // SplitAt reads text into views before it writes rest, so each call takes one piece off and the
  // loop ends when rest is empty.
  while (!text.empty()) {
    SplitAt(text, &part, &text, ',');
    pieces.push_back(part);
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "c"}));

  // Each side is cut after trimming: 3 characters of "abcdef" and 2 of "ghijkl".
  SplitAt("abcdef:ghijkl", &part, &rest, ':', 3, 2);
  EXPECT_EQ(part, "abc");
  EXPECT_EQ(rest, "gh");
}

TEST(TextTest, UpperCaseFoldsTheAccentsOfCodePage850) {
  EXPECT_EQ(UpperCase("\x82l\x8Ave"), "ELEVE");
  EXPECT_EQ(UpCase(0x80), 0x80);  // C-cedilla capital stays
  EXPECT_EQ(UpCase(0x87), 'C');
  EXPECT_EQ(UpCase(0x91), 0x92);  // ae -> AE
  EXPECT_EQ(UpCase(0x92), 0x92);
  EXPECT_EQ(UpCase(0x9B), 0x9B);
  EXPECT_EQ(UpCase(0xA4), 'N');
  EXPECT_EQ(UpCase(0xA7), 'O');
  EXPECT_EQ(UpCase(0xA8), 0xA8);
  EXPECT_EQ(UpCase(0x82), 'E');
  EXPECT_EQ(UpCase('{'), '{');
  // The capitals of 0x81..0xA7, byte by byte.
  const std::string capitals =
      "UEAAAACEEEIIIAAE"      // 0x81..0x90
      "\x92\x92"              // ae, AE
      "OOOUUYOU"              // 0x93..0x9A
      "\x9B\x9C\x9D\x9E\x9F"  // o-slash, pound, O-slash, times, florin
      "AIOUNNAO";             // 0xA0..0xA7
  // One entry per byte from 0x81 to 0xA7, 39 in all, or the loop below would index past the table.
  ASSERT_EQ(capitals.size(), 0xA7u - 0x81u + 1);
  for (int c = 0x81; c <= 0xA7; ++c) {
    EXPECT_EQ(UpCase(static_cast<unsigned char>(c)), static_cast<unsigned char>(capitals[c - 0x81]))
        << std::hex << c;
  }
  EXPECT_EQ(UpperCase("abcxyz"), "ABCXYZ");
  // Every byte outside a..z and 0x81..0xA7 is unchanged.
  for (int c = 0; c < 256; ++c) {
    bool folded = (c >= 'a' && c <= 'z') || (c >= 0x81 && c <= 0xA7);
    if (!folded) {
      EXPECT_EQ(UpCase(static_cast<unsigned char>(c)), c) << c;
    }
  }
}

TEST(TextTest, LowerCaseAsciiTouchesOnlyAsciiCapitals) {
  EXPECT_EQ(LowerCaseAscii("ABC.Msg\x90\x80"), "abc.msg\x90\x80");
  char buf[] = "XY\x8E";
  // A length of 1 converts only the first byte, so "Y" stays.
  LowerCaseAscii(buf, 1);
  EXPECT_STREQ(buf, "xY\x8E");
}

TEST(TextTest, PaddingNeverCuts) {
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
  EXPECT_EQ(PadLeft("abcdef", 3, '*'), "abcdef");
}

TEST(TextTest, WrapText) {
  // "abcdefghij klm" at width 4 has no blank in its first four characters and is cut hard; "ij
  // klm" then breaks after the blank at position 3, giving "ij ".
  struct Case {
    std::string text;
    size_t width;
    StringList lines;
  } cases[] = {
      {"aaaa bbbb cccc", 6, {"aaaa ", "bbbb ", "cccc"}},
      // A word longer than the line is cut hard.
      {"abcdefghij klm", 4, {"abcd", "efgh", "ij ", "klm"}},
      {"a bcdefg", 4, {"a ", "bcde", "fg"}},
      // A blank in the first position is no break point.
      {" abcdef", 4, {" abc", "def"}},
      {"short", 10, {"short"}},
      {"", 10, {}},
      {"one   two", 5, {"one  ", "two"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.lines) << c.text;
}

TEST(TextTest, StringList) {
  StringList list;
  AddLine(&list, "one");
  // The empty text is stored as " ", which GetLine(list, 1) returns below; the duplicate "one" is
  // kept.
  AddLine(&list, "");
  AddLine(&list, "one");
  EXPECT_EQ(list, (StringList{"one", " ", "one"}));
  EXPECT_EQ(GetLine(list, 1), " ");
  // 3 is one past the end and -1 is below the start; both give the empty text.
  EXPECT_EQ(GetLine(list, 3), "");
  EXPECT_EQ(GetLine(list, -1), "");
}

TEST(TextTest, CStrToTextStopsAtNulAnd255) {
  // The literal holds a NUL after "abc", where copying stops.
  EXPECT_EQ(CStrToText("abc\0def"), "abc");
  std::string longer(300, 'x');
  // 300 bytes without a NUL are cut to kMaxText.
  EXPECT_EQ(CStrToText(longer.c_str()).size(), 255u);
  EXPECT_EQ(CStrToText(nullptr), "");
}

TEST(TextTest, Extensions) {
  size_t dot = 99;
  // The only dot is in a directory name; dot is set to 6, its index, but the result is false.
  EXPECT_FALSE(FindExtension("C:\\DIR.X\\FILE", &dot));
  EXPECT_TRUE(FindExtension("kes.cfg", &dot));
  EXPECT_EQ(dot, 3u);
  EXPECT_FALSE(FindExtension("noext", &dot));
  // Without any dot, dot becomes 0.
  EXPECT_EQ(dot, 0u);

  EXPECT_EQ(ForceExtension("C:\\DIR.X\\FILE", "NFA"), "C:\\DIR.X\\FILE.NFA");
  EXPECT_EQ(ForceExtension("/srv/dir.x/file", "NFA"), "/srv/dir.x/file.NFA");
  EXPECT_EQ(ForceExtension("KES.CFG", "NFA"), "KES.NFA");
  // Only the last dot counts: ".gz" is replaced and ".tar" stays.
  EXPECT_EQ(ForceExtension("archive.tar.gz", "log"), "archive.tar.log");
  // A trailing dot is an empty extension, and "log" replaces it.
  EXPECT_EQ(ForceExtension("name.", "log"), "name.log");
}

TEST(TextTest, NumbersToText) {
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(Hex2(0x0A), "0A");
  EXPECT_EQ(Hex4(0xBEEF), "BEEF");
  EXPECT_EQ(Hex4(0x12), "0012");
  EXPECT_EQ(Hex8(0x0001, 0xABCD), "0001ABCD");
  EXPECT_EQ(Hex8(0xDEADBEEFu), "DEADBEEF");
  EXPECT_EQ(TwoDigits(5), "05");
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(97), "97");
}

TEST(TextTest, TextToNumbers) {
  // value holds the number or the 1-based failing position; leading blanks still count, so " 12x"
  // fails at position 4.
  struct Case {
    std::string text;
    bool ok;
    int32_t value;  // the number, or the failing position
  } cases[] = {
      {"42", true, 42},
      {"  42  ", true, 42},
      {"\t-17", true, -17},
      {"+8", true, 8},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"12x", false, 3},
      {" 12x", false, 4},
      {"", false, 1},
      {"   ", false, 1},
      {"-", false, 2},
      {"$", false, 2},
      {"$1G", false, 3},
      {"2147483648", false, 10},
      {"$100000000", false, 10},
      {"1 2", false, 2},
  };
  for (const Case& c : cases) {
    // 12345 is a value no case expects, so each case checks that v was written.
    int32_t v = 12345;
    EXPECT_EQ(StrToLong(c.text, &v), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
  }
}

TEST(TextTest, SixteenBitFormsKeepTheLowBits) {
  uint16_t w = 0;
  // 65536 fits 32 bits and succeeds; masking to 16 bits leaves 0.
  EXPECT_TRUE(StrToWord("65536", &w));
  EXPECT_EQ(w, 0);
  EXPECT_TRUE(StrToWord("$FF", &w));
  EXPECT_EQ(w, 255);
  EXPECT_TRUE(StrToWord(" 42 ", &w));
  EXPECT_EQ(w, 42);
  EXPECT_FALSE(StrToWord("12x", &w));
  // A failure writes the position to the 16-bit form too: 3 for the 'x'.
  EXPECT_EQ(w, 3);
  int16_t i = 0;
  EXPECT_TRUE(StrToInt("40000", &i));
  // 40000 is 0x9C40, which reads as an int16 of 40000 - 65536 = -25536.
  EXPECT_EQ(i, static_cast<int16_t>(40000 - 65536));
  EXPECT_TRUE(StrToInt("-1", &i));
  EXPECT_EQ(i, -1);
}

TEST(TextTest, Crc32) {
  EXPECT_EQ(Crc32Update("abc", 3, 0xFFFFFFFFu), 0xCADBBE3Du);
  // Crc32Update leaves the final inversion to the caller, so ~ yields the usual CRC-32.
  EXPECT_EQ(~Crc32Update("123456789", 9, 0xFFFFFFFFu), 0xCBF43926u);
  // Zero bytes leave the start value as it is.
  EXPECT_EQ(Crc32Update("abc", 0, 0x12345678u), 0x12345678u);
  // Feeding in pieces gives the same value.
  uint32_t crc = Crc32Update("ab", 2, 0xFFFFFFFFu);
  // Resuming from the result for "ab" with "c" gives the CRC of "abc".
  EXPECT_EQ(Crc32Update("c", 1, crc), 0xCADBBE3Du);
}

TEST(JamCrcTest, IsLowerCasedCrc32WithoutFinalInversion) {
  // The standard check value of CRC-32 is 0xCBF43926 after the final
  // inversion; JAM keeps the register as it is.
  EXPECT_EQ(JamCrc("123456789"), ~0xCBF43926u);
  EXPECT_EQ(JamCrc("Harness Sysop"), JamCrc("harness sysop"));
  // No trimming takes place, so a trailing blank changes the CRC.
  EXPECT_NE(JamCrc("Harness Sysop"), JamCrc("harness sysop "));
}

TEST(JamCrcTest, LowerCasesLettersOnly) {
  EXPECT_EQ(JamCrc("kestrune"), 0x1A9CD70Bu);
  EXPECT_EQ(JamCrc("KesTrune"), 0x1A9CD70Bu);
  // With A..Z lower-cased, "ABC" gives the same value as Crc32Update of "abc" above.
  EXPECT_EQ(JamCrc("ABC"), 0xCADBBE3Du);
  // 0x90 is outside A..Z and is not lowered, so the two texts keep different CRCs.
  EXPECT_NE(JamCrc("\x90l\x8Ave"), JamCrc("\x82l\x8Ave"));  // accents are kept
}

}  // namespace
}  // namespace kes
