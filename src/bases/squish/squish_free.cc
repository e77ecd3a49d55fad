/*
 * Checks and caches the free-frame chain of a .sqd so that its frames can be reused. Find reads
 * the chain from the header's free_frame along each next link, checking the back links and frame
 * types. It then picks the first frame that is large enough and ends at end_frame or at a readable
 * frame header. With keep set and no overlapping headers, the chain is cached. NoteWrite, Take and
 * Append keep that cache matching the file, and Forget or a failed check against the header drops
 * it.
 */
#include "bases/squish/squish_free.h"

#include <algorithm>
#include <utility>

namespace kes {

bool TSquishFreeChain::ReadChain(TSquishFile* file, const SquishBaseHeader& header,
                                 std::vector<Link>* links) {
  // At most this many 28-byte headers fit between the base header and end_frame, plus one, so a
  // loop in the links fails on the step count.
  const uint64_t max_steps =
      (static_cast<uint64_t>(header.end_frame) - kSquishBaseHeaderSize) / kSquishFrameHeaderSize +
      1;
  links->clear();
  uint32_t at = header.free_frame;
  uint32_t before = 0;
  SquishFrameHeader f;
  while (at != 0) {
    // Each frame must point back at the one read before it, starting with 0 for the head.
    if (links->size() + 1 > max_steps || !file->ReadFrameHeader(at, header.end_frame, &f) ||
        f.prev != before || f.type != kFrameFree) {
      return false;
    }
    links->push_back({at, f});
    before = at;
    at = f.next;
  }
  // An empty chain (free_frame 0) passes only when last_free_frame is 0 too.
  return before == header.last_free_frame;
}

bool TSquishFreeChain::ChainAgrees(const std::vector<Link>& chain, uint32_t first, uint32_t last) {
  if (chain.empty()) return first == 0 && last == 0;
  if (chain.front().offset != first || chain.back().offset != last) return false;
  for (size_t i = 0; i < chain.size(); ++i) {
    const SquishFrameHeader& f = chain[i].frame;
    if (f.type != kFrameFree || f.prev != (i == 0 ? 0 : chain[i - 1].offset) ||
        f.next != (i + 1 == chain.size() ? 0 : chain[i + 1].offset)) {
      return false;
    }
  }
  return true;
}

bool TSquishFreeChain::HeadersApart(const std::vector<Link>& chain) {
  std::vector<uint32_t> at;
  at.reserve(chain.size());
  for (const Link& link : chain) at.push_back(link.offset);
  std::sort(at.begin(), at.end());
  for (size_t i = 1; i < at.size(); ++i) {
    // After sorting, two offsets less than 28 bytes apart mean overlapping headers.
    if (at[i] - at[i - 1] < kSquishFrameHeaderSize) return false;
  }
  return true;
}

bool TSquishFreeChain::EndsCleanly(TSquishFile* file, const SquishBaseHeader& header,
                                   uint32_t offset, const SquishFrameHeader& frame) {
  const uint64_t end = static_cast<uint64_t>(offset) + kSquishFrameHeaderSize + frame.frame_length;
  if (end > header.end_frame) return false;
  if (end == header.end_frame) return true;
  // A length that reaches into the next frame would let a write here
  // overwrite it.
  SquishFrameHeader next;
  return static_cast<bool>(
      file->ReadFrameHeader(static_cast<uint32_t>(end), header.end_frame, &next));
}

bool TSquishFreeChain::Find(TSquishFile* file, const SquishBaseHeader& header, uint32_t need,
                            bool keep, Choice* choice) {
  // The cached chain is checked against the first and last offsets of the header passed in on each
  // call.
  if (kept_ && !ChainAgrees(chain_, header.free_frame, header.last_free_frame)) Forget();
  std::vector<Link> read;
  if (!kept_) {
    if (!ReadChain(file, header, &read)) return false;
    // Only non-overlapping headers are cached, because NoteWrite matches each write to a header by
    // its byte range.
    if (keep && HeadersApart(read)) {
      chain_ = std::move(read);
      kept_ = true;
    }
  }
  const std::vector<Link>& chain = kept_ ? chain_ : read;
  // First fit, in chain order.
  for (size_t i = 0; i < chain.size(); ++i) {
    const Link& link = chain[i];
    if (link.frame.frame_length < need || !EndsCleanly(file, header, link.offset, link.frame)) {
      continue;
    }
    choice->offset = link.offset;
    choice->frame = link.frame;
    if (i > 0) choice->before = chain[i - 1].frame;
    // A nonzero next means a later link exists, since the chain was checked link by link.
    if (link.frame.next != 0) choice->after = chain[i + 1].frame;
    return true;
  }
  return false;
}

void TSquishFreeChain::NoteWrite(uint64_t pos, const void* buf, size_t n) {
  if (!kept_) return;
  const uint64_t end = pos + n;
  for (Link& link : chain_) {
    const uint64_t lo = link.offset;
    if (end <= lo || pos >= lo + kSquishFrameHeaderSize) continue;
    SquishFrameHeader f;
    // Only a whole free-frame header written exactly at a kept header's offset updates that header
    // in place.
    if (pos == lo && n == kSquishFrameHeaderSize &&
        DecodeSquishFrameHeader(static_cast<const uint8_t*>(buf), n, &f) == 0 &&
        f.type == kFrameFree) {
      link.frame = f;  // what a read of it would now give
      continue;
    }
    Forget();
    return;
  }
}

void TSquishFreeChain::Forget() {
  chain_.clear();
  kept_ = false;
}

void TSquishFreeChain::Take(uint32_t offset) {
  if (!kept_) return;
  auto it = std::find_if(chain_.begin(), chain_.end(),
                         [offset](const Link& link) { return link.offset == offset; });
  if (it != chain_.end()) {
    chain_.erase(it);
  } else {
    Forget();
  }
}

void TSquishFreeChain::Append(uint32_t offset, const SquishFrameHeader& frame) {
  if (kept_) chain_.push_back({offset, frame});
}

}  // namespace kes
