// THudsonFile: the files of one Hudson message base and their records.
//
// It checks that the five message files agree, creates an empty base, opens
// the files, takes the region lock of the base (byte 406 of MSGINFO.BBS,
// the Hudson convention) and reads and writes the records of
// hudson_format.h one at a time.  The last-read file and the export lists
// are opened for each use, as the other programs of the board do.  It knows
// nothing of TMessage nor of boards: THudsonEngine builds on it.
//
// Every operation gives a BaseStatus: a failed file call is Io of its OS
// error, a refused lock Lock, a read that ends early Io(38).  Existing files
// are found whatever the case of their names; new ones are created in
// lower case (msginfo.bbs, lastread.bbs...).
#ifndef KESTRUNE_BASES_HUDSON_HUDSON_FILE_H_
#define KESTRUNE_BASES_HUDSON_HUDSON_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/base_status.h"
#include "bases/hudson/hudson_format.h"
#include "bases/windowed_file.h"
#include "platform/env.h"

namespace kes {

class THudsonFile {
 public:
  // What CheckFiles finds in a directory.
  enum class Check { kSound, kNone, kInconsistent };
  // kNone when none of MSGINFO.BBS, MSGHDR.BBS, MSGTXT.BBS, MSGIDX.BBS and
  // MSGTOIDX.BBS exists, or only what a creation cut off by a kill leaves
  // (some of them, all empty, MSGINFO.BBS empty or the record of an empty
  // base: CreateFiles completes it); kInconsistent when some are missing
  // otherwise, MSGINFO.BBS is not one info record (the console shows
  // "taille de MSGINFO.BBS incorrecte (" and its size) or MSGHDR.BBS and
  // MSGTOIDX.BBS hold fewer records than MSGIDX.BBS.
  static Check CheckFiles(const std::string& dir);
  // Creates the five files of an empty base, each only where it is missing
  // and never over an existing one; a new or empty MSGINFO.BBS gets the
  // info record of an empty base.
  static BaseStatus CreateFiles(const std::string& dir);
  // Opens the five files for reading and writing.
  static BaseStatus Open(const std::string& dir, std::unique_ptr<THudsonFile>* file);

  // The region lock: LockRegion's retries, then Lock(error) when refused.
  BaseStatus LockInfo();
  void UnlockInfo();

  BaseStatus ReadInfo(HudsonInfo* info);
  BaseStatus WriteInfo(const HudsonInfo& info);

  // The records of MSGIDX.BBS and the whole blocks of MSGTXT.BBS.
  // MSGHDR.BBS and MSGTOIDX.BBS hold at least as many records (5000 when
  // they hold fewer); records past the index's are what an add cut off
  // before its index record left, which the next add writes over.
  BaseStatus Counts(uint32_t* records, uint32_t* blocks);
  // Cuts the files back to records records and blocks blocks, and the
  // export list name (empty: none) back to export_size bytes: how an add
  // that failed half-way takes back what it wrote.  As far as it goes.
  void CutBack(uint32_t records, uint32_t blocks, const std::string& name, int64_t export_size);
  // The size of the export list name in bytes; 0 when it does not exist.
  int64_t ExportSize(const std::string& name);

  // Up to max index records from record first on; fewer at the end.
  BaseStatus ReadIndexChunk(uint32_t first, size_t max, std::vector<HudsonIndex>* records);
  BaseStatus ReadIndex(uint32_t record, HudsonIndex* rec);
  BaseStatus WriteIndex(uint32_t record, const HudsonIndex& rec);
  BaseStatus ReadHeader(uint32_t record, HudsonHeader* header);
  BaseStatus WriteHeader(uint32_t record, const HudsonHeader& header);
  BaseStatus WriteToIdx(uint32_t record, const std::string& name);
  // Exactly count blocks from block first on (a short read is Io(38)).
  BaseStatus ReadBlocks(uint32_t first, size_t count, std::string* bytes);
  BaseStatus WriteBlocks(uint32_t first, const std::string& bytes);

  // User user's last-read record; all zero when LASTREAD.BBS is missing or
  // ends before it.
  BaseStatus ReadLastRead(uint16_t user, HudsonLastRead* rec);
  // Sets one word of user's record.  A file that ends before the record is
  // first extended with zero bytes; a missing one is created.
  BaseStatus UpdateLastRead(uint16_t user, int board, uint16_t number);
  // Appends a header record number to ECHOMAIL.BBS or NETMAIL.BBS (name),
  // creating the file when it is missing.
  BaseStatus AppendExport(const std::string& name, uint16_t record);

  const std::string& dir() const { return dir_; }

 private:
  THudsonFile(const std::string& dir, std::unique_ptr<File> files[]);

  std::string dir_;
  // The four message files are read through windows while the region
  // lock is held (bases/windowed_file.h).
  void SetWindows(bool on);

  std::unique_ptr<File> info_;
  std::unique_ptr<WindowedFile> idx_, toidx_, hdr_, txt_;
};

// The names of the base files, as the format writes them.
extern const char kHudsonInfoName[];
extern const char kHudsonIdxName[];
extern const char kHudsonToIdxName[];
extern const char kHudsonHdrName[];
extern const char kHudsonTxtName[];
extern const char kHudsonLastReadName[];
extern const char kHudsonEchoMailName[];
extern const char kHudsonNetMailName[];
// dir joined with a file name.
std::string HudsonFilePath(const std::string& dir, const std::string& name);

}  // namespace kes

#endif  // KESTRUNE_BASES_HUDSON_HUDSON_FILE_H_
