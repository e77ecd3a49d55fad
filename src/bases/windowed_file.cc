/*
 * Puts a window over a wrapped file. Read and Write go through ReadAt and WriteAt at pos_. A read
 * that fits inside the window is served from memory; otherwise it refills the window from its own
 * offset. A write always reaches the wrapped file first, then patches or extends the window, and
 * Size keeps the file size while the window is on. SetWindow, Truncate and a failed write or
 * refill all go through Drop, so no held bytes or size outlive a window change or a shortened
 * file.
 */
#include "bases/windowed_file.h"

#include <algorithm>
#include <cstring>

namespace kes {

void WindowedFile::Drop() {
  window_.clear();
  window_start_ = 0;
  size_ = -1;
}

void WindowedFile::SetWindow(bool on) {
  on_ = on;
  filled_ = false;
  Drop();
  // Turned off, the buffer's memory is given back too, because nothing is held until the window is
  // turned on again.
  if (!on) window_.shrink_to_fit();
}

int WindowedFile::Seek(int64_t pos) {
  if (pos < 0) return kOsGeneralFailure;
  pos_ = pos;
  return kOsOk;
}

int WindowedFile::Read(void* buf, size_t n, size_t* got) {
  int rc = ReadAt(pos_, buf, n, got);
  // The position moves by the bytes actually got, so a short read at the end of the file moves it
  // only that far.
  pos_ += static_cast<int64_t>(*got);
  return rc;
}

int WindowedFile::Write(const void* buf, size_t n) {
  int rc = WriteAt(pos_, buf, n);
  if (rc == kOsOk) pos_ += static_cast<int64_t>(n);
  return rc;
}

int WindowedFile::ReadAt(int64_t pos, void* buf, size_t n, size_t* got) {
  *got = 0;
  if (pos < 0) return kOsGeneralFailure;
  if (n == 0) return kOsOk;  // buf may be null, and an empty window holds no bytes
  const int64_t end = window_start_ + static_cast<int64_t>(window_.size());
  // Memory serves a read only when the whole request lies inside the window; a piece that starts
  // inside but runs past its end refills the window from pos.
  if (on_ && pos >= window_start_ && pos + static_cast<int64_t>(n) <= end) {
    std::memcpy(buf, window_.data() + (pos - window_start_), n);
    *got = n;
    return kOsOk;
  }
  // Large pieces (long texts) are read straight into place.
  if (!on_ || n >= kWindowSize / 2) return target()->ReadAt(pos, buf, n, got);
  // The fill is at least n: 4 KiB for the first fill after turning on, 64 KiB after that. For
  // example, 76-byte records from offset 1024 first fill 1024..5119; the next record past that
  // fills 64 KiB.
  const size_t fill = std::max(n, filled_ ? kWindowSize : kFirstWindowSize);
  filled_ = true;
  window_.resize(fill);
  size_t filled = 0;
  int rc = target()->ReadAt(pos, window_.data(), fill, &filled);
  if (rc != kOsOk) {
    Drop();
    return rc;
  }
  // Near the end of the file the window shrinks to the bytes that exist, and got is clipped to
  // them.
  window_.resize(filled);
  window_start_ = pos;
  *got = std::min(n, filled);
  std::memcpy(buf, window_.data(), *got);
  return kOsOk;
}

int WindowedFile::WriteAt(int64_t pos, const void* buf, size_t n) {
  int rc = target()->WriteAt(pos, buf, n);
  if (!on_) return rc;
  if (rc != kOsOk) {
    // What the file holds now is not known.
    Drop();
    return rc;
  }
  const int64_t write_end = pos + static_cast<int64_t>(n);
  const int64_t end = window_start_ + static_cast<int64_t>(window_.size());
  const uint8_t* bytes = static_cast<const uint8_t*>(buf);
  // Bytes the window holds are replaced; bytes that follow its end while it
  // has room are added to it (appends read back at once).
  if (pos < end && write_end > window_start_) {
    const int64_t from = std::max(pos, window_start_);
    const int64_t to = std::min(write_end, end);
    std::memcpy(window_.data() + (from - window_start_), bytes + (from - pos),
                static_cast<size_t>(to - from));
  }
  // The window only grows when it is non-empty, the write starts at or before its end and the
  // result stays within kWindowSize; otherwise bytes past the end are not held.
  if (!window_.empty() && pos <= end && write_end > end &&
      write_end - window_start_ <= static_cast<int64_t>(kWindowSize)) {
    window_.insert(window_.end(), bytes + (end - pos), bytes + n);
  }
  // A known size only grows to cover the write; an unknown size stays unknown until Size asks the
  // file.
  if (size_ >= 0) size_ = std::max(size_, write_end);
  return kOsOk;
}

int WindowedFile::Size(int64_t* size) {
  if (on_ && size_ >= 0) {
    *size = size_;
    return kOsOk;
  }
  int rc = target()->Size(size);
  if (on_ && rc == kOsOk) size_ = *size;
  return rc;
}

int WindowedFile::Truncate() {
  int rc = target()->Seek(pos_);
  if (rc == kOsOk) rc = target()->Truncate();
  // Held bytes beyond the new end and the cached size would be stale, so both are dropped.
  Drop();
  return rc;
}

}  // namespace kes
