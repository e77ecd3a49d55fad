/*
 * Tests the packing arithmetic. Under a temporarily set TZ, it also checks that PackDosDateTime
 * uses local time and clamps pre-1980 times.
 */
#include "platform/dos_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace kes {
namespace {

// Runs the packing with the local time zone set to tz.
class ScopedTimeZone {
 public:
  // Keeps the previous TZ, if any, so the destructor can put it back; tzset makes localtime_r see
  // each change.
  explicit ScopedTimeZone(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_;
  std::string old_;
};

TEST(DosTimeTest, Packing) {
  EXPECT_EQ(PackDosDate(1980, 1, 1), 0x0021);
  EXPECT_EQ(PackDosDate(2026, 3, 5), ((2026 - 1980) << 9) | (3 << 5) | 5);
  EXPECT_EQ(PackDosTime(23, 59, 59), (23 << 11) | (59 << 5) | 29);
  EXPECT_EQ(PackDosDate(1970, 6, 1), PackDosDate(1980, 1, 1));
  EXPECT_EQ(PackDosDate(2200, 6, 1), PackDosDate(2107, 12, 31));
}

TEST(DosTimeTest, ModificationTimeInLocalTime) {
  uint16_t d, t;
  {
    ScopedTimeZone tz("UTC0");
    PackDosDateTime(1772705131, &d, &t);  // 2026-03-05 10:05:31 UTC
    EXPECT_EQ(d, PackDosDate(2026, 3, 5));
    // 31 seconds packs as 30, because the time word stores seconds / 2.
    EXPECT_EQ(t, PackDosTime(10, 5, 30));
  }
  {
    ScopedTimeZone tz("CET-1");
    // CET-1 is one hour east of UTC, so 23:00 UTC is 00:00 the next day locally and the date moves
    // to March 6.
    PackDosDateTime(1772751600, &d, &t);  // 2026-03-05 23:00:00 UTC, midnight in Paris
    EXPECT_EQ(d, PackDosDate(2026, 3, 6));
    EXPECT_EQ(t, 0);
  }
  {
    ScopedTimeZone tz("UTC0");
    // Time 0 falls before 1980, so it packs as 1 January 1980 00:00:00.
    PackDosDateTime(0, &d, &t);
    EXPECT_EQ(d, PackDosDate(1980, 1, 1));
    EXPECT_EQ(t, 0);
  }
}

}  // namespace
}  // namespace kes
