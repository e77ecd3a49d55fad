// The code-page 850 upper-case folding used to compare names.  It lives in
// the platform layer because file names are matched with it; the support
// library's UpCase/UpperCase use the same table.
//
// a..z become A..Z; the accented letters 0x81..0xA7 lose their accent and
// become their base capital (0x82 e-acute -> 'E', 0x91 ae -> 0x92 AE, a few
// such as 0x9B o-slash have no plain capital and stay); every other byte,
// 0x80 (C-cedilla) included, is unchanged.
#ifndef KESTRUNE_PLATFORM_CASE_FOLD_H_
#define KESTRUNE_PLATFORM_CASE_FOLD_H_

#include <array>
#include <cstddef>
#include <string>

namespace kes {

// The folding of each byte.  Inline: every name compared and every control
// line looked for folds its bytes one by one.
extern const std::array<unsigned char, 256> kFoldCase850;

inline unsigned char FoldCase850(unsigned char c) { return kFoldCase850[c]; }
std::string FoldCase850(const std::string& s);
// Folds length bytes at data in place (one table pass, for long texts).
void FoldCase850InPlace(char* data, size_t length);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_CASE_FOLD_H_
