/*
 * Converts text between code page 850 and UTF-8, Latin-1 or code page 437, and judges whether a
 * text is UTF-8. Text coming in goes through ConvertToCp850, which turns each byte or decoded code
 * point into Unicode and then into code page 850, reporting every character without a form to a
 * callback; the two ToCp850 overloads differ only in what that callback records. Text going out to
 * a single-byte set uses tables built once from Cp850ToUnicode and kCp437High. Utf8Detector
 * carries an unfinished sequence from one Feed call to the next, so a text read in pieces is
 * judged as if whole.
 */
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

// The conversion to code page 850, calling missing(u) for each character
// without a form (U+FFFD for a malformed sequence).
template <typename Missing>
std::string ConvertToCp850(const std::string& text, Charset from, Missing missing) {
  std::string out;
  out.reserve(text.size());
  auto put = [&](char32_t u) {
    char c = UnicodeToCp850(u);
    // An input '?' also maps to '?', so only a '?' standing for some other character is reported
    // as missing.
    if (c == '?' && u != '?') missing(u);
    out += c;
  };
  if (from == Charset::kUtf8) {
    size_t pos = 0;
    while (pos < text.size()) {
      char32_t u;
      // The loop ends only because DecodeUtf8 moves pos forward on failure as well; each failed
      // decode adds one '?' and one U+FFFD.
      if (DecodeUtf8(text.data(), text.size(), &pos, &u)) {
        put(u);
      } else {
        out += '?';
        missing(char32_t{0xFFFD});
      }
    }
  } else {
    for (char ch : text) {
      unsigned char c = static_cast<unsigned char>(ch);
      // ASCII is copied as it is, being the same in all three sets; a Latin-1 byte is its own code
      // point, so 0xE7 becomes U+00E7 and then 0x87.
      if (c < 0x80) {
        out += ch;
      } else {
        put(from == Charset::kLatin1 ? char32_t{c} : char32_t{kCp437High[c - 0x80]});
      }
    }
  }
  return out;
}

// The byte of a single-byte set for each code page 850 byte 0x80..0xFF,
// '?' where the set has no such character.
struct SingleByteForms {
  // Both tables are indexed by the code page 850 byte minus 0x80.
  std::array<char, 128> latin1{};
  std::array<char, 128> cp437{};
  SingleByteForms() {
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char32_t u = Cp850ToUnicode(static_cast<unsigned char>(b));
      // Only code points 0xA0..0xFF exist in Latin-1, and there the byte equals the code point;
      // anything else becomes '?'.
      latin1[b - 0x80] = u >= 0xA0 && u < 0x100 ? static_cast<char>(u) : '?';
      cp437[b - 0x80] = '?';
      // A plain search of all 128 entries for each byte, run once; should a code point occur
      // twice, the last match wins.
      for (int k = 0; k < 128; ++k) {
        if (kCp437High[k] == u) cp437[b - 0x80] = static_cast<char>(0x80 + k);
      }
    }
  }
};

}  // namespace

Charset CharsetFromChrs(const std::string& value) {
  std::string name, level;
  // Uppercasing makes names case-insensitive, and splitting at the space drops the level, so
  // "utf-8 4" is read as "UTF-8".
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
  Utf8Detector detector;
  detector.Feed(text.data(), text.size());
  return detector.LooksLikeUtf8();
}

void Utf8Detector::Feed(const char* data, size_t size) {
  size_t pos = 0;
  // First the end of a sequence the previous piece cut.
  while (valid_ && !pending_.empty() && pos < size) {
    pending_ += data[pos++];
    // Bytes are added until the pending sequence has the length its lead byte calls for; they are
    // then decoded whole, so a bad continuation byte is caught here.
    if (pending_.size() < Utf8SequenceLength(static_cast<unsigned char>(pending_[0]))) continue;
    size_t p = 0;
    char32_t u;
    valid_ = DecodeUtf8(pending_.data(), pending_.size(), &p, &u);
    multibyte_ = true;
    pending_.clear();
  }
  // After the first malformed sequence valid_ stays false, so later calls skip both loops, and
  // Refused lets a caller stop reading.
  while (valid_ && pos < size) {
    const unsigned char c = static_cast<unsigned char>(data[pos]);
    if (c < 0x80) {
      ++pos;
      continue;
    }
    const size_t len = Utf8SequenceLength(c);
    // A lead byte whose sequence runs past the piece is kept for the next call: for the piece
    // "a\xC3", pos 1 plus length 2 exceeds size 2, so "\xC3" waits. A length of 0 goes on to
    // DecodeUtf8, which rejects it.
    if (len != 0 && pos + len > size) {
      pending_.assign(data + pos, size - pos);
      return;
    }
    char32_t u;
    valid_ = DecodeUtf8(data, size, &pos, &u);
    multibyte_ = true;
  }
}

std::string ToCp850(const std::string& text, Charset from, size_t* unmapped) {
  if (from == Charset::kCp850 || from == Charset::kOther) return text;
  // *unmapped is added to, never reset, so a caller can total it over several texts.
  size_t missing = 0;
  std::string out = ConvertToCp850(text, from, [&](char32_t) { ++missing; });
  if (unmapped != nullptr) *unmapped += missing;
  return out;
}

std::string ToCp850(const std::string& text, Charset from, std::u32string* missing) {
  if (from == Charset::kCp850 || from == Charset::kOther) return text;
  return ConvertToCp850(text, from, [&](char32_t u) {
    if (missing != nullptr) *missing += u;
  });
}

std::string FromCp850(const std::string& text, Charset to) {
  if (to == Charset::kUtf8) return Cp850ToUtf8(text);
  // Bytes below 0x80 are left as they are; only the high half goes through the table.
  if (to != Charset::kLatin1 && to != Charset::kCp437) return text;
  static const SingleByteForms forms;
  const std::array<char, 128>& table = to == Charset::kLatin1 ? forms.latin1 : forms.cp437;
  std::string out = text;
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) ch = table[c - 0x80];
  }
  return out;
}

std::string CodePointText(char32_t code_point) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Digits are added while any remain or fewer than four have been written: 0xE9 gives "00E9",
  // 0x1F600 gives five digits, and 0 gives "0000".
  for (char32_t v = code_point; v != 0 || hex.size() < 4; v >>= 4)
    hex.insert(hex.begin(), kDigits[v & 0xF]);
  return "U+" + hex;
}

}  // namespace kes
