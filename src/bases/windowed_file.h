// WindowedFile: a file of a message base that is read through a window
// while the base is locked.
//
// The records of a base are read one after another at rising offsets
// (index records, headers, texts).  While the base is locked no other
// program writes it, so the file layer turns the window on: a read that
// falls into the part of the file held in memory is served from there,
// another one fills the window with the next kWindowSize bytes from its
// offset in one read (kFirstWindowSize the first time); the size of the
// file is asked once.  Writes go to the
// file at once (and into the window where it holds those bytes), so what
// is read back is what was written, and a failed write is reported by the
// write itself.  Turned off, every call goes to the file and nothing is
// held.
//
// The position is kept here: Seek and Tell cost nothing, reads and writes
// name their offset (File::ReadAt, File::WriteAt).  Everything else passes
// through to the wrapped file (FileWrapper).
#ifndef KESTRUNE_BASES_WINDOWED_FILE_H_
#define KESTRUNE_BASES_WINDOWED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace kes {

class WindowedFile final : public FileWrapper {
 public:
  static constexpr size_t kWindowSize = 64 * 1024;
  // The first window of a lock is small: a base that is only opened to be
  // added to reads one header.
  static constexpr size_t kFirstWindowSize = 4 * 1024;

  explicit WindowedFile(std::unique_ptr<File> file) : FileWrapper(std::move(file)) {}

  // On while the base is locked; off drops the window and the size.
  void SetWindow(bool on);

  int Read(void* buf, size_t n, size_t* got) override;
  int Write(const void* buf, size_t n) override;
  int ReadAt(int64_t pos, void* buf, size_t n, size_t* got) override;
  int WriteAt(int64_t pos, const void* buf, size_t n) override;
  int Seek(int64_t pos) override;
  int64_t Tell() const override { return pos_; }
  int Size(int64_t* size) override;
  int Truncate() override;

 private:
  void Drop();

  int64_t pos_ = 0;
  bool on_ = false;
  std::vector<uint8_t> window_;  // bytes from window_start_, while on
  int64_t window_start_ = 0;
  int64_t size_ = -1;  // the size of the file, once known while on
  bool filled_ = false;  // the window was filled since it was turned on
};

}  // namespace kes

#endif  // KESTRUNE_BASES_WINDOWED_FILE_H_
