/*
 * Opens, checks, creates and reads or writes the files of one Hudson base, turning every OS return
 * code into a BaseStatus. Fixed-size records are addressed by record number times record size and
 * go through the encoders and decoders of hudson_format; a read that ends early becomes
 * Io(kOsHandleEof). The four message files are WindowedFile wrappers whose windows are on only
 * between LockInfo and UnlockInfo, while MSGINFO.BBS stays a plain File that carries the lock
 * byte. The last-read file and the export lists are opened again on each call. CheckFiles tells an
 * absent or cut-off base, which CreateFiles completes, from a sound or an inconsistent one.
 */
#include "bases/hudson/hudson_file.h"

#include <utility>

#include "support/locking.h"
#include "support/text.h"

namespace kes {

const char kHudsonInfoName[] = "MSGINFO.BBS";
const char kHudsonIdxName[] = "MSGIDX.BBS";
const char kHudsonToIdxName[] = "MSGTOIDX.BBS";
const char kHudsonHdrName[] = "MSGHDR.BBS";
const char kHudsonTxtName[] = "MSGTXT.BBS";
const char kHudsonLastReadName[] = "LASTREAD.BBS";
const char kHudsonEchoMailName[] = "ECHOMAIL.BBS";
const char kHudsonNetMailName[] = "NETMAIL.BBS";

namespace {

// The five message files, in the order THudsonFile keeps them.
const char* const kMessageFiles[] = {kHudsonInfoName, kHudsonIdxName, kHudsonToIdxName,
                                     kHudsonHdrName, kHudsonTxtName};

// kOsOk becomes success; any other code becomes Io of that code.
BaseStatus Io(int rc) { return rc == kOsOk ? BaseStatus() : BaseStatus::Io(rc); }

BaseStatus ReadAt(File* file, uint64_t pos, void* buf, size_t n, size_t* got) {
  return Io(file->ReadAt(static_cast<int64_t>(pos), buf, n, got));
}

// Reads exactly n bytes at pos; a short read is an end-of-file error.
BaseStatus ReadExact(File* file, uint64_t pos, void* buf, size_t n) {
  size_t got = 0;
  if (BaseStatus s = ReadAt(file, pos, buf, n, &got); !s) return s;
  // A read that stops early, at the end of the file for instance, counts as a failure even though
  // the OS call succeeded.
  return got == n ? BaseStatus() : BaseStatus::Io(kOsHandleEof);
}

BaseStatus WriteAt(File* file, uint64_t pos, const void* buf, size_t n) {
  return Io(file->WriteAt(static_cast<int64_t>(pos), buf, n));
}

// Record number record of a file of Size-byte records, through its decoder
// or encoder.
template <size_t Size, typename Rec>
BaseStatus ReadRecord(File* file, uint32_t record, bool (*decode)(const uint8_t*, size_t, Rec*),
                      Rec* rec) {
  uint8_t buf[Size];
  // The record number is widened to 64 bits before the multiply, so a large record number times
  // Size cannot wrap.
  BaseStatus s = ReadExact(file, uint64_t{record} * Size, buf, Size);
  // The decoder runs only after a full read; on failure rec keeps whatever it held.
  if (s) decode(buf, Size, rec);
  return s;
}
template <size_t Size, typename Rec>
BaseStatus WriteRecord(File* file, uint32_t record, void (*encode)(const Rec&, uint8_t*),
                       const Rec& rec) {
  uint8_t buf[Size];
  encode(rec, buf);
  return WriteAt(file, uint64_t{record} * Size, buf, Size);
}

// Only whole records count: the division drops a trailing partial record, so 10 bytes of 3-byte
// records give 3.
BaseStatus Records(File* file, size_t size, uint32_t* count) {
  int64_t bytes = 0;
  if (int rc = file->Size(&bytes); rc != kOsOk) return Io(rc);
  *count = static_cast<uint32_t>(static_cast<uint64_t>(bytes) / size);
  return BaseStatus();
}

// What a creation cut off by a kill leaves: some of the five files, every
// one empty but MSGINFO.BBS, which is empty or the info record of an empty
// base.  CreateFiles makes such a base whole; anything else is another
// program's base missing files.
bool LeftByCutCreation(const std::string& dir, const DirEntry entries[], const bool found[]) {
  // Index 0, MSGINFO.BBS, is skipped here: each of the other four files that exists must be empty.
  for (int i = 1; i < 5; ++i) {
    if (found[i] && entries[i].size != 0) return false;
  }
  // A missing or empty info file is what a creation stopped before its first write leaves.
  if (!found[0] || entries[0].size == 0) return true;
  // Otherwise only one exact info record that decodes to the default HudsonInfo of an empty base
  // passes; a failed open or read answers false.
  if (entries[0].size != static_cast<int64_t>(kHudsonInfoSize)) return false;
  std::unique_ptr<File> file;
  if (GetEnv()->OpenFile(HudsonFilePath(dir, kHudsonInfoName), OpenMode::kReadOnly, &file) !=
      kOsOk) {
    return false;
  }
  uint8_t buf[kHudsonInfoSize];
  HudsonInfo info;
  return ReadExact(file.get(), 0, buf, sizeof buf) && DecodeHudsonInfo(buf, sizeof buf, &info) &&
         info == HudsonInfo();
}

}  // namespace

std::string HudsonFilePath(const std::string& dir, const std::string& name) {
  // A dir that already ends in a slash or backslash gets no second separator; an empty dir gives
  // "/" followed by the name.
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) return dir + name;
  return dir + "/" + name;
}

// files must hold the five files in kMessageFiles order. They are moved out, and only index 0
// stays a plain File.
THudsonFile::THudsonFile(const std::string& dir, std::unique_ptr<File> files[])
    : dir_(dir),
      info_(std::move(files[0])),
      idx_(std::make_unique<WindowedFile>(std::move(files[1]))),
      toidx_(std::make_unique<WindowedFile>(std::move(files[2]))),
      hdr_(std::make_unique<WindowedFile>(std::move(files[3]))),
      txt_(std::make_unique<WindowedFile>(std::move(files[4]))) {}

void THudsonFile::SetWindows(bool on) {
  // MSGINFO.BBS is left out: only the four message files are windowed.
  for (WindowedFile* f : {idx_.get(), toidx_.get(), hdr_.get(), txt_.get()}) f->SetWindow(on);
}

THudsonFile::Check THudsonFile::CheckFiles(const std::string& dir) {
  Env* env = GetEnv();
  DirEntry entries[5];
  bool found[5] = {};
  int present = 0;
  for (int i = 0; i < 5; ++i) {
    found[i] = env->FindFile(HudsonFilePath(dir, kMessageFiles[i]), &entries[i]) == kOsOk;
    if (found[i]) ++present;
  }
  if (present == 0) return Check::kNone;
  // The cut-creation shape is tested only for a partial set or an empty info file, so a complete
  // base skips the extra open and read.
  if ((present < 5 || entries[0].size == 0) && LeftByCutCreation(dir, entries, found)) {
    return Check::kNone;
  }
  if (present < 5) return Check::kInconsistent;
  if (entries[0].size != static_cast<int64_t>(kHudsonInfoSize)) {
    env->ConsoleWrite("taille de MSGINFO.BBS incorrecte (" + IntToStr(entries[0].size) + "\n");
    return Check::kInconsistent;
  }
  // The index counts the messages.  Header and addressee records past it
  // are what an add cut off before its index record left (the next add
  // writes over them), not an inconsistent base that would be refused for
  // good.
  const int64_t n = entries[1].size / static_cast<int64_t>(kHudsonIndexSize);
  // For example, 10 index records with 11 headers is sound, the extra header being an add's
  // leftover, but 9 headers is inconsistent.
  if (entries[3].size / static_cast<int64_t>(kHudsonHeaderSize) < n ||
      entries[2].size / static_cast<int64_t>(kHudsonToIdxSize) < n) {
    return Check::kInconsistent;
  }
  return Check::kSound;
}

// The files are made in kMessageFiles order, so MSGINFO.BBS comes first.
BaseStatus THudsonFile::CreateFiles(const std::string& dir) {
  Env* env = GetEnv();
  std::vector<std::string> created;
  BaseStatus s;
  for (const char* name : kMessageFiles) {
    const std::string path = HudsonFilePath(dir, name);
    DirEntry entry;
    const bool exists = env->FindFile(path, &entry) == kOsOk;
    // An empty MSGINFO.BBS, left by a creation cut off, gets its record.
    if (exists && (name != kMessageFiles[0] || entry.size != 0)) continue;
    // Exclusively: a file another program has just created is its own.
    std::unique_ptr<File> file;
    s = Io(env->OpenFile(path, exists ? OpenMode::kReadWrite : OpenMode::kCreateNew, &file));
    if (!s) break;
    // Only files this call made are noted, so the cleanup below never deletes a file that was
    // there before, such as an empty MSGINFO.BBS.
    if (!exists) created.push_back(path);
    if (name == kMessageFiles[0]) {
      uint8_t buf[kHudsonInfoSize];
      EncodeHudsonInfo(HudsonInfo(), buf);
      s = Io(file->Write(buf, sizeof buf));
      if (!s) break;
    }
  }
  // A half-made base would be refused as inconsistent from now on.
  if (!s) {
    // Failed deletions are ignored; the status returned stays the first error.
    for (const std::string& path : created) env->DeleteFile(path);
  }
  return s;
}

// The files open in a fixed order. The first failure returns its OS error, and the files already
// opened are released with the local array.
BaseStatus THudsonFile::Open(const std::string& dir, std::unique_ptr<THudsonFile>* file) {
  std::unique_ptr<File> files[5];
  for (int i = 0; i < 5; ++i) {
    int rc =
        GetEnv()->OpenFile(HudsonFilePath(dir, kMessageFiles[i]), OpenMode::kReadWrite, &files[i]);
    if (rc != kOsOk) return Io(rc);
  }
  // reset with new, because the constructor is private.
  file->reset(new THudsonFile(dir, files));
  return BaseStatus();
}

BaseStatus THudsonFile::LockInfo() {
  // A single byte at kHudsonLockOffset is locked. A nonzero result is returned as Lock, and then
  // the windows stay off.
  int rc = LockRegion(info_.get(), kHudsonLockOffset, 1);
  if (rc != 0) return BaseStatus::Lock(rc);
  SetWindows(true);
  return BaseStatus();
}

void THudsonFile::UnlockInfo() {
  // The windows go off before the lock is given back, the reverse of LockInfo's order, so they are
  // never on without the lock.
  SetWindows(false);
  UnlockRegion(info_.get(), kHudsonLockOffset, 1);
}

BaseStatus THudsonFile::ReadInfo(HudsonInfo* info) {
  uint8_t buf[kHudsonInfoSize];
  // An info file shorter than one record fails with Io(kOsHandleEof), and info is left unchanged.
  if (BaseStatus s = ReadExact(info_.get(), 0, buf, sizeof buf); !s) return s;
  DecodeHudsonInfo(buf, sizeof buf, info);
  return BaseStatus();
}

BaseStatus THudsonFile::WriteInfo(const HudsonInfo& info) {
  uint8_t buf[kHudsonInfoSize];
  EncodeHudsonInfo(info, buf);
  return WriteAt(info_.get(), 0, buf, sizeof buf);
}

// The index count is the message count. Header and addressee files may be longer, as leftovers of
// a cut-off add, but never shorter.
BaseStatus THudsonFile::Counts(uint32_t* records, uint32_t* blocks) {
  uint32_t hdr = 0, idx = 0, toidx = 0;
  if (BaseStatus s = Records(hdr_.get(), kHudsonHeaderSize, &hdr); !s) return s;
  if (BaseStatus s = Records(idx_.get(), kHudsonIndexSize, &idx); !s) return s;
  if (BaseStatus s = Records(toidx_.get(), kHudsonToIdxSize, &toidx); !s) return s;
  if (hdr < idx || toidx < idx) return BaseStatus::Hudson(kHudsonInconsistent);
  *records = idx;
  // blocks is filled only when all three record counts passed.
  return Records(txt_.get(), kHudsonBlockSize, blocks);
}

namespace {

// The file is cut only when the seek succeeds. All errors are ignored, so CutBack goes as far as
// it can.
void CutAt(File* file, uint64_t size) {
  if (file->Seek(static_cast<int64_t>(size)) == kOsOk) file->Truncate();
}

}  // namespace

// The export list is cut first. The index comes before the addressee and header files, so those
// never fall below it, and the text comes last.
void THudsonFile::CutBack(uint32_t records, uint32_t blocks, const std::string& name,
                          int64_t export_size) {
  // The index first: whatever happens after, the other files stay at least
  // as long as it.
  if (!name.empty()) {
    std::unique_ptr<File> file;
    // A missing export list is left alone.
    if (GetEnv()->OpenFile(HudsonFilePath(dir_, name), OpenMode::kReadWrite, &file) == kOsOk) {
      CutAt(file.get(), static_cast<uint64_t>(export_size));
    }
  }
  CutAt(idx_.get(), static_cast<uint64_t>(records) * kHudsonIndexSize);
  CutAt(toidx_.get(), static_cast<uint64_t>(records) * kHudsonToIdxSize);
  CutAt(hdr_.get(), static_cast<uint64_t>(records) * kHudsonHeaderSize);
  CutAt(txt_.get(), static_cast<uint64_t>(blocks) * kHudsonBlockSize);
}

// A missing list gives 0, so CutBack empties a list that the failed add itself created through
// AppendExport.
int64_t THudsonFile::ExportSize(const std::string& name) {
  DirEntry entry;
  return GetEnv()->FindFile(HudsonFilePath(dir_, name), &entry) == kOsOk ? entry.size : 0;
}

// The buffer holds max records. A read that returns fewer bytes gives fewer records.
BaseStatus THudsonFile::ReadIndexChunk(uint32_t first, size_t max,
                                       std::vector<HudsonIndex>* records) {
  std::vector<uint8_t> buf(max * kHudsonIndexSize);
  size_t got = 0;
  BaseStatus s = ReadAt(idx_.get(), static_cast<uint64_t>(first) * kHudsonIndexSize, buf.data(),
                        buf.size(), &got);
  if (!s) return s;
  // A trailing partial record is dropped by the division.
  records->resize(got / kHudsonIndexSize);
  for (size_t i = 0; i < records->size(); ++i) {
    DecodeHudsonIndex(buf.data() + i * kHudsonIndexSize, kHudsonIndexSize, &(*records)[i]);
  }
  return BaseStatus();
}

BaseStatus THudsonFile::ReadIndex(uint32_t record, HudsonIndex* rec) {
  return ReadRecord<kHudsonIndexSize>(idx_.get(), record, DecodeHudsonIndex, rec);
}

BaseStatus THudsonFile::WriteIndex(uint32_t record, const HudsonIndex& rec) {
  return WriteRecord<kHudsonIndexSize>(idx_.get(), record, EncodeHudsonIndex, rec);
}

BaseStatus THudsonFile::ReadHeader(uint32_t record, HudsonHeader* header) {
  return ReadRecord<kHudsonHeaderSize>(hdr_.get(), record, DecodeHudsonHeader, header);
}

BaseStatus THudsonFile::WriteHeader(uint32_t record, const HudsonHeader& header) {
  return WriteRecord<kHudsonHeaderSize>(hdr_.get(), record, EncodeHudsonHeader, header);
}

// The name is stored as a length-prefixed text cut to the width of the record (EncodeHudsonText).
BaseStatus THudsonFile::WriteToIdx(uint32_t record, const std::string& name) {
  return WriteRecord<kHudsonToIdxSize>(toidx_.get(), record, EncodeHudsonToIdx, name);
}

// bytes is sized to count whole blocks before the exact read. After a short read it keeps that
// size with unread content.
BaseStatus THudsonFile::ReadBlocks(uint32_t first, size_t count, std::string* bytes) {
  bytes->resize(count * kHudsonBlockSize);
  return ReadExact(txt_.get(), static_cast<uint64_t>(first) * kHudsonBlockSize, bytes->data(),
                   bytes->size());
}

// bytes is written as given; a length that is not a multiple of the block size leaves a partial
// last block.
BaseStatus THudsonFile::WriteBlocks(uint32_t first, const std::string& bytes) {
  return WriteAt(txt_.get(), static_cast<uint64_t>(first) * kHudsonBlockSize, bytes.data(),
                 bytes.size());
}

BaseStatus THudsonFile::ReadLastRead(uint16_t user, HudsonLastRead* rec) {
  // Zeroed first, so every early success below reports nothing read.
  rec->fill(0);
  std::unique_ptr<File> file;
  int rc =
      GetEnv()->OpenFile(HudsonFilePath(dir_, kHudsonLastReadName), OpenMode::kReadOnly, &file);
  if (rc == kOsFileNotFound) return BaseStatus();  // nobody has read anything yet
  if (rc != kOsOk) return Io(rc);
  uint8_t buf[kHudsonLastReadSize];
  size_t got = 0;
  // The record of user lies at user times the record size.
  if (BaseStatus s = ReadAt(file.get(), static_cast<uint64_t>(user) * kHudsonLastReadSize, buf,
                            sizeof buf, &got);
      !s) {
    return s;
  }
  // The decoder refuses anything shorter than a full record, so a partial or missing record leaves
  // the zeros from fill.
  DecodeHudsonLastRead(buf, got, rec);  // no record for this user yet: zeros
  return BaseStatus();
}

BaseStatus THudsonFile::UpdateLastRead(uint16_t user, int board, uint16_t number) {
  std::unique_ptr<File> file;
  int rc =
      GetEnv()->OpenFile(HudsonFilePath(dir_, kHudsonLastReadName), OpenMode::kOpenOrCreate, &file);
  if (rc != kOsOk) return Io(rc);
  const uint64_t at = static_cast<uint64_t>(user) * kHudsonLastReadSize;
  int64_t size = 0;
  if (int r = file->Size(&size); r != kOsOk) return Io(r);
  // For example, a file holding 2 records and user 4 gets 3 records of zeros, for records 2 to 4,
  // before the read-back.
  if (static_cast<uint64_t>(size) < at + kHudsonLastReadSize) {
    // The records of the users in between read as nothing read.
    const std::string zeros(at + kHudsonLastReadSize - static_cast<uint64_t>(size), '\0');
    if (BaseStatus s = WriteAt(file.get(), static_cast<uint64_t>(size), zeros.data(), zeros.size());
        !s) {
      return s;
    }
  }
  uint8_t buf[kHudsonLastReadSize];
  // The whole record is read back, possibly the zeros just written, so the words of the other
  // boards are kept.
  if (BaseStatus s = ReadExact(file.get(), at, buf, sizeof buf); !s) return s;
  HudsonLastRead rec;
  DecodeHudsonLastRead(buf, sizeof buf, &rec);
  // board is 1-based and must lie in 1..kHudsonBoards; board b is word b-1.
  rec[board - 1] = number;
  EncodeHudsonLastRead(rec, buf);
  return WriteAt(file.get(), at, buf, sizeof buf);
}

// Each call appends one entry after the current end: the header record number, encoded by
// EncodeHudsonExportEntry.
BaseStatus THudsonFile::AppendExport(const std::string& name, uint16_t record) {
  std::unique_ptr<File> file;
  int rc = GetEnv()->OpenFile(HudsonFilePath(dir_, name), OpenMode::kOpenOrCreate, &file);
  if (rc != kOsOk) return Io(rc);
  int64_t size = 0;
  if (int r = file->Size(&size); r != kOsOk) return Io(r);
  uint8_t buf[kHudsonExportEntrySize];
  EncodeHudsonExportEntry(record, buf);
  return WriteAt(file.get(), static_cast<uint64_t>(size), buf, sizeof buf);
}

}  // namespace kes
