/*
 * Collects the new contents in memory and writes them to path + ".tmp" in 32768-byte pieces;
 * Commit syncs that file and renames it over path. error_ keeps the first OS error, so every later
 * step is skipped once one fails. Discard, run by Create, Commit and the destructor, deletes a
 * temporary file that was not renamed.
 */
#include "support/replacement_file.h"

namespace kes {

namespace {

constexpr size_t kBufferSize = 32768;

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

int ReplacementFile::Create(const std::string& path) {
  Discard();
  path_ = path;
  temp_path_ = path + ".tmp";
  error_ = GetEnv()->OpenFile(temp_path_, OpenMode::kCreate, &file_);
  // temp_exists_ tells Discard there is a file to delete; a failed open leaves nothing to remove.
  temp_exists_ = error_ == kOsOk;
  return error_;
}

int ReplacementFile::Write(const std::string& bytes) {
  if (error_ == kOsOk && !file_) error_ = kOsInvalidHandle;
  if (error_ != kOsOk) return error_;
  buffer_ += bytes;
  if (buffer_.size() >= kBufferSize) Flush();
  return error_;
}

int ReplacementFile::Flush() {
  if (error_ == kOsOk && !buffer_.empty()) error_ = file_->Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return error_;
}

int ReplacementFile::Commit() {
  if (error_ == kOsOk && !file_) error_ = kOsInvalidHandle;
  if (error_ == kOsOk) Flush();
  if (error_ == kOsOk) error_ = file_->Sync();
  if (error_ == kOsOk) {
    file_.reset();
    error_ = GetEnv()->ReplaceFile(temp_path_, path_);
    if (error_ == kOsOk) temp_exists_ = false;
  }
  int rc = error_;
  Discard();
  return rc;
}

void ReplacementFile::Discard() {
  file_.reset();
  if (temp_exists_) GetEnv()->DeleteFile(temp_path_);
  temp_exists_ = false;
  buffer_.clear();
}

}  // namespace kes
