/*
 * Checks the message catalogue through its public functions: chosen texts byte for byte in both
 * languages, the two-line banner of message 48, that numbers 1..kCatalogueSize have text in both
 * tables, that the bytes stay within code page 850, that SetLanguage changes what GetMessage
 * returns, and which country codes count as French. The current language is state shared by every
 * test, so the fixture puts English back after each one.
 */
#include "frame/catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace kes {
namespace {

constexpr Language kEn = Language::kEnglish;
constexpr Language kFr = Language::kFrench;

// Restores the English table whatever a test switched to.
class CatalogueTest : public ::testing::Test {
 protected:
  // LanguageSwitchChangesCurrentTable expects English at its start, so this reset keeps it right
  // whichever test ran before it.
  void TearDown() override { SetLanguage(kEn); }
};

TEST_F(CatalogueTest, TextsFixedByteForByte) {
  struct Case {
    Language language;
    int n;
    std::string text;
  };
  const Case cases[] = {
      {kEn, 1, "Invalid area definition"},
      {kEn, 6, "Commande should be \"Include\" or \"Exclude\""},
      {kEn, 19, "Can not open base"},
      {kEn, 52, "Retry (Y/N) ?"},
      {kEn, 53, "Y"},
      {kEn, 63, "Available memory :"},
      {kEn, 66, "Error : "},
      {kEn, 67, " messages processed per second."},
      {kEn, 77, "Total number of messages analyzed : "},
      {kEn, 90,
       "> There are other files that satisfy your request on this system.\r"
       "> To get a list of these files, just answer this message with an empty msg."},
      {kEn, 101, "\r> Second answer"},
      {kEn, 113, "Files    :"},
      {kEn, 149, "Your request :"},
      {kEn, 150, "Configuration file not found"},
      {kFr, 151,
       "Base Squish cr\x82\x82"
       "e"},
      {kFr, 19, "Impossible d'ouvrir la base "},
      {kFr, 20, "Impossible de verouiller la base "},
      {kFr, 40,
       "----------------------------------- d\x82"
       "but de Kestrune"},
      {kFr, 41, "----------------------------------- fin de Kestrune"},
      {kFr, 43, "ligne n\xF8"},
      {kFr, 52, "R\x82-essayer (O/N) ?"},
      {kFr, 53, "O"},
      {kFr, 63, "M\x82moire disponible : "},
      {kFr, 66, "Erreur : "},
      {kFr, 93, "<introuvable>"},
      {kFr, 94, "o"},
      {kFr, 101, "\r> Deuxi\x8Ame r\x82ponse"},
  };
  // The streamed number and language name the entry that differs, since one loop checks every
  // case.
  for (const Case& c : cases) {
    EXPECT_EQ(GetMessageIn(c.language, c.n), c.text)
        << "message " << c.n << (c.language == kFr ? " (French)" : " (English)");
  }
}

TEST_F(CatalogueTest, BannerHasTwoLinesWithTheSameSecondLine) {
  const std::string en_first = " - Files & messages bases utilities.\r\n";
  const std::string fr_first = " - Utilitaires pour bases messages & fichiers.\r\n";
  const std::string& en = GetMessageIn(kEn, 48);
  const std::string& fr = GetMessageIn(kFr, 48);
  // ASSERT rather than EXPECT: the substr of the second part below would throw on a banner shorter
  // than the expected first line.
  ASSERT_EQ(en.substr(0, en_first.size()), en_first);
  ASSERT_EQ(fr.substr(0, fr_first.size()), fr_first);
  // The second line is whatever follows the first line's CR LF.
  const std::string second = en.substr(en_first.size());
  EXPECT_FALSE(second.empty());
  // The second line carries no line end of its own, so the banner is exactly two lines.
  EXPECT_EQ(second.find_first_of("\r\n"), std::string::npos);
  // French shares the English second line unchanged.
  EXPECT_EQ(fr.substr(fr_first.size()), second);
}

TEST_F(CatalogueTest, EveryMessageExistsInBothLanguages) {
  for (int n = 1; n <= kCatalogueSize; ++n) {
    for (Language language : {kEn, kFr}) {
      const std::string& text = GetMessageIn(language, n);
      // Each text, in either language, fits in 255 bytes.
      EXPECT_LE(text.size(), 255u) << n;
      // Message 72 is the one number expected to be empty in both tables.
      if (n == 72) {
        EXPECT_EQ(text, "");
      } else {
        EXPECT_FALSE(text.empty()) << n;
      }
    }
    // The command-line words must be understood whatever the language.
    if (n >= 32 && n <= 37) {
      EXPECT_EQ(GetMessageIn(kEn, n), GetMessageIn(kFr, n)) << n;
    }
  }
  // Below the range, at 0 and one past the end, both languages give an empty text rather than
  // failing.
  for (int n : {-1, 0, kCatalogueSize + 1}) {
    EXPECT_EQ(GetMessageIn(kEn, n), "");
    EXPECT_EQ(GetMessageIn(kFr, n), "");
  }
}

// The tables must hold code page 850 bytes: English is plain ASCII, French
// uses only the accented letters of the code page and never a UTF-8 sequence
// (a lead byte 0xC2..0xF4 followed by a continuation byte 0x80..0xBF).
TEST_F(CatalogueTest, TextsAreCodePage850) {
  // These are the only bytes of 0x80 and above allowed in French text.
  const std::string kFrenchBytes = "\x82\x83\x85\x87\x88\x89\x8A\x8B\x8C\x93\x96\x97\xF8";
  for (int n = 1; n <= kCatalogueSize; ++n) {
    for (unsigned char c : GetMessageIn(kEn, n)) EXPECT_LT(c, 0x80) << "English " << n;
    const std::string& fr = GetMessageIn(kFr, n);
    for (size_t i = 0; i < fr.size(); ++i) {
      const unsigned char c = fr[i];
      if (c < 0x80) continue;
      EXPECT_NE(kFrenchBytes.find(static_cast<char>(c)), std::string::npos)
          << "French " << n << " byte " << i;
      // A lead byte can only be checked when a byte follows it, so a lead byte at the very end of
      // a text is not tested.
      if (c >= 0xC2 && c <= 0xF4 && i + 1 < fr.size()) {
        const unsigned char next = fr[i + 1];
        EXPECT_FALSE(next >= 0x80 && next <= 0xBF) << "UTF-8 in French " << n;
      }
    }
  }
}

TEST_F(CatalogueTest, LanguageSwitchChangesCurrentTable) {
  EXPECT_EQ(CurrentLanguage(), kEn);
  EXPECT_EQ(GetMessage(53), "Y");
  // taken_before is a copy, so it records message 66 in English before the switch.
  const std::string taken_before = GetMessage(66);
  SetLanguage(kFr);
  EXPECT_EQ(CurrentLanguage(), kFr);
  EXPECT_EQ(GetMessage(53), "O");
  EXPECT_EQ(GetMessage(66), "Erreur : ");
  EXPECT_EQ(taken_before, "Error : ");
  // Out-of-range numbers stay empty after switching to French.
  EXPECT_EQ(GetMessage(kCatalogueSize + 1), "");
  SetLanguage(kEn);
  EXPECT_EQ(GetMessage(53), "Y");
}

TEST_F(CatalogueTest, FrenchCountries) {
  // Codes on both sides of some French codes (1 and 2, 32, 33 and 41, 253 and 254) fix where the
  // French set stops.
  for (unsigned code : {2u, 32u, 33u, 40u, 212u, 225u, 253u}) EXPECT_TRUE(IsFrenchCountry(code));
  for (unsigned code : {0u, 1u, 41u, 44u, 49u, 254u}) EXPECT_FALSE(IsFrenchCountry(code));
}

}  // namespace
}  // namespace kes
