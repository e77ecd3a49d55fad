#include "util/packets.h"

#include "util/testutil.h"

namespace kes::test {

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

std::string FtnTool() { return SourceDir() + "/tests/interop/ftn.py"; }

}  // namespace kes::test
