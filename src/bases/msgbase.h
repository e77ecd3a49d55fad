// TMsgBase: the message area interface.  Every format (*.MSG, JAM, Squish,
// Hudson) implements these operations; services use nothing else.
//
// Messages are named by their index: the 1-based position among the
// messages of the area, oldest first; 0 means none.  A failing operation
// stores its code in MsgBErr (support/locking.h) and gives its failure
// result (false, nullptr or 0); nothing is thrown.  The codes are listed in
// support/msgb_error.h; src/bases/README.md tells how a format reports them.
#ifndef KESTRUNE_BASES_MSGBASE_H_
#define KESTRUNE_BASES_MSGBASE_H_

#include <cstdint>
#include <memory>

#include "bases/message.h"
#include "support/locking.h"
#include "support/msgb_error.h"

namespace kes {

class TMsgBase {
 public:
  virtual ~TMsgBase() = default;  // Done: releases every lock still held
  // Counted: the first Lock takes the real lock and loads what the other
  // operations need; later ones only count.  False leaves the count at 0.
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;
  virtual int32_t GetLastRead() = 0;
  virtual void SetLastRead(int32_t index) = 0;
  virtual int32_t GetMaxMessages() = 0;
  virtual void SetMaxMessages(int32_t count) = 0;
  // A new message the caller owns, after ExtractKludges; nullptr on failure.
  virtual std::unique_ptr<TMessage> ReadMessage(int32_t index) = 0;
  // The same message for deciding about it without its text: header,
  // addresses and the control lines the format keeps apart from the text
  // (JAM sub-fields, Squish control information); Text is left empty where
  // that saves reading it.  A format that keeps its control lines in the
  // text reads the whole message.  Control lines that a JAM text carries
  // itself (a copy's AREA line) are not among Kludges.
  virtual std::unique_ptr<TMessage> ReadHeader(int32_t index) { return ReadMessage(index); }
  // Whether ReadHeader saves reading the text; where it does not, a caller
  // reads whole messages at once rather than some of them twice.
  virtual bool ReadsHeaderAlone() const { return false; }
  virtual bool DeleteMessage(int32_t index) = 0;
  // Appends a copy of msg as the new last message; may change msg (MSGID).
  virtual bool AddMessage(TMessage* msg) = 0;
  virtual int32_t MessageCount() = 0;
  // Messages the adds since the base was opened deleted to keep it under
  // its maximum (only Squish bases delete to make room).
  virtual int32_t Trimmed() const { return 0; }
};

}  // namespace kes

#endif  // KESTRUNE_BASES_MSGBASE_H_
