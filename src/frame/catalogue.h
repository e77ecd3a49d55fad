// The message catalogue: every user-visible text of the program, numbered,
// in English and French, as bytes of code page 850.
#ifndef KESTRUNE_FRAME_CATALOGUE_H_
#define KESTRUNE_FRAME_CATALOGUE_H_

#include <string>

namespace kes {

enum class Language { kEnglish, kFrench };

constexpr int kCatalogueSize = 149;

// Current language (English at start; chosen from the country, then by the
// FRANCAIS / ENGLISH keywords).
Language CurrentLanguage();
void SetLanguage(Language language);

// Message n (1..149) in the current language; an empty text for any other n.
const std::string& GetMessage(int n);
const std::string& GetMessageIn(Language language, int n);

// Country codes whose language is French.
bool IsFrenchCountry(unsigned country_code);

}  // namespace kes

#endif  // KESTRUNE_FRAME_CATALOGUE_H_
