/*
 * Gives access to the three files of one Squish base: the .sqd data file and .sqi index, both
 * wrapped in WindowedFile, and the .sql last-read file, opened directly. Each record is read and
 * written at an explicit offset, and a read that returns fewer bytes than asked for is turned into
 * an end-of-file status. Windows on the .sqd and .sqi are switched on only while the byte-0 region
 * lock is held, and switched off before that lock is released. Create writes a fresh base only
 * where no usable base exists, and removing an index record moves the records after it down in
 * bounded chunks, then truncates.
 */
#include "bases/squish/squish_file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "support/locking.h"

namespace kes {

namespace {

// Longest run of index records moved at once when one is removed (a whole
// number of records, at most 8192 bytes).
constexpr size_t kIndexMoveChunk = (8192 / kSquishIndexRecordSize) * kSquishIndexRecordSize;

// OS call results map to a success or Io status; decoder codes map to a success or Code status,
// with 0 meaning success.
BaseStatus Io(int rc) { return rc == kOsOk ? BaseStatus() : BaseStatus::Io(rc); }
BaseStatus Decoded(uint16_t code) { return code == 0 ? BaseStatus() : BaseStatus::Code(code); }

// Reads exactly n bytes at pos; a short read is an end-of-file error.
BaseStatus ReadAt(File* file, uint64_t pos, void* buf, size_t n) {
  // got counts the bytes actually read; anything short of n becomes an end-of-file error, so
  // callers never decode a partly filled buffer.
  size_t got = 0;
  if (int rc = file->ReadAt(static_cast<int64_t>(pos), buf, n, &got); rc != kOsOk) return Io(rc);
  return got == n ? BaseStatus() : BaseStatus::Io(kOsHandleEof);
}

BaseStatus WriteAt(File* file, uint64_t pos, const void* buf, size_t n) {
  return Io(file->WriteAt(static_cast<int64_t>(pos), buf, n));
}

// Only free, normal and update frames may be encoded; compressed and any other types are refused
// by EncodeFrame.
bool IsWrittenType(uint16_t type) {
  return type == kFrameFree || type == kFrameNormal || type == kFrameUpdate;
}

}  // namespace

// The .sqd and .sqi go through windowed wrappers; the .sql stays a plain File because readers
// write it without the lock.
TSquishFile::TSquishFile(std::unique_ptr<File> sqd, std::unique_ptr<File> sqi,
                         std::unique_ptr<File> sql)
    : sqd_(std::make_unique<WindowedFile>(std::move(sqd))),
      sqi_(std::make_unique<WindowedFile>(std::move(sqi))),
      sql_(std::move(sql)) {}

void TSquishFile::SetWindows(bool on) {
  sqd_->SetWindow(on);
  sqi_->SetWindow(on);
}

BaseStatus TSquishFile::Open(const std::string& path, std::unique_ptr<TSquishFile>* file) {
  Env* env = GetEnv();
  std::unique_ptr<File> sqd, sqi, sql;
  // The .sqd and .sqi must already exist; opening either one in read-write mode fails with the OS
  // error when it is missing.
  if (int rc = env->OpenFile(path + ".sqd", OpenMode::kReadWrite, &sqd); rc != kOsOk) return Io(rc);
  if (int rc = env->OpenFile(path + ".sqi", OpenMode::kReadWrite, &sqi); rc != kOsOk) return Io(rc);
  // The last-read file is the one part of a base that may be missing.
  if (int rc = env->OpenFile(path + ".sql", OpenMode::kOpenOrCreate, &sql); rc != kOsOk) {
    return Io(rc);
  }
  file->reset(new TSquishFile(std::move(sqd), std::move(sqi), std::move(sql)));
  return BaseStatus();
}

BaseStatus TSquishFile::Create(const std::string& path, const SquishBaseHeader& header) {
  Env* env = GetEnv();
  DirEntry entry;
  // An existing base is never replaced: a half-present base (a .sqd without
  // its index, say) still holds messages that a repair tool can recover.
  // Only what a creation cut off by a kill leaves is made anew: a .sqd
  // empty or holding a base header alone, without an index.
  bool have_sqi = env->FindFile(path + ".sqi", &entry) == kOsOk;
  // A non-empty .sqi means a base with an index exists; creation stops before anything is written.
  if (have_sqi && entry.size > 0) return BaseStatus::Io(kOsFileExists);
  // An existing .sqd is refused when any .sqi exists, or when its size is neither 0 nor exactly
  // one base header; for example, a 256-byte .sqd with no .sqi is rewritten, but a 500-byte one is
  // refused.
  if (env->FindFile(path + ".sqd", &entry) == kOsOk &&
      (have_sqi || (entry.size != 0 && entry.size != kSquishBaseHeaderSize))) {
    return BaseStatus::Io(kOsFileExists);
  }

  uint8_t buf[kSquishBaseHeaderSize];
  EncodeSquishBaseHeader(header, buf);
  std::unique_ptr<File> file;
  if (int rc = env->OpenFile(path + ".sqd", OpenMode::kCreate, &file); rc != kOsOk) return Io(rc);
  if (int rc = file->Write(buf, sizeof buf); rc != kOsOk) return Io(rc);
  file.reset();
  // An empty .sqi that already exists is kept as it is; a new one is created only when there was
  // none.
  if (!have_sqi) return Io(env->OpenFile(path + ".sqi", OpenMode::kCreate, &file));
  return BaseStatus();
}

BaseStatus TSquishFile::LockBase() {
  // The lock covers one byte at offset 0 of the .sqd; windows are turned on only after it is
  // taken.
  int rc = LockRegion(sqd_.get(), 0, 1);
  if (rc != 0) return BaseStatus::Lock(rc);
  SetWindows(true);
  return BaseStatus();
}

void TSquishFile::UnlockBase() {
  // Windows are dropped before the region is unlocked, so no window outlasts the lock.
  SetWindows(false);
  UnlockRegion(sqd_.get(), 0, 1);
}

BaseStatus TSquishFile::ReadBaseHeader(SquishBaseHeader* header) {
  uint8_t buf[kSquishBaseHeaderSize];
  size_t got = 0;
  if (int rc = sqd_->Seek(0); rc != kOsOk) return Io(rc);
  // A plain Read is used here and the byte count is handed to the decoder, so a .sqd shorter than
  // a header is judged by DecodeSquishBaseHeader.
  if (int rc = sqd_->Read(buf, sizeof buf, &got); rc != kOsOk) return Io(rc);
  return Decoded(DecodeSquishBaseHeader(buf, got, header));
}

BaseStatus TSquishFile::WriteBaseHeader(const SquishBaseHeader& header) {
  uint8_t buf[kSquishBaseHeaderSize];
  EncodeSquishBaseHeader(header, buf);
  return WriteSqd(0, buf, sizeof buf);
}

BaseStatus TSquishFile::ReadFrameHeader(uint32_t offset, uint32_t end, SquishFrameHeader* frame) {
  // The offset is checked against end before any read, so an offset inside the base header or
  // beyond the end frame gives kErrSqBadFrame without touching the file.
  if (!SquishFrameOffsetOk(offset, end)) return BaseStatus::Code(kErrSqBadFrame);
  uint8_t buf[kSquishFrameHeaderSize];
  if (BaseStatus s = ReadAt(sqd_.get(), offset, buf, sizeof buf); !s) return s;
  return Decoded(DecodeSquishFrameHeader(buf, sizeof buf, frame));
}

BaseStatus TSquishFile::ReadMsgHeader(uint32_t offset, SquishMsgHeader* msg) {
  uint8_t buf[kSquishMsgHeaderSize];
  // The sum is done in 64 bits, so an offset near the 32-bit limit cannot wrap around.
  const uint64_t pos = static_cast<uint64_t>(offset) + kSquishFrameHeaderSize;
  if (BaseStatus s = ReadAt(sqd_.get(), pos, buf, sizeof buf); !s) return s;
  return Decoded(DecodeSquishMsgHeader(buf, sizeof buf, msg));
}

BaseStatus TSquishFile::EncodeFrame(const SquishFrameHeader& frame, const SquishMsgHeader* msg,
                                    std::string* out) {
  if (!IsWrittenType(frame.type)) return BaseStatus::Code(kErrSqBadFrameType);
  // A free frame carries no message header, even when one is passed in.
  if (frame.type == kFrameFree) msg = nullptr;
  // The buffer is sized and zero-filled before encoding: 28 bytes, plus 238 when a message header
  // follows.
  out->assign(kSquishFrameHeaderSize + (msg ? kSquishMsgHeaderSize : 0), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(out->data());
  EncodeSquishFrameHeader(frame, p);
  if (msg) EncodeSquishMsgHeader(*msg, p + kSquishFrameHeaderSize);
  return BaseStatus();
}

BaseStatus TSquishFile::ReadSqd(uint64_t pos, void* buf, size_t n) {
  return ReadAt(sqd_.get(), pos, buf, n);
}

BaseStatus TSquishFile::WriteSqd(uint64_t pos, const void* buf, size_t n) {
  return WriteAt(sqd_.get(), pos, buf, n);
}

BaseStatus TSquishFile::SqdSize(int64_t* size) { return Io(sqd_->Size(size)); }

BaseStatus TSquishFile::ReadIndexRecord(uint32_t position, SquishIndexRecord* rec) {
  uint8_t buf[kSquishIndexRecordSize];
  const uint64_t pos = static_cast<uint64_t>(position) * kSquishIndexRecordSize;
  if (BaseStatus s = ReadAt(sqi_.get(), pos, buf, sizeof buf); !s) return s;
  return Decoded(DecodeSquishIndexRecord(buf, sizeof buf, rec));
}

BaseStatus TSquishFile::WriteIndexRecord(uint32_t position, const SquishIndexRecord& rec) {
  uint8_t buf[kSquishIndexRecordSize];
  EncodeSquishIndexRecord(rec, buf);
  return WriteAt(sqi_.get(), static_cast<uint64_t>(position) * kSquishIndexRecordSize, buf,
                 sizeof buf);
}

// Example with count 3 and position 0: end is 36 and from starts at 12; one pass moves 24 bytes
// down to offset 0, then the file is cut at 24. When position is the last record, no bytes move
// and only the cut happens.
BaseStatus TSquishFile::RemoveIndexRecord(uint32_t position, uint32_t count) {
  const uint64_t rec = kSquishIndexRecordSize;
  const uint64_t end = static_cast<uint64_t>(count) * rec;
  std::vector<uint8_t> buf(kIndexMoveChunk);
  for (uint64_t from = (static_cast<uint64_t>(position) + 1) * rec; from < end;) {
    // Each pass moves at most kIndexMoveChunk bytes, a whole number of records, so no record is
    // split across two passes.
    size_t n = static_cast<size_t>(std::min<uint64_t>(kIndexMoveChunk, end - from));
    if (BaseStatus s = ReadAt(sqi_.get(), from, buf.data(), n); !s) return s;
    if (BaseStatus s = WriteAt(sqi_.get(), from - rec, buf.data(), n); !s) return s;
    from += n;
  }
  // The seek fixes where Truncate cuts: one record shorter than count records.
  if (int rc = sqi_->Seek(static_cast<int64_t>(end - rec)); rc != kOsOk) return Io(rc);
  return Io(sqi_->Truncate());
}

BaseStatus TSquishFile::ReadIndexRecords(uint32_t position, uint32_t count, std::string* bytes) {
  // Position at or past count gives an empty result without reading; otherwise it reads (count -
  // position) records of 12 bytes.
  bytes->assign(position < count ? static_cast<size_t>(count - position) * kSquishIndexRecordSize
                                 : 0,
                '\0');
  if (bytes->empty()) return BaseStatus();
  return ReadAt(sqi_.get(), static_cast<uint64_t>(position) * kSquishIndexRecordSize,
                bytes->data(), bytes->size());
}

BaseStatus TSquishFile::WriteIndexRecords(uint32_t position, const std::string& bytes) {
  // Writing nothing is a success with no file call.
  if (bytes.empty()) return BaseStatus();
  return WriteAt(sqi_.get(), static_cast<uint64_t>(position) * kSquishIndexRecordSize, bytes.data(),
                 bytes.size());
}

BaseStatus TSquishFile::IndexSize(int64_t* size) { return Io(sqi_->Size(size)); }

BaseStatus TSquishFile::ReadLastRead(uint16_t user_no, uint32_t* uid) {
  uint8_t buf[kSquishLastReadSize];
  size_t got = 0;
  // Each user's record sits at user_no times kSquishLastReadSize; user 2 is at byte 8.
  const uint64_t pos = static_cast<uint64_t>(user_no) * kSquishLastReadSize;
  if (int rc = sql_->Seek(static_cast<int64_t>(pos)); rc != kOsOk) return Io(rc);
  if (int rc = sql_->Read(buf, sizeof buf, &got); rc != kOsOk) return Io(rc);
  // No record for this user yet.
  if (DecodeSquishLastRead(buf, got, uid) != 0) *uid = 0;
  return BaseStatus();
}

BaseStatus TSquishFile::WriteLastRead(uint16_t user_no, uint32_t uid) {
  uint8_t buf[kSquishLastReadSize];
  EncodeSquishLastRead(uid, buf);
  // WriteAt past the end extends the .sql, and the gap reads back as zero records.
  return WriteAt(sql_.get(), static_cast<uint64_t>(user_no) * kSquishLastReadSize, buf, sizeof buf);
}

}  // namespace kes
