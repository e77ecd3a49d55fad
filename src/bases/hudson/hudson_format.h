// Byte layout of the Hudson message base: every board (1 to 200) of a
// board system in one set of files in one directory.
//
//   MSGINFO.BBS   one 406-byte info record: lowest and highest message
//                 number, active messages in total and per board.  Byte
//                 406, one past the record, is the region every program
//                 locks while it changes the base.
//   MSGIDX.BBS    one 3-byte index record per message ever written, in
//                 writing order: number (0xFFFF once deleted) and board.
//   MSGTOIDX.BBS  one 36-byte addressee name per message, parallel to it.
//   MSGHDR.BBS    one 187-byte header per message, parallel to it.
//   MSGTXT.BBS    256-byte text blocks: a length byte and 255 characters;
//                 a message's blocks follow one another.
//   LASTREAD.BBS  one 400-byte record per user number: 200 last-read words.
//   ECHOMAIL.BBS, NETMAIL.BBS  words: header record numbers of messages an
//                 export program still has to send.
//
// All numbers are little-endian words; texts are a length byte followed by
// the characters.  Each record has one Encode and one Decode working on a
// byte buffer; decoders refuse a buffer shorter than the record.
#ifndef KESTRUNE_BASES_HUDSON_HUDSON_FORMAT_H_
#define KESTRUNE_BASES_HUDSON_HUDSON_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace kes {

constexpr size_t kHudsonInfoSize = 406;
constexpr size_t kHudsonIndexSize = 3;
constexpr size_t kHudsonToIdxSize = 36;
constexpr size_t kHudsonHeaderSize = 187;
constexpr size_t kHudsonBlockSize = 256;
constexpr size_t kHudsonLastReadSize = 400;
constexpr size_t kHudsonExportEntrySize = 2;

// The lock byte of MSGINFO.BBS, one past its record.
constexpr uint32_t kHudsonLockOffset = 406;

constexpr int kHudsonBoards = 200;
// Characters of one text block, and blocks of one message.
constexpr size_t kHudsonBlockChars = 255;
constexpr size_t kHudsonMaxBlocks = 64;
// MSGTXT.BBS is full past this many blocks (a message's first block is a
// word, and its 64 blocks must stay addressable).
constexpr uint32_t kHudsonMaxTextBlocks = 65280;
// Message numbers and header record numbers are words; 0xFFFF marks a
// deleted index record, so the highest usable value is one below it.
constexpr uint16_t kHudsonDeletedNumber = 0xFFFF;
constexpr uint32_t kHudsonMaxNumber = 65534;

// Widths of the length-prefixed texts, length byte included.
constexpr size_t kHudsonTimeSize = 6;
constexpr size_t kHudsonDateSize = 9;
constexpr size_t kHudsonNameSize = 36;
constexpr size_t kHudsonSubjectSize = 73;

// Message attribute byte.
constexpr uint8_t kHudsonMsgDeleted = 0x01;
constexpr uint8_t kHudsonMsgNetPending = 0x02;   // unmoved outgoing netmail
constexpr uint8_t kHudsonMsgNetMail = 0x04;
constexpr uint8_t kHudsonMsgPrivate = 0x08;
constexpr uint8_t kHudsonMsgReceived = 0x10;
constexpr uint8_t kHudsonMsgEchoPending = 0x20;  // unmoved outgoing echomail
constexpr uint8_t kHudsonMsgLocal = 0x40;
// Network attribute byte.
constexpr uint8_t kHudsonNetKill = 0x01;
constexpr uint8_t kHudsonNetSent = 0x02;
constexpr uint8_t kHudsonNetFile = 0x04;
constexpr uint8_t kHudsonNetCrash = 0x08;
constexpr uint8_t kHudsonNetReceiptReq = 0x10;
constexpr uint8_t kHudsonNetAuditReq = 0x20;
constexpr uint8_t kHudsonNetReceipt = 0x40;
constexpr uint8_t kHudsonNetFileReq = 0x80;

// The area kinds a board is written as (the area definition's kind).
constexpr uint8_t kHudsonLocal = 0;
constexpr uint8_t kHudsonEchoMail = 1;
constexpr uint8_t kHudsonNetMail = 2;

// Engine codes, reported as 13000 + code when a base is opened and as they
// are by AddMessage.  Any other value is the OS error of a file call.
enum HudsonError : uint16_t {
  kHudsonInfoUnreadable = 1,    // the info record could not be read
  kHudsonLockFailed = 5,        // the lock on byte 406 was refused
  kHudsonNumbersFull = 98,      // no message number or header record left
  kHudsonTextFull = 99,         // MSGTXT.BBS holds more than 65280 blocks
  kHudsonInconsistent = 5000,   // files missing, MSGINFO.BBS size or counts wrong
  kHudsonFileMissing = 8888,    // a file to be read does not exist
};

struct HudsonInfo {
  uint16_t low = 1;     // never changed by this program
  uint16_t high = 0;    // highest message number written so far
  uint16_t total = 0;   // active messages
  std::array<uint16_t, kHudsonBoards> active{};  // board b at [b - 1]
  bool operator==(const HudsonInfo&) const = default;
};

struct HudsonIndex {
  uint16_t number = 0;  // kHudsonDeletedNumber once deleted
  uint8_t board = 0;
  bool operator==(const HudsonIndex&) const = default;
};

struct HudsonHeader {
  uint16_t number = 0;
  uint16_t prev_reply = 0;
  uint16_t next_reply = 0;
  uint16_t times_read = 0;
  uint16_t first_block = 0;  // record number in MSGTXT.BBS
  uint16_t block_count = 0;
  uint16_t dest_net = 0;
  uint16_t dest_node = 0;
  uint16_t orig_net = 0;
  uint16_t orig_node = 0;
  uint8_t dest_zone = 0;
  uint8_t orig_zone = 0;
  uint16_t cost = 0;
  uint8_t msg_attr = 0;
  uint8_t net_attr = 0;
  uint8_t board = 0;
  std::string post_time;  // "hh:mm"
  std::string post_date;  // "mm-dd-yy"
  std::string to;
  std::string from;
  std::string subject;
  bool operator==(const HudsonHeader&) const = default;
};

// One user's last-read record: the last message number read, board b at
// [b - 1].
using HudsonLastRead = std::array<uint16_t, kHudsonBoards>;

// Length-prefixed text of a field of width bytes: at most width - 1
// characters, the rest of the field filled with NUL.  Decoding clamps a
// length byte that claims more than the field holds.
void EncodeHudsonText(uint8_t* p, size_t width, const std::string& text);
std::string DecodeHudsonText(const uint8_t* p, size_t width);

// Encoders write exactly the record size at p; decoders need n >= the
// record size and give false (record untouched) otherwise.
void EncodeHudsonInfo(const HudsonInfo& info, uint8_t* p);
bool DecodeHudsonInfo(const uint8_t* p, size_t n, HudsonInfo* info);
void EncodeHudsonIndex(const HudsonIndex& rec, uint8_t* p);
bool DecodeHudsonIndex(const uint8_t* p, size_t n, HudsonIndex* rec);
void EncodeHudsonHeader(const HudsonHeader& h, uint8_t* p);
bool DecodeHudsonHeader(const uint8_t* p, size_t n, HudsonHeader* h);
void EncodeHudsonToIdx(const std::string& name, uint8_t* p);
bool DecodeHudsonToIdx(const uint8_t* p, size_t n, std::string* name);
void EncodeHudsonLastRead(const HudsonLastRead& rec, uint8_t* p);
bool DecodeHudsonLastRead(const uint8_t* p, size_t n, HudsonLastRead* rec);
void EncodeHudsonExportEntry(uint16_t record, uint8_t* p);
bool DecodeHudsonExportEntry(const uint8_t* p, size_t n, uint16_t* record);

// The text blocks of a message body (control lines and text as one run of
// bytes).  Each block holds up to 255 characters; a body that does not end
// with CR gets one (LF and soft CR 0x8D do not end a line); an empty body
// is one empty block.  In the 64th block the last position takes every
// character beyond it, so a longer body keeps its first 16319 characters
// and the last one written.  Gives blocks * 256 bytes.
std::string EncodeHudsonBlocks(const std::string& body);
// The body of count blocks (at most 64 are read): the used parts one after
// another.  p holds at least count blocks.
std::string DecodeHudsonBlocks(const uint8_t* p, size_t count);

// Post date and time to an FTS-0001 date text: "05 mar 97  10:20:00" from
// "03-05-97" and "10:20".  A month that is not 1..12 reads as January.
std::string HudsonDateToFts(const std::string& post_date, const std::string& post_time);
// An FTS-0001 date text ("05 Mar 97  10:20:30", also with a leading
// weekday as SEAdog writes it, a one-digit day or a four-digit year) to the
// post date "03-05-97" and time "10:20".  A text whose day, month, year,
// hour or minute cannot be read gives the date and time of now.
void FtsToHudsonDate(const std::string& fts, const LocalTime& now, std::string* post_date,
                     std::string* post_time);

// Attribute bits of a message (message.h) to the two attribute bytes and
// back.  Only the flags the format has travel; the deleted flag and the
// pending-export bits are the base's own.
void HudsonAttrFromMsg(uint32_t attr, uint8_t* msg_attr, uint8_t* net_attr);
uint32_t HudsonAttrToMsg(uint8_t msg_attr, uint8_t net_attr);
// The bits the kind of the board sets: a local message is never exported,
// echomail is marked for export when export_mark is set, netmail is marked
// netmail and for export when export_mark is set.
uint8_t HudsonKindAttr(uint8_t msg_attr, uint8_t kind, bool export_mark);

}  // namespace kes

#endif  // KESTRUNE_BASES_HUDSON_HUDSON_FORMAT_H_
