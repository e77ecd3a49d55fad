/*
 * Converts between code page 850 bytes and Unicode. A 128-entry table gives the code point of each
 * high byte, and UTF-8 output is built on it. A reverse table built on first use maps code points
 * back, with '?' for any code point that has no byte. A strict UTF-8 decoder feeds
 * Utf8TextToCp850.
 */
#include "platform/cp850.h"

#include <array>
#include <utility>

namespace kes {
namespace {

// Code points of the bytes 0x80..0xFF of code page 850.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

// Bytes below 0x80 map to the same code point; the others index kHigh at c - 0x80.
char32_t Cp850ToUnicode(unsigned char c) {
  return c < 0x80 ? static_cast<char32_t>(c) : static_cast<char32_t>(kHigh[c - 0x80]);
}

// The table holds char16_t values, so each input byte needs at most three output bytes; the
// reserve is only a first guess. A two-byte example is u = 0xE9: 0xC0|3 and 0x80|0x29, giving C3
// A9.
std::string Cp850ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char ch : text) {
    char32_t u = Cp850ToUnicode(static_cast<unsigned char>(ch));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Code points below 0x80 are themselves; the rest are looked up in a table
// built once from the code page.
char UnicodeToCp850(char32_t u) {
  if (u < 0x80) return static_cast<char>(u);
  // Built once, on first call, as a function-local static. latin stores the byte for each code
  // point U+0080..U+00FF, and 0 means no byte maps there, since every mapped byte is at least
  // 0x80. Code points above 0xFF go to a list searched linearly; its 128 slots can hold every high
  // byte.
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
  // Code points below 0x80 have already returned, so only U+0080..U+00FF reach this lookup.
  if (u < 0x100) {
    uint8_t b = reverse.latin[u];
    return b != 0 ? static_cast<char>(b) : '?';
  }
  for (size_t i = 0; i < reverse.others; ++i) {
    if (reverse.other[i].first == u) return static_cast<char>(reverse.other[i].second);
  }
  return '?';
}

// Continuation bytes 0x80..0xBF, the overlong leads 0xC0 and 0xC1, and 0xF5..0xFF all give 0,
// which means invalid.
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Requires *pos < size. On failure, *pos moves one byte forward so a caller can resume; on success
// it moves past the whole sequence. Rejected inputs are truncated sequences, bad continuation
// bytes, overlong forms checked through kMin (E0 80 80 decodes to 0, below 0x800), code points
// above 0x10FFFF, and surrogates.
bool DecodeUtf8(const char* data, size_t size, size_t* pos, char32_t* out) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
  const unsigned char c = byte(*pos);
  const size_t len = Utf8SequenceLength(c);
  if (len == 1) {
    *out = c;
    ++*pos;
    return true;
  }
  if (len == 0 || *pos + len > size) {
    ++*pos;
    return false;
  }
  static constexpr unsigned char kLeadBits[5] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t u = c & kLeadBits[len];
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

// Returns nullopt on invalid UTF-8 and on a code point with no byte (a '?' that did not come from
// '?'). It also returns nullopt when every code point is ASCII, so a value means at least one
// character at or above 0x80 was converted.
std::optional<std::string> Utf8TextToCp850(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool multibyte = false;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t u;
    if (!DecodeUtf8(text.data(), text.size(), &pos, &u)) return std::nullopt;
    const char c = UnicodeToCp850(u);
    if (c == '?' && u != '?') return std::nullopt;
    multibyte = multibyte || u >= 0x80;
    out += c;
  }
  if (!multibyte) return std::nullopt;
  return out;
}

}  // namespace kes
