/*
 * Checks a Squish base on disk by reading its .sqd and .sqi whole and collecting each
 * inconsistency as a problem text, without stopping at the first. Checker::Run decodes the base
 * header. TileFrames then walks the frames from the header to the end offset into a map keyed by
 * offset. Only when they tile does Run walk the message and free chains, which mark each frame
 * they visit, so a frame met twice or in no chain is reported. CheckIndex last compares the index
 * records with the message chain's order and headers.
 */
#include "util/squish_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "bases/squish/squish_format.h"

namespace kes {

namespace {

// A decoded frame header and two marks set by WalkChain; the marks reveal a second visit and a
// frame left out of both chains.
struct Frame {
  SquishFrameHeader header;
  bool in_message_chain = false;
  bool in_free_chain = false;
};

// Holds the file bytes, the decoded base header and the frame map; Run fills frames_ without
// clearing it, so each Checker serves one run.
class Checker {
 public:
  Checker(SquishCheckResult* result, bool after_kill) : result_(result), after_kill_(after_kill) {}

  void Run(const std::string& path) {
    // Without both files nothing else can be checked, so Run returns after this single problem.
    if (!ReadWholeFile(path + ".sqd", &sqd_)) return Problem("cannot read the .sqd");
    if (!ReadWholeFile(path + ".sqi", &sqi_)) return Problem("cannot read the .sqi");
    // Every later step needs the header, so a nonzero decoder code is reported with its number and
    // the check ends.
    uint16_t err = DecodeSquishBaseHeader(At(sqd_, 0), sqd_.size(), &h_);
    if (err != 0) return Problem("base header does not decode: " + std::to_string(err));
    // This and the next two checks only report, so one base can collect several problems.
    if (h_.num_msg != h_.high_msg) {
      Problem("message count " + std::to_string(h_.num_msg) + " differs from highest number " +
              std::to_string(h_.high_msg));
    }
    // Widening to 64 bits keeps num_msg times the record size from wrapping.
    if (sqi_.size() < static_cast<uint64_t>(h_.num_msg) * kSquishIndexRecordSize) {
      Problem(".sqi holds " + std::to_string(sqi_.size()) + " bytes for " +
              std::to_string(h_.num_msg) + " messages");
    }
    if (h_.end_frame > sqd_.size()) {
      Problem("end offset " + std::to_string(h_.end_frame) + " is past the .sqd size " +
              std::to_string(sqd_.size()));
    }
    // Without a gapless tiling the frame map is incomplete and the chain walks would report false
    // misses, so Run stops here.
    if (!TileFrames()) return;
    std::vector<uint32_t> chain = WalkChain("message", h_.begin_frame, h_.last_frame, false);
    std::vector<uint32_t> free_chain = WalkChain("free", h_.free_frame, h_.last_free_frame, true);
    // The counts come from the chains as walked, even when they disagree with the header.
    result_->messages = static_cast<uint32_t>(chain.size());
    result_->free_frames = static_cast<uint32_t>(free_chain.size());
    if (chain.size() != h_.num_msg) {
      Problem("message chain has " + std::to_string(chain.size()) + " frames, header says " +
              std::to_string(h_.num_msg));
    }
    // Runs after both walks, since only then are all marks set.
    for (const auto& [offset, frame] : frames_) {
      if (!frame.in_message_chain && !frame.in_free_chain) {
        Problem("frame at " + std::to_string(offset) + " is in no chain");
      }
    }
    CheckIndex(chain);
  }

 private:
  void Problem(const std::string& text) { result_->problems.push_back(text); }

  // The frames must follow each other without gaps from the header to the
  // end offset.
  bool TileFrames() {
    // Frames start right after the base header; each frame's header size plus its frame_length
    // gives the next offset.
    uint64_t at = kSquishBaseHeaderSize;
    while (at < h_.end_frame) {
      Frame f;
      // A header that would run past the file is reported with code 1 in place of a decoder code.
      uint16_t err = at + kSquishFrameHeaderSize <= sqd_.size()
                         ? DecodeSquishFrameHeader(At(sqd_, at), kSquishFrameHeaderSize, &f.header)
                         : 1;
      if (err != 0) {
        Problem("no frame header at " + std::to_string(at) + " (" + std::to_string(err) + ")");
        return false;
      }
      frames_[static_cast<uint32_t>(at)] = f;
      at += kSquishFrameHeaderSize + static_cast<uint64_t>(f.header.frame_length);
    }
    // The loop leaves only once at reaches or passes the end offset, so inequality here means the
    // last frame overran it.
    if (at != h_.end_frame) {
      Problem("last frame ends at " + std::to_string(at) + ", past the end offset");
      return false;
    }
    return true;
  }

  // Follows next links from first, marks each frame as in this chain and checks each prev link
  // against the frame visited before; returns the offsets in forward order even when it stopped
  // early.
  std::vector<uint32_t> WalkChain(const std::string& name, uint32_t first, uint32_t last,
                                  bool free_chain) {
    std::vector<uint32_t> forward;
    uint32_t prev = 0;
    // A zero link ends the chain; frames start after the base header, so offset 0 never names one.
    for (uint32_t at = first; at != 0;) {
      auto it = frames_.find(at);
      if (it == frames_.end()) {
        Problem(name + " chain points to " + std::to_string(at) + ", not a frame");
        break;
      }
      Frame& f = it->second;
      // Testing both marks catches a frame shared by the two chains as well as a loop within one,
      // and the break keeps a loop from running forever.
      if (f.in_message_chain || f.in_free_chain) {
        Problem(name + " chain meets frame " + std::to_string(at) + " twice");
        break;
      }
      (free_chain ? f.in_free_chain : f.in_message_chain) = true;
      const SquishFrameHeader& fh = f.header;
      if (fh.prev != prev) {
        Problem(name + " frame " + std::to_string(at) + " links back to " +
                std::to_string(fh.prev) + " instead of " + std::to_string(prev));
      }
      if (free_chain && fh.type != kFrameFree) {
        Problem("free chain holds frame " + std::to_string(at) + " of type " +
                std::to_string(fh.type));
      }
      if (!free_chain) CheckMessageFrame(at, fh);
      forward.push_back(at);
      prev = at;
      // After a kill the last message frame may link to the frame of an
      // add that never counted it.
      at = after_kill_ && !free_chain && at == last ? 0 : fh.next;
    }
    // An empty chain must match a last offset of 0.
    if ((forward.empty() ? 0 : forward.back()) != last) {
      Problem(name + " chain ends at " + std::to_string(forward.empty() ? 0 : forward.back()) +
              ", header says " + std::to_string(last));
    }
    // Backwards from the last frame, through the prev links alone.
    size_t steps = 0;
    // The backward walk must meet forward's offsets in reverse, and steps is capped so a prev loop
    // cannot spin; for forward {A,B,C} and last C, steps 0 to 2 match C, B, A, A's prev is 0, and
    // steps ends at 3.
    uint32_t at = last;
    for (; at != 0 && steps <= forward.size(); ++steps) {
      if (steps >= forward.size() || forward[forward.size() - 1 - steps] != at) {
        Problem(name + " chain backwards differs at step " + std::to_string(steps));
        return forward;
      }
      // Cannot insert into frames_: at was just matched to an offset in forward, and all of those
      // are in the map.
      at = frames_[at].header.prev;
    }
    if (steps != forward.size()) Problem(name + " chain backwards is shorter");
    return forward;
  }

  // Only normal and update frames may be on the message chain; a wrong type skips the length
  // check.
  void CheckMessageFrame(uint32_t at, const SquishFrameHeader& fh) {
    std::string where = "message frame " + std::to_string(at);
    if (fh.type != kFrameNormal && fh.type != kFrameUpdate) {
      Problem(where + " has type " + std::to_string(fh.type));
      return;
    }
    // The message must hold at least its header plus the control info, and must fit inside the
    // frame.
    if (fh.msg_length < kSquishMsgHeaderSize + static_cast<uint64_t>(fh.ctrl_length) ||
        fh.msg_length > fh.frame_length) {
      Problem(where + " lengths do not add up");
    }
  }

  void CheckIndex(const std::vector<uint32_t>& chain) {
    // Records beyond num_msg are allowed leftovers and a short .sqi was already reported, so only
    // the smaller count is read.
    size_t records = std::min<size_t>(sqi_.size() / kSquishIndexRecordSize, h_.num_msg);
    uint32_t last_uid = 0;
    for (size_t k = 0; k < records; ++k) {
      SquishIndexRecord rec;
      DecodeSquishIndexRecord(At(sqi_, k * kSquishIndexRecordSize), kSquishIndexRecordSize, &rec);
      std::string where = "index record " + std::to_string(k + 1);
      // Record k must name the kth chain frame; records past the chain's end have nothing to
      // compare with.
      if (k < chain.size() && rec.offset != chain[k]) {
        Problem(where + " names frame " + std::to_string(rec.offset) + ", chain has " +
                std::to_string(chain[k]));
      }
      // Starting last_uid at 0 also makes a zero unique id fail the ascending check.
      if (rec.umsgid <= last_uid) Problem(where + " unique id does not ascend");
      if (rec.umsgid >= h_.uid) Problem(where + " unique id not below the next one");
      last_uid = rec.umsgid;
      auto it = frames_.find(rec.offset);
      // Only normal frames have their message header read; other types and offsets outside the map
      // were already reported by the walks.
      if (it == frames_.end() || it->second.header.type != kFrameNormal) continue;
      SquishMsgHeader mh;
      uint64_t pos = static_cast<uint64_t>(rec.offset) + kSquishFrameHeaderSize;
      if (pos + kSquishMsgHeaderSize > sqd_.size()) {
        Problem(where + " message header past the end of the .sqd");
        continue;
      }
      DecodeSquishMsgHeader(At(sqd_, pos), kSquishMsgHeaderSize, &mh);
      if (mh.umsgid != rec.umsgid) Problem(where + " unique id differs from the frame's");
      if (rec.hash != SquishHash(FieldText(mh.to))) Problem(where + " hash is not the To name's");
    }
  }

  SquishCheckResult* result_;
  bool after_kill_;
  std::string sqd_, sqi_;
  SquishBaseHeader h_;
  std::map<uint32_t, Frame> frames_;
};

}  // namespace

// The temporary Checker fills result through its pointer before result is returned.
SquishCheckResult CheckSquishBase(const std::string& path, bool after_kill) {
  SquishCheckResult result;
  Checker(&result, after_kill).Run(path);
  return result;
}

}  // namespace kes
