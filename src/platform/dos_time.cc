/*
 * Packs a time_t into the two DOS words. PackDosDateTime breaks it into local time with
 * localtime_r and passes the fields to PackDosDate and PackDosTime. Years outside 1980..2107 are
 * clamped to the ends of that range, and a failed conversion packs as 1980-01-01 00:00.
 */
#include "platform/dos_time.h"

namespace kes {

uint16_t PackDosDate(int year, int month, int day) {
  if (year < 1980) return PackDosDate(1980, 1, 1);
  if (year > 2107) return PackDosDate(2107, 12, 31);
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t PackDosTime(int hour, int minute, int second) {
  if (second > 59) second = 59;  // a leap second
  // The time word has two-second resolution: 59 seconds packs as 29, so an odd second drops to the
  // even one below it.
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

void PackDosDateTime(time_t t, uint16_t* dos_date, uint16_t* dos_time) {
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) {
    *dos_date = PackDosDate(1980, 1, 1);
    *dos_time = 0;
    return;
  }
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    *dos_date = PackDosDate(1980, 1, 1);
    *dos_time = 0;
  } else if (year > 2107) {
    *dos_date = PackDosDate(2107, 12, 31);
    *dos_time = PackDosTime(23, 59, 58);
  } else {
    *dos_date = PackDosDate(year, tm.tm_mon + 1, tm.tm_mday);
    *dos_time = PackDosTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
}

}  // namespace kes
