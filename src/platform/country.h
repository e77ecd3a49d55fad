// Country conventions from the process locale, the way the program asks for
// them at start: which country the system is set for (a telephone-style
// code, as OS/2 numbered countries), the order and separator of dates, the
// time separator and whether the clock has 12 hours.
//
// The locale name is the first non-empty one of LC_ALL, LC_TIME and LANG.
// Its territory gives the code (fr_FR 33, fr_CA 2, en_US 1, de_CH 41, ...;
// C, POSIX, no territory or an unknown one give 1).  The formats come from
// the locale's own D_FMT / T_FMT when that locale is installed, otherwise
// from a built-in table per country.
#ifndef KESTRUNE_PLATFORM_COUNTRY_H_
#define KESTRUNE_PLATFORM_COUNTRY_H_

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace kes {

// First non-empty of LC_ALL, LC_TIME, LANG; empty when none is set.
std::string LocaleNameFromEnvironment();

// Country code of a locale name such as "fr_BE.UTF-8@euro"; 1 when the name
// has no known territory.
uint16_t CountryCodeForLocale(const std::string& locale_name);

// Built-in conventions of a country code (used when the locale is not
// installed).  Unknown codes get day-month-year with '/' and a 24-hour clock;
// code 1 gets month-day-year and a 12-hour clock.
CountryInfo BuiltinCountryInfo(uint16_t code);

// Reads the date order and separator from a strftime date format ("%d.%m.%Y"
// gives day-month-year and '.').  False when the format shows no usable
// order; *separator is left alone when it is not a single ASCII character.
bool ParseDateFormat(const std::string& d_fmt, int* order, char* separator);
// Reads the separator after the hours and the 12-hour clock from a strftime
// time format; ampm_fmt expands "%r".  False when there is no hour field.
bool ParseTimeFormat(const std::string& t_fmt, const std::string& ampm_fmt, char* separator,
                     bool* clock12);

// Everything together for one locale name.
CountryInfo CountryInfoForLocale(const std::string& locale_name);

// True when the locale named by LC_ALL, LC_CTYPE or LANG (first non-empty)
// uses the UTF-8 character set.
bool LocaleUsesUtf8();

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_COUNTRY_H_
