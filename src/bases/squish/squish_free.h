// TSquishFreeChain: the free-frame allocator of a Squish base.
//
// Deleted messages leave their frames in the free chain of the .sqd; a new
// message goes into the first free frame with room for it (first fit)
// instead of growing the file.  Before any frame of the chain is reused the
// whole chain must hold together (links both ways, only free frames, ending
// at the last-free field of the base header, no circle), and the frame must
// end cleanly: a frame that other programs may still see as free, or one
// whose length reaches into the next frame, is never written to.
//
// While the base is locked no other program changes it, so the chain, once
// read and found sound, is kept here and follows this object's own writes
// (NoteWrite) instead of being read again for every add.  It is dropped at
// the last Unlock and after any failed change.
#ifndef KESTRUNE_BASES_SQUISH_SQUISH_FREE_H_
#define KESTRUNE_BASES_SQUISH_SQUISH_FREE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bases/squish/squish_file.h"
#include "bases/squish/squish_format.h"

namespace kes {

class TSquishFreeChain {
 public:
  // A free frame chosen for reuse, with its neighbours in the free chain as
  // read (before = previous, after = next; valid when linked).
  struct Choice {
    uint32_t offset = 0;
    SquishFrameHeader frame, before, after;
  };

  // The first free frame of the chain of header with room for need bytes;
  // false when none fits or the chain cannot be trusted.  With keep (the
  // base is locked) a chain read and found sound is kept.  Reads only; the
  // damage it meets only means that the message is appended instead.
  bool Find(TSquishFile* file, const SquishBaseHeader& header, uint32_t need, bool keep,
            Choice* choice);

  // Called before every write of n bytes at pos to the .sqd: a free frame
  // header written where a kept frame stands replaces it there; a write
  // over any other part of a kept frame header drops the kept chain.
  void NoteWrite(uint64_t pos, const void* buf, size_t n);
  // The kept chain no longer stands for the file.
  void Forget();
  // The frame at offset leaves the chain (reused); its neighbours follow
  // through NoteWrite as they are rewritten.
  void Take(uint32_t offset);
  // The frame at offset, as written, joins the end of the chain.
  void Append(uint32_t offset, const SquishFrameHeader& frame);

 private:
  struct Link {
    uint32_t offset = 0;
    SquishFrameHeader frame;
  };

  // Reads the whole chain from the file into links; false when it does not
  // hold together.
  static bool ReadChain(TSquishFile* file, const SquishBaseHeader& header,
                        std::vector<Link>* links);
  // The kept chain runs from first to last, linked both ways, all free.
  static bool ChainAgrees(const std::vector<Link>& chain, uint32_t first, uint32_t last);
  // No two frame headers of the chain share a byte, so that a write over
  // one of them is told apart from a write over another.
  static bool HeadersApart(const std::vector<Link>& chain);
  // The frame ends at the end offset or where another frame begins.
  static bool EndsCleanly(TSquishFile* file, const SquishBaseHeader& header, uint32_t offset,
                          const SquishFrameHeader& frame);

  std::vector<Link> chain_;
  bool kept_ = false;
};

}  // namespace kes

#endif  // KESTRUNE_BASES_SQUISH_SQUISH_FREE_H_
