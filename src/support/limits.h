// The lengths the program cuts its texts to, declared once.  Longer values
// are cut, never refused.
#ifndef KESTRUNE_SUPPORT_LIMITS_H_
#define KESTRUNE_SUPPORT_LIMITS_H_

#include <cstddef>

namespace kes {

// Area tags (message and file areas, filter and service settings).
constexpr size_t kMaxTagLength = 50;
// Paths of areas, directories and files as configured or read from area
// files.
constexpr size_t kMaxPathLength = 79;

// The NUL-terminated name and subject fields of a message header: widths,
// NUL included, so a name keeps 35 characters and a subject 71.  The
// settings that fill them (STATMSGFROM, STATMSGSUBJECT...) are kept at the
// width; the formats cut them when they store them.
constexpr size_t kNameFieldSize = 36;
constexpr size_t kSubjectFieldSize = 72;

}  // namespace kes

#endif  // KESTRUNE_SUPPORT_LIMITS_H_
