// TSquishBase: a message area stored as a Squish base (<path>.sqd, .sqi,
// .sql).  Messages are numbered densely 1..MessageCount in the order of the
// index; deleting message n renumbers the later ones.  Each message also has
// a unique id that never changes; the last-read file stores those.
//
// Sharing: tossers and readers use the same files.  Changes are made only
// under the lock on byte 0 of the .sqd (the Squish convention), taken by the
// counted Lock.  While locked, the base header kept in the object is the
// authority; unlocked operations read it afresh from disk each time.
//
// Damaged bases: every changing operation checks the frames, links and
// index records it is about to touch before it writes anything; a
// disagreement refuses the operation (MsgBErr 510 or 511) and leaves the
// files as they were.
//
// Failures and kills: a change writes the frames and index records first
// and the base header last; until that write other programs see the base
// as it was.  A change that fails half-way writes back what it rewrote.  An
// add cut off by a kill leaves at most bytes past the end offset, an index
// record past the count and a link from the last frame to the uncounted
// frame, which the next add writes over.
//
// Layers: squish_format.h codes the records, squish_file.h reads and writes
// them in the three files, squish_free.h chooses free frames for reuse;
// this class keeps the chains and counts of the base header in agreement.
#ifndef KESTRUNE_BASES_SQUISH_SQUISH_BASE_H_
#define KESTRUNE_BASES_SQUISH_SQUISH_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/base_status.h"
#include "bases/msgbase.h"
#include "bases/squish/squish_file.h"
#include "bases/squish/squish_format.h"
#include "bases/squish/squish_free.h"

namespace kes {

// Writes an empty base: a .sqd holding only its header (skip count, maximum
// number of messages and days to keep as given, base name = path) and an
// empty .sqi.  The .sql is left to TSquishBase::Init.  Never replaces a base
// that exists: an existing .sqd, or a non-empty .sqi, fails with MsgBErr
// 10080 and nothing is written; only what a creation cut off by a kill
// leaves (a .sqd empty or holding a base header alone, no index) is written
// anew.  Other failures set MsgBErr from the I/O
// error.
bool CreateSquishBase(const std::string& path, uint32_t skip_count, uint32_t max_msgs,
                      uint16_t keep_days);

class TSquishBase : public TMsgBase {
 public:
  // Opens the three files of the base at path (at most 79 characters used;
  // extensions found in any case).  A missing .sql is created empty.
  // MsgBErr is set to 0 first; on failure the result is null and MsgBErr
  // tells why (10002 when the .sqd or the .sqi does not exist).  The header
  // is not read here.
  static std::unique_ptr<TSquishBase> Init(const std::string& path, uint16_t user_no);

  ~TSquishBase() override;  // releases every lock level, closes the files

  bool Lock() override;
  void Unlock() override;
  int32_t GetLastRead() override;
  void SetLastRead(int32_t index) override;
  int32_t GetMaxMessages() override;
  void SetMaxMessages(int32_t count) override;
  std::unique_ptr<TMessage> ReadMessage(int32_t index) override;
  // Header and control information; the text is read only when it starts
  // with control lines of its own.
  std::unique_ptr<TMessage> ReadHeader(int32_t index) override;
  bool ReadsHeaderAlone() const override { return true; }
  bool DeleteMessage(int32_t index) override;
  bool AddMessage(TMessage* msg) override;
  int32_t MessageCount() override;

  // Message number of a unique id; 0 when absent (MsgBErr 503) or when the
  // index cannot be read.
  int32_t UidToMsgNum(uint32_t uid);

  int lock_count() const { return lock_count_; }
  // Messages deleted since the base was opened to keep it under its
  // maximum (SetMaxMessages, SQUISHMAXMSG), by the adds that made room.
  int32_t Trimmed() const override { return trimmed_; }
  uint16_t user_no() const { return user_no_; }

 private:
  TSquishBase(std::unique_ptr<TSquishFile> file, uint16_t user_no);

  // ReadMessage, with or without the text.
  std::unique_ptr<TMessage> Read(int32_t index, bool with_text);
  // The base header: the locked copy, or a fresh read when not locked.
  BaseStatus LoadHeader();
  // Writes the header; needs the lock (kErrSqHeaderNotLocked).
  BaseStatus WriteHeader();
  // The frame header at offset of the current header's frames.
  BaseStatus ReadFrameHeader(uint32_t offset, SquishFrameHeader* frame);
  // A neighbour in the message chain of the frame at p: its header must
  // link back to p (back_link), must not be the neighbour on both sides,
  // and must be a message frame.
  BaseStatus ReadMessageNeighbour(uint32_t offset, uint32_t p,
                                  uint32_t SquishFrameHeader::*back_link, bool both_sides,
                                  SquishFrameHeader* frame);
  // Writes a frame header (free frames) through WriteSqd.
  BaseStatus WriteFrameHeader(uint32_t offset, const SquishFrameHeader& frame);
  // Every write to the .sqd goes through here, so that the free chain kept
  // by the allocator follows it; a failed write drops the kept chain.
  BaseStatus WriteSqd(uint64_t pos, const void* buf, size_t n);
  // Index record of message n (1-based), after loading the header.
  BaseStatus ReadIndex(int32_t n, SquishIndexRecord* rec);
  // The .sqi holds at least one record per message of the header.
  BaseStatus CheckIndexSize();
  BaseStatus DeleteLocked(int32_t n);
  // Deletes the oldest messages past the protected ones until there is
  // room under the maximum; stops at the first deletion that fails.
  BaseStatus MakeRoom();
  // Checks the end of the message chain a new frame will be linked to,
  // before anything is written; *last is the last frame's header.
  BaseStatus CheckChainEnd(SquishFrameHeader* last);
  // The unique id of the next message.
  BaseStatus NextUid(uint32_t* uid);
  // The add under the lock AddMessage took; *room is what MakeRoom gave.
  BaseStatus AddLocked(TMessage* msg, BaseStatus* room);
  // Writes back the frame headers a failed change rewrote (offset and
  // header as they were), last first.
  void Undo(const std::vector<std::pair<uint32_t, SquishFrameHeader>>& undo);

  std::unique_ptr<TSquishFile> file_;
  TSquishFreeChain free_;
  SquishBaseHeader header_;
  int lock_count_ = 0;
  int32_t trimmed_ = 0;
  uint16_t user_no_;
  std::vector<uint8_t> ctrl_;  // control information of the message being read
};

}  // namespace kes

#endif  // KESTRUNE_BASES_SQUISH_SQUISH_BASE_H_
