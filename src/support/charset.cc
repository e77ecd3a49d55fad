#include "support/charset.h"

#include <array>
#include <cstdint>

#include "platform/cp850.h"
#include "support/text.h"

namespace kes {

namespace {

// Code points of the bytes 0x80..0xFF of code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Code page 850 byte of a code point, '?' when it has none.  Code points
// below 0x80 are themselves; the rest are looked up in a table built once
// from the code page.
char FromUnicode(char32_t u) {
  if (u < 0x80) return static_cast<char>(u);
  struct Reverse {
    std::array<uint8_t, 0x100> latin{};  // U+0080..U+00FF
    std::array<std::pair<char32_t, uint8_t>, 128> other{};
    size_t others = 0;
    Reverse() {
      for (int b = 0x80; b <= 0xFF; ++b) {
        char32_t cp = Cp850ToUnicode(static_cast<unsigned char>(b));
        if (cp < 0x100) {
          latin[cp] = static_cast<uint8_t>(b);
        } else {
          other[others++] = {cp, static_cast<uint8_t>(b)};
        }
      }
    }
  };
  static const Reverse reverse;
  if (u < 0x100) {
    uint8_t b = reverse.latin[u];
    return b != 0 ? static_cast<char>(b) : '?';
  }
  for (size_t i = 0; i < reverse.others; ++i) {
    if (reverse.other[i].first == u) return static_cast<char>(reverse.other[i].second);
  }
  return '?';
}

// Decodes the UTF-8 sequence at text[*pos], advancing *pos; false (and one
// byte consumed) for a malformed or overlong sequence or a surrogate.
bool DecodeUtf8(const std::string& text, size_t* pos, char32_t* out) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(*pos);
  size_t len;
  char32_t u;
  if (c < 0x80) {
    *out = c;
    ++*pos;
    return true;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    u = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    u = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    u = c & 0x07;
  } else {
    ++*pos;
    return false;
  }
  if (*pos + len > text.size()) {
    ++*pos;
    return false;
  }
  for (size_t i = 1; i < len; ++i) {
    unsigned char cc = byte(*pos + i);
    if ((cc & 0xC0) != 0x80) {
      ++*pos;
      return false;
    }
    u = (u << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (u < kMin[len] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
    ++*pos;
    return false;
  }
  *pos += len;
  *out = u;
  return true;
}

}  // namespace

Charset CharsetFromChrs(const std::string& value) {
  std::string name, level;
  SplitAt(UpperCase(value), &name, &level, ' ');
  if (name.empty() || name == "CP850" || name == "IBMPC" || name == "ASCII" ||
      name == "US-ASCII") {
    return Charset::kCp850;
  }
  if (name == "UTF-8" || name == "UTF8") return Charset::kUtf8;
  if (name == "LATIN-1" || name == "LATIN1" || name == "ISO-8859-1" || name == "8859-1" ||
      name == "ISO8859-1") {
    return Charset::kLatin1;
  }
  if (name == "CP437") return Charset::kCp437;
  return Charset::kOther;
}

bool LooksLikeUtf8(const std::string& text) {
  bool multibyte = false;
  size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t u;
    if (!DecodeUtf8(text, &pos, &u)) return false;
    multibyte = true;
  }
  return multibyte;
}

std::string ToCp850(const std::string& text, Charset from, size_t* unmapped) {
  if (from == Charset::kCp850 || from == Charset::kOther) return text;
  std::string out;
  out.reserve(text.size());
  size_t missing = 0;
  auto put = [&](char32_t u) {
    char c = FromUnicode(u);
    if (c == '?' && u != '?') ++missing;
    out += c;
  };
  if (from == Charset::kUtf8) {
    size_t pos = 0;
    while (pos < text.size()) {
      char32_t u;
      if (DecodeUtf8(text, &pos, &u)) {
        put(u);
      } else {
        out += '?';
        ++missing;
      }
    }
  } else {
    for (char ch : text) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        out += ch;
      } else {
        put(from == Charset::kLatin1 ? char32_t{c} : char32_t{kCp437High[c - 0x80]});
      }
    }
  }
  if (unmapped != nullptr) *unmapped += missing;
  return out;
}

}  // namespace kes
