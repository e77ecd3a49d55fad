// THudsonEngine: the one object that works on the files of a Hudson base
// for all its boards.  Every Hudson area of a run shares it (and so shares
// the region lock and the info record): THudsonBase selects its board and
// area kind with each call.
//
// Messages are stored as a header, an addressee name and an index record
// at the same record number of MSGHDR.BBS, MSGTOIDX.BBS and MSGIDX.BBS,
// and their text in 256-byte blocks of MSGTXT.BBS.  A message is added in
// an order that leaves the files agreeing at every step another program
// could see: text blocks, header, addressee, index record, export list,
// and last the info record with the new counts.  Nothing is written before
// every limit has been checked; after a failure the info record kept in
// memory is the one before the add, and nothing more is written.
//
// Lock levels are counted over all boards: the first takes the lock on
// byte 406 of MSGINFO.BBS and loads the info record, the last releases it.
// The info record is written by each change itself, never at Unlock.
#ifndef KESTRUNE_BASES_HUDSON_HUDSON_ENGINE_H_
#define KESTRUNE_BASES_HUDSON_HUDSON_ENGINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/base_status.h"
#include "bases/hudson/hudson_file.h"
#include "bases/hudson/hudson_format.h"

namespace kes {

// The engine code of a status (hudson_format.h): its own code, the OS
// error of a failed file call, kHudsonLockFailed for a refused lock.
uint16_t HudsonEngineCode(const BaseStatus& s);

class THudsonEngine {
 public:
  // A message of a board: its number and the record number of its header.
  struct Entry {
    uint16_t number = 0;
    uint32_t record = 0;
    bool operator==(const Entry&) const = default;
  };

  // Opens the base in dir (never cut).  When none of the five message files
  // exists an empty base is created first.  Inconsistent files give
  // Hudson(5000), an info record that cannot be read Hudson(1), a failed
  // file call Hudson(its OS error).  No engine on failure.
  static BaseStatus Open(const std::string& dir, std::unique_ptr<THudsonEngine>* engine);

  // Counted over all boards; the first level takes the region lock and
  // reloads the info record (giving the lock back when that fails).
  BaseStatus Lock();
  void Unlock();
  int lock_levels() const { return lock_levels_; }

  // The messages of board numbered above `after`, in index order, whose
  // numbers ascend (the way every Hudson reader walks the index) and are
  // not deleted.  Reads MSGIDX.BBS once, in chunks of 250 records.
  BaseStatus ScanBoard(int board, uint16_t after, std::vector<Entry>* entries);

  // The header and the text (control lines and text as stored, at most 64
  // blocks) of a listed message.  kErrBadIndex when its index record or
  // header no longer holds its number on board; Io(38) when its text
  // blocks lie past the end of MSGTXT.BBS.
  BaseStatus ReadMessage(const Entry& entry, int board, HudsonHeader* header, std::string* body);

  // Adds a message to board: header's number, text blocks and board are
  // set here, its attribute byte gets the bits of kind.  body is stored in
  // text blocks (hudson_format.h).  With export_mark, echomail and netmail
  // boards list the header in ECHOMAIL.BBS or NETMAIL.BBS.  Refused before
  // anything is written: Hudson(99) when MSGTXT.BBS is full, Hudson(98)
  // when the message number or the header record would pass 65534,
  // Hudson(5000) when the record counts of the three parallel files differ
  // or the newest message's text lies past the end of MSGTXT.BBS.  The new
  // number follows the highest of the info record and the newest header.
  BaseStatus WriteMessage(int board, uint8_t kind, HudsonHeader header, const std::string& body,
                          bool export_mark, Entry* written);

  // Marks a listed message deleted: its header, addressee "* Deleted *" and
  // index number 0xFFFF, then the counts (lowered only the first time).
  // kErrBadIndex when it is no longer there.
  BaseStatus MarkDeleted(const Entry& entry, int board);

  // The user's last-read message number of board; 0 when there is none.
  BaseStatus GetLastRead(uint16_t user, int board, uint16_t* number);
  BaseStatus SetLastRead(uint16_t user, int board, uint16_t number);

  const HudsonInfo& info() const { return info_; }
  const std::string& dir() const { return file_->dir(); }

 private:
  explicit THudsonEngine(std::unique_ptr<THudsonFile> file) : file_(std::move(file)) {}
  // The index record and header of entry, checked against its number.
  BaseStatus ReadListed(const Entry& entry, int board, HudsonHeader* header);
  BaseStatus WriteLocked(int board, uint8_t kind, HudsonHeader* header, const std::string& body,
                         bool export_mark, Entry* written);
  BaseStatus MarkLocked(const Entry& entry, int board);

  std::unique_ptr<THudsonFile> file_;
  HudsonInfo info_;
  int lock_levels_ = 0;
};

}  // namespace kes

#endif  // KESTRUNE_BASES_HUDSON_HUDSON_ENGINE_H_
