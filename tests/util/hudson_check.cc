/*
 * Reads, writes and checks Hudson message bases for tests. The checker loads the eight .BBS files,
 * found by any letter case, and checks that the index, to-index and header records agree record by
 * record, that text blocks are in range and unshared, that MSGINFO's lowest, highest, total and
 * per-board counts match the records, and that the echomail and netmail lists name records of the
 * right kind. ReadHudsonBase decodes each header with its index entry and text blocks.
 * WriteHudsonBase builds a fresh base from such records, numbering them from 1 and giving each
 * text consecutive blocks.
 */
#include "util/hudson_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <tuple>

#include "util/testutil.h"

namespace kes {

namespace {

// Record sizes and field offsets, from the format's tables.
constexpr size_t kInfo = 406, kIdx = 3, kToIdx = 36, kHdr = 187, kBlock = 256;
// Byte offsets inside one kHdr header record.
constexpr size_t kHNumber = 0, kHFirstBlock = 8, kHBlocks = 10, kHDestNet = 12, kHDestNode = 14,
                 kHOrigNet = 16, kHOrigNode = 18, kHDestZone = 20, kHOrigZone = 21,
                 kHMsgAttr = 24, kHNetAttr = 25, kHBoard = 26, kHTime = 27, kHDate = 33,
                 kHTo = 42, kHFrom = 78, kHSubject = 114;
// An index number of this value marks a deleted record.
constexpr uint16_t kDeleted = 0xFFFF;

// Little-endian, with no bounds check: the caller keeps at + 1 inside b.
uint16_t Word(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
void PutWord(std::string* b, size_t at, uint16_t v) {
  (*b)[at] = static_cast<char>(v & 0xFF);
  (*b)[at + 1] = static_cast<char>(v >> 8);
}
// A length-prefixed text of a field of width bytes.
std::string Text(const std::string& b, size_t at, size_t width) {
  // The length byte is capped so a bad one stays inside the field: in a 36-byte field a length of
  // 200 reads 35 characters.
  size_t n = std::min<size_t>(static_cast<uint8_t>(b[at]), width - 1);
  return b.substr(at + 1, n);
}
// Longer text is cut to width - 1 bytes; field bytes after the text keep whatever they held.
void PutText(std::string* b, size_t at, size_t width, const std::string& text) {
  size_t n = std::min(text.size(), width - 1);
  (*b)[at] = static_cast<char>(n);
  b->replace(at + 1, n, text.substr(0, n));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// r picks both header record r*187 and index entry r*3; each text block starts with a length byte,
// and blocks past the end of txt are skipped without complaint.
HudsonStored Decode(const std::string& hdr, const std::string& idx, size_t r,
                    const std::string& txt) {
  const size_t h = r * kHdr;
  HudsonStored m;
  m.number = Word(hdr, h + kHNumber);
  m.board = static_cast<uint8_t>(hdr[h + kHBoard]);
  m.from = Text(hdr, h + kHFrom, 36);
  m.to = Text(hdr, h + kHTo, 36);
  m.subject = Text(hdr, h + kHSubject, 73);
  m.date = Text(hdr, h + kHDate, 9);
  m.time = Text(hdr, h + kHTime, 6);
  m.msg_attr = static_cast<uint8_t>(hdr[h + kHMsgAttr]);
  m.net_attr = static_cast<uint8_t>(hdr[h + kHNetAttr]);
  m.orig_net = Word(hdr, h + kHOrigNet);
  m.orig_node = Word(hdr, h + kHOrigNode);
  m.dest_net = Word(hdr, h + kHDestNet);
  m.dest_node = Word(hdr, h + kHDestNode);
  m.orig_zone = static_cast<uint8_t>(hdr[h + kHOrigZone]);
  m.dest_zone = static_cast<uint8_t>(hdr[h + kHDestZone]);
  m.deleted = Word(idx, r * kIdx) == kDeleted;
  const size_t first = Word(hdr, h + kHFirstBlock), count = Word(hdr, h + kHBlocks);
  for (size_t k = first; k < first + count && (k + 1) * kBlock <= txt.size(); ++k) {
    m.text += txt.substr(k * kBlock + 1, static_cast<uint8_t>(txt[k * kBlock]));
  }
  return m;
}

}  // namespace

// Without a match, or when dir cannot be listed, the name is returned joined to dir as given.
std::string FindAnyCase(const std::string& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (Upper(e.path().filename().string()) == Upper(name)) return e.path().string();
  }
  return dir + "/" + name;
}

// With after_kill the record count comes from the index, and headers and to-index may hold more
// records and end part-way.
HudsonCheckResult CheckHudsonBase(const std::string& dir, bool after_kill) {
  HudsonCheckResult r;
  auto problem = [&](const std::string& p) { r.problems.push_back(p); };
  std::map<std::string, std::string> f;
  for (const char* name : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS",
                           "MSGTXT.BBS", "ECHOMAIL.BBS", "NETMAIL.BBS", "LASTREAD.BBS"}) {
    std::string path = FindAnyCase(dir, name);
    // Only the MSG files count as missing; ECHOMAIL, NETMAIL and LASTREAD are optional.
    if (!test::FileExists(path) && std::string(name).find("MSG") == 0) problem(std::string(name) + " missing");
    f[name] = test::ReadFile(path);
  }
  const std::string &info = f["MSGINFO.BBS"], &idx = f["MSGIDX.BBS"], &toidx = f["MSGTOIDX.BBS"],
                    &hdr = f["MSGHDR.BBS"], &txt = f["MSGTXT.BBS"];
  // Every later read of info assumes the full 406 bytes, so a wrong size ends the check here.
  if (info.size() != kInfo) return problem("MSGINFO.BBS holds " + std::to_string(info.size())), r;
  r.records = static_cast<uint32_t>((after_kill ? idx.size() / kIdx : hdr.size() / kHdr));
  r.blocks = static_cast<uint32_t>(txt.size() / kBlock);
  if (idx.size() % kIdx ||
      (!after_kill && (hdr.size() % kHdr || toidx.size() % kToIdx || txt.size() % kBlock))) {
    problem("a file ends with a partial record");
  }
  // Ends early because the loop below indexes all three files by record.
  if (after_kill ? hdr.size() / kHdr < r.records || toidx.size() / kToIdx < r.records
                 : idx.size() / kIdx != r.records || toidx.size() / kToIdx != r.records) {
    return problem("MSGIDX.BBS, MSGTOIDX.BBS and MSGHDR.BBS hold different counts"), r;
  }
  // A kill between the index record and the info record leaves the info
  // one message behind.
  const uint32_t slack = after_kill ? 1 : 0;

  // One flag per text block, to catch a block claimed by two records.
  std::vector<bool> used(r.blocks, false);
  // Indexed by board 1 to 200; slot 0 is unused.
  std::vector<uint32_t> per_board(201, 0);
  uint16_t highest = 0;
  uint16_t previous = 0;
  for (uint32_t i = 0; i < r.records; ++i) {
    const std::string at = "record " + std::to_string(i) + ": ";
    const size_t h = size_t{i} * kHdr;
    const uint16_t number = Word(idx, i * kIdx), hnumber = Word(hdr, h + kHNumber);
    const uint8_t board = static_cast<uint8_t>(idx[i * kIdx + 2]);
    const bool deleted = number == kDeleted;
    const uint8_t attr = static_cast<uint8_t>(hdr[h + kHMsgAttr]);
    // The deleted mark is index number 0xFFFF and header bit 0x01, and both must agree.
    if (deleted != ((attr & 0x01) != 0)) problem(at + "deleted mark of index and header differ");
    if (!deleted) {
      if (number != hnumber) problem(at + "index number differs from the header's");
      // Live numbers must rise strictly; previous starts at 0, so a live number 0 is reported, and
      // deleted records in between are skipped.
      if (number <= previous) problem(at + "numbers do not ascend");
      previous = number;
      ++r.active;
      if (board >= 1 && board <= 200) ++per_board[board];
      const std::string to = Text(toidx, size_t{i} * kToIdx, kToIdx);
      if (to != Text(hdr, h + kHTo, 36)) problem(at + "MSGTOIDX.BBS name differs: " + to);
    }
    // Deleted records' header numbers count toward the highest too.
    highest = std::max(highest, hnumber);
    if (board != static_cast<uint8_t>(hdr[h + kHBoard])) problem(at + "boards differ");
    if (board < 1 || board > 200) problem(at + "board " + std::to_string(board));
    const uint32_t first = Word(hdr, h + kHFirstBlock), count = Word(hdr, h + kHBlocks);
    if (count < 1 || count > 64) problem(at + "holds " + std::to_string(count) + " blocks");
    // Out-of-range blocks are reported and skipped so used and txt are never indexed past their
    // end: with 10 blocks, first 8 and count 3 reach block 10.
    if (first + count > r.blocks) {
      problem(at + "text blocks past the end of MSGTXT.BBS");
      continue;
    }
    for (uint32_t k = first; k < first + count; ++k) {
      if (used[k]) problem(at + "text block " + std::to_string(k) + " shared");
      used[k] = true;
      // Every block before a record's last must carry the full length 255.
      if (k + 1 < first + count && static_cast<uint8_t>(txt[size_t{k} * kBlock]) != 255) {
        problem(at + "a block before the last is not full");
      }
    }
  }
  // MSGINFO holds words for the lowest number at 0, the highest at 2 and the active total at 4,
  // then one count per board from offset 6: board 1 at 6, board 200 at 404.
  if (Word(info, 0) != 1) problem("lowest number " + std::to_string(Word(info, 0)));
  if (Word(info, 2) + slack < highest) problem("highest number below the headers'");
  // After a kill the total may trail by one: with 5 active records, totals of 4 or 5 pass.
  if (Word(info, 4) > r.active || Word(info, 4) + slack < r.active) {
    problem("total " + std::to_string(Word(info, 4)) + " for " + std::to_string(r.active) +
            " active records");
  }
  for (int b = 1; b <= 200; ++b) {
    const uint32_t counted = Word(info, 6 + 2 * (b - 1));
    if (counted > per_board[b] || counted + slack < per_board[b]) {
      problem("board " + std::to_string(b) + " counts " +
              std::to_string(Word(info, 6 + 2 * (b - 1))) + " for " +
              std::to_string(per_board[b]));
    }
  }
  // Export entries: header records of echomail (0x20 set, 0x04 clear) and
  // of netmail (0x04 set, 0x20 clear).
  for (auto [name, list, want, not_want] :
       {std::tuple{"ECHOMAIL.BBS", &r.echomail, 0x20, 0x04},
        std::tuple{"NETMAIL.BBS", &r.netmail, 0x04, 0x20}}) {
    // Each entry is a 16-bit record position in MSGHDR.BBS, not a message number.
    const std::string& bytes = f[name];
    if (bytes.size() % 2) problem(std::string(name) + " ends with half an entry");
    for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
      uint16_t rec = Word(bytes, k);
      list->push_back(rec);
      // An entry past the last record is reported and not used to index hdr.
      if (rec >= r.records) {
        problem(std::string(name) + " names record " + std::to_string(rec));
        continue;
      }
      uint8_t attr = static_cast<uint8_t>(hdr[size_t{rec} * kHdr + kHMsgAttr]);
      if (!(attr & want) || (attr & not_want)) {
        problem(std::string(name) + " names record " + std::to_string(rec) + " of another kind");
      }
    }
  }
  // LASTREAD.BBS is checked only for whole 400-byte records.
  if (f["LASTREAD.BBS"].size() % 400) problem("LASTREAD.BBS ends with a partial record");
  return r;
}

// No checks: decoding stops at the shorter of headers and index, and deleted records are included.
std::vector<HudsonStored> ReadHudsonBase(const std::string& dir) {
  const std::string idx = test::ReadFile(FindAnyCase(dir, "MSGIDX.BBS"));
  const std::string hdr = test::ReadFile(FindAnyCase(dir, "MSGHDR.BBS"));
  const std::string txt = test::ReadFile(FindAnyCase(dir, "MSGTXT.BBS"));
  std::vector<HudsonStored> out;
  for (size_t r = 0; (r + 1) * kHdr <= hdr.size() && (r + 1) * kIdx <= idx.size(); ++r) {
    out.push_back(Decode(hdr, idx, r, txt));
  }
  return out;
}

// Deleted messages still take a number, a header with bit 0x01, an index word of 0xFFFF and a
// to-index name of "* Deleted *".
void WriteHudsonBase(const std::string& dir, const std::vector<HudsonStored>& messages) {
  std::string info(kInfo, '\0'), idx, toidx, hdr, txt;
  PutWord(&info, 0, 1);
  uint16_t number = 0;
  for (const HudsonStored& m : messages) {
    ++number;
    std::string h(kHdr, '\0');
    PutWord(&h, kHNumber, number);
    // The text in blocks of 255 characters; an empty one is one empty block.
    const size_t first = txt.size() / kBlock;
    size_t count = 0;
    // Always at least one block: 600 characters make blocks of 255, 255 and 90, and empty text
    // makes one block of length 0.
    for (size_t at = 0; at < m.text.size() || count == 0; at += 255, ++count) {
      std::string block(kBlock, '\0');
      // The min keeps substr from starting past the end of the text.
      std::string part = m.text.substr(std::min(at, m.text.size()), 255);
      block[0] = static_cast<char>(part.size());
      block.replace(1, part.size(), part);
      txt += block;
    }
    PutWord(&h, kHFirstBlock, static_cast<uint16_t>(first));
    PutWord(&h, kHBlocks, static_cast<uint16_t>(count));
    PutWord(&h, kHDestNet, m.dest_net);
    PutWord(&h, kHDestNode, m.dest_node);
    PutWord(&h, kHOrigNet, m.orig_net);
    PutWord(&h, kHOrigNode, m.orig_node);
    h[kHDestZone] = static_cast<char>(m.dest_zone);
    h[kHOrigZone] = static_cast<char>(m.orig_zone);
    h[kHMsgAttr] = static_cast<char>(m.msg_attr | (m.deleted ? 0x01 : 0));
    h[kHNetAttr] = static_cast<char>(m.net_attr);
    h[kHBoard] = static_cast<char>(m.board);
    PutText(&h, kHTime, 6, m.time);
    PutText(&h, kHDate, 9, m.date);
    PutText(&h, kHTo, 36, m.to);
    PutText(&h, kHFrom, 36, m.from);
    PutText(&h, kHSubject, 73, m.subject);
    hdr += h;
    std::string i(kIdx, '\0');
    PutWord(&i, 0, m.deleted ? kDeleted : number);
    i[2] = static_cast<char>(m.board);
    idx += i;
    std::string t(kToIdx, '\0');
    PutText(&t, 0, kToIdx, m.deleted ? "* Deleted *" : m.to);
    toidx += t;
    // Only live messages add to the total and to their board's count.
    if (!m.deleted) {
      PutWord(&info, 4, static_cast<uint16_t>(Word(info, 4) + 1));
      const size_t at = 6 + 2 * (static_cast<size_t>(m.board) - 1);
      PutWord(&info, at, static_cast<uint16_t>(Word(info, at) + 1));
    }
  }
  // The highest number is the count of messages written, deleted ones included; an empty list
  // leaves it 0, with the lowest still 1.
  PutWord(&info, 2, number);
  // The files get upper-case names; ECHOMAIL, NETMAIL and LASTREAD are not written.
  test::WriteFile(dir + "/MSGINFO.BBS", info);
  test::WriteFile(dir + "/MSGIDX.BBS", idx);
  test::WriteFile(dir + "/MSGTOIDX.BBS", toidx);
  test::WriteFile(dir + "/MSGHDR.BBS", hdr);
  test::WriteFile(dir + "/MSGTXT.BBS", txt);
}

}  // namespace kes
