// A structural check of a JAM base, test support code beside the Squish
// one (squish_check.h): the fault-injection and crash tests run it after
// every failed or killed add.
//
// It reads the files only.  What it verifies:
//   * the .jhr starts with a base header, the .jdx holds whole records;
//   * every index record that names a message points at a message header
//     inside the .jhr (after the base header) with the JAM signature and
//     revision 1, the number of its record, its sub-fields inside the .jhr
//     and its text inside the .jdt;
//   * the base header counts the messages, give or take count_slack (the
//     one message an add killed between its index record and the base
//     header leaves uncounted).
#ifndef KESTRUNE_TESTS_UTIL_JAM_CHECK_H_
#define KESTRUNE_TESTS_UTIL_JAM_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "util/base_check.h"

namespace kes {

struct JamCheckResult : BaseCheckResult {
  uint32_t messages = 0;  // index records that name a message
};

// path is the base name without extension, as for TJamBase::Init.
JamCheckResult CheckJamBase(const std::string& path, uint32_t count_slack = 0);

}  // namespace kes

#endif  // KESTRUNE_TESTS_UTIL_JAM_CHECK_H_
