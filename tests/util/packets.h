// FTN packets in the interoperability and end-to-end tests: the packet tool
// tests/interop/ftn.py generates them ("gen") and decodes them ("decode"),
// WritePacket writes given messages fast (a packet of 100,000 messages in a
// fraction of a second), and the peers toss or export them.
#ifndef KESTRUNE_TESTS_UTIL_PACKETS_H_
#define KESTRUNE_TESTS_UTIL_PACKETS_H_

#include <string>
#include <vector>

namespace kes::test {

// One message of a decoded packet; the texts as stored in the packet.
struct PacketMessage {
  std::string date, to, from, subject, text;
};

// The messages of `ftn.py decode` output: one "message" line per message,
// then its fields as "key hexadecimal-bytes" lines.
std::vector<PacketMessage> DecodePacketDump(const std::string& dump);

// Writes a type-2+ packet from 2:250/99 to 2:250/1 holding msgs, each
// text as stored in the packet (an echomail text begins with its AREA
// line).  The texts must hold no NUL byte; the date, names and subject fit
// their packet fields (19, 35, 35 and 71 characters).
void WritePacket(const std::string& path, const std::vector<PacketMessage>& msgs);

// The path of tests/interop/ftn.py in the source tree.
std::string FtnTool();

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_PACKETS_H_
