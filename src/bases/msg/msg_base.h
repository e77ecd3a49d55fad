// TFidoBase: a *.MSG message area.  One directory per area, one file per
// message named by its number ("1.msg", "2.msg", ...), each a 190-byte
// header and the body (msg_format.h).  A "lastread" file in the directory
// keeps one 4-byte record per user number.  The files are TMsgFile's
// (msg_file.h); this layer turns them into the TMsgBase operations.
//
// The message index of the TMsgBase interface is the number in the file
// name.  The format has no locking (Lock always succeeds and clears MsgBErr)
// and no deletion (DeleteMessage fails with 1002).
//
// Numbering and gaps: MessageCount finds the highest number by a binary
// search on file existence, which assumes the numbers run from 1 without
// gaps.  Gaps do occur in real areas: a reader deleted a message, or a tosser
// started the area at 2.msg (1.msg is the high-water mark of some tossers).
// A probe landing on such a gap would hide every message above it, so after
// the search the numbers just above the result are looked at too
// (kGapWindow), and the search goes on from any message found there.
// ReadMessage reports a gap distinguishably:
//
//   ReadMessage(n) for a file that does not exist returns nullptr with
//   MsgBErr == 10002 (file not found), for a file shorter than its header
//   with 10038.  Callers that walk 1..MessageCount (the filter engine, the
//   Allfix requests) pass over exactly those two (PassOverUnreadable, in
//   areas/tob.h).  Every other failure (access denied: 10005; ...) returns
//   nullptr with its own code and stays an error.
//
// Message files are only read when reading (never written back); new files
// are created in lower case ("N.msg"), existing names are matched in any case.
#ifndef KESTRUNE_BASES_MSG_MSG_BASE_H_
#define KESTRUNE_BASES_MSG_MSG_BASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "bases/msg/msg_file.h"
#include "bases/msgbase.h"

namespace kes {

class TFidoBase : public TMsgBase {
 public:
  // Opens the area in directory dir (at most 79 characters are kept; '\' or
  // '/' separators, with or without a trailing one) for user user_no of its
  // last-read file.  The last-read file is opened, or created as "lastread"
  // when the directory has none in any case.  nullptr with MsgBErr = 10000 +
  // OS error when it can be neither opened nor created (10003: no such
  // directory).
  static std::unique_ptr<TFidoBase> Init(const std::string& dir, uint16_t user_no);

  ~TFidoBase() override;

  // Nothing is locked: true, and MsgBErr = 0.
  bool Lock() override;
  void Unlock() override;
  // The first word of the user's record; 0 when the record cannot be read
  // (MsgBErr = 10038 when the file ends before it).
  int32_t GetLastRead() override;
  // Writes both words of the user's record (low 16 bits of index); the file
  // grows when the record lies past its end.  Failures only set MsgBErr.
  void SetLastRead(int32_t index) override;
  int32_t GetMaxMessages() override;            // 65535
  void SetMaxMessages(int32_t count) override;  // ignored
  // Reads file "index.msg": TimesRead one more than stored, at most 65530
  // body bytes (a trailing NUL kept), control lines moved to Kludges.
  // See the comment at the top for the failure codes.
  std::unique_ptr<TMessage> ReadMessage(int32_t index) override;
  // Fails with MsgBErr = 1002.
  bool DeleteMessage(int32_t index) override;
  // Gives msg a fresh MSGID, then writes it as file MessageCount() + 1
  // (after a message of its own, the number after it when that is free: no
  // search, the same number in an area numbered without gaps):
  // header, each kludge as 0x01 + line + CR ("AREA:" lines without the
  // 0x01), the text, and a NUL unless the text already ends with one.  The
  // file gets its number only once written whole (a failed or killed write
  // leaves nothing in the area).  An existing file of that number is never
  // overwritten: false with MsgBErr = 10080.
  bool AddMessage(TMessage* msg) override;
  // The highest message number, found by a binary search over 0..65535 on
  // the existence of "N.msg" (any case) that steps over gaps of up to
  // kGapWindow - 1 numbers; 0 for an empty area.
  int32_t MessageCount() override;

  // How far above the result of its search MessageCount looks for more.
  static constexpr int32_t kGapWindow = 64;

  // The directory as used, always ending with a separator.
  const std::string& path() const { return file_->path(); }

 private:
  TFidoBase(std::unique_ptr<TMsgFile> file, uint16_t user_no);

  // The number of the last message this object added, 0 before the first.
  int32_t last_added_ = 0;
  // Where ReadMessage reads a file, made at its first use.
  std::unique_ptr<uint8_t[]> read_buffer_;
  std::unique_ptr<TMsgFile> file_;
  uint16_t user_no_;
};

}  // namespace kes

#endif  // KESTRUNE_BASES_MSG_MSG_BASE_H_
