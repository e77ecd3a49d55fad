/*
 * Joins a result's problems into newline-ended lines, and reads a whole file through the current
 * Env in 64 KiB pieces.
 */
#include "util/base_check.h"

#include <memory>

#include "platform/env.h"

namespace kes {

std::string BaseCheckResult::Describe() const {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::unique_ptr<File> file;
  if (GetEnv()->OpenFile(path, OpenMode::kReadOnly, &file) != 0) return false;
  bytes->clear();
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (file->Read(buf, sizeof buf, &got) != 0) return false;
    // A read of zero bytes is the end of the file; on a failed read, bytes keeps what came before
    // it.
    if (got == 0) return true;
    bytes->append(buf, got);
  }
}

}  // namespace kes
