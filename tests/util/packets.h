// FTN packets in the interoperability and end-to-end tests: the packet tool
// tests/interop/ftn.py generates them ("gen") and decodes them ("decode"),
// and the peers toss or export them.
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

// The path of tests/interop/ftn.py in the source tree.
std::string FtnTool();

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_PACKETS_H_
