// TJamBase: a message area stored in the JAM format.
//
// Messages are named by their index, the 1-based position among the
// message numbers that exist.  While the base is locked it keeps the list
// of those numbers (read from the index when first needed after each
// first-level Lock, so messages added meanwhile by other programs are seen,
// and a base that is only added to never reads its index); MessageCount and
// GetLastRead give 0 while it is not locked.  The list is kept as the
// number of index records and the positions of the records without a
// message, so that its memory does not grow with the base.  ReadMessage
// and AddMessage take a nested lock of their own.  Messages cannot be
// deleted.
//
// Control lines travel as sub-fields: MSGID, REPLY, PID, VIA and SEEN-BY
// by their own identifiers, every other line whole as an FTS-kludge
// sub-field; an AREA line is written in front of the text instead, ended
// by a CR as every line of a text, and a text that starts with an AREA line
// is read back with that line among the control lines.
//
// Adding writes the text, the header with its sub-fields, the index record
// that makes the message exist, and the base header with the counts, in
// that order: a run killed or failing in between leaves unreferenced bytes
// at the ends of the files and counts off by at most that message, never a
// message that points at bytes not written.  Before it writes anything an
// add checks the end of the base it builds on (MsgBErr 602 when that is
// damaged).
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
  // pass 32 bits (JamIndexFits).  AddMessage fails with 10000 + OS error
  // when a file cannot be written (10112: the disk is full), and stops the
  // run when the header or the text is left half-written.
  static std::unique_ptr<TJamBase> Init(const std::string& path, uint32_t user_crc, uint8_t kind);
  ~TJamBase() override;  // releases every lock still held, closes the files

  bool Lock() override;
  void Unlock() override;
  int32_t GetLastRead() override;
  void SetLastRead(int32_t index) override;
  int32_t GetMaxMessages() override { return static_cast<int32_t>(kJamMaxMessages); }
  void SetMaxMessages(int32_t) override {}
  std::unique_ptr<TMessage> ReadMessage(int32_t index) override;
  // Header and sub-fields only: the .jdt is not read.
  std::unique_ptr<TMessage> ReadHeader(int32_t index) override;
  bool ReadsHeaderAlone() const override { return true; }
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
  // ReadMessage, with or without the text.
  std::unique_ptr<TMessage> Read(int32_t index, bool with_text);
  // The list: messages in it; index (1-based) of the message numbered
  // number, 0 when it is not listed.
  uint32_t Listed() const { return records_ - static_cast<uint32_t>(holes_.size()); }
  int32_t IndexOfNumber(uint32_t number) const;
  // Stores msg as message *number under the nested lock AddMessage took.
  // It takes the control lines of msg apart; saved is the list they are
  // restored from.  A failure the run can survive is the status, the others
  // stop the run.
  BaseStatus AddLocked(TMessage* msg, const StringList& saved, uint32_t* number);
  // The last message of the index, on which an add builds: its header lies
  // inside the .jhr of hdr_size bytes and its text inside the .jdt of
  // txt_size bytes; the index holds whole records only.  kErrJamDamaged
  // otherwise (a new message would be written where a damaged header
  // points).
  BaseStatus CheckTail(int64_t hdr_size, int64_t txt_size, int64_t idx_size);
  // Restores msg's control lines, drops the nested lock and stops the run;
  // MsgBErr tells the file error of status, when there is one.
  [[noreturn]] void AddFailed(TMessage* msg, const StringList& kludges, const std::string& text,
                              const BaseStatus& status = BaseStatus());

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
  bool header_dirty_ = false;  // base header not yet written after an add
};

}  // namespace kes

#endif  // KESTRUNE_BASES_JAM_JAM_BASE_H_
