/*
 * Reads and writes a JAM message base kept in four files (message headers, text, index and
 * last-read records), each named by the base path plus an extension and held in one slot of
 * files_. OpenBase or CreateBase opens all four and loads or writes the fixed base header at
 * offset 0 of the header file. LockBase locks byte 0 of that file, switches the windowed files to
 * buffered windows and rereads the base header; every Store method refuses to run without that
 * lock. FetchIdx and ReadMsgHeader fill index_record_ and msg_header_, whose offsets ReadMsgText,
 * StoreMsgHdr and StoreMsgTxtBuf then use. Sub-fields go through the work_ buffer, and last_io_
 * keeps the latest OS code for the returned status.
 */
#include "bases/jam/jam_file.h"

#include <algorithm>
#include <cstring>

#include "support/locking.h"

namespace kes {

namespace {

constexpr size_t kMaxPath = 200;
// The largest piece of text one ReadMsgText call reads.
constexpr size_t kMaxTextPiece = 65534;
// Last-read records read per block while searching.
constexpr size_t kLastReadBlockRecords = 256;

// FileName and OpenBase index this array by slot number, so its order must match the FileSlot
// values.
const char* const kExtensions[] = {kJamHeaderExt, kJamTextExt, kJamIndexExt, kJamLastReadExt};

}  // namespace

// The path is cut to kMaxPath characters; work_ is a zero-filled sub-field buffer whose size caps
// what ReadMsgHeader loads and StoreMsgHdr writes.
TJamFile::TJamFile(const std::string& path, size_t work_buffer_size)
    : path_(path.substr(0, kMaxPath)), work_(work_buffer_size, 0) {}

TJamFile::~TJamFile() { CloseBase(); }

std::string TJamFile::FileName(int slot) const { return path_ + kExtensions[slot]; }

// The status carries last_io_ with the format code, so a caller sees both, e.g. a short write
// together with the disk-full OS code.
BaseStatus TJamFile::Fail(uint16_t jam_error) {
  jam_error_ = jam_error;
  return BaseStatus::Jam(jam_error, last_io_);
}

BaseStatus TJamFile::Fail(uint16_t jam_error, int io) {
  last_io_ = io;
  return Fail(jam_error);
}

BaseStatus TJamFile::SeekTo(File* file, int64_t pos) {
  int rc = file->Seek(pos);
  last_io_ = rc;
  // A zero return code is not enough: Tell must also report the requested position.
  if (rc != 0 || file->Tell() != pos) return Fail(kJamSeekFailed);
  return BaseStatus();
}

BaseStatus TJamFile::ReadExact(File* file, uint8_t* buf, size_t n) {
  size_t got = 0;
  int rc = file->Read(buf, n, &got);
  last_io_ = rc;
  // A read that stops early, as at the end of a file, fails like an I/O error.
  if (rc != 0 || got != n) return Fail(kJamShortRead);
  return BaseStatus();
}

BaseStatus TJamFile::WriteExact(File* file, const uint8_t* buf, size_t n) {
  int rc = file->Write(buf, n);
  last_io_ = rc;
  if (rc != 0) return Fail(kJamShortWrite);
  return BaseStatus();
}

BaseStatus TJamFile::FileSize(FileSlot slot, int64_t* size) {
  *size = -1;
  if (!files_[slot]) return Fail(kJamNotOpen);
  int64_t bytes = 0;
  int rc = files_[slot]->Size(&bytes);
  last_io_ = rc;
  // An OS failure is returned as an I/O status without setting jam_error_; *size stays -1.
  if (rc != 0) return BaseStatus::Io(rc);
  *size = bytes;
  return BaseStatus();
}

namespace {

// The status is dropped; -1 is the only sign of failure.
int64_t SizeOrMinusOne(TJamFile* jam, TJamFile::FileSlot slot) {
  int64_t size = -1;
  jam->FileSize(slot, &size);
  return size;
}

}  // namespace

int64_t TJamFile::HeaderFileSize() { return SizeOrMinusOne(this, kHeader); }
int64_t TJamFile::TextFileSize() { return SizeOrMinusOne(this, kText); }
int64_t TJamFile::IndexFileSize() { return SizeOrMinusOne(this, kIndex); }
int64_t TJamFile::LastReadFileSize() { return SizeOrMinusOne(this, kLastRead); }

// The last-read file stays unwrapped, so SetWindows touches only these three slots.
void TJamFile::WrapFiles() {
  for (int slot : {kHeader, kText, kIndex}) {
    files_[slot] = std::make_unique<WindowedFile>(std::move(files_[slot]));
  }
}

void TJamFile::SetWindows(bool on) {
  for (int slot : {kHeader, kText, kIndex}) {
    // The cast relies on WrapFiles having wrapped this slot.
    if (files_[slot]) static_cast<WindowedFile*>(files_[slot].get())->SetWindow(on);
  }
}

void TJamFile::CloseFiles() {
  for (auto& f : files_) f.reset();
  open_ = false;
  locked_ = false;
}

// ---- opening and closing ----

BaseStatus TJamFile::OpenBase() {
  // Opening an open base is not an error: only jam_error_ records it.
  if (open_) {
    jam_error_ = kJamAlreadyOpen;
    return BaseStatus();
  }
  jam_error_ = kJamOk;
  for (int slot = 0; slot < kFileCount; ++slot) {
    int rc = GetEnv()->OpenFile(FileName(slot), OpenMode::kReadWrite, &files_[slot]);
    last_io_ = rc;
    // Files opened before the failing one are closed again, and the OS code is returned.
    if (rc != 0) {
      CloseFiles();
      return BaseStatus::Io(rc);
    }
  }
  WrapFiles();
  open_ = true;
  BaseStatus s = UpdateBaseHeader(false);
  // A header that cannot be read or decoded closes everything, so the base is never left half
  // open.
  if (!s) CloseFiles();
  return s;
}

BaseStatus TJamFile::CreateBase() {
  if (open_) {
    jam_error_ = kJamAlreadyOpen;
    return BaseStatus();
  }
  jam_error_ = kJamOk;
  // Marks the files this call created, so that undo deletes only those and never a file that
  // already existed.
  bool created[kFileCount] = {};
  auto undo = [&](BaseStatus s) {
    // Keeps the OS code of the failure across the clean-up.
    int io = last_io_;
    CloseFiles();
    for (int slot = 0; slot < kFileCount; ++slot) {
      if (created[slot]) GetEnv()->DeleteFile(FileName(slot));
    }
    last_io_ = io;
    return s;
  };
  for (int slot = 0; slot < kFileCount; ++slot) {
    // Only a file that does not exist is created; whatever exists is used
    // as it is, so a base another program left without one of its files
    // keeps its messages.
    int rc = GetEnv()->OpenFile(FileName(slot), OpenMode::kReadWrite, &files_[slot]);
    // Only a missing file is created; any other open error stops creation.
    if (rc == kOsFileNotFound) {
      rc = GetEnv()->OpenFile(FileName(slot), OpenMode::kOpenOrCreate, &files_[slot]);
      if (rc == 0) {
        int64_t size = 0;
        // A file counts as created only if it is empty after opening, so one that appeared
        // meanwhile with content is never deleted.
        created[slot] = files_[slot]->Size(&size) == 0 && size == 0;
      }
    }
    last_io_ = rc;
    if (rc != 0) return undo(BaseStatus::Io(rc));
  }
  WrapFiles();
  open_ = true;
  // An empty .jhr is a base whose creation was cut off (a kill between
  // creating the file and writing its header): it holds nothing to keep,
  // and gets its base header now.
  int64_t header_size = -1;
  const bool fresh_header =
      created[kHeader] || (files_[kHeader]->Size(&header_size) == 0 && header_size == 0);
  BaseStatus s;
  if (fresh_header) {
    // A default base header is written directly at offset 0, without taking the lock.
    base_header_ = JamBaseHeader();
    uint8_t buf[kJamBaseHeaderSize];
    EncodeJamBaseHeader(base_header_, buf);
    s = SeekTo(files_[kHeader].get(), 0);
    if (s) s = WriteExact(files_[kHeader].get(), buf, sizeof buf);
  } else {
    s = UpdateBaseHeader(false);
  }
  // On failure the files are closed and those created here are deleted.
  return s ? s : undo(s);
}

BaseStatus TJamFile::CloseBase() {
  if (!open_) {
    jam_error_ = kJamNotOpen;
    return BaseStatus();
  }
  // The lock is given back before the files are dropped.
  if (locked_) LockHeaderFile(false);
  CloseFiles();
  return BaseStatus();
}

// ---- base header and lock ----

BaseStatus TJamFile::UpdateBaseHeader(bool write) {
  if (!open_) return Fail(kJamNotOpen);
  if (write && !locked_) return Fail(kJamNotLocked);
  File* f = files_[kHeader].get();
  if (BaseStatus s = SeekTo(f, 0); !s) return s;
  uint8_t buf[kJamBaseHeaderSize];
  if (write) {
    // A base number of 0 is written as 1; mod_counter is raised before encoding and lowered again
    // if the write fails, so memory matches the file (5 becomes 6, or stays 5).
    if (base_header_.base_msg_num == 0) base_header_.base_msg_num = 1;
    ++base_header_.mod_counter;
    EncodeJamBaseHeader(base_header_, buf);
    BaseStatus s = WriteExact(f, buf, sizeof buf);
    if (!s) --base_header_.mod_counter;
    return s;
  }
  size_t got = 0;
  // The decoder gets the byte count actually read, so a cut file is reported by the decoder
  // instead of by the read.
  int rc = f->Read(buf, sizeof buf, &got);
  last_io_ = rc;
  if (rc != 0) return Fail(kJamShortRead);
  switch (DecodeJamBaseHeader(buf, got, &base_header_)) {
    case JamDecode::kOk:
      return BaseStatus();
    case JamDecode::kBadSignature:
      return Fail(kJamBadBaseHeader);
    // Any decode result other than a bad signature, such as a cut header, is reported as a short
    // read.
    default:
      return Fail(kJamShortRead);
  }
}

int TJamFile::LockHeaderFile(bool lock) {
  File* f = files_[kHeader].get();
  int rc = lock ? LockRegion(f, 0, 1) : UnlockRegion(f, 0, 1);
  last_io_ = rc;
  // locked_ changes only on success, and windows follow locked_, so a refused lock leaves them
  // off.
  if (rc == 0) locked_ = lock;
  // Windows only while nobody else may write.
  SetWindows(locked_);
  return rc;
}

BaseStatus TJamFile::LockBase(bool read_header) {
  if (!open_) return Fail(kJamNotOpen);
  // took tells whether this call took the lock; when the lock was already held, a header failure
  // keeps it.
  bool took = false;
  if (!locked_) {
    if (int rc = LockHeaderFile(true); rc != 0) {
      Fail(kJamLockRefused);
      return BaseStatus::Lock(rc);
    }
    took = true;
  }
  if (!read_header) return BaseStatus();
  BaseStatus s = UpdateBaseHeader(false);
  if (!s && took) {
    // Do not keep other programs out of a base we cannot use.
    int io = last_io_;
    LockHeaderFile(false);
    last_io_ = io;
  }
  return s;
}

BaseStatus TJamFile::UnlockBase(bool write_header) {
  if (!open_) return Fail(kJamNotOpen);
  if (!locked_) return Fail(kJamNotLocked);
  if (write_header) {
    // If the header cannot be written the lock is kept and the error returned.
    if (BaseStatus s = UpdateBaseHeader(true); !s) return s;
  }
  LockHeaderFile(false);
  return BaseStatus();
}

// ---- messages ----

BaseStatus TJamFile::FetchIdx(uint32_t n) {
  if (!open_) return Fail(kJamNotOpen);
  if (n < base_header_.base_msg_num) return Fail(kJamNumberTooLow);
  File* f = files_[kIndex].get();
  // The check above keeps the subtraction from wrapping; the 64-bit cast keeps the product exact.
  // With base number 1, message 3 is record 2, at byte 2 * kJamIndexRecordSize.
  int64_t pos = static_cast<int64_t>(n - base_header_.base_msg_num) * kJamIndexRecordSize;
  if (BaseStatus s = SeekTo(f, pos); !s) return s;
  uint8_t buf[kJamIndexRecordSize];
  if (BaseStatus s = ReadExact(f, buf, sizeof buf); !s) return s;
  DecodeJamIndexRecord(buf, sizeof buf, &index_record_);
  // current_msg_num_ changes only after a whole record was read.
  current_msg_num_ = n;
  return BaseStatus();
}

BaseStatus TJamFile::ReadMsgHeader(uint32_t n, bool with_subfields) {
  // Reset first, so any failure below leaves no sub-fields counted as loaded.
  subfields_loaded_ = 0;
  if (BaseStatus s = FetchIdx(n); !s) return s;
  File* f = files_[kHeader].get();
  if (BaseStatus s = SeekTo(f, index_record_.hdr_offset); !s) return s;
  uint8_t buf[kJamMsgHeaderSize];
  if (BaseStatus s = ReadExact(f, buf, sizeof buf); !s) return s;
  switch (DecodeJamMsgHeader(buf, sizeof buf, &msg_header_)) {
    case JamDecode::kOk:
      break;
    case JamDecode::kBadSignature:
      return Fail(kJamBadSignature);
    case JamDecode::kBadRevision:
      return Fail(kJamBadRevision);
    default:
      return Fail(kJamShortRead);
  }
  if (with_subfields) {
    // A sub-field area longer than work_ is cut to its size: subfield_len 70000 with a 4096-byte
    // buffer loads 4096 bytes.
    size_t want = std::min<size_t>(msg_header_.subfield_len, work_.size());
    if (BaseStatus s = ReadExact(f, work_.data(), want); !s) return s;
    subfields_loaded_ = want;
  }
  return BaseStatus();
}

BaseStatus TJamFile::ReadMsgText(bool from_start, uint8_t* dest, size_t dest_size, size_t* got) {
  *got = 0;
  if (!open_) return Fail(kJamNotOpen);
  File* f = files_[kText].get();
  // Later calls continue from the text file's current position, so nothing else may move it
  // between pieces.
  if (from_start) {
    if (BaseStatus s = SeekTo(f, msg_header_.text_offset); !s) return s;
    text_read_pos_ = 0;
  }
  if (text_read_pos_ >= msg_header_.text_len) {
    // The end of the text is a success with *got 0, marked only by jam_error_.
    jam_error_ = kJamNoMoreText;
    return BaseStatus();
  }
  // With text_len 100000 and a large dest, calls return 65534, then 34466, then no more text.
  size_t n = std::min<size_t>({msg_header_.text_len - text_read_pos_, dest_size, kMaxTextPiece});
  if (n == 0) return BaseStatus();
  size_t read = 0;
  int rc = f->Read(dest, n, &read);
  last_io_ = rc;
  if (rc != 0 || read != n) return Fail(kJamShortRead);
  text_read_pos_ += static_cast<uint32_t>(n);
  *got = n;
  return BaseStatus();
}

bool TJamFile::FindSubfield(uint16_t id, size_t* pos, size_t limit) const {
  limit = std::min(limit, work_.size());
  uint16_t sid = 0;
  size_t data_pos = 0, data_len = 0;
  // On a match *pos is the start of that sub-field; otherwise it is where decoding stopped.
  while (DecodeJamSubfield(work_.data(), limit, *pos, &sid, &data_pos, &data_len)) {
    if (sid == id) return true;
    *pos = data_pos + data_len;
  }
  return false;
}

std::string TJamFile::SubfieldData(size_t pos) const {
  uint16_t sid = 0;
  size_t data_pos = 0, data_len = 0;
  // A position that does not decode yields an empty string.
  if (!DecodeJamSubfield(work_.data(), work_.size(), pos, &sid, &data_pos, &data_len)) return {};
  return std::string(reinterpret_cast<const char*>(work_.data() + data_pos), data_len);
}

void TJamFile::Subfields(size_t limit, std::vector<Subfield>* out) const {
  out->clear();
  limit = std::min(limit, work_.size());
  uint16_t id = 0;
  size_t pos = 0, data_pos = 0, data_len = 0;
  while (DecodeJamSubfield(work_.data(), limit, pos, &id, &data_pos, &data_len)) {
    // The views point into work_ and hold only until it is read or written again.
    out->push_back(
        {id, std::string_view(reinterpret_cast<const char*>(work_.data() + data_pos), data_len)});
    pos = data_pos + data_len;
  }
}

bool TJamFile::AddSubfield(uint16_t id, const std::string& data, size_t* pos) {
  return EncodeJamSubfield(id, data, work_.data(), work_.size(), pos);
}

BaseStatus TJamFile::StoreMsgIdx(uint32_t n) {
  if (!open_) return Fail(kJamNotOpen);
  if (!locked_) return Fail(kJamNotLocked);
  if (n < base_header_.base_msg_num) return Fail(kJamNumberTooLow);
  File* f = files_[kIndex].get();
  // Same position rule as FetchIdx; the record written is index_record_ as it stands in memory.
  int64_t pos = static_cast<int64_t>(n - base_header_.base_msg_num) * kJamIndexRecordSize;
  if (BaseStatus s = SeekTo(f, pos); !s) return s;
  uint8_t buf[kJamIndexRecordSize];
  EncodeJamIndexRecord(index_record_, buf);
  if (BaseStatus s = WriteExact(f, buf, sizeof buf); !s) return s;
  current_msg_num_ = n;
  return BaseStatus();
}

BaseStatus TJamFile::StoreMsgHdr(uint32_t n, size_t subfield_bytes, bool* header_written) {
  *header_written = false;
  if (!open_) return Fail(kJamNotOpen);
  if (!locked_) return Fail(kJamNotLocked);
  // The number and revision are always set here, whatever the caller left in msg_header_.
  msg_header_.msg_num = n;
  msg_header_.revision = kJamRevision;
  File* f = files_[kHeader].get();
  if (BaseStatus s = SeekTo(f, index_record_.hdr_offset); !s) return s;
  uint8_t buf[kJamMsgHeaderSize];
  EncodeJamMsgHeader(msg_header_, buf);
  if (BaseStatus s = WriteExact(f, buf, sizeof buf); !s) return s;
  *header_written = true;
  subfield_bytes = std::min(subfield_bytes, work_.size());
  if (subfield_bytes > 0) {
    if (BaseStatus s = WriteExact(f, work_.data(), subfield_bytes); !s) return s;
  }
  return BaseStatus();
}

BaseStatus TJamFile::StoreMsgTxtBuf(const uint8_t* buf, size_t len, bool seek_first) {
  if (!open_) return Fail(kJamNotOpen);
  if (!locked_) return Fail(kJamNotLocked);
  File* f = files_[kText].get();
  // Without the seek the text is appended where the last write ended, so successive calls continue
  // one text.
  if (seek_first) {
    if (BaseStatus s = SeekTo(f, msg_header_.text_offset); !s) return s;
  }
  // A zero length still performs the seek.
  if (len == 0) return BaseStatus();
  return WriteExact(f, buf, len);
}

// ---- last-read records ----

BaseStatus TJamFile::FindLastRead(uint32_t user_id) {
  if (!open_) return Fail(kJamNotOpen);
  File* f = files_[kLastRead].get();
  if (BaseStatus s = SeekTo(f, 0); !s) return s;
  std::vector<uint8_t> block(kLastReadBlockRecords * kJamLastReadRecordSize);
  // Counts records across blocks, so the position found is from the start of the file.
  uint32_t record_no = 0;
  for (;;) {
    size_t got = 0;
    int rc = f->Read(block.data(), block.size(), &got);
    last_io_ = rc;
    if (rc != 0) return Fail(kJamShortRead);
    size_t whole = got / kJamLastReadRecordSize;
    for (size_t i = 0; i < whole; ++i, ++record_no) {
      JamLastRead r;
      DecodeJamLastRead(block.data() + i * kJamLastReadRecordSize, kJamLastReadRecordSize, &r);
      if (r.user_id == user_id) {
        last_read_ = r;
        last_read_record_no_ = record_no;
        return BaseStatus();
      }
    }
    // A partial record at the end is damage; a short block with no match means the user has no
    // record.
    if (got % kJamLastReadRecordSize != 0) return Fail(kJamShortRead);
    if (got < block.size()) return Fail(kJamNoLastRead);
  }
}

BaseStatus TJamFile::StoreLastRead(bool update_header) {
  if (!open_) return Fail(kJamNotOpen);
  if (!locked_) return Fail(kJamNotLocked);
  File* f = files_[kLastRead].get();
  // Rewrites the record found by FindLastRead at last_read_record_no_.
  if (BaseStatus s = SeekTo(f, static_cast<int64_t>(last_read_record_no_) * kJamLastReadRecordSize);
      !s) {
    return s;
  }
  uint8_t buf[kJamLastReadRecordSize];
  EncodeJamLastRead(last_read_, buf);
  if (BaseStatus s = WriteExact(f, buf, sizeof buf); !s) return s;
  // Writing the base header here also raises its mod_counter.
  return update_header ? UpdateBaseHeader(true) : BaseStatus();
}

// ---- index ----

BaseStatus TJamFile::ReadIndex(uint32_t first, uint32_t count,
                               std::vector<JamIndexRecord>* records) {
  records->clear();
  if (!open_) return Fail(kJamNotOpen);
  File* f = files_[kIndex].get();
  // first is a record position from the start of the index, not a message number: base_msg_num is
  // not subtracted.
  if (BaseStatus s = SeekTo(f, static_cast<int64_t>(first) * kJamIndexRecordSize); !s) return s;
  std::vector<uint8_t> block(static_cast<size_t>(count) * kJamIndexRecordSize);
  // A count of 0 reads nothing and returns an empty vector after the seek.
  if (!block.empty()) {
    if (BaseStatus s = ReadExact(f, block.data(), block.size()); !s) return s;
  }
  records->resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    DecodeJamIndexRecord(block.data() + static_cast<size_t>(k) * kJamIndexRecordSize,
                         kJamIndexRecordSize, &(*records)[k]);
  }
  return BaseStatus();
}

}  // namespace kes
