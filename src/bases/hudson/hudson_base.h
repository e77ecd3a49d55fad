// THudsonBase: one board (1 to 200) of a Hudson message base.
//
// All boards of a base live in one set of files; every THudsonBase on the
// same directory shares one THudsonEngine, and so one region lock (byte 406
// of MSGINFO.BBS) whose levels are counted over all boards together.  The
// last base of a directory to go closes its files.
//
// A Hudson area shows only the messages that are new for its user: at its
// first lock level the base lists, in index order, the board's messages
// numbered above the user's last-read number (LASTREAD.BBS), and indexes
// 1..MessageCount address that list.  Without a lock there is no list:
// MessageCount and GetLastRead give 0, ReadMessage and DeleteMessage
// MsgBErr 1001.
//
// Control lines: an AREA line is stored as the first text line, without
// the 0x01 byte that starts every other control line; a stored text never
// ends in NUL, a text read always ends with one NUL byte.
#ifndef KESTRUNE_BASES_HUDSON_HUDSON_BASE_H_
#define KESTRUNE_BASES_HUDSON_HUDSON_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/hudson/hudson_engine.h"
#include "bases/msgbase.h"

namespace kes {

class THudsonBase : public TMsgBase {
 public:
  // Opens board of the base in dir for user (LASTREAD.BBS record) and kind
  // (0 local, 1 echomail, 2 netmail: the export list and attribute bits of
  // added messages).  The first base of a directory opens the shared
  // engine, creating an empty base when none of its files exists.  nullptr
  // with MsgBErr set on failure: 1001 for a board outside 1..200 (no file
  // touched), 13000 + the engine code when the base cannot be opened
  // (13000 + 5000 for inconsistent files).  A failure leaves no engine
  // behind.
  static std::unique_ptr<THudsonBase> Init(const std::string& dir, uint16_t board,
                                           uint16_t user, uint8_t kind);
  ~THudsonBase() override;  // releases this board's lock levels

  bool Lock() override;
  void Unlock() override;
  int32_t GetLastRead() override;
  void SetLastRead(int32_t index) override;
  int32_t GetMaxMessages() override { return kHudsonMaxMessages; }
  void SetMaxMessages(int32_t) override {}  // a Hudson base is never trimmed here
  std::unique_ptr<TMessage> ReadMessage(int32_t index) override;
  bool DeleteMessage(int32_t index) override;
  bool AddMessage(TMessage* msg) override;
  int32_t MessageCount() override;

  int lock_count() const { return lock_count_; }
  // The engine this board shares with the others of its directory.
  THudsonEngine* engine() const { return engine_.get(); }

  static constexpr int32_t kHudsonMaxMessages = 8000;

 private:
  THudsonBase(std::shared_ptr<THudsonEngine> engine, uint16_t board, uint16_t user, uint8_t kind);
  // The list entry of index, or nullptr (MsgBErr 1001) outside the list.
  const THudsonEngine::Entry* Listed(int32_t index) const;

  std::shared_ptr<THudsonEngine> engine_;
  std::vector<THudsonEngine::Entry> list_;  // while locked
  int board_;
  uint16_t user_;
  uint8_t kind_;
  int lock_count_ = 0;
};

}  // namespace kes

#endif  // KESTRUNE_BASES_HUDSON_HUDSON_BASE_H_
