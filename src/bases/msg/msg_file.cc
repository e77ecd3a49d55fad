/*
 * Manages the files of one message area directory through the environment from GetEnv. Open
 * normalizes the directory and keeps the last-read file open for the object's lifetime, while
 * message files are addressed by number through MessagePath. A new message takes two calls in
 * order: WriteMessageFile fills an unnamed file in the area, then NameMessageFile links it to a
 * number, so failing at either step leaves no numbered file. Last-read records sit at fixed
 * offsets of user_no times the record size, with their bytes left to the msg_format encoders.
 */
#include "bases/msg/msg_file.h"

#include <utility>

#include "bases/msg/msg_format.h"
#include "support/text.h"

namespace kes {

namespace {

constexpr char kLastReadName[] = "lastread";

}  // namespace

BaseStatus TMsgFile::Open(const std::string& dir, std::unique_ptr<TMsgFile>* file) {
  // The cut comes before the separator is added, so the stored path can be one character longer
  // than kMaxPathLength; an empty dir becomes "/".
  std::string path = dir.substr(0, kMaxPathLength);
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '/';

  // An existing last-read file is used in whatever case it was written;
  // opening never truncates it.
  std::unique_ptr<File> last_read;
  int rc = GetEnv()->OpenFile(path + kLastReadName, OpenMode::kOpenOrCreate, &last_read);
  // On failure *file is left as it was.
  if (rc != kOsOk) return BaseStatus::Io(rc);
  // The private constructor makes Open the only way to get a TMsgFile, so every instance holds an
  // open last-read handle.
  file->reset(new TMsgFile(std::move(path), std::move(last_read)));
  return BaseStatus();
}

TMsgFile::TMsgFile(std::string path, std::unique_ptr<File> last_read)
    : path_(std::move(path)), last_read_(std::move(last_read)) {}

std::string TMsgFile::MessagePath(int32_t number) const {
  return path_ + std::to_string(number) + ".msg";
}

bool TMsgFile::MessageExists(int32_t number) {
  DirEntry entry;
  // Only FindFile's status counts; the entry it fills is discarded.
  return GetEnv()->FindFile(MessagePath(number), &entry) == kOsOk;
}

BaseStatus TMsgFile::ReadMessageFile(int32_t number, uint8_t* buf, size_t size, size_t* got) {
  *got = 0;
  std::unique_ptr<File> file;
  int rc = GetEnv()->OpenFile(MessagePath(number), OpenMode::kReadOnly, &file);
  // One Read, made only after a successful open.
  if (rc == kOsOk) rc = file->Read(buf, size, got);
  return rc == kOsOk ? BaseStatus() : BaseStatus::Io(rc);
}

BaseStatus TMsgFile::WriteMessageFile(const std::string& bytes, std::unique_ptr<File>* file) {
  // The unnamed file lives in the area's own directory, the one NameMessageFile later links into.
  int rc = GetEnv()->CreateUnnamedFile(path_, file);
  if (rc == kOsOk) rc = (*file)->Write(bytes.data(), bytes.size());
  // After a failed create or write the caller gets no handle back, so nothing half-written can
  // later be named.
  if (rc != kOsOk) file->reset();
  return rc == kOsOk ? BaseStatus() : BaseStatus::Io(rc);
}

BaseStatus TMsgFile::NameMessageFile(File* file, int32_t number, bool* taken) {
  // Named only if the number is still free: another program's message is
  // never overwritten.
  int rc = GetEnv()->LinkUnnamedFile(file, MessagePath(number));
  *taken = rc == kOsFileExists;
  return rc == kOsOk ? BaseStatus() : BaseStatus::Io(rc);
}

BaseStatus TMsgFile::ReadLastRead(uint16_t user_no, uint16_t* number) {
  // Widened before multiplying; user 2 reads the record at byte 8.
  int rc = last_read_->Seek(static_cast<int64_t>(user_no) * kLastReadRecordSize);
  if (rc != kOsOk) return BaseStatus::Io(rc);
  uint8_t record[kLastReadRecordSize];
  size_t got = 0;
  rc = last_read_->Read(record, sizeof record, &got);
  if (rc != kOsOk) return BaseStatus::Io(rc);
  // A record cut by the end of the file is no record.
  if (!DecodeMsgLastRead(record, got, number)) return BaseStatus::Io(kOsHandleEof);
  return BaseStatus();
}

BaseStatus TMsgFile::WriteLastRead(uint16_t user_no, uint16_t number) {
  uint8_t record[kLastReadRecordSize];
  EncodeMsgLastRead(number, record);
  int rc = last_read_->Seek(static_cast<int64_t>(user_no) * kLastReadRecordSize);
  if (rc == kOsOk) rc = last_read_->Write(record, sizeof record);
  return rc == kOsOk ? BaseStatus() : BaseStatus::Io(rc);
}

}  // namespace kes
