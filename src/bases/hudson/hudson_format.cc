/*
 * Converts the in-memory Hudson records to and from their little-endian byte layouts, and message
 * text to and from 256-byte text blocks. Each Decode refuses a buffer shorter than its record and
 * otherwise sets every field. Each Encode writes its fields at fixed offsets, with strings as a
 * length byte followed by zero-padded characters. Dates are converted between FTS text and the
 * Hudson date and time pair, and message attribute bits map to and from the two Hudson attribute
 * bytes through one table.
 */
#include "bases/hudson/hudson_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bases/message.h"
#include "support/coding.h"
#include "support/text.h"

namespace kes {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
// Neither this nor kLf changes whether the text counts as ending with a CR in EncodeHudsonBlocks.
constexpr char kSoftCr = '\x8D';

// The month names of the date texts this format produces.
constexpr const char* kMonthAbbreviations[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};

// Field offsets of the header record.
constexpr size_t kHdrPostTime = 27;
constexpr size_t kHdrPostDate = 33;
constexpr size_t kHdrTo = 42;
constexpr size_t kHdrFrom = 78;
constexpr size_t kHdrSubject = 114;

// A whole number of decimal digits only (no sign, no blanks): the pieces of
// a date text.  False for an empty or a longer-than-four-digit piece.
bool Digits(const std::string& s, int* value) {
  // The four-digit limit keeps v far from overflow; "05" gives 5.
  if (s.empty() || s.size() > 4) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// 1..12 for a month name of at least its three first letters, in any case.
int MonthNumber(const std::string& name) {
  // Only the first three letters are compared: "March" gives 3, while "Ma" gives 0.
  std::string upper = UpperCase(name.substr(0, 3));
  for (int m = 0; m < 12; ++m) {
    if (upper == UpperCase(kMonthAbbreviations[m])) return m + 1;
  }
  return 0;
}

// Reads "05 Mar 97  10:20:30", with or without a leading weekday word.
bool ParseFtsDate(const std::string& fts, int* day, int* month, int* year, int* hour,
                  int* minute) {
  std::vector<std::string> words;
  std::string word;
  // The text stops at the first NUL, and any character up to a space, control characters included,
  // separates words.
  for (char c : fts.substr(0, fts.find('\0'))) {
    if (static_cast<unsigned char>(c) <= ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  size_t w = 0;
  int ignored = 0;
  // A first word that is not all digits is taken as a weekday and skipped. In "Mon  5 Mar 97
  // 10:20" the words are Mon, 5, Mar, 97 and 10:20, and w is 1.
  if (!words.empty() && !Digits(words[0], &ignored)) ++w;  // "Mon  5 Mar 97 10:20"
  // Day, month, year and time words must follow.
  if (words.size() < w + 4) return false;
  *month = MonthNumber(words[w + 1]);
  std::string hours, minutes, rest;
  // The time word is split at its colons; only hours and minutes are checked, and seconds are
  // dropped.
  SplitAt(words[w + 3], &hours, &rest, ':');
  SplitAt(rest, &minutes, &rest, ':');
  if (!Digits(words[w], day) || !Digits(words[w + 2], year) || !Digits(hours, hour) ||
      !Digits(minutes, minute)) {
    return false;
  }
  // An unknown month, 0 from MonthNumber, fails here. The year is not range-checked, and a day up
  // to 31 passes for any month.
  return *day >= 1 && *day <= 31 && *month >= 1 && *hour <= 23 && *minute <= 59;
}

}  // namespace

// width must be at least 1. Longer text is cut: a 40-character name in a 36-byte field stores 35
// characters with length byte 35.
void EncodeHudsonText(uint8_t* p, size_t width, const std::string& text) {
  std::memset(p, 0, width);
  const size_t n = std::min(text.size(), width - 1);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, text.data(), n);
}

std::string DecodeHudsonText(const uint8_t* p, size_t width) {
  // A length byte above width - 1 is clamped, so a damaged record never reads past its field.
  const size_t n = std::min<size_t>(p[0], width - 1);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

void EncodeHudsonInfo(const HudsonInfo& info, uint8_t* p) {
  // low, high and total come first, then one active count per board from offset 6.
  EncodeLE16(p + 0, info.low);
  EncodeLE16(p + 2, info.high);
  EncodeLE16(p + 4, info.total);
  for (int b = 0; b < kHudsonBoards; ++b) EncodeLE16(p + 6 + 2 * b, info.active[b]);
}

bool DecodeHudsonInfo(const uint8_t* p, size_t n, HudsonInfo* info) {
  if (n < kHudsonInfoSize) return false;
  info->low = DecodeLE16(p + 0);
  info->high = DecodeLE16(p + 2);
  info->total = DecodeLE16(p + 4);
  for (int b = 0; b < kHudsonBoards; ++b) info->active[b] = DecodeLE16(p + 6 + 2 * b);
  return true;
}

void EncodeHudsonIndex(const HudsonIndex& rec, uint8_t* p) {
  // The number is a little-endian word, and the board byte sits at offset 2.
  EncodeLE16(p, rec.number);
  p[2] = rec.board;
}

bool DecodeHudsonIndex(const uint8_t* p, size_t n, HudsonIndex* rec) {
  if (n < kHudsonIndexSize) return false;
  rec->number = DecodeLE16(p);
  rec->board = p[2];
  return true;
}

void EncodeHudsonHeader(const HudsonHeader& h, uint8_t* p) {
  EncodeLE16(p + 0, h.number);
  EncodeLE16(p + 2, h.prev_reply);
  EncodeLE16(p + 4, h.next_reply);
  EncodeLE16(p + 6, h.times_read);
  EncodeLE16(p + 8, h.first_block);
  EncodeLE16(p + 10, h.block_count);
  EncodeLE16(p + 12, h.dest_net);
  EncodeLE16(p + 14, h.dest_node);
  EncodeLE16(p + 16, h.orig_net);
  EncodeLE16(p + 18, h.orig_node);
  p[20] = h.dest_zone;
  p[21] = h.orig_zone;
  EncodeLE16(p + 22, h.cost);
  p[24] = h.msg_attr;
  p[25] = h.net_attr;
  p[26] = h.board;
  // The five text fields follow the 27 bytes of numeric fields, each a length-prefixed text of its
  // own width.
  EncodeHudsonText(p + kHdrPostTime, kHudsonTimeSize, h.post_time);
  EncodeHudsonText(p + kHdrPostDate, kHudsonDateSize, h.post_date);
  EncodeHudsonText(p + kHdrTo, kHudsonNameSize, h.to);
  EncodeHudsonText(p + kHdrFrom, kHudsonNameSize, h.from);
  EncodeHudsonText(p + kHdrSubject, kHudsonSubjectSize, h.subject);
}

bool DecodeHudsonHeader(const uint8_t* p, size_t n, HudsonHeader* h) {
  if (n < kHudsonHeaderSize) return false;
  h->number = DecodeLE16(p + 0);
  h->prev_reply = DecodeLE16(p + 2);
  h->next_reply = DecodeLE16(p + 4);
  h->times_read = DecodeLE16(p + 6);
  h->first_block = DecodeLE16(p + 8);
  h->block_count = DecodeLE16(p + 10);
  h->dest_net = DecodeLE16(p + 12);
  h->dest_node = DecodeLE16(p + 14);
  h->orig_net = DecodeLE16(p + 16);
  h->orig_node = DecodeLE16(p + 18);
  h->dest_zone = p[20];
  h->orig_zone = p[21];
  h->cost = DecodeLE16(p + 22);
  h->msg_attr = p[24];
  h->net_attr = p[25];
  h->board = p[26];
  h->post_time = DecodeHudsonText(p + kHdrPostTime, kHudsonTimeSize);
  h->post_date = DecodeHudsonText(p + kHdrPostDate, kHudsonDateSize);
  h->to = DecodeHudsonText(p + kHdrTo, kHudsonNameSize);
  h->from = DecodeHudsonText(p + kHdrFrom, kHudsonNameSize);
  h->subject = DecodeHudsonText(p + kHdrSubject, kHudsonSubjectSize);
  return true;
}

void EncodeHudsonToIdx(const std::string& name, uint8_t* p) {
  EncodeHudsonText(p, kHudsonToIdxSize, name);
}

bool DecodeHudsonToIdx(const uint8_t* p, size_t n, std::string* name) {
  if (n < kHudsonToIdxSize) return false;
  *name = DecodeHudsonText(p, kHudsonToIdxSize);
  return true;
}

void EncodeHudsonLastRead(const HudsonLastRead& rec, uint8_t* p) {
  // One little-endian word per board: board b+1 is at offset 2*b.
  for (int b = 0; b < kHudsonBoards; ++b) EncodeLE16(p + 2 * b, rec[b]);
}

bool DecodeHudsonLastRead(const uint8_t* p, size_t n, HudsonLastRead* rec) {
  if (n < kHudsonLastReadSize) return false;
  for (int b = 0; b < kHudsonBoards; ++b) (*rec)[b] = DecodeLE16(p + 2 * b);
  return true;
}

void EncodeHudsonExportEntry(uint16_t record, uint8_t* p) { EncodeLE16(p, record); }

bool DecodeHudsonExportEntry(const uint8_t* p, size_t n, uint16_t* record) {
  if (n < kHudsonExportEntrySize) return false;
  *record = DecodeLE16(p);
  return true;
}

// Each block holds a count byte followed by up to kHudsonBlockChars characters, and the result is
// always whole blocks. Text not ending in CR, ignoring trailing LF and soft CR, gets a CR: "ab"
// becomes one block of count 3 holding a, b, CR, while "ab\r\n" keeps count 4. An empty body gives
// one block of count 0.
std::string EncodeHudsonBlocks(const std::string& body) {
  std::string out(kHudsonBlockSize, '\0');
  size_t block = 0;  // from 0 here: its bytes start at block * 256
  size_t pos = 0;    // characters used in the current block
  bool last_cr = true;
  auto put = [&](char c) {
    if (pos == kHudsonBlockChars) {
      if (block + 1 == kHudsonMaxBlocks) {
        // In the last allowed block, pos is set back one, so each later character overwrites the
        // final position: the kept text ends with the body's last character, or the added CR.
        pos = kHudsonBlockChars - 1;  // the last position takes what follows
      } else {
        // A block that is left is always full, so its count is kHudsonBlockChars.
        out[block * kHudsonBlockSize] = static_cast<char>(kHudsonBlockChars);
        ++block;
        pos = 0;
        // The output grows one zero-filled block at a time.
        out.resize((block + 1) * kHudsonBlockSize, '\0');
      }
    }
    if (c == kCr) {
      last_cr = true;
    } else if (c != kLf && c != kSoftCr) {
      last_cr = false;
    }
    ++pos;
    out[block * kHudsonBlockSize + pos] = c;
  };
  for (char c : body) put(c);
  if (!last_cr) put(kCr);
  // Only the final block's count depends on how far it was filled.
  out[block * kHudsonBlockSize] = static_cast<char>(pos);
  return out;
}

std::string DecodeHudsonBlocks(const uint8_t* p, size_t count) {
  // At most kHudsonMaxBlocks are read, and p must hold count blocks. Each block contributes
  // exactly its count byte's worth of characters.
  count = std::min(count, kHudsonMaxBlocks);
  std::string body;
  body.reserve(count * kHudsonBlockChars);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* block = p + k * kHudsonBlockSize;
    body.append(reinterpret_cast<const char*>(block + 1), block[0]);
  }
  return body;
}

std::string HudsonDateToFts(const std::string& post_date, const std::string& post_time) {
  // The stored date reads MM-DD-YY. A piece is the two characters at its offset, or empty past the
  // end. Thus "03-05-97" and "10:20" give "05 mar 97  10:20:00".
  auto piece = [&](size_t at) { return at < post_date.size() ? post_date.substr(at, 2) : ""; };
  int month = 0;
  // An unreadable or out-of-range month becomes jan; day and year are copied unchecked.
  if (!Digits(piece(0), &month) || month < 1 || month > 12) month = 1;
  return piece(3) + " " + kMonthAbbreviations[month - 1] + " " + piece(6) + "  " + post_time +
         ":00";
}

void FtsToHudsonDate(const std::string& fts, const LocalTime& now, std::string* post_date,
                     std::string* post_time) {
  int day, month, year, hour, minute;
  // When the text cannot be parsed, all five values come from now, never a mix. The date is
  // written month, day, year, with the year reduced modulo 100, so 1997 keeps 97.
  if (!ParseFtsDate(fts, &day, &month, &year, &hour, &minute)) {
    day = now.day;
    month = now.month;
    year = now.year;
    hour = now.hour;
    minute = now.minute;
  }
  *post_date = TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year % 100);
  *post_time = TwoDigits(hour) + ":" + TwoDigits(minute);
}

namespace {

// One row of the mapping between a message attribute bit and a bit of one Hudson byte.
struct FlagBit {
  uint32_t msg;     // bit of the message's attribute word
  bool net;         // in the network attribute byte (else the message one)
  uint8_t hudson;   // bit of that byte
};

// Three rows map to the message attribute byte and eight to the network attribute byte.
constexpr FlagBit kFlagBits[] = {
    {kAttrLocal, false, kHudsonMsgLocal},
    {kAttrReceived, false, kHudsonMsgReceived},
    {kAttrPrivate, false, kHudsonMsgPrivate},
    {kAttrCrash, true, kHudsonNetCrash},
    {kAttrKillSent, true, kHudsonNetKill},
    {kAttrSent, true, kHudsonNetSent},
    {kAttrFileAttached, true, kHudsonNetFile},
    {kAttrReturnReceiptRequest, true, kHudsonNetReceiptReq},
    {kAttrAuditRequest, true, kHudsonNetAuditReq},
    {kAttrIsReturnReceipt, true, kHudsonNetReceipt},
    {kAttrFileRequest, true, kHudsonNetFileReq},
};

}  // namespace

// Only the bits of the table are set or cleared; other bits of both bytes, such as those
// HudsonKindAttr manages, are kept.
void HudsonAttrFromMsg(uint32_t attr, uint8_t* msg_attr, uint8_t* net_attr) {
  for (const FlagBit& f : kFlagBits) {
    uint8_t* byte = f.net ? net_attr : msg_attr;
    if (attr & f.msg) {
      *byte = static_cast<uint8_t>(*byte | f.hudson);
    } else {
      *byte = static_cast<uint8_t>(*byte & ~f.hudson);
    }
  }
}

// Hudson bits absent from the table are dropped.
uint32_t HudsonAttrToMsg(uint8_t msg_attr, uint8_t net_attr) {
  uint32_t attr = 0;
  for (const FlagBit& f : kFlagBits) {
    if ((f.net ? net_attr : msg_attr) & f.hudson) attr |= f.msg;
  }
  return attr;
}

// The kind decides which of the mail-kind bits stay: echomail clears the netmail and net-pending
// bits, netmail clears echo-pending and sets netmail, and any other kind clears all three.
// export_mark only adds the pending bit of echomail or netmail.
uint8_t HudsonKindAttr(uint8_t msg_attr, uint8_t kind, bool export_mark) {
  unsigned a = msg_attr;
  switch (kind) {
    case kHudsonEchoMail:
      a &= ~unsigned{kHudsonMsgNetMail | kHudsonMsgNetPending};
      if (export_mark) a |= kHudsonMsgEchoPending;
      break;
    case kHudsonNetMail:
      a &= ~unsigned{kHudsonMsgEchoPending};
      a |= kHudsonMsgNetMail;
      if (export_mark) a |= kHudsonMsgNetPending;
      break;
    default:
      a &= ~unsigned{kHudsonMsgEchoPending | kHudsonMsgNetMail | kHudsonMsgNetPending};
      break;
  }
  return static_cast<uint8_t>(a);
}

}  // namespace kes
