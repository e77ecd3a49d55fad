// Network addresses, calendar arithmetic, date and time masks and the
// FTS-0001 date texts of message headers.
//
// Two-digit years: a year given below 100 means 2000 + year below 80 and
// 1900 + year from 80 on (96 is 1996, 26 is 2026).
#ifndef KESTRUNE_SUPPORT_DATES_H_
#define KESTRUNE_SUPPORT_DATES_H_

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace kes {

// ---- addresses ----
struct FidoAddress {
  uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
  bool operator==(const FidoAddress&) const = default;
};
// zone:net/node[.point]; a part that cannot be read holds 65535 and makes the
// result false, but every part is processed.
bool ParseAddress(std::string_view text, FidoAddress* address);
// "zone:net/node.point", the point always written.
std::string AddressToText(const FidoAddress& address);

// ---- calendar ----
// Day number: days since 1 January 1600 (day 0); -1 = no date.
constexpr int32_t kDayNumber1970 = 135140;
int ExpandYear(int year);  // two-digit window above
bool IsLeapYear(int year);
int DaysInMonth(int month, int year);
bool ValidDate(int day, int month, int year);
int32_t DayNumber(int day, int month, int year);
void DayNumberToDate(int32_t n, int* day, int* month, int* year);
int32_t Today();
// Seconds of the day, 0..86399; -1 = no time.
int32_t TimeToSeconds(int hours, int minutes, int seconds);
void SecondsToTime(int32_t n, int* hours, int* minutes, int* seconds);
int32_t NowSeconds();

// ---- masks ----
extern std::string DateMask;  // "jj/mm/aa" unless the country says otherwise
extern std::string TimeMask;  // "hh:mm:ss"
extern uint16_t CountryCode;  // read at start, 1 by default
std::string FormatDate(const std::string& mask, int day, int month, int year);
std::string FormatDayNumber(const std::string& mask, int32_t day_number);
std::string FormatTime(const std::string& mask, int32_t seconds);

// ---- FTS-0001 date texts ("05 Mar 97  10:20:30", always 19 characters) ----
std::string FtsDateNow();
std::string UnixToFtsDate(uint32_t unix_seconds);
// Unix time of an FTS text; 0 for a text that is not a valid date in the
// unsigned 32-bit range.
uint32_t FtsDateToUnix(const std::string& text);

// Reads the country settings of the system: sets CountryCode, DateMask and
// TimeMask.  Returns true when the country is one whose language is French.
bool ApplyCountrySettings();
// The country codes whose language is French (2 French Canada, 32 Belgium,
// 33 France, ...), the one list behind ApplyCountrySettings' answer.
bool IsFrenchCountryCode(uint16_t code);

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_DATES_H_
