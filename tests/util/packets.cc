/*
 * Test helpers for type 2 packets: DecodePacketDump turns a dump of key and hex-value lines into
 * messages, WritePacket builds a packet file with fixed addresses, and FtnTool names the helper
 * script under the source tree.
 */
#include "util/packets.h"

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

#include "util/testutil.h"

namespace kes::test {

// Lines before the first "message" line are ignored, unknown keys are skipped, and a repeated key
// overwrites the earlier value.
std::vector<PacketMessage> DecodePacketDump(const std::string& dump) {
  std::vector<PacketMessage> msgs;
  for (const std::string& line : SplitLines(dump, '\n')) {
    size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "message") msgs.emplace_back();
    if (msgs.empty()) continue;
    PacketMessage& m = msgs.back();
    if (key == "date") m.date = FromHex(value);
    if (key == "to") m.to = FromHex(value);
    if (key == "from") m.from = FromHex(value);
    if (key == "subject") m.subject = FromHex(value);
    if (key == "text") m.text = FromHex(value);
  }
  return msgs;
}

namespace {

// Words go out low byte first: 0x0100 becomes the bytes 0x00 then 0x01.
void PutWords(std::string* out, std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) {
    out->push_back(static_cast<char>(w & 0xFF));
    out->push_back(static_cast<char>(w >> 8));
  }
}

// A NUL-terminated packet field of at most limit - 1 characters.
void PutText(std::string* out, const std::string& text, size_t limit) {
  // limit counts the NUL, so a to field with limit 36 takes at most 35 characters. An embedded NUL
  // would end the field early and is refused as well.
  if (text.size() >= limit || text.find('\0') != std::string::npos) {
    throw std::invalid_argument("packet field does not fit: " + text.substr(0, 80));
  }
  *out += text;
  out->push_back('\0');
}

}  // namespace

void WritePacket(const std::string& path, const std::vector<PacketMessage>& msgs) {
  constexpr uint16_t kZone = 2, kNet = 250, kOrigNode = 99, kDestNode = 1;
  std::string out;
  // Header: nodes, date, baud, type 2, nets, product, password, zones,
  // capability word (and its byte-swapped copy), points, product data.
  PutWords(&out, {kOrigNode, kDestNode, 2026, 0, 1, 12, 0, 0, 0, 2, kNet, kNet});
  out += "\xFE\x01";
  out += std::string(8, '\0');
  PutWords(&out, {kZone, kZone, 0, 0x0100});
  out += std::string(2, '\0');
  PutWords(&out, {0x0001, kZone, kZone, 0, 0});
  out += std::string(4, '\0');
  for (const PacketMessage& m : msgs) {
    PutWords(&out, {2, kOrigNode, kDestNode, kNet, kNet, 0, 0});
    PutText(&out, m.date, 20);
    PutText(&out, m.to, 36);
    PutText(&out, m.from, 36);
    PutText(&out, m.subject, 72);
    // A limit one past the text's length lets text of any size through, leaving only the
    // embedded-NUL check.
    PutText(&out, m.text, m.text.size() + 1);
  }
  out += std::string(2, '\0');
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  // The stream is checked only after writing, so a failed open or write throws with the path.
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string FtnTool() { return SourceDir() + "/tests/interop/ftn.py"; }

}  // namespace kes::test
