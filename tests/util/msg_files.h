// Raw *.MSG message files as a tosser stores them, written and taken apart
// byte by byte: shared by the unit tests of the services and the end-to-end
// tests that prepare areas for the real program.
#ifndef KESTRUNE_TESTS_UTIL_MSG_FILES_H_
#define KESTRUNE_TESTS_UTIL_MSG_FILES_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/coding.h"
#include "support/dates.h"
#include "util/testutil.h"

namespace kes::test {

// A message as a tosser would have stored it in a *.MSG area.
struct SourceMsg {
  std::string from = "John Smith";
  std::string to = "All";
  std::string subject = "Hello";
  std::vector<std::string> kludges;  // without 0x01
  std::string text = "Hello world\r";
  FidoAddress orig{2, 999, 1, 0};
  FidoAddress dest{2, 999, 2, 0};
  uint16_t reply_to = 0;
  uint16_t next_reply = 0;
};

// Writes n.msg in dir: the 190-byte header, the kludges, the text, a NUL.
inline void WriteMsg(const std::string& dir, int n, const SourceMsg& m) {
  uint8_t header[190] = {};
  EncodeFixedText(header + 0, 36, m.from);
  EncodeFixedText(header + 36, 36, m.to);
  EncodeFixedText(header + 72, 72, m.subject);
  EncodeFixedText(header + 144, 20, "01 Jan 26  10:00:00");
  EncodeLE16(header + 166, m.dest.Node);
  EncodeLE16(header + 168, m.orig.Node);
  EncodeLE16(header + 172, m.orig.Net);
  EncodeLE16(header + 174, m.dest.Net);
  EncodeLE16(header + 176, m.dest.Zone);
  EncodeLE16(header + 178, m.orig.Zone);
  EncodeLE16(header + 180, m.dest.Point);
  EncodeLE16(header + 182, m.orig.Point);
  EncodeLE16(header + 184, m.reply_to);
  EncodeLE16(header + 188, m.next_reply);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  for (const std::string& k : m.kludges) bytes += "\x01" + k + "\r";
  bytes += m.text;
  bytes += '\0';
  test::WriteFile(dir + "/" + std::to_string(n) + ".msg", bytes);
}

// The body of a stored *.MSG file split into its control lines (0x01 lines
// and an AREA line, which the format stores without 0x01) and the text after
// them, read from the bytes of the file.
struct StoredBody {
  std::vector<std::string> control;
  std::string text;
  bool Has(const std::string& line) const {
    return std::find(control.begin(), control.end(), line) != control.end();
  }
  // The first control line beginning with prefix, or an empty text.
  std::string Get(const std::string& prefix) const {
    for (const std::string& line : control) {
      if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
    return "";
  }
};
inline StoredBody ReadStoredBody(const std::string& path) {
  StoredBody result;
  std::string bytes = test::ReadFile(path);
  size_t pos = bytes.size() < 190 ? bytes.size() : 190;
  for (;;) {
    size_t cr = bytes.find('\r', pos);
    if (cr == std::string::npos) break;
    std::string line = bytes.substr(pos, cr - pos);
    if (!line.empty() && line[0] == '\x01') {
      result.control.push_back(line.substr(1));
    } else if (line.compare(0, 5, "AREA:") == 0) {
      result.control.push_back(line);
    } else {
      break;
    }
    pos = cr + 1;
  }
  result.text = bytes.substr(pos);
  return result;
}

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_MSG_FILES_H_
