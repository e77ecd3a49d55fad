// The packed DOS date and time of a file's modification time.
//
// Date word: (year - 1980) << 9 | month << 5 | day; time word:
// hours << 11 | minutes << 5 | seconds / 2.  Times are local.  A time before
// 1 January 1980 packs as that day at 00:00:00, one after 2107 as
// 31 December 2107 23:59:58 (the limits of the format).
#ifndef KESTRUNE_PLATFORM_DOS_TIME_H_
#define KESTRUNE_PLATFORM_DOS_TIME_H_

#include <time.h>

#include <cstdint>

namespace kes {

void PackDosDateTime(time_t t, uint16_t* dos_date, uint16_t* dos_time);
uint16_t PackDosDate(int year, int month, int day);
uint16_t PackDosTime(int hour, int minute, int second);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_DOS_TIME_H_
