// TSquishFile: the three files of one Squish base and their records.
//
// It opens the .sqd, .sqi and .sql, creates an empty base, takes the region
// lock of the base (byte 0 of the .sqd, the Squish convention), and reads
// and writes the records of squish_format.h one at a time.  It knows
// nothing of TMessage nor of the chains the frames form: the free-frame
// allocator (squish_free.h) and TSquishBase build on it.
//
// Every operation gives a BaseStatus (bases/base_status.h): a failed file
// call is BaseStatus::Io of its OS error, a refused lock BaseStatus::Lock,
// a record that does not decode BaseStatus::Code of its code (501, 502,
// 504), and a read that ends early Io(38).
#ifndef KESTRUNE_BASES_SQUISH_SQUISH_FILE_H_
#define KESTRUNE_BASES_SQUISH_SQUISH_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bases/base_status.h"
#include "bases/squish/squish_format.h"
#include "bases/windowed_file.h"
#include "platform/env.h"

namespace kes {

class TSquishFile {
 public:
  // Opens the three files of the base at path (extensions found in any
  // case).  A missing .sql is created empty; a missing .sqd or .sqi is
  // Io(2).
  static BaseStatus Open(const std::string& path, std::unique_ptr<TSquishFile>* file);
  // Writes an empty base: a .sqd holding only header, and an empty .sqi
  // unless an empty one exists.  An existing .sqd, or a non-empty .sqi, is
  // never replaced: Io(80) and nothing written.  Only a .sqd that is empty
  // or holds a base header alone, without an index (a creation cut off), is
  // written anew.
  static BaseStatus Create(const std::string& path, const SquishBaseHeader& header);

  // The region lock: LockRegion's retries, then Lock(error) when refused.
  // While it is held the .sqd and .sqi are read through windows
  // (bases/windowed_file.h); the .sql, which readers write without the
  // lock, never.
  BaseStatus LockBase();
  void UnlockBase();

  BaseStatus ReadBaseHeader(SquishBaseHeader* header);
  BaseStatus WriteBaseHeader(const SquishBaseHeader& header);

  // The frame header at offset, which must leave room for one before end
  // (the end offset of the base header): kErrSqBadFrame otherwise.
  BaseStatus ReadFrameHeader(uint32_t offset, uint32_t end, SquishFrameHeader* frame);
  // The message header that follows the frame header at offset.
  BaseStatus ReadMsgHeader(uint32_t offset, SquishMsgHeader* msg);
  // Encodes a frame header (and the message header after it when msg is
  // given) into out: kSquishFrameHeaderSize (+ kSquishMsgHeaderSize) bytes.
  // Only free frames are written without a message header; types other
  // than free, normal and update give kErrSqBadFrameType.
  static BaseStatus EncodeFrame(const SquishFrameHeader& frame, const SquishMsgHeader* msg,
                                std::string* out);

  // Raw bytes of the .sqd.  ReadSqd reads exactly n bytes.
  BaseStatus ReadSqd(uint64_t pos, void* buf, size_t n);
  BaseStatus WriteSqd(uint64_t pos, const void* buf, size_t n);
  BaseStatus SqdSize(int64_t* size);

  // Index record at 0-based position.
  BaseStatus ReadIndexRecord(uint32_t position, SquishIndexRecord* rec);
  BaseStatus WriteIndexRecord(uint32_t position, const SquishIndexRecord& rec);
  // Removes record position of the first count by moving the later ones
  // down, then cuts the .sqi one record shorter.
  BaseStatus RemoveIndexRecord(uint32_t position, uint32_t count);
  // The raw records from position on, up to count records in all; and
  // those bytes written back at position (how a change puts the index back
  // when it fails half-way).
  BaseStatus ReadIndexRecords(uint32_t position, uint32_t count, std::string* bytes);
  BaseStatus WriteIndexRecords(uint32_t position, const std::string& bytes);
  BaseStatus IndexSize(int64_t* size);

  // The last-read record of user_no: the unique id stored there; 0 for
  // none, also when the .sql ends before the record.
  BaseStatus ReadLastRead(uint16_t user_no, uint32_t* uid);
  // Writing past the end extends the .sql; the records in between read 0.
  BaseStatus WriteLastRead(uint16_t user_no, uint32_t uid);

 private:
  TSquishFile(std::unique_ptr<File> sqd, std::unique_ptr<File> sqi, std::unique_ptr<File> sql);

  void SetWindows(bool on);

  std::unique_ptr<WindowedFile> sqd_;
  std::unique_ptr<WindowedFile> sqi_;
  std::unique_ptr<File> sql_;
};

}  // namespace kes

#endif  // KESTRUNE_BASES_SQUISH_SQUISH_FILE_H_
