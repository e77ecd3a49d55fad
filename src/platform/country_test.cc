/*
 * Unit tests for the locale-to-country functions: territory codes, date and time format parsing,
 * the built-in table, whole conventions for a few locales, the order in which environment
 * variables are read, and UTF-8 detection. Tests that read the environment wrap it in
 * ScopedLocaleVars, which clears the four locale variables, sets the requested ones and restores
 * the previous values when the scope ends.
 */
#include "platform/country.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>

namespace kes {
namespace {

// Sets locale variables for one test and puts the old values back.
using Vars = std::map<std::string, std::string>;

// All four variables are saved before any setenv, so the destructor also restores the ones a test
// sets. An unset variable is recorded as nullopt and unset again afterwards.
class ScopedLocaleVars {
 public:
  explicit ScopedLocaleVars(const Vars& values) {
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_CTYPE", "LANG"}) {
      const char* v = getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
      unsetenv(name);
    }
    // An empty value, as in LC_ALL="", leaves the variable defined but empty, and FirstEnv skips
    // it.
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedLocaleVars() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// en_CA gives 1 through the plain "CA" row because only fr_CA has a language-specific key. "fr"
// has no territory and "xx_ZZ" an unknown one, so both give 1.
TEST(CountryTest, CodeFromTerritory) {
  struct Case {
    const char* locale;
    uint16_t code;
  } cases[] = {
      {"fr_FR.UTF-8", 33},
      {"fr_BE", 32},
      {"fr_CA.UTF-8", 2},
      {"en_CA.UTF-8", 1},
      {"fr_CH", 41},
      {"de_CH.UTF-8", 41},
      {"fr_LU@euro", 352},
      {"en_US.UTF-8", 1},
      {"en_GB", 44},
      {"de_DE.utf8", 49},
      {"it_IT", 39},
      {"es_ES", 34},
      {"nl_NL", 31},
      {"nl_BE", 32},
      {"pt_PT", 351},
      {"pt_BR", 55},
      {"sv_SE", 46},
      {"fr_MA", 212},
      {"C", 1},
      {"POSIX", 1},
      {"C.UTF-8", 1},
      {"", 1},
      {"fr", 1},
      {"xx_ZZ", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CountryCodeForLocale(c.locale), c.code) << c.locale;
}

TEST(CountryTest, DateFormats) {
  struct Case {
    const char* fmt;
    bool ok;
    int order;
    char sep;
  } cases[] = {
      {"%d/%m/%Y", true, CountryInfo::kDMY, '/'},
      {"%m/%d/%y", true, CountryInfo::kMDY, '/'},
      {"%d.%m.%Y", true, CountryInfo::kDMY, '.'},
      {"%Y-%m-%d", true, CountryInfo::kYMD, '-'},
      {"%D", true, CountryInfo::kMDY, '/'},
      {"%F", true, CountryInfo::kYMD, '-'},
      {"%e/%m/%Y", true, CountryInfo::kDMY, '/'},
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", true, CountryInfo::kYMD, '#'},  // kept
      {"%A", false, -1, '#'},
      {"", false, -1, '#'},
  };
  // order starts at -1 and sep at '#' so that each case shows which outputs were left untouched. A
  // failed parse keeps both, and the case with the non-ASCII byte after the year field keeps '#'
  // while still finding year-month-day.
  for (const Case& c : cases) {
    int order = -1;
    char sep = '#';
    EXPECT_EQ(ParseDateFormat(c.fmt, &order, &sep), c.ok) << c.fmt;
    EXPECT_EQ(order, c.order) << c.fmt;
    EXPECT_EQ(sep, c.sep) << c.fmt;
  }
}

// %r with an empty ampm format falls back to "%I:%M:%S %p", so it is a 12-hour clock either way.
// "%Hh%M" finds the hour field, but 'h' is rejected as a separator.
TEST(CountryTest, TimeFormats) {
  struct Case {
    const char* fmt;
    const char* ampm;
    bool ok;
    char sep;
    bool clock12;
  } cases[] = {
      {"%H:%M:%S", "", true, ':', false},     {"%T", "", true, ':', false},
      {"%r", "%I:%M:%S %p", true, ':', true}, {"%r", "", true, ':', true},
      {"%l.%M %p", "", true, '.', true},      {"%H.%M.%S", "", true, '.', false},
      {"%Hh%M", "", true, '#', false},        {"", "", false, '#', false},
  };
  for (const Case& c : cases) {
    char sep = '#';
    bool clock12 = false;
    EXPECT_EQ(ParseTimeFormat(c.fmt, c.ampm, &sep, &clock12), c.ok) << c.fmt;
    EXPECT_EQ(sep, c.sep) << c.fmt;
    EXPECT_EQ(clock12, c.clock12) << c.fmt;
  }
}

// These countries give the same conventions whether their locale is
// installed on the machine or not.
TEST(CountryTest, ConventionsOfALocale) {
  // For "C" and "", the 24-hour clock comes from the C locale's own time format, overriding code
  // 1's built-in 12-hour clock.
  struct Case {
    const char* locale;
    CountryInfo info;
  } cases[] = {
      {"fr_FR.UTF-8", {33, CountryInfo::kDMY, '/', ':', false}},
      {"de_DE.UTF-8", {49, CountryInfo::kDMY, '.', ':', false}},
      {"en_US.UTF-8", {1, CountryInfo::kMDY, '/', ':', true}},
      {"en_GB.UTF-8", {44, CountryInfo::kDMY, '/', ':', false}},
      {"C", {1, CountryInfo::kMDY, '/', ':', false}},
      {"", {1, CountryInfo::kMDY, '/', ':', false}},
  };
  for (const Case& c : cases) {
    CountryInfo got = CountryInfoForLocale(c.locale);
    EXPECT_EQ(got.code, c.info.code) << c.locale;
    EXPECT_EQ(got.date_order, c.info.date_order) << c.locale;
    EXPECT_EQ(got.date_separator, c.info.date_separator) << c.locale;
    EXPECT_EQ(got.time_separator, c.info.time_separator) << c.locale;
    EXPECT_EQ(got.clock12, c.info.clock12) << c.locale;
  }
}

// 999 has no row, so it gets the default conventions but keeps its own code.
TEST(CountryTest, BuiltinTable) {
  CountryInfo us = BuiltinCountryInfo(1);
  EXPECT_EQ(us.date_order, CountryInfo::kMDY);
  EXPECT_TRUE(us.clock12);
  CountryInfo de = BuiltinCountryInfo(49);
  EXPECT_EQ(de.date_order, CountryInfo::kDMY);
  EXPECT_EQ(de.date_separator, '.');
  CountryInfo unknown = BuiltinCountryInfo(999);
  EXPECT_EQ(unknown.code, 999);
  EXPECT_EQ(unknown.date_order, CountryInfo::kDMY);
  EXPECT_FALSE(unknown.clock12);
}

// Each block expects a more specific variable to win: LC_TIME over LANG, LC_ALL over both. An
// empty LC_ALL is skipped, and nothing set gives 1. The code is read through
// PosixEnv()->Country(), so the environment layer must follow the same order.
TEST(CountryTest, LocaleVariablesInOrder) {
  {
    ScopedLocaleVars vars(Vars{{"LANG", "fr_FR.UTF-8"}});
    EXPECT_EQ(PosixEnv()->Country().code, 33);
  }
  {
    ScopedLocaleVars vars(Vars{{"LANG", "fr_FR.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}});
    EXPECT_EQ(PosixEnv()->Country().code, 44);
  }
  {
    ScopedLocaleVars vars(
        Vars{{"LANG", "fr_FR.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}});
    EXPECT_EQ(PosixEnv()->Country().code, 49);
  }
  {
    ScopedLocaleVars vars(Vars{{"LANG", "fr_CA.UTF-8"}, {"LC_ALL", ""}});
    EXPECT_EQ(PosixEnv()->Country().code, 2);
  }
  {
    ScopedLocaleVars vars(Vars{});
    EXPECT_EQ(PosixEnv()->Country().code, 1);
  }
}

// Here the chain uses LC_CTYPE, not LC_TIME. LC_ALL="C" overrides a UTF-8 LANG, and a name with
// only an @modifier and no codeset is not UTF-8.
TEST(CountryTest, Utf8Codeset) {
  struct Case {
    Vars vars;
    bool utf8;
  } cases[] = {
      {{{"LANG", "fr_FR.UTF-8"}}, true},
      {{{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", "C"}}, false},
      {{{"LANG", "C"}, {"LC_CTYPE", "de_DE.utf8"}}, true},
      {{{"LANG", "fr_FR.ISO-8859-1"}}, false},
      {{{"LANG", "fr_FR@euro"}}, false},
      {{{"LANG", "C.UTF-8"}}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    ScopedLocaleVars vars(c.vars);
    EXPECT_EQ(LocaleUsesUtf8(), c.utf8);
  }
}

}  // namespace
}  // namespace kes
