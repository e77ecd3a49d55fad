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
#ifndef KESTRUNE_BASES_SQUISH_SQUISH_BASE_H_
#define KESTRUNE_BASES_SQUISH_SQUISH_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/msgbase.h"
#include "bases/squish/squish_format.h"
#include "platform/env.h"

namespace kes {

// Writes an empty base: a .sqd holding only its header (skip count, maximum
// number of messages and days to keep as given, base name = path) and an
// empty .sqi.  The .sql is left to TSquishBase::Init.  Never replaces a base
// that exists: an existing .sqd, or a non-empty .sqi, fails with MsgBErr
// 10080 and nothing is written.  Other failures set MsgBErr from the I/O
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
  bool DeleteMessage(int32_t index) override;
  bool AddMessage(TMessage* msg) override;
  int32_t MessageCount() override;

  // Message number of a unique id; 0 when absent (MsgBErr 503) or when the
  // index cannot be read.
  int32_t UidToMsgNum(uint32_t uid);

  int lock_count() const { return lock_count_; }
  uint16_t user_no() const { return user_no_; }

 private:
  TSquishBase(std::unique_ptr<File> sqd, std::unique_ptr<File> sqi, std::unique_ptr<File> sql,
              uint16_t user_no);

  // The base header: the locked copy, or a fresh read when not locked.
  bool LoadHeader();
  bool WriteHeader();
  bool ReadFrame(uint32_t offset, SquishFrameHeader* frame, SquishMsgHeader* msg);
  bool WriteFrame(uint32_t offset, const SquishFrameHeader& frame, const SquishMsgHeader* msg);
  bool ReadFrameHeader(uint32_t offset, SquishFrameHeader* frame);
  bool WriteFrameHeader(uint32_t offset, const SquishFrameHeader& frame);
  bool ReadIndex(int32_t n, SquishIndexRecord* rec);
  bool WriteIndex(uint32_t position, const SquishIndexRecord& rec);
  // Sets MsgBErr to the code and gives false.
  static bool Fail(uint16_t code);

  // An offset where a frame header can stand in the current header.
  bool FrameOffsetOk(uint32_t offset) const;
  // The .sqi holds exactly one record per message of the header.
  bool CheckIndexSize();
  bool DeleteLocked(int32_t n);
  bool AddLocked(TMessage* msg);
  // Removes index record position (0-based) by moving the later ones down.
  bool RemoveIndexRecord(uint32_t position);
  // A free frame chosen for reuse, with its neighbours in the free chain
  // as read (before = previous, after = next; valid when linked).
  struct FreeChoice {
    uint32_t offset = 0;
    SquishFrameHeader frame, before, after;
  };
  // The frame ends at the end offset or where another frame begins (its
  // length does not reach into the next frame).  Reads only.
  bool FrameEndsCleanly(uint32_t offset, const SquishFrameHeader& frame);
  // The first free frame with room for need bytes; false when none fits or
  // the free chain cannot be trusted.  Reads only.
  bool FindFreeFrame(uint32_t need, FreeChoice* choice);

  // The free chain in chain order: each frame's offset and header.
  struct FreeLink {
    uint32_t offset = 0;
    SquishFrameHeader frame;
  };
  // Reads the whole free chain from the file into links; false when it
  // does not hold together (links both ways, only free frames, ending at
  // the last-free field, no circle).  Reads only; MsgBErr kept.
  bool ReadFreeChain(std::vector<FreeLink>* links);
  // Every write to the .sqd goes through here, so that the free chain kept
  // in memory follows it: a frame header written where a kept free frame
  // stands replaces it there; a write over any other part of a kept frame
  // header, or a failed write, drops the kept chain.
  bool WriteSqd(uint64_t pos, const void* buf, size_t n);
  void ForgetFreeChain();
  // The chain runs from first to last, linked both ways, all free.
  static bool ChainAgrees(const std::vector<FreeLink>& chain, uint32_t first, uint32_t last);
  // No two frame headers of the chain share a byte, so that a write over
  // one of them is told apart from a write over another.
  static bool HeadersApart(const std::vector<FreeLink>& chain);

  // While the base is locked no other program changes it, so the free
  // chain, once read and found sound, is kept here and changed along with
  // this object's own writes instead of being read again for every add.
  // Dropped at the last Unlock and after any failed change.
  std::vector<FreeLink> free_chain_;
  bool free_chain_kept_ = false;

  std::unique_ptr<File> sqd_;
  std::unique_ptr<File> sqi_;
  std::unique_ptr<File> sql_;
  SquishBaseHeader header_;
  int lock_count_ = 0;
  uint16_t user_no_;
};

}  // namespace kes

#endif  // KESTRUNE_BASES_SQUISH_SQUISH_BASE_H_
