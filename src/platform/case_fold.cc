#include "platform/case_fold.h"

#include <array>

namespace kes {
namespace {

// Capitals for 0x81..0xA7; 0 means "unchanged".
constexpr unsigned char kAccented[0xA7 - 0x81 + 1] = {
    'U',   // 0x81 u-umlaut
    'E',   // 0x82 e-acute
    'A',   // 0x83 a-circumflex
    'A',   // 0x84 a-umlaut
    'A',   // 0x85 a-grave
    'A',   // 0x86 a-ring
    'C',   // 0x87 c-cedilla
    'E',   // 0x88 e-circumflex
    'E',   // 0x89 e-umlaut
    'E',   // 0x8A e-grave
    'I',   // 0x8B i-umlaut
    'I',   // 0x8C i-circumflex
    'I',   // 0x8D i-grave
    'A',   // 0x8E A-umlaut
    'A',   // 0x8F A-ring
    'E',   // 0x90 E-acute
    0x92,  // 0x91 ae -> AE
    0,     // 0x92 AE
    'O',   // 0x93 o-circumflex
    'O',   // 0x94 o-umlaut
    'O',   // 0x95 o-grave
    'U',   // 0x96 u-circumflex
    'U',   // 0x97 u-grave
    'Y',   // 0x98 y-umlaut
    'O',   // 0x99 O-umlaut
    'U',   // 0x9A U-umlaut
    0,     // 0x9B o-slash
    0,     // 0x9C pound
    0,     // 0x9D O-slash
    0,     // 0x9E multiplication sign
    0,     // 0x9F florin
    'A',   // 0xA0 a-acute
    'I',   // 0xA1 i-acute
    'O',   // 0xA2 o-acute
    'U',   // 0xA3 u-acute
    'N',   // 0xA4 n-tilde
    'N',   // 0xA5 N-tilde
    'A',   // 0xA6 feminine ordinal
    'O',   // 0xA7 masculine ordinal
};

constexpr std::array<unsigned char, 256> MakeTable() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 'A');
  for (int c = 0x81; c <= 0xA7; ++c) {
    if (kAccented[c - 0x81] != 0) t[c] = kAccented[c - 0x81];
  }
  return t;
}

}  // namespace

constexpr std::array<unsigned char, 256> kFoldCase850 = MakeTable();

std::string FoldCase850(const std::string& s) {
  std::string out(s);
  FoldCase850InPlace(out.data(), out.size());
  return out;
}

void FoldCase850InPlace(char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    data[i] = static_cast<char>(kFoldCase850[static_cast<unsigned char>(data[i])]);
  }
}

}  // namespace kes
