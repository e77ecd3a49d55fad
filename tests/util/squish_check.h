// A structural check of a Squish base on disk, test support code: the
// tests run it after every change (it is not part of the program).
//
// It reads the files only.  What it verifies:
//   * the base header decodes, its two message counts agree and the .sqi
//     holds one record per message (records past them are the leftovers of
//     an add that failed or was cut off before it counted its message);
//   * the frames tile the .sqd from its header to the end offset, at most
//     the file size (bytes past it are such leftovers too);
//   * the message chain, walked forwards and backwards, visits the frames
//     the index names, in index order, each a message frame whose lengths
//     add up, whose unique id is the index record's and whose To hash is
//     the index record's;
//   * unique ids ascend through the index and stay below the next one;
//   * the free chain, both ways, holds the remaining frames, all free.
#ifndef KESTRUNE_TESTS_UTIL_SQUISH_CHECK_H_
#define KESTRUNE_TESTS_UTIL_SQUISH_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "util/base_check.h"

namespace kes {

struct SquishCheckResult : BaseCheckResult {
  uint32_t messages = 0;     // frames in the message chain
  uint32_t free_frames = 0;  // frames in the free chain
};

// path is the base name without extension, as for TSquishBase::Init.  With
// after_kill, the last frame may link onwards: the one trace an add killed
// before it counted its message leaves in the chain (the next add writes
// over it).
SquishCheckResult CheckSquishBase(const std::string& path, bool after_kill = false);

}  // namespace kes

#endif  // KESTRUNE_TESTS_UTIL_SQUISH_CHECK_H_
