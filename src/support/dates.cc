/*
 * Converts between calendar dates, day numbers counted from 1 January 1600 and seconds of the day.
 * It also fills date and time masks, reads and writes the FTS-0001 date texts of message headers,
 * parses network addresses and derives the masks from the system's country settings. DayNumber and
 * DayNumberToDate both pass two-digit years through ExpandYear, and FTS texts go through them with
 * kDayNumber1970 as the offset to Unix time. DateMask, TimeMask and CountryCode are shared
 * globals: ApplyCountrySettings writes them and callers pass the masks to FormatDate and
 * FormatTime. The clock and the country come from GetEnv().
 */
#include "support/dates.h"

#include <cstring>
#include <string_view>

#include "support/text.h"

namespace kes {

// In a date mask, runs of j, m and a receive the day, month and year. In a time mask, runs of h, m
// and s receive hours, minutes and seconds (see FillField).
std::string DateMask = "jj/mm/aa";
std::string TimeMask = "hh:mm:ss";
uint16_t CountryCode = 1;

namespace {

// These capitalised names are used by FtsDateNow. UnixToFtsDate writes the lower-case
// kMonthAbbreviations instead, so the two producers differ in case.
constexpr const char* kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthAbbreviations[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
// Each name starts one place after a '*', at 1-based positions 2, 6, ..., 46. FtsDateToUnix
// computes (position + 2) / 4 from this, giving 1 for JAN, 12 for DEC and 0 (no month) when Pos
// finds nothing.
constexpr char kMonthLookup[] = "*JAN*FEB*MAR*APR*MAY*JUN*JUL*AUG*SEP*OCT*NOV*DEC";
// FormatTime writes one of these letters over the 't' of a time mask: the first before noon, the
// second from noon on.
constexpr char kAmLetter = 'a';
constexpr char kPmLetter = 'p';
constexpr int32_t kSecondsPerDay = 86400;

// These case helpers work on ASCII only and do not depend on the C locale.
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Writes value into the first run of letter (lower case searched first, then
// upper case), digits from the right; a lower-case position without a digit
// gets '0', an upper-case one a blank.
void FillField(std::string* mask, char letter, long value) {
  size_t start = mask->find(letter);
  if (start == std::string::npos) start = mask->find(Upper(letter));
  if (start == std::string::npos) return;
  // The run is scanned case-insensitively, so a mixed run such as "jJ" is one field. The run ends
  // at the first character that is not the letter.
  size_t end = start;
  while (end < mask->size() && Lower((*mask)[end]) == letter) ++end;
  // Only the magnitude is written, and digits are placed from the right. A number longer than its
  // run therefore loses its leading digits: 1997 in "aa" gives "97", while 1997 in "aaaaa" gives
  // "01997".
  std::string digits = std::to_string(value < 0 ? -value : value);
  size_t left = digits.size();
  for (size_t p = end; p > start; --p) {
    char& c = (*mask)[p - 1];
    if (left > 0) {
      c = digits[--left];
    } else {
      c = IsLower(c) ? '0' : ' ';
    }
  }
}

void BlankLetters(std::string* mask, const char* letters) {
  for (char& c : *mask) {
    // Every character whose lower case is among letters is blanked, whether it belongs to a field
    // or to literal text.
    if (std::strchr(letters, Lower(c)) != nullptr) c = ' ';
  }
}

// Position (1-based) of needle in haystack, 0 when absent or empty.
size_t Pos(const std::string& needle, const std::string& haystack) {
  if (needle.empty()) return 0;
  size_t p = haystack.find(needle);
  return p == std::string::npos ? 0 : p + 1;
}

// "dd Mon yy  hh:mm:ss".  Every message read gets its date from here, so
// it is built in place; every number has two digits (day 1..31, the year
// and the time of day modulo 100).
std::string FtsText(int day, const char* month_name, int year, int32_t seconds) {
  int h, m, s;
  SecondsToTime(seconds, &h, &m, &s);
  std::string out;
  out.reserve(20);
  auto two = [&out](int v) {
    // Only the last two digits are kept, so year 1997 is written 97 and 2106 is written 06.
    v %= 100;
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
  };
  two(day);
  out += ' ';
  out += month_name;
  out += ' ';
  two(year);
  out += "  ";
  two(h);
  out += ':';
  two(m);
  out += ':';
  two(s);
  return out;
}

}  // namespace

// ---- addresses ----

bool ParseAddress(std::string_view text, FidoAddress* address) {
  // Each part is read even after an earlier part fails, so every field gets written; ok only
  // records whether all parts succeeded.
  bool ok = true;
  std::string_view part, rest;
  auto read = [&](uint16_t* field) {
    if (!StrToWord(part, field)) {
      *field = 65535;
      ok = false;
    }
  };
  // Each SplitView cuts at the first separator: the zone comes before ':', the net before '/' and
  // the node before '.'. Whatever remains after that is the point.
  SplitView(text, &part, &rest, ':');
  read(&address->Zone);
  SplitView(rest, &part, &rest, '/');
  read(&address->Net);
  SplitView(rest, &part, &rest, '.');
  read(&address->Node);
  // When there is no '.' part, rest is empty and the point is 0 rather than an error.
  if (rest.empty()) {
    address->Point = 0;
  } else {
    part = rest;
    read(&address->Point);
  }
  return ok;
}

std::string AddressToText(const FidoAddress& a) {
  return IntToStr(a.Zone) + ":" + IntToStr(a.Net) + "/" + IntToStr(a.Node) + "." +
         IntToStr(a.Point);
}

// ---- calendar ----

int ExpandYear(int year) {
  if (year >= 0 && year < 80) return 2000 + year;
  if (year >= 80 && year < 100) return 1900 + year;
  // Negative years and years of 100 and above are returned unchanged.
  return year;
}

bool IsLeapYear(int year) {
  if (year % 4 != 0) return false;
  // A year divisible by 4000 is not a leap year here, an extra rule on top of the Gregorian ones.
  if (year % 4000 == 0) return false;
  if (year % 100 != 0) return true;
  return year % 400 == 0;
}

int DaysInMonth(int month, int year) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      // February expands a two-digit year first, so DaysInMonth(2, 0) counts for 2000 and gives
      // 29.
      return IsLeapYear(ExpandYear(year)) ? 29 : 28;
    default:
      // An unknown month gives 0 days, which makes ValidDate fail for every day of that month.
      return 0;
  }
}

bool ValidDate(int day, int month, int year) {
  year = ExpandYear(year);
  return year >= 1600 && year <= 3999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(month, year);
}

int32_t DayNumber(int day, int month, int year) {
  year = ExpandYear(year);
  if (!ValidDate(day, month, year)) return -1;
  // The formula below counts from 1 March 1600, so January and February 1600 come before its start
  // and are counted directly. For example, 1 January gives 0 and 29 February gives 59.
  if (year == 1600 && month <= 2) return month == 1 ? day - 1 : day + 30;
  // The year is shifted to begin in March, so the leap day falls at the end of it. March becomes
  // month 0 and February becomes month 11 of the previous year.
  int32_t m = month, y = year;
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  y -= 1600;
  // 1461 is the days in four years and 146097 the days in 400 years. (153*m+2)/5 gives the days of
  // the shifted year before month m; for April, m=1 gives 31. The +59 makes 1 March 1600 (y=0,
  // m=0, day 1) day 60. For 1 January 1970: m=10 and y=369, so 25202 + 109572 + 306 + 1 + 59 =
  // 135140, which is kDayNumber1970.
  return ((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 + (153 * m + 2) / 5 + day + 59;
}

void DayNumberToDate(int32_t n, int* day, int* month, int* year) {
  if (n < 0) {
    *day = *month = *year = 0;
    return;
  }
  if (n < 60) {  // January and February 1600
    *year = 1600;
    if (n < 31) {
      *month = 1;
      *day = n + 1;
    } else {
      *month = 2;
      *day = n - 30;
    }
    return;
  }
  // Inverse of DayNumber, with years starting on 1 March 1600.
  int64_t t = static_cast<int64_t>(n) - 59;  // day of the year counted from March, plus the
                                             // days of earlier years
  int64_t c = (4 * t - 1) / 146097;          // centuries
  // c counts whole centuries of 146097/4 days, then y counts the years of 1461/4 days within the
  // century and m the months of 153/5 days within the year. Each remainder step recovers the day.
  // Trace for n = 60: t = 1, c = 0, y = 0, m = 0, d = 1, which gives 1 March 1600.
  int64_t r = 4 * t - 1 - 146097 * c;
  int64_t d = r / 4;
  int64_t y = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * y;
  d = (d + 4) / 4;
  int64_t m = (5 * d - 3) / 153;
  d = 5 * d - 3 - 153 * m;
  d = (d + 5) / 5;
  y = 100 * c + y;
  // m still counts from March here: 0..9 are March to December, and 10 and 11 are January and
  // February of the next calendar year.
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  *day = static_cast<int>(d);
  *month = static_cast<int>(m);
  *year = static_cast<int>(y + 1600);
}

int32_t Today() {
  LocalTime now = GetEnv()->Now();
  return DayNumber(now.day, now.month, now.year);
}

int32_t TimeToSeconds(int hours, int minutes, int seconds) {
  // Hours wrap at 24 and the total wraps at one day: 24:00:01 gives 1 and 23:59:60 gives 0.
  return ((hours % 24) * 3600 + minutes * 60 + seconds) % kSecondsPerDay;
}

void SecondsToTime(int32_t n, int* hours, int* minutes, int* seconds) {
  // -1 (no time) comes out as 00:00:00.
  if (n < 0) {
    *hours = *minutes = *seconds = 0;
    return;
  }
  *hours = n / 3600;
  *minutes = (n - 3600 * *hours) / 60;
  *seconds = n % 60;
}

int32_t NowSeconds() {
  LocalTime now = GetEnv()->Now();
  return TimeToSeconds(now.hour, now.minute, now.second);
}

// ---- masks ----

std::string FormatDate(const std::string& mask, int day, int month, int year) {
  std::string out(mask);
  // Only the first run of each letter is filled, with a lower-case run taken before an upper-case
  // one. Filled runs become digits, so later fills cannot mistake them for letters.
  FillField(&out, 'm', month);
  FillField(&out, 'j', day);
  FillField(&out, 'a', year);
  return out;
}

std::string FormatDayNumber(const std::string& mask, int32_t day_number) {
  // -1 (no date) blanks every j, m and a, in either case, instead of converting.
  if (day_number == -1) {
    std::string out(mask);
    BlankLetters(&out, "mja");
    return out;
  }
  int d, m, y;
  DayNumberToDate(day_number, &d, &m, &y);
  return FormatDate(mask, d, m, y);
}

std::string FormatTime(const std::string& mask, int32_t seconds) {
  std::string out(mask);
  int h, m, s;
  SecondsToTime(seconds, &h, &m, &s);
  size_t e_pos = std::string::npos;
  // A 't' selects the 12-hour clock and becomes a or p. The hours then run 12, 1..11: 0 h shows as
  // 12 with a, and 13 h shows as 01 with p.
  size_t t_pos = out.find('t');
  if (t_pos != std::string::npos) {
    out[t_pos] = h < 12 ? kAmLetter : kPmLetter;
    if (h == 0) {
      h = 12;
    } else if (h > 12) {
      h -= 12;
    }
    // The 'e' is turned into 'm' only after the minutes are filled. This lets "te" print am or pm
    // without FillField taking that 'm' for the minutes field.
    e_pos = out.find('e');
  }
  if (seconds == -1) {
    BlankLetters(&out, "hms");
  } else {
    FillField(&out, 'h', h);
    FillField(&out, 'm', m);
    FillField(&out, 's', s);
  }
  if (e_pos != std::string::npos) out[e_pos] = 'm';
  return out;
}

// ---- FTS-0001 date texts ----

std::string FtsDateNow() {
  LocalTime now = GetEnv()->Now();
  // A month outside 1..12 from the clock falls back to January, which keeps the table index within
  // 0..11.
  int month = now.month >= 1 && now.month <= 12 ? now.month : 1;
  return FtsText(now.day, kEnglishMonths[month - 1], now.year,
                 TimeToSeconds(now.hour, now.minute, now.second));
}

std::string UnixToFtsDate(uint32_t unix_seconds) {
  int d, m, y;
  // Days since 1970 plus kDayNumber1970 give the day number, and the remainder is the time of day.
  // For 0xFFFFFFFF this is 49710 days and 23295 seconds, which is 7 February 2106 06:28:15.
  DayNumberToDate(static_cast<int32_t>(unix_seconds / kSecondsPerDay) + kDayNumber1970, &d, &m, &y);
  return FtsText(d, kMonthAbbreviations[m - 1], y,
                 static_cast<int32_t>(unix_seconds % kSecondsPerDay));
}

// A date the 32-bit Unix time cannot hold (before 1970, after 7 February
// 2106 06:28:15) or no valid date at all keeps only its time of day, on
// 1 January 1970.
uint32_t FtsDateToUnix(const std::string& text) {
  std::string part, rest;
  int16_t day, year, hours, minutes, seconds;
  // Some programs write a one-digit day after a blank (" 5 Mar 97"): without
  // the leading blank the day is still the first word.
  SplitAt(Trim(text), &part, &rest, ' ');
  StrToInt(part, &day);
  SplitAt(rest, &part, &rest, ' ');
  // Upper-casing the word lets any case of the month name match kMonthLookup.
  int month = static_cast<int>((Pos(UpperCase(part), kMonthLookup) + 2) / 4);
  SplitAt(rest, &part, &rest, ' ');
  StrToInt(part, &year);
  SplitAt(rest, &part, &rest, ':');
  StrToInt(part, &hours);
  SplitAt(rest, &part, &rest, ':');
  StrToInt(part, &minutes);
  StrToInt(rest, &seconds);

  int64_t time_of_day = TimeToSeconds(hours, minutes, seconds);
  // C++ remainders keep the sign, so negative numbers in the text could give a negative time of
  // day; such a time is taken as 0.
  if (time_of_day < 0) time_of_day = 0;
  // A bad day, an unknown month (0) or a year outside 1600..3999 after the window gives -1, and
  // days then stays 0.
  int32_t n = DayNumber(day, month, ExpandYear(year));
  int64_t days = n == -1 ? 0 : n - kDayNumber1970;
  int64_t total = days * kSecondsPerDay + time_of_day;
  // For example, "07 Feb 2106  06:28:16" is one second past 0xFFFFFFFF and keeps only 23296. "31
  // Dec 1969" gives days = -1 and keeps only 86399.
  if (days < 0 || total > 0xFFFFFFFFll) total = time_of_day;
  return static_cast<uint32_t>(total);
}

// ---- country ----

bool IsFrenchCountryCode(uint16_t code) {
  static constexpr uint16_t kFrench[] = {2,   32,  33,  40,  212, 213, 216, 221,
                                         225, 229, 230, 235, 237, 242, 250, 253};
  // This is a linear search over the 16 codes.
  for (uint16_t c : kFrench) {
    if (c == code) return true;
  }
  return false;
}

bool ApplyCountrySettings() {
  CountryInfo info = GetEnv()->Country();
  CountryCode = info.code;
  // Both masks use the system's separators, and date_order decides the order of the j, m and a
  // runs.
  std::string ds(1, info.date_separator);
  switch (info.date_order) {
    case CountryInfo::kMDY:
      DateMask = "mm" + ds + "jj" + ds + "aa";
      break;
    case CountryInfo::kDMY:
      DateMask = "jj" + ds + "mm" + ds + "aa";
      break;
    case CountryInfo::kYMD:
      DateMask = "aa" + ds + "mm" + ds + "jj";
      break;
    // An unknown order falls back to the default mask with '/', whatever the separator is.
    default:
      DateMask = "jj/mm/aa";
  }
  std::string ts(1, info.time_separator);
  TimeMask = "hh" + ts + "mm" + ts + "ss";
  // A trailing 't' makes FormatTime use the 12-hour clock with an a or p letter.
  if (info.clock12) TimeMask += "t";
  return IsFrenchCountryCode(info.code);
}

}  // namespace kes
