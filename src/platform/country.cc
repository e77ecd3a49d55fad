/*
 * Derives a CountryInfo for a locale name in layers. The name's territory gives a country code
 * through kTerritories, and kConventions gives built-in conventions for that code. When newlocale
 * can load the locale, its own strftime date and time formats then override the order, separators
 * and clock. Formats are first expanded (%D, %F, %T, %R, %r) into plain fields, split into
 * conversion letters with the byte after each, and read for field order, separator and hour style.
 * Locale names are split into language, territory and codeset, with any @modifier dropped.
 */
#include "platform/country.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace kes {
namespace {

struct TerritoryCode {
  const char* key;  // "ll_TT" for a language-specific entry, "TT" otherwise
  uint16_t code;
};

// Language-specific entries first: they win over the territory alone.
constexpr TerritoryCode kTerritories[] = {
    {"fr_CA", 2}, {"US", 1},   {"CA", 1},   {"GB", 44},  {"IE", 353}, {"FR", 33},  {"BE", 32},
    {"CH", 41},   {"LU", 352}, {"MC", 377}, {"DE", 49},  {"AT", 43},  {"LI", 423}, {"IT", 39},
    {"ES", 34},   {"NL", 31},  {"PT", 351}, {"BR", 55},  {"SE", 46},  {"DK", 45},  {"NO", 47},
    {"FI", 358},  {"IS", 354}, {"PL", 48},  {"CZ", 420}, {"SK", 421}, {"HU", 36},  {"RO", 40},
    {"GR", 30},   {"TR", 90},  {"RU", 7},   {"UA", 380}, {"JP", 81},  {"KR", 82},  {"CN", 86},
    {"TW", 886},  {"HK", 852}, {"IN", 91},  {"AU", 61},  {"NZ", 64},  {"ZA", 27},  {"MX", 52},
    {"AR", 54},   {"CL", 56},  {"CO", 57},  {"VE", 58},  {"IL", 972}, {"EG", 20},  {"MA", 212},
    {"DZ", 213},  {"TN", 216}, {"SN", 221}, {"CI", 225}, {"BJ", 229}, {"MU", 230}, {"TD", 235},
    {"CM", 237},  {"CG", 242}, {"CD", 243}, {"RW", 250}, {"DJ", 253}, {"HT", 509}, {"SG", 65},
    {"PH", 63},   {"TH", 66},  {"SI", 386}, {"HR", 385}, {"RS", 381}, {"BG", 359}, {"EE", 372},
    {"LV", 371},  {"LT", 370},
};

// One built-in row; order holds a CountryInfo::kMDY, kDMY or kYMD value. Codes with no row keep
// the defaults set in BuiltinCountryInfo.
struct Conventions {
  uint16_t code;
  int order;
  char date_sep;
  char time_sep;
  bool clock12;
};

constexpr Conventions kConventions[] = {
    {1, CountryInfo::kMDY, '/', ':', true},    {2, CountryInfo::kYMD, '-', ':', false},
    {33, CountryInfo::kDMY, '/', ':', false},  {32, CountryInfo::kDMY, '/', ':', false},
    {41, CountryInfo::kDMY, '.', ':', false},  {352, CountryInfo::kDMY, '.', ':', false},
    {44, CountryInfo::kDMY, '/', ':', false},  {353, CountryInfo::kDMY, '/', ':', false},
    {49, CountryInfo::kDMY, '.', ':', false},  {43, CountryInfo::kDMY, '.', ':', false},
    {39, CountryInfo::kDMY, '/', ':', false},  {34, CountryInfo::kDMY, '/', ':', false},
    {31, CountryInfo::kDMY, '-', ':', false},  {351, CountryInfo::kDMY, '-', ':', false},
    {55, CountryInfo::kDMY, '/', ':', false},  {46, CountryInfo::kYMD, '-', ':', false},
    {45, CountryInfo::kDMY, '-', ':', false},  {47, CountryInfo::kDMY, '.', ':', false},
    {358, CountryInfo::kDMY, '.', '.', false}, {354, CountryInfo::kDMY, '.', ':', false},
    {48, CountryInfo::kDMY, '.', ':', false},  {420, CountryInfo::kDMY, '.', ':', false},
    {421, CountryInfo::kDMY, '.', ':', false}, {36, CountryInfo::kYMD, '.', ':', false},
    {7, CountryInfo::kDMY, '.', ':', false},   {81, CountryInfo::kYMD, '/', ':', false},
    {82, CountryInfo::kYMD, '.', ':', false},  {86, CountryInfo::kYMD, '-', ':', false},
    {886, CountryInfo::kYMD, '/', ':', false}, {61, CountryInfo::kDMY, '/', ':', true},
    {64, CountryInfo::kDMY, '/', ':', true},   {27, CountryInfo::kYMD, '/', ':', false},
    {91, CountryInfo::kDMY, '/', ':', true},   {52, CountryInfo::kDMY, '/', ':', false},
    {972, CountryInfo::kDMY, '/', ':', false},
};

struct LocaleParts {
  std::string language;
  std::string territory;
  std::string codeset;
};

// For "fr_BE.UTF-8@euro", "@euro" is cut first, then codeset "UTF-8", language "fr" and territory
// "BE". Case is normalized, so "FR_be" is read the same way. "C.UTF-8" gives language "c" and no
// territory.
LocaleParts SplitLocaleName(const std::string& name) {
  LocaleParts p;
  std::string s = name.substr(0, name.find('@'));
  size_t dot = s.find('.');
  if (dot != std::string::npos) {
    p.codeset = s.substr(dot + 1);
    s.erase(dot);
  }
  size_t us = s.find('_');
  if (us != std::string::npos) {
    p.language = s.substr(0, us);
    p.territory = s.substr(us + 1);
  } else {
    p.language = s;
  }
  for (char& c : p.language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : p.territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return p;
}

// Empty values are skipped, so LC_ALL="" defers to the next name. The result is empty when all
// three are unset or empty.
std::string FirstEnv(const char* a, const char* b, const char* c) {
  for (const char* name : {a, b, c}) {
    const char* v = getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return std::string();
}

// Replaces the composite conversions by their parts so that the fields can
// be read one by one.
std::string ExpandFormat(const std::string& fmt, const std::string& ampm_fmt, int depth = 0) {
  // Flags (E, O, -, _, 0, ^, #) and width digits after % are dropped, so "%Ex %-d" becomes "%x
  // %d". A lone % at the end is copied; a % whose conversion is cut off ends the output. %r
  // expands to ampm_fmt, itself expanded, down to depth 2 so that a format naming %r again cannot
  // recurse forever. With no ampm_fmt it becomes "%I:%M:%S %p".
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      out += fmt[i];
      continue;
    }
    size_t j = i + 1;
    while (j < fmt.size() && std::strchr("EO-_0^#", fmt[j]) != nullptr) ++j;
    while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) ++j;
    if (j >= fmt.size()) break;
    char conv = fmt[j];
    switch (conv) {
      case 'D':
        out += "%m/%d/%y";
        break;
      case 'F':
        out += "%Y-%m-%d";
        break;
      case 'T':
        out += "%H:%M:%S";
        break;
      case 'R':
        out += "%H:%M";
        break;
      case 'r':
        out +=
            depth < 2 && !ampm_fmt.empty() ? ExpandFormat(ampm_fmt, "", depth + 1) : "%I:%M:%S %p";
        break;
      default:
        out += '%';
        out += conv;
    }
    i = j;
  }
  return out;
}

// One field of a format: its conversion letter and the byte after it.
struct Field {
  char conv;
  size_t end;  // index just after the conversion
};

// Expects an expanded format: each % takes the very next byte as its conversion, with no flag
// handling. "%d.%m" gives {d,2} and {m,5}; a % in the last byte is ignored.
std::vector<Field> Fields(const std::string& fmt) {
  std::vector<Field> fields;
  for (size_t i = 0; i + 1 < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    fields.push_back({fmt[i + 1], i + 2});
    ++i;
  }
  return fields;
}

// Accepts one byte that is neither a letter, a digit, '%' nor at or above 0x80. On any of those,
// or at the end of the format, *sep is untouched and the result is false.
bool SingleAsciiSeparator(const std::string& fmt, size_t pos, char* sep) {
  if (pos >= fmt.size()) return false;
  unsigned char c = static_cast<unsigned char>(fmt[pos]);
  if (c == '%' || c >= 0x80 || std::isalnum(c)) return false;
  *sep = static_cast<char>(c);
  return true;
}

}  // namespace

std::string LocaleNameFromEnvironment() { return FirstEnv("LC_ALL", "LC_TIME", "LANG"); }

// Language-specific keys are tried first, so fr_CA gives 2 while en_CA only matches "CA" and gives
// 1. Names with no territory (C, POSIX, "fr", "") and unknown territories give 1.
uint16_t CountryCodeForLocale(const std::string& locale_name) {
  LocaleParts p = SplitLocaleName(locale_name);
  if (p.territory.empty()) return 1;
  std::string specific = p.language + "_" + p.territory;
  for (const TerritoryCode& t : kTerritories) {
    if (specific == t.key) return t.code;
  }
  for (const TerritoryCode& t : kTerritories) {
    if (p.territory == t.key) return t.code;
  }
  return 1;
}

// Starts from day-month-year, '/', ':' and a 24-hour clock, then copies the first kConventions row
// with this code. 999 has no row and keeps the defaults, with code 999.
CountryInfo BuiltinCountryInfo(uint16_t code) {
  CountryInfo info;
  info.code = code;
  info.date_order = CountryInfo::kDMY;
  info.date_separator = '/';
  info.time_separator = ':';
  info.clock12 = false;
  for (const Conventions& c : kConventions) {
    if (c.code == code) {
      info.date_order = c.order;
      info.date_separator = c.date_sep;
      info.time_separator = c.time_sep;
      info.clock12 = c.clock12;
      break;
    }
  }
  return info;
}

// Only the first date field of each kind counts, and the kinds must come in exactly MDY, DMY or
// YMD order. Otherwise (for example "%A" or an empty format) the result is false and *order is
// untouched. The separator is the byte after the first date field: for "%d.%m.%Y", first_end is 2,
// which gives '.'. Order is reported even when that byte is not a usable separator.
bool ParseDateFormat(const std::string& d_fmt, int* order, char* separator) {
  std::string fmt = ExpandFormat(d_fmt, "");
  std::string seq;  // 'D', 'M', 'Y' in the order of the format
  size_t first_end = std::string::npos;
  for (const Field& f : Fields(fmt)) {
    char kind = 0;
    if (f.conv == 'd' || f.conv == 'e') kind = 'D';
    if (f.conv == 'm' || f.conv == 'b' || f.conv == 'B' || f.conv == 'h') kind = 'M';
    if (f.conv == 'y' || f.conv == 'Y' || f.conv == 'C' || f.conv == 'G') kind = 'Y';
    if (kind == 0 || seq.find(kind) != std::string::npos) continue;
    if (seq.empty()) first_end = f.end;
    seq += kind;
  }
  int o;
  if (seq == "MDY") {
    o = CountryInfo::kMDY;
  } else if (seq == "DMY") {
    o = CountryInfo::kDMY;
  } else if (seq == "YMD") {
    o = CountryInfo::kYMD;
  } else {
    return false;
  }
  *order = o;
  if (first_end != std::string::npos) SingleAsciiSeparator(fmt, first_end, separator);
  return true;
}

bool ParseTimeFormat(const std::string& t_fmt, const std::string& ampm_fmt, char* separator,
                     bool* clock12) {
  std::string fmt = ExpandFormat(t_fmt, ampm_fmt);
  for (const Field& f : Fields(fmt)) {
    if (f.conv == 'H' || f.conv == 'k' || f.conv == 'I' || f.conv == 'l') {
      *clock12 = f.conv == 'I' || f.conv == 'l';
      SingleAsciiSeparator(fmt, f.end, separator);
      return true;
    }
  }
  return false;
}

// An empty name is read as "C". The built-in values are the baseline: a loaded locale replaces
// only what its formats parse, and a locale that cannot be loaded leaves them as they are. This is
// how "C", code 1, ends with a 24-hour clock instead of the built-in 12-hour one.
CountryInfo CountryInfoForLocale(const std::string& locale_name) {
  uint16_t code = CountryCodeForLocale(locale_name);
  CountryInfo info = BuiltinCountryInfo(code);
  std::string name = locale_name.empty() ? "C" : locale_name;
  locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    const char* d_fmt = nl_langinfo_l(D_FMT, loc);
    const char* t_fmt = nl_langinfo_l(T_FMT, loc);
    const char* ampm = nl_langinfo_l(T_FMT_AMPM, loc);
    ParseDateFormat(d_fmt ? d_fmt : "", &info.date_order, &info.date_separator);
    ParseTimeFormat(t_fmt ? t_fmt : "", ampm ? ampm : "", &info.time_separator, &info.clock12);
    freelocale(loc);
  }
  return info;
}

// Reads LC_CTYPE rather than LC_TIME. The codeset is lower-cased with '-' and '_' removed, so
// "UTF-8", "utf8" and "UTF_8" all match; a name with no codeset, such as "fr_FR@euro", gives
// false.
bool LocaleUsesUtf8() {
  LocaleParts p = SplitLocaleName(FirstEnv("LC_ALL", "LC_CTYPE", "LANG"));
  std::string cs;
  for (char c : p.codeset) {
    if (c != '-' && c != '_') cs += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return cs == "utf8";
}

}  // namespace kes
