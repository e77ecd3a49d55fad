// TJamBase: a message area stored in the JAM format.
//
// Messages are named by their index, the 1-based position among the
// message numbers that exist.  While the base is locked it keeps the list
// of those numbers (read from the index when first needed after each
// first-level Lock, so messages added meanwhile by other programs are seen,
// and a base that is only added to never reads its index); MessageCount and
// GetLastRead give 0 while it is not locked.  The list is kept as the
// number of index records and the positions of the records without a
// message, so that its memory does not grow with the base.  ReadMessage and AddMessage
// take a nested lock of their own.  Messages cannot be deleted.
//
// Control lines travel as sub-fields: MSGID, REPLY, PID, VIA and SEEN-BY
// by their own identifiers, every other line whole as an FTS-kludge
// sub-field; an AREA line is written in front of the text instead.
#ifndef KESTRUNE_BASES_JAM_JAM_BASE_H_
#define KESTRUNE_BASES_JAM_JAM_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/jam/jam_file.h"
#include "bases/msgbase.h"

namespace kes {

class TJamBase : public TMsgBase {
 public:
  // Opens the base at path (without extension, cut to 79 characters),
  // creating the files that are missing.  user_crc identifies the user in
  // the .jlr; kind is the area kind (0 local, 1 echomail, 2 netmail) whose
  // type bit every added message gets.  nullptr with MsgBErr set on
  // failure: 12000 + JamError for a damaged base, 10000 + OS error when a
  // file cannot be opened or created, 601 when the numbers of its index
  // pass 32 bits (JamIndexFits).
  static std::unique_ptr<TJamBase> Init(const std::string& path, uint32_t user_crc, uint8_t kind);
  ~TJamBase() override;  // releases every lock still held, closes the files

  bool Lock() override;
  void Unlock() override;
  int32_t GetLastRead() override;
  void SetLastRead(int32_t index) override;
  int32_t GetMaxMessages() override { return static_cast<int32_t>(kJamMaxMessages); }
  void SetMaxMessages(int32_t) override {}
  std::unique_ptr<TMessage> ReadMessage(int32_t index) override;
  bool DeleteMessage(int32_t index) override;
  bool AddMessage(TMessage* msg) override;
  int32_t MessageCount() override;

  // The message number of an index while locked; 0 outside the list.
  uint32_t MessageNumber(int32_t index);

 private:
  TJamBase(std::unique_ptr<TJamFile> jam, uint32_t user_crc, uint8_t kind);
  // Makes the configured user's record the current last-read record,
  // appending a new one when the .jlr has none.
  void LoadLastRead();
  // Reads the index into the list of message numbers, under the region
  // lock: kErrJamTooBig for an index whose numbers pass 32 bits.
  BaseStatus LoadNumbers();
  // Makes the list (LoadNumbers) the first time it is needed under a lock.
  BaseStatus List();
  // The list: messages in it; index (1-based) of the message numbered
  // number, 0 when it is not listed.
  uint32_t Listed() const { return records_ - static_cast<uint32_t>(holes_.size()); }
  int32_t IndexOfNumber(uint32_t number) const;
  // Stores msg as message *number under the nested lock AddMessage took.
  // It takes the control lines of msg apart; saved is the list they are
  // restored from.  A failure the run can survive is the status, the others
  // stop the run.
  BaseStatus AddLocked(TMessage* msg, const StringList& saved, uint32_t* number);
  // Restores msg's control lines, drops the nested lock and stops the run.
  [[noreturn]] void AddFailed(TMessage* msg, const StringList& kludges, const std::string& text);

  std::unique_ptr<TJamFile> jam_;
  // The message list while locked: index records 0 .. records_ - 1 less
  // the holes (ascending record positions whose header offset is
  // kJamNoOffset); the record of index i + 1 is the i-th one that is no
  // hole, and its number is the base message number + its position.
  uint32_t records_ = 0;
  std::vector<uint32_t> holes_;
  bool listed_ = false;  // records_ and holes_ hold the list
  std::vector<TJamFile::Subfield> subfields_;  // of the message being read
  uint32_t user_crc_;
  int16_t lock_count_ = 0;
  uint8_t kind_;
  bool header_dirty_ = false;  // base header to be written at the last Unlock
};

}  // namespace kes

#endif  // KESTRUNE_BASES_JAM_JAM_BASE_H_
