// A Hudson base seen from outside the program: a structural checker, a
// reader and a writer coded from the record tables of the format (byte
// offsets written out here), sharing nothing with src/bases/hudson, so
// that what the program writes and reads is checked against an
// independent idea of the format.
//
//   HudsonCheckResult r = CheckHudsonBase(dir);
//   EXPECT_TRUE(r.ok()) << r.Describe();
//   WriteHudsonBase(dir, {{.board = 3, .from = "Bob", .text = "Hi\r"}});
#ifndef KESTRUNE_TESTS_UTIL_HUDSON_CHECK_H_
#define KESTRUNE_TESTS_UTIL_HUDSON_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "util/base_check.h"

namespace kes {

// One message as stored.
struct HudsonStored {
  int board = 1;
  uint16_t number = 0;  // given by WriteHudsonBase; 0xFFFF in the index when deleted
  std::string from = "Sender";
  std::string to = "All";
  std::string subject = "Subject";
  std::string date = "03-05-97";  // mm-dd-yy
  std::string time = "10:20";
  uint8_t msg_attr = 0;
  uint8_t net_attr = 0;
  uint16_t orig_net = 0, orig_node = 0, dest_net = 0, dest_node = 0;
  uint8_t orig_zone = 0, dest_zone = 0;
  std::string text;  // control lines and text, as the blocks hold them
  bool deleted = false;
};

struct HudsonCheckResult : BaseCheckResult {
  uint32_t records = 0;                     // header records
  uint32_t active = 0;                      // records not deleted
  uint32_t blocks = 0;                      // text blocks
  std::vector<uint16_t> echomail, netmail;  // export list entries
};

// Checks the base in dir: the five message files present (names in any
// case), MSGINFO.BBS one record, MSGIDX.BBS, MSGTOIDX.BBS and MSGHDR.BBS
// whole records of the same count, MSGTXT.BBS whole blocks; each index
// record agreeing with its header and addressee; text blocks inside
// MSGTXT.BBS, full but for the last of a message and never shared; the
// info counts equal to what the index holds; export list entries naming
// headers of their kind.  With after_kill, the traces an add killed
// half-way leaves are accepted: header and addressee records (a partial one
// included) and text blocks past the index's, and info counts one message
// short.
HudsonCheckResult CheckHudsonBase(const std::string& dir, bool after_kill = false);

// Every message of the base in index order, deleted ones included.
std::vector<HudsonStored> ReadHudsonBase(const std::string& dir);

// Writes a new base holding messages (numbered 1, 2... in order) in dir,
// the files named in upper case as DOS programs name them.
void WriteHudsonBase(const std::string& dir, const std::vector<HudsonStored>& messages);

// The file of dir named name in any case; dir + "/" + name when none.
std::string FindAnyCase(const std::string& dir, const std::string& name);

}  // namespace kes

#endif  // KESTRUNE_TESTS_UTIL_HUDSON_CHECK_H_
