#include "platform/read_only_env.h"

#include <algorithm>
#include <cstring>

namespace kes {

namespace {

// An existing file that can be read and locked but not changed.
class ReadOnlyFile : public FileWrapper {
 public:
  explicit ReadOnlyFile(std::unique_ptr<File> file) : FileWrapper(std::move(file)) {}
  int Write(const void*, size_t) override { return kOsAccessDenied; }
  int WriteAt(int64_t, const void*, size_t) override { return kOsAccessDenied; }
  int Truncate() override { return kOsAccessDenied; }
  int Sync() override { return kOsOk; }  // nothing was written
};

// A new file that lives in memory while it is open.  Nobody else can see
// it, so its locks are always granted.
class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string path) : path_(std::move(path)) {}
  int Read(void* buf, size_t n, size_t* got) override {
    const size_t start = std::min(pos_, data_.size());
    *got = std::min(n, data_.size() - start);
    if (*got > 0) std::memcpy(buf, data_.data() + start, *got);
    pos_ = start + *got;
    return kOsOk;
  }
  int Write(const void* buf, size_t n) override {
    if (data_.size() < pos_ + n) data_.resize(pos_ + n, '\0');
    if (n > 0) std::memcpy(data_.data() + pos_, buf, n);
    pos_ += n;
    return kOsOk;
  }
  int Seek(int64_t pos) override {
    if (pos < 0) return kOsInvalidFunction;
    pos_ = static_cast<size_t>(pos);
    return kOsOk;
  }
  int64_t Tell() const override { return static_cast<int64_t>(pos_); }
  int Size(int64_t* size) override {
    *size = static_cast<int64_t>(data_.size());
    return kOsOk;
  }
  int Truncate() override {
    data_.resize(std::min(pos_, data_.size()));
    return kOsOk;
  }
  int LockRegion(uint32_t, uint32_t) override { return kOsOk; }
  int UnlockRegion(uint32_t, uint32_t) override { return kOsOk; }
  const std::string& path() const override { return path_; }

 private:
  std::string path_;
  std::string data_;
  size_t pos_ = 0;
};

}  // namespace

int ReadOnlyEnv::OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  last_was_refusal_ = false;
  if (mode == OpenMode::kReadOnly) return target()->OpenFile(path, mode, file);
  // Whether the file exists, and the open file when it does: opened for
  // reading and writing as the caller asked, which changes nothing by itself.
  std::unique_ptr<File> existing;
  int rc =
      target()->OpenFile(path, mode == OpenMode::kAppend ? mode : OpenMode::kReadWrite, &existing);
  if (rc == kOsOk) {
    switch (mode) {
      case OpenMode::kCreate:  // it would be emptied
        return Refuse(path);
      case OpenMode::kCreateNew:
        return kOsFileExists;
      default:
        *file = std::make_unique<ReadOnlyFile>(std::move(existing));
        return kOsOk;
    }
  }
  // A missing file in an existing directory (a missing directory gives 3).
  if (rc == kOsFileNotFound && mode != OpenMode::kReadWrite && mode != OpenMode::kAppend) {
    *file = std::make_unique<MemoryFile>(target()->ResolvePath(path));
    return kOsOk;
  }
  return rc;
}

OsFailure ReadOnlyEnv::LastFailure() {
  return last_was_refusal_ ? refused_ : target()->LastFailure();
}

int ReadOnlyEnv::Refuse(const std::string& path) {
  refused_.error = kOsAccessDenied;
  refused_.path = target()->ResolvePath(path);
  refused_.reason = "not changed by a dry run";
  last_was_refusal_ = true;
  return kOsAccessDenied;
}

}  // namespace kes
