/*
 * Checks a JAM base by reading its three files whole. After the base header decodes, each whole
 * .jdx record that names a message is followed into the .jhr, where its header's number,
 * sub-fields and text range are checked against the file sizes. At the end, the header's active
 * count is compared with the records found. Faults are appended to problems, and checking goes on
 * wherever it can, so one call reports all of them.
 */
#include "util/jam_check.h"

#include "bases/jam/jam_format.h"

namespace kes {

JamCheckResult CheckJamBase(const std::string& path, uint32_t count_slack) {
  JamCheckResult r;
  auto problem = [&](const std::string& text) { r.problems.push_back(text); };
  std::string jhr, jdt, jdx;
  if (!ReadWholeFile(path + ".jhr", &jhr)) problem("cannot read the .jhr");
  if (!ReadWholeFile(path + ".jdt", &jdt)) problem("cannot read the .jdt");
  if (!ReadWholeFile(path + ".jdx", &jdx)) problem("cannot read the .jdx");
  if (!r.ok()) return r;
  JamBaseHeader bh;
  if (DecodeJamBaseHeader(At(jhr, 0), jhr.size(), &bh) != JamDecode::kOk) {
    problem("no base header");
    return r;
  }
  if (jdx.size() % kJamIndexRecordSize != 0) {
    problem(".jdx of " + std::to_string(jdx.size()) + " bytes holds a cut record");
  }
  for (size_t k = 0; k + kJamIndexRecordSize <= jdx.size(); k += kJamIndexRecordSize) {
    JamIndexRecord rec;
    DecodeJamIndexRecord(At(jdx, k), kJamIndexRecordSize, &rec);
    // Records holding the no-offset mark name no message, and they are neither checked nor
    // counted.
    if (rec.hdr_offset == kJamNoOffset) continue;
    ++r.messages;
    // The number comes from the record's place: with base_msg_num 1, the fourth record (k at three
    // record sizes) must hold message 4.
    const uint32_t number = bh.base_msg_num + static_cast<uint32_t>(k / kJamIndexRecordSize);
    const std::string where = "message " + std::to_string(number);
    const uint64_t at = rec.hdr_offset;
    JamMsgHeader h;
    if (at < kJamBaseHeaderSize || at + kJamMsgHeaderSize > jhr.size()) {
      problem(where + " header at " + std::to_string(at) + " outside the .jhr");
      continue;
    }
    if (DecodeJamMsgHeader(At(jhr, at), kJamMsgHeaderSize, &h) != JamDecode::kOk) {
      problem(where + " header does not decode");
      continue;
    }
    if (h.msg_num != number) problem(where + " header says " + std::to_string(h.msg_num));
    if (at + kJamMsgHeaderSize + h.subfield_len > jhr.size()) {
      problem(where + " sub-fields past the end of the .jhr");
    }
    if (static_cast<uint64_t>(h.text_offset) + h.text_len > jdt.size()) {
      problem(where + " text past the end of the .jdt");
    }
  }
  // The index may hold up to count_slack messages more than the header counts, never fewer: with
  // active_msgs 5 and slack 1, 5 or 6 pass, while 4 or 7 fail.
  if (bh.active_msgs > r.messages || bh.active_msgs + count_slack < r.messages) {
    problem("base header counts " + std::to_string(bh.active_msgs) + " messages, index " +
            std::to_string(r.messages));
  }
  return r;
}

}  // namespace kes
