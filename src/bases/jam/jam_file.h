// TJamFile: the four files of one JAM base and their records, one at a time.
//
// It opens or creates the files, locks the base (one byte at offset 0 of the
// .jhr, the byte every JAM program locks), and reads and writes the base
// header, message headers with their sub-fields, texts, index and last-read
// records.  It knows nothing of TMessage: TJamBase builds on it.
//
// Every operation gives a BaseStatus (bases/base_status.h), true on success.
// A failure is BaseStatus::Jam of its JamError, with the OS error of the
// file call behind it; a file that cannot be opened or created is
// BaseStatus::Io, a refused region lock BaseStatus::Lock.  The object also
// keeps the last JamError in jam_error() and the result of the last file or
// lock call in last_io(); success does not clear jam_error().
//
// All file access goes through GetEnv(): existing files are found whatever
// the case of their names, missing ones are created in lower case.
#ifndef KESTRUNE_BASES_JAM_JAM_FILE_H_
#define KESTRUNE_BASES_JAM_JAM_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bases/base_status.h"
#include "bases/jam/jam_format.h"
#include "bases/windowed_file.h"
#include "platform/env.h"

namespace kes {

enum JamError : uint16_t {
  kJamOk = 0,
  kJamAlreadyOpen = 4,  // open or create of an open base (still succeeds)
  kJamNotOpen = 5,
  kJamNotLocked = 6,
  kJamSeekFailed = 7,
  kJamShortRead = 9,
  kJamShortWrite = 10,
  kJamNoMoreText = 14,  // the text has been read completely (still succeeds)
  kJamLockRefused = 15,
  kJamNoLastRead = 16,     // the user has no last-read record
  kJamBadSignature = 19,   // message header signature
  kJamBadRevision = 20,    // message header revision
  kJamNumberTooLow = 21,   // message number below the base message number
  kJamBadBaseHeader = 22,  // the .jhr does not start with a JAM base header
};

class TJamFile {
 public:
  // path: the base path without extension (at most 200 characters are kept).
  // work_buffer_size: bytes of sub-fields a message header can carry here.
  explicit TJamFile(const std::string& path, size_t work_buffer_size = kJamWorkBufferSize);
  ~TJamFile();  // CloseBase
  TJamFile(const TJamFile&) = delete;
  TJamFile& operator=(const TJamFile&) = delete;

  // Opens the four existing files and reads the base header.  On failure
  // every file is closed again; last_io() tells why (2: a file is missing).
  // A .jhr too short for a base header gives kJamShortRead, one without the
  // JAM signature kJamBadBaseHeader.
  BaseStatus OpenBase();
  // Opens what exists and creates, empty and in lower case, only the files
  // that are missing; a new .jhr gets a new base header (base message
  // number 1, password CRC 0xFFFFFFFF), and so does an empty one (a creation
  // cut off before it wrote the header).  An existing file is never
  // truncated or rewritten.  On failure the files this call created are
  // deleted again.
  BaseStatus CreateBase();
  // Unlocks (without writing the header) and closes.  Always succeeds.
  BaseStatus CloseBase();

  // Reads or writes the base header at offset 0 of the .jhr; writing needs
  // the lock and increments the modification counter.
  BaseStatus UpdateBaseHeader(bool write);
  // Takes the region lock (retried up to LockTimeout) and, with read_header,
  // reads the base header.  When that read fails the lock is released again.
  BaseStatus LockBase(bool read_header);
  // With write_header writes the base header first (when that fails the
  // lock stays); then releases the region lock.
  BaseStatus UnlockBase(bool write_header);

  // Reads the index record of message number n into index_record().
  BaseStatus FetchIdx(uint32_t n);
  // FetchIdx, then the 76-byte header of n into msg_header(); with
  // with_subfields also min(sub-field length, work buffer size) bytes of its
  // sub-fields into the work buffer.
  BaseStatus ReadMsgHeader(uint32_t n, bool with_subfields);
  // Reads the next piece of the current message's text into dest: at most
  // min(rest of the text, dest_size, 65534) bytes; *got = the count.  At the
  // end of the text gives true with kJamNoMoreText and *got = 0.
  BaseStatus ReadMsgText(bool from_start, uint8_t* dest, size_t dest_size, size_t* got);

  // Sub-fields in the work buffer; positions are 0-based byte offsets.
  // FindSubfield looks from *pos up to limit for identifier id and leaves
  // *pos on it; the next search starts past it (*pos + 8 + its data
  // length).  A sub-field cut by the limit ends the search.
  bool FindSubfield(uint16_t id, size_t* pos, size_t limit) const;
  // The data of the sub-field at pos (as FindSubfield left it).
  std::string SubfieldData(size_t pos) const;
  // Every sub-field from the start up to limit, in stored order, up to the
  // first one cut by the limit: its identifier and its data, which stays
  // in the work buffer until the next read.  One walk instead of a
  // FindSubfield per identifier.
  struct Subfield {
    uint16_t id;
    std::string_view data;
  };
  void Subfields(size_t limit, std::vector<Subfield>* out) const;
  // Bytes of sub-fields loaded by the last ReadMsgHeader.
  size_t subfields_loaded() const { return subfields_loaded_; }
  // Appends a sub-field at *pos; false when it does not fit the buffer.
  bool AddSubfield(uint16_t id, const std::string& data, size_t* pos);

  // Writes index_record() as the record of message number n.
  BaseStatus StoreMsgIdx(uint32_t n);
  // Writes msg_header() as message n (number, signature, revision set here)
  // at the header offset of index_record(), then `subfield_bytes` bytes of
  // the work buffer right behind it.  Two writes: a failing header write is
  // kJamShortWrite with *header_written false.
  BaseStatus StoreMsgHdr(uint32_t n, size_t subfield_bytes, bool* header_written);
  // Writes len bytes of text, at the header's text offset when seek_first,
  // else where the previous write ended.
  BaseStatus StoreMsgTxtBuf(const uint8_t* buf, size_t len, bool seek_first);

  // Finds the last-read record whose user identifier is user_id; it becomes
  // last_read() with its number in last_read_record_no().
  BaseStatus FindLastRead(uint32_t user_id);
  // Writes last_read() as record last_read_record_no().
  BaseStatus StoreLastRead(bool update_header);

  // Reads count index records of the .jdx from record first on.
  BaseStatus ReadIndex(uint32_t first, uint32_t count, std::vector<JamIndexRecord>* records);

  enum FileSlot { kHeader = 0, kText = 1, kIndex = 2, kLastRead = 3, kFileCount = 4 };
  // The size of one of the files in bytes.
  BaseStatus FileSize(FileSlot slot, int64_t* size);
  // The same; -1 when not open or unknown.
  int64_t HeaderFileSize();
  int64_t TextFileSize();
  int64_t IndexFileSize();
  int64_t LastReadFileSize();

  const std::string& path() const { return path_; }
  bool is_open() const { return open_; }
  bool is_locked() const { return locked_; }
  uint16_t jam_error() const { return jam_error_; }
  int last_io() const { return last_io_; }

  JamBaseHeader& base_header() { return base_header_; }
  JamMsgHeader& msg_header() { return msg_header_; }
  JamIndexRecord& index_record() { return index_record_; }
  JamLastRead& last_read() { return last_read_; }
  uint32_t last_read_record_no() const { return last_read_record_no_; }
  void set_last_read_record_no(uint32_t n) { last_read_record_no_ = n; }
  uint32_t current_msg_num() const { return current_msg_num_; }
  uint8_t* work_buffer() { return work_.data(); }
  size_t work_buffer_size() const { return work_.size(); }

 private:
  std::string FileName(int slot) const;
  // Keeps jam_error (and io as last_io()) and gives the failure.
  BaseStatus Fail(uint16_t jam_error);
  BaseStatus Fail(uint16_t jam_error, int io);
  BaseStatus SeekTo(File* file, int64_t pos);
  BaseStatus ReadExact(File* file, uint8_t* buf, size_t n);
  BaseStatus WriteExact(File* file, const uint8_t* buf, size_t n);
  void CloseFiles();
  int LockHeaderFile(bool lock);
  // The header, text and index files are read through windows while the
  // base is locked (bases/windowed_file.h); the last-read file, which
  // readers write without the lock, never.
  void WrapFiles();
  void SetWindows(bool on);

  std::string path_;
  std::vector<uint8_t> work_;
  uint32_t text_read_pos_ = 0;
  bool open_ = false;
  bool locked_ = false;
  int last_io_ = 0;
  uint16_t jam_error_ = kJamOk;
  std::unique_ptr<File> files_[kFileCount];
  uint32_t current_msg_num_ = 0;
  JamIndexRecord index_record_;
  JamMsgHeader msg_header_;
  JamBaseHeader base_header_;
  size_t subfields_loaded_ = 0;
  uint32_t last_read_record_no_ = 0;
  JamLastRead last_read_;
};

}  // namespace kes

#endif  // KESTRUNE_BASES_JAM_JAM_FILE_H_
