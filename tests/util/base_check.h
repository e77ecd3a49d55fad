// What the structural checkers of the base formats (jam_check.h,
// squish_check.h, hudson_check.h) share: their result's list of problems,
// and the reading of a base's files as bytes.
#ifndef KESTRUNE_TESTS_UTIL_BASE_CHECK_H_
#define KESTRUNE_TESTS_UTIL_BASE_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct BaseCheckResult {
  std::vector<std::string> problems;  // empty when the base is sound
  bool ok() const { return problems.empty(); }
  std::string Describe() const;  // the problems, one per line
};

// The whole file at path through the current Env; false when it cannot be
// opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes);

// The byte at offset of bytes, for the format's decoders.
inline const uint8_t* At(const std::string& bytes, uint64_t offset) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
}

}  // namespace kes

#endif  // KESTRUNE_TESTS_UTIL_BASE_CHECK_H_
