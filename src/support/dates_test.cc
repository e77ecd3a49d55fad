/*
 * Checks address parsing, the calendar, the date and time masks, FTS date texts and the country
 * settings against fixed cases. For day numbers it checks every day from 1600 to 3999. Tests that
 * read the clock or the country set them through test::FakeEnv. The country test puts back the
 * global masks it changes.
 */
#include "support/dates.h"

#include <gtest/gtest.h>

#include "util/fake_env.h"

namespace kes {
namespace {

TEST(AddressTest, Parse) {
  struct Case {
    std::string text;
    bool ok;
    FidoAddress address;
  } cases[] = {
      {"2:999/100", true, {2, 999, 100, 0}},           {"2:999/100.5", true, {2, 999, 100, 5}},
      {" 2 : 999 / 100 . 5 ", true, {2, 999, 100, 5}}, {"2:999", false, {2, 999, 65535, 0}},
      {"999/100", false, {65535, 65535, 65535, 0}},    {"2:x/100.1", false, {2, 65535, 100, 1}},
      {"", false, {65535, 65535, 65535, 0}},
  };
  // With no separator, the whole text becomes the first part. So "999/100" fails as a zone and
  // leaves net and node empty, all three giving 65535. Blanks around the parts are accepted.
  for (const Case& c : cases) {
    // Starting every field at 9 shows that each field is written even on failure: unread parts as
    // 65535 and a missing point as 0.
    FidoAddress a{9, 9, 9, 9};
    EXPECT_EQ(ParseAddress(c.text, &a), c.ok) << c.text;
    EXPECT_EQ(a, c.address) << c.text << " -> " << AddressToText(a);
  }
  // The point is written even when it is 0.
  EXPECT_EQ(AddressToText({2, 999, 100, 0}), "2:999/100.0");
}

TEST(CalendarTest, TwoDigitYearWindow) {
  EXPECT_EQ(ExpandYear(0), 2000);
  EXPECT_EQ(ExpandYear(26), 2026);
  EXPECT_EQ(ExpandYear(79), 2079);
  EXPECT_EQ(ExpandYear(80), 1980);
  EXPECT_EQ(ExpandYear(96), 1996);
  EXPECT_EQ(ExpandYear(99), 1999);
  // Years of 100 and above are left unchanged.
  EXPECT_EQ(ExpandYear(100), 100);
  EXPECT_EQ(ExpandYear(2026), 2026);

  EXPECT_EQ(DayNumber(15, 6, 96), DayNumber(15, 6, 1996));
  EXPECT_EQ(DayNumber(15, 6, 26), DayNumber(15, 6, 2026));
  // A two-digit year passes through the window here, so year 0 counts as 2000.
  EXPECT_EQ(DaysInMonth(2, 0), 29);   // 2000
  EXPECT_EQ(DaysInMonth(2, 24), 29);  // 2024
  EXPECT_EQ(DaysInMonth(2, 96), 29);  // 1996
  EXPECT_TRUE(ValidDate(29, 2, 24));
}

TEST(CalendarTest, LeapYears) {
  EXPECT_TRUE(IsLeapYear(1996));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
  // 4000 is divisible by 400 but is still not a leap year here.
  EXPECT_FALSE(IsLeapYear(4000));
  EXPECT_FALSE(IsLeapYear(2023));
}

TEST(CalendarTest, DayNumbers) {
  // The January–February special case joins the general formula at 29 February (59) and 1 March
  // (60).
  EXPECT_EQ(DayNumber(1, 1, 1600), 0);
  EXPECT_EQ(DayNumber(29, 2, 1600), 59);
  EXPECT_EQ(DayNumber(1, 3, 1600), 60);
  EXPECT_EQ(DayNumber(1, 1, 1970), kDayNumber1970);
  // 1900 is not a leap year, but 2000 is.
  EXPECT_EQ(DayNumber(29, 2, 1900), -1);
  EXPECT_NE(DayNumber(29, 2, 2000), -1);
  // Both ends of the range are checked: 1599 and 4000 are rejected.
  EXPECT_EQ(DayNumber(1, 1, 1599), -1);
  EXPECT_EQ(DayNumber(1, 1, 4000), -1);
  EXPECT_EQ(DayNumber(0, 1, 2000), -1);
  EXPECT_EQ(DayNumber(1, 13, 2000), -1);
  EXPECT_EQ(DayNumber(31, 4, 2000), -1);
  EXPECT_EQ(DaysInMonth(13, 2000), 0);

  int d, m, y;
  // A negative day number sets all three outputs to 0.
  DayNumberToDate(-1, &d, &m, &y);
  EXPECT_EQ(d + m + y, 0);
}

// Every day of the valid range converts to the next day number and back.
TEST(CalendarTest, DayNumberRoundTripOverTheWholeRange) {
  // expected grows by exactly one per day, so the loop proves day numbers have no gap or repeat.
  // ASSERT stops at the first wrong day instead of reporting hundreds of thousands of failures.
  int32_t expected = 0;
  for (int y = 1600; y <= 3999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(m, y); ++d) {
        int32_t n = DayNumber(d, m, y);
        ASSERT_EQ(n, expected) << d << "." << m << "." << y;
        int dd, mm, yy;
        DayNumberToDate(n, &dd, &mm, &yy);
        ASSERT_TRUE(dd == d && mm == m && yy == y) << n;
        ++expected;
      }
    }
  }
}

TEST(CalendarTest, SecondsOfTheDay) {
  // 13*3600 + 5*60 + 9 = 47109.
  EXPECT_EQ(TimeToSeconds(13, 5, 9), 47109);
  EXPECT_EQ(TimeToSeconds(24, 0, 1), 1);
  EXPECT_EQ(TimeToSeconds(23, 59, 60), 0);
  int h, m, s;
  SecondsToTime(47109, &h, &m, &s);
  EXPECT_TRUE(h == 13 && m == 5 && s == 9);
  SecondsToTime(-1, &h, &m, &s);
  EXPECT_TRUE(h == 0 && m == 0 && s == 0);
}

TEST(MaskTest, FormatDate) {
  struct Case {
    std::string mask;
    int d, m, y;
    std::string out;
  } cases[] = {
      {"jj/mm/aa", 5, 3, 1997, "05/03/97"}, {"mm-jj-aaaa", 5, 3, 1997, "03-05-1997"},
      {"JJ.MM.AA", 5, 3, 2005, " 5. 3.05"},  // the run shows the last digits
      {"jJ/mm/aa", 5, 3, 2005, "05/03/05"}, {"aaaaa", 1, 1, 1997, "01997"},
      {"Le jj", 7, 1, 2000, "Le 07"},       {"no fields", 1, 1, 2000, "no fields"},
  };
  // In "aaaaa" the year 1997 is padded with '0', and upper-case runs are padded with blanks. The
  // mixed run "jJ" is one field, padded according to the case of each position.
  for (const Case& c : cases) EXPECT_EQ(FormatDate(c.mask, c.d, c.m, c.y), c.out) << c.mask;
  // For no date (-1), letters of both cases are blanked.
  EXPECT_EQ(FormatDayNumber("jj/MM/aa", -1), "  /  /  ");
  EXPECT_EQ(FormatDayNumber("jj/mm/aa", DayNumber(31, 12, 1999)), "31/12/99");
}

TEST(MaskTest, FormatTime) {
  struct Case {
    std::string mask;
    int32_t seconds;
    std::string out;
  } cases[] = {
      {"hh:mm:ss", TimeToSeconds(10, 20, 30), "10:20:30"},
      {"hh:mm:sst", TimeToSeconds(13, 5, 9), "01:05:09p"},
      {"hh:mm:sst", TimeToSeconds(0, 0, 0), "12:00:00a"},
      {"hh:mm:sst", TimeToSeconds(12, 30, 0), "12:30:00p"},
      {"hh:mm:sst", TimeToSeconds(11, 59, 59), "11:59:59a"},
      {"HH:mm te", TimeToSeconds(9, 7, 0), " 9:07 am"},
      {"hh.mm", TimeToSeconds(23, 45, 0), "23.45"},
      {"hh:mm:ss", -1, "  :  :  "},
  };
  // The 't' cases cover the edges of the 12-hour rule: 0 h becomes 12a, 12 h stays 12p and 13 h
  // becomes 01p. In " 9:07 am" the 'e' has become the 'm'.
  for (const Case& c : cases) EXPECT_EQ(FormatTime(c.mask, c.seconds), c.out) << c.mask;
}

TEST(FtsDateTest, FromUnixTime) {
  // 1772705130 is 20517 days plus 36330 seconds, which is 10:05:30 on 5 March 2026.
  EXPECT_EQ(UnixToFtsDate(0), "01 jan 70  00:00:00");
  EXPECT_EQ(UnixToFtsDate(1772705130u), "05 mar 26  10:05:30");
  EXPECT_EQ(UnixToFtsDate(0xFFFFFFFFu), "07 feb 06  06:28:15");
}

TEST(FtsDateTest, ToUnixTime) {
  struct Case {
    std::string text;
    uint32_t unix_time;
  } cases[] = {
      {"01 Jan 1970  00:00:10", 10},
      {"01 Jan 70  00:00:10", 3155760010u},  // 2070
      {"05 Mar 26  10:05:30", 1772705130u},  // two-digit year of this century
      {"05 MAR 2026  10:05:30", 1772705130u},
      {" 5 Mar 26  10:05:30", 1772705130u},
      {"31 Dec 79  23:59:59", 3471292799u},  // 2079
      {"01 Jan 80  00:00:00", 315532800u},   // 1980
      {"07 Feb 2106  06:28:15", 0xFFFFFFFFu},
      // Outside the 32-bit range or no valid date: the time of day only.
      {"07 Feb 2106  06:28:16", 23296},
      {"01 Jan 2200  00:01:00", 60},
      {"31 Dec 1969  23:59:59", 86399},
      {"01 Foo 96  01:00:00", 3600},
      {"30 Feb 96  00:00:05", 5},
      // Unreadable numbers count as the position where reading failed (1).
      {"", 3661},
  };
  // "01 Jan 70" reads as 2070: 36525 days times 86400, plus 10, gives 3155760010. The empty text
  // gives day, hours, minutes and seconds of 1 and month 0, so there is no date and only 1:01:01 =
  // 3661 remains.
  for (const Case& c : cases) EXPECT_EQ(FtsDateToUnix(c.text), c.unix_time) << c.text;
  // The two-digit year of the text covers 1980 to 2079.
  for (uint32_t t : {315532800u, 951782400u, 1772705130u, 3471292799u}) {
    // Outside that window a two-digit year reads back in another century. For example, 0xFFFFFFFF
    // is written with year 06 and would read back as 2006.
    EXPECT_EQ(FtsDateToUnix(UnixToFtsDate(t)), t) << UnixToFtsDate(t);
  }
}

TEST(FtsDateTest, NowUsesTheClock) {
  test::FakeEnv env;
  // The clock is set to 5 March 1997 10:20:30 and 50 hundredths. The hundredths do not appear in
  // the 19-character text.
  env.SetTime({1997, 3, 5, 10, 20, 30, 50});
  EXPECT_EQ(FtsDateNow(), "05 Mar 97  10:20:30");
  EXPECT_EQ(FtsDateNow().size(), 19u);
  EXPECT_EQ(Today(), DayNumber(5, 3, 1997));
  EXPECT_EQ(NowSeconds(), TimeToSeconds(10, 20, 30));
}

TEST(CountryTest, ApplyCountrySettings) {
  test::FakeEnv env;
  struct Case {
    CountryInfo info;
    bool french;
    std::string date_mask, time_mask;
  } cases[] = {
      {{33, CountryInfo::kDMY, '/', ':', false}, true, "jj/mm/aa", "hh:mm:ss"},
      {{1, CountryInfo::kMDY, '/', ':', true}, false, "mm/jj/aa", "hh:mm:sst"},
      {{49, CountryInfo::kDMY, '.', ':', false}, false, "jj.mm.aa", "hh:mm:ss"},
      {{2, CountryInfo::kYMD, '-', ':', false}, true, "aa-mm-jj", "hh:mm:ss"},
      {{358, CountryInfo::kDMY, '.', '.', false}, false, "jj.mm.aa", "hh.mm.ss"},
      {{32, 7, '/', ':', false}, true, "jj/mm/aa", "hh:mm:ss"},
  };
  // Code 32 with the unknown order 7 falls back to "jj/mm/aa" and still counts as French. The
  // clock12 case appends the 't'.
  for (const Case& c : cases) {
    env.SetCountry(c.info);
    EXPECT_EQ(ApplyCountrySettings(), c.french) << c.info.code;
    EXPECT_EQ(CountryCode, c.info.code);
    EXPECT_EQ(DateMask, c.date_mask) << c.info.code;
    EXPECT_EQ(TimeMask, c.time_mask) << c.info.code;
  }
  // DateMask, TimeMask and CountryCode are globals, so their defaults are put back for the other
  // tests.
  DateMask = "jj/mm/aa";
  TimeMask = "hh:mm:ss";
  CountryCode = 1;
}

TEST(CountryTest, FrenchCountryCodes) {
  int count = 0;
  // Scanning all 65536 codes finds exactly 16 French ones, so the list holds no other code.
  for (int code = 0; code < 65536; ++code) count += IsFrenchCountryCode(code);
  EXPECT_EQ(count, 16);
  for (uint16_t code : {2, 32, 33, 40, 212, 213, 216, 221, 225, 229, 230, 235, 237, 242, 250, 253})
    EXPECT_TRUE(IsFrenchCountryCode(code)) << code;
  EXPECT_FALSE(IsFrenchCountryCode(41));  // Switzerland
  EXPECT_FALSE(IsFrenchCountryCode(1));
}

}  // namespace
}  // namespace kes
