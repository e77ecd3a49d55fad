/*
 * Byte-string helpers: trimming and splitting (the copying forms built on the view forms),
 * code-page case folding delegated to case_fold.h, padding, wrapping, extensions, hex output,
 * number parsing and a table-driven CRC-32. The three StrTo functions share ParseNumber, whose one
 * output holds either the value or a 1-based failure position; the 16-bit forms mask that result.
 * JamCrc lower-cases A..Z before it runs Crc32Update.
 */
#include "support/text.h"

#include <array>

#include "platform/case_fold.h"

namespace kes {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Cut(std::string s, size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

// Builds the reflected CRC-32 table at compile time: each byte value is shifted right eight times,
// and the polynomial is xored in whenever the bit shifted out is 1.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The common number reader.  Positions are 1-based in s; a failure at the end
// of the text reports the position just after it.
bool ParseNumber(std::string_view s, int32_t* value) {
  // Only ' ' and tab count as blanks here, unlike TrimView; "12\r" keeps its CR and fails at
  // position 3.
  size_t end = s.size();
  while (end > 0 && IsBlank(s[end - 1])) --end;
  size_t i = 0;
  while (i < end && IsBlank(s[i])) ++i;
  // The failure position is the 0-based index plus one, written to the same output that holds the
  // value on success.
  auto fail = [&](size_t pos) {
    *value = static_cast<int32_t>(pos + 1);
    return false;
  };
  // Blanks only: end has dropped to 0, so "   " fails with position 1, like an empty text.
  if (i >= end) return fail(end);
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  uint64_t v = 0;
  if (i < end && s[i] == '$') {
    ++i;
    // A lone "$" fails one past the end: "$" gives 2.
    if (i >= end) return fail(end);
    for (; i < end; ++i) {
      char c = s[i];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else {
        return fail(i);
      }
      v = v * 16 + static_cast<uint64_t>(d);
      // Checked after every digit: in "$100000000" the ninth digit, at index 9, fails with
      // position 10.
      if (v > 0xFFFFFFFFu) return fail(i);
    }
    uint32_t u = static_cast<uint32_t>(v);
    // Hex fills all 32 bits and the sign negates modulo 2^32: "$FFFFFFFF" gives -1, "-$10" gives
    // -16.
    if (negative) u = 0u - u;
    *value = static_cast<int32_t>(u);
    return true;
  }
  // A sign with no digit after it: "-" fails at position 2.
  if (i >= end) return fail(end);
  // One more is allowed for a negative number, so -2147483648 fits while "2147483648" fails at its
  // tenth digit.
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  for (; i < end; ++i) {
    char c = s[i];
    // Inner blanks are not skipped: "1 2" fails at position 2.
    if (c < '0' || c > '9') return fail(i);
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > limit) return fail(i);
  }
  *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return true;
}

}  // namespace

void AddLine(StringList* list, const std::string& text) {
  list->push_back(text.empty() ? std::string(" ") : text);
}

std::string GetLine(const StringList& list, long i) {
  if (i < 0 || static_cast<size_t>(i) >= list.size()) return std::string();
  return list[static_cast<size_t>(i)];
}

std::string_view TrimView(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  size_t start = 0;
  while (start < end && static_cast<unsigned char>(s[start]) <= 32) ++start;
  return s.substr(start, end - start);
}

std::string Trim(const std::string& s) { return std::string(TrimView(s)); }

std::string BlankControls(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return out;
}

void SplitView(std::string_view text, std::string_view* part, std::string_view* rest,
               char delimiter, size_t max_part, size_t max_rest) {
  // Only the first delimiter splits. Each side is trimmed before it is cut, so the limits count
  // trimmed characters.
  size_t d = text.find(delimiter);
  if (d == std::string_view::npos) {
    *part = TrimView(text).substr(0, max_part);
    *rest = std::string_view();
    return;
  }
  *part = TrimView(text.substr(0, d)).substr(0, max_part);
  *rest = TrimView(text.substr(d + 1)).substr(0, max_rest);
}

void SplitAt(const std::string& text, std::string* part, std::string* rest, char delimiter,
             size_t max_part, size_t max_rest) {
  std::string_view part_view, rest_view;
  SplitView(text, &part_view, &rest_view, delimiter, max_part, max_rest);
  // Copied before either output is assigned: text may be *rest, and both views point into it.
  std::string rest_text(rest_view);  // text may be *rest
  *part = std::string(part_view);
  *rest = std::move(rest_text);
}

std::string UpperCase(const std::string& s) { return FoldCase850(s); }

void UpperCaseInPlace(std::string* s) { FoldCase850InPlace(s->data(), s->size()); }

bool StartsWithUpper(std::string_view text, std::string_view upper_prefix) {
  if (text.size() < upper_prefix.size()) return false;
  for (size_t i = 0; i < upper_prefix.size(); ++i) {
    // Only text is folded; upper_prefix is compared as given, so it must already be upper case to
    // match.
    if (UpCase(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(upper_prefix[i])) {
      return false;
    }
  }
  return true;
}

std::string LowerCaseAscii(const std::string& s) {
  std::string out(s);
  LowerCaseAscii(out.data(), out.size());
  return out;
}

void LowerCaseAscii(char* buf, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (buf[i] >= 'A' && buf[i] <= 'Z') buf[i] = static_cast<char>(buf[i] - 'A' + 'a');
  }
}

std::string PadRight(const std::string& s, size_t width, char fill) {
  if (s.size() >= width) return s;
  return s + std::string(width - s.size(), fill);
}

std::string PadLeft(const std::string& s, size_t width, char fill) {
  if (s.size() >= width) return s;
  return std::string(width - s.size(), fill) + s;
}

StringList WrapText(const std::string& text, size_t width) {
  StringList lines;
  // With width 0 no line would take a character and the loop would never end.
  if (width == 0) width = 1;
  std::string rest(text);
  while (!rest.empty()) {
    size_t n = width;
    if (rest.size() > width) {
      // n counts characters; the character "at n" is rest[n - 1].
      while (n > 0 && rest[n - 1] != ' ') --n;
      // A blank found only at the first position (n = 1), or none at all (n = 0), gives a hard
      // cut: " abcdef" at width 4 gives " abc".
      if (n < 2) n = width;
    }
    if (n > rest.size()) n = rest.size();
    AddLine(&lines, rest.substr(0, n));
    // Blanks after the break are dropped: "one   two" at width 5 gives "one  ", then "two".
    rest = Trim(rest.substr(n));
  }
  return lines;
}

std::string CStrToText(const char* s) {
  if (s == nullptr) return std::string();
  size_t n = 0;
  while (n < kMaxText && s[n] != '\0') ++n;
  return std::string(s, n);
}

bool FindExtension(const std::string& name, size_t* dot) {
  size_t d = name.rfind('.');
  if (d == std::string::npos) {
    *dot = 0;
    return false;
  }
  *dot = d;
  // A dot followed by a separator belongs to a directory, so the result is false, yet *dot still
  // holds that dot's position.
  return name.find_first_of("\\/", d + 1) == std::string::npos;
}

std::string ForceExtension(const std::string& name, const std::string& ext) {
  size_t dot;
  // The result is cut to 255 characters after ext is added.
  if (FindExtension(name, &dot)) return Cut(name.substr(0, dot + 1) + ext, kMaxText);
  return Cut(name + "." + ext, kMaxText);
}

std::string IntToStr(long long v) { return std::to_string(v); }

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
std::string Hex(uint32_t v, int digits) {
  std::string s(static_cast<size_t>(digits), '0');
  // Fills from the last digit leftwards, four bits at a time; bits above digits * 4 are dropped.
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kHexDigits[v & 15];
  return s;
}
}  // namespace

std::string Hex2(uint8_t v) { return Hex(v, 2); }
std::string Hex4(uint16_t v) { return Hex(v, 4); }
std::string Hex8(uint16_t high, uint16_t low) {
  return Hex((static_cast<uint32_t>(high) << 16) | low, 8);
}
std::string Hex8(uint32_t v) { return Hex(v, 8); }

std::string TwoDigits(int v) {
  // Only 0..9 get a leading zero; other values come out as std::to_string gives them.
  if (v >= 0 && v < 10) return "0" + std::to_string(v);
  return std::to_string(v);
}

bool StrToInt(const std::string& s, int16_t* value) {
  int32_t v;
  bool ok = ParseNumber(s, &v);
  *value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
  return ok;
}

bool StrToWord(std::string_view s, uint16_t* value) {
  int32_t v;
  bool ok = ParseNumber(s, &v);
  *value = static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu);
  return ok;
}

bool StrToLong(const std::string& s, int32_t* value) { return ParseNumber(s, value); }

uint32_t Crc32Update(const void* data, size_t count, uint32_t start) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t crc = start;
  // There is no inversion before or after, so a piece-by-piece run, each call starting from the
  // last result, equals one call.
  for (size_t i = 0; i < count; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t JamCrc(const std::string& text) {
  std::string lower = LowerCaseAscii(text);
  return Crc32Update(lower.data(), lower.size(), 0xFFFFFFFFu);
}

}  // namespace kes
