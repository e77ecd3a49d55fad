/*
 * Checks the code page 850 conversions: known high bytes give their expected UTF-8, bytes 0..127
 * pass unchanged, and the 128 high bytes map to distinct code points of 0xA0 or more.
 */
#include "platform/cp850.h"

#include <gtest/gtest.h>

#include <set>

namespace kes {
namespace {

TEST(Cp850Test, KnownCharacters) {
  // The literal is split after \x87 so the hex escape stops there and does not take the 'a' that
  // follows as a hex digit.
  EXPECT_EQ(Cp850ToUtf8("Messages en fran\x87"
                        "ais"),
            "Messages en fran\xC3\xA7"
            "ais");
  EXPECT_EQ(Cp850ToUtf8("\x82\x90\x80"), "\xC3\xA9\xC3\x89\xC3\x87");  // e-acute E-acute C-cedilla
  EXPECT_EQ(Cp850ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");  // box corners
  EXPECT_EQ(Cp850ToUtf8("\xD5"), "\xC4\xB1");  // dotless i, where 437 has a box piece
  EXPECT_EQ(Cp850ToUtf8("\xFF"), "\xC2\xA0");
}

TEST(Cp850Test, AsciiAndControlCharactersPassUnchanged) {
  std::string ascii;
  for (int c = 0; c < 128; ++c) ascii += static_cast<char>(c);
  EXPECT_EQ(Cp850ToUtf8(ascii), ascii);
  EXPECT_EQ(Cp850ToUtf8("line\r\n"), "line\r\n");
}

TEST(Cp850Test, EveryHighByteIsADistinctNonAsciiCharacter) {
  std::set<char32_t> seen;
  for (int c = 128; c < 256; ++c) {
    char32_t u = Cp850ToUnicode(static_cast<unsigned char>(c));
    EXPECT_GE(u, 0xA0u) << c;
    seen.insert(u);
  }
  // A set of 128 means no two high bytes share a code point.
  EXPECT_EQ(seen.size(), 128u);
}

}  // namespace
}  // namespace kes
