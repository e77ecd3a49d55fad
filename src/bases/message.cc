#include "bases/message.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "frame/fatal.h"
#include "platform/env.h"
#include "support/dates.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {

uint32_t MsgIdCounter = 0;

namespace {

constexpr char kSoh = 0x01;
constexpr char kCr = 0x0D;

// True when line begins with prefix (byte for byte).
bool StartsWith(const std::string& line, const std::string& prefix) {
  return line.size() >= prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
}

// Sets *address from the MSGID line "MSGID: z:n/n.p serial" when the
// address part is a complete, valid address.  A domain ("@fidonet") or the
// serial ends the address.
bool AddressOfMsgId(const std::string& msgid, FidoAddress* address) {
  // What SplitAt would leave behind the first ':', without its copies: every
  // message read comes here.
  std::string_view rest;
  if (size_t colon = msgid.find(':'); colon != std::string::npos) {
    rest = TrimView(std::string_view(msgid).substr(colon + 1)).substr(0, kMaxText);
  }
  FidoAddress parsed;
  if (!ParseAddress(rest.substr(0, rest.find_first_of(" @")), &parsed)) return false;
  *address = parsed;
  return true;
}

// The first control line naming a point: "FMPT 5" as FidoNet programs
// write it, or "FMPT: 5"; empty when there is none.
std::string_view PointKludge(const StringList& kludges, std::string_view name) {
  for (const std::string& line : kludges) {
    if (line.size() > 4 && (line[4] == ':' || line[4] == ' ' || line[4] == '\t') &&
        StartsWithUpper(line, name)) {
      return line;
    }
  }
  return std::string_view();
}

// The value after a "FMPT:" / "TOPT:" (or "FMPT " / "TOPT ") prefix as a
// 16-bit number.
bool PointOfKludge(std::string_view line, uint16_t* point) {
  std::string_view value = line.size() > 5 ? TrimView(line.substr(5)) : std::string_view();
  uint16_t parsed = 0;
  if (!StrToWord(value, &parsed)) return false;
  *point = parsed;
  return true;
}

}  // namespace

void TMessage::AddKludge(std::string_view line) {
  std::string_view kludge = TrimView(line);
  if (kludge.empty()) return;
  // A message read has a handful of control lines: room for them at once.
  if (Kludges.empty()) Kludges.reserve(8);
  // Assigned rather than constructed: the copy is then the library's
  // memcpy, not an inline string move that is slow on short lines.
  Kludges.emplace_back().assign(kludge.data(), std::min(kludge.size(), kMaxText));
}

const std::string* TMessage::FindKludge(const std::string& prefix) const {
  // The prefixes the program asks for ("MSGID:") are already trimmed and
  // in capitals: no copy is made of them.
  const bool as_given =
      !prefix.empty() && static_cast<unsigned char>(prefix.front()) > 32 &&
      static_cast<unsigned char>(prefix.back()) > 32 &&
      std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return UpCase(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c);
      });
  const std::string wanted = as_given ? std::string() : UpperCase(Trim(prefix));
  const std::string& upper = as_given ? prefix : wanted;
  for (const std::string& line : Kludges) {
    if (StartsWithUpper(line, upper)) return &line;
  }
  return nullptr;
}

std::string TMessage::GetKludge(const std::string& prefix) const {
  const std::string* line = FindKludge(prefix);
  return line ? *line : std::string();
}

void TMessage::DeleteKludge(const std::string& prefix) {
  const std::string wanted = Trim(prefix);
  for (auto it = Kludges.begin(); it != Kludges.end(); ++it) {
    if (StartsWith(*it, wanted)) {
      Kludges.erase(it);
      return;
    }
  }
}

void TMessage::ExtractKludges() {
  // A control line runs from its 0x01 to the next CR or the next 0x01,
  // whichever comes first; a CR that ends it belongs to it.
  size_t p = 0;
  const size_t size = Text.size();
  while (p < size && Text[p] == kSoh) {
    size_t i = 1;
    while (p + i < size && Text[p + i] != kSoh && Text[p + i] != kCr) ++i;
    AddKludge(std::string_view(Text).substr(p, i < kMaxText ? i : kMaxText));
    if (p + i < size && Text[p + i] == kCr) ++i;
    p += i;
  }
  if (p > 0) Text.erase(0, p);

  // The origin comes from the MSGID address, then the FMPT / TOPT points.
  const std::string* msgid = FindKludge("MSGID:");
  FidoAddress origin;
  if (msgid && AddressOfMsgId(*msgid, &origin)) {
    OrigZone = origin.Zone;
    OrigNet = origin.Net;
    OrigNode = origin.Node;
    OrigPoint = origin.Point;
  }
  std::string_view fmpt = PointKludge(Kludges, "FMPT");
  if (!fmpt.empty()) PointOfKludge(fmpt, &OrigPoint);
  std::string_view topt = PointKludge(Kludges, "TOPT");
  if (!topt.empty()) PointOfKludge(topt, &DestPoint);
}

void MarkAreaLines(std::string* text) {
  size_t p = 0;
  while (p < text->size()) {
    if ((*text)[p] == kSoh) {
      size_t end = text->find_first_of("\r\x01", p + 1);
      if (end == std::string::npos) break;
      p = (*text)[end] == kCr ? end + 1 : end;
    } else if (text->compare(p, 5, "AREA:") == 0) {
      text->insert(p, 1, kSoh);
      size_t cr = text->find(kCr, p);
      if (cr != std::string::npos && cr + 1 < text->size() && (*text)[cr + 1] == '\n') {
        text->erase(cr + 1, 1);
      }
    } else {
      break;
    }
  }
}

void TMessage::MakeFromText(const StringList& lines) {
  size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 1;
  if (total > kMaxComposedText) {
    GetEnv()->ConsoleWrite("Message too big in MsgBase.TMessage.MakeFromText\n");
    throw ProgramExit{1};
  }
  std::string text;
  text.reserve(total);
  for (const std::string& line : lines) {
    text += line;
    text += kCr;
  }
  Text = std::move(text);
}

void TMessage::AddMsgId() {
  DeleteKludge("MSGID");
  // Unsigned arithmetic wraps the way the 32-bit serial is meant to.
  uint32_t serial = static_cast<uint32_t>(CentisecondsNow()) * 100u + MsgIdCounter;
  ++MsgIdCounter;
  FidoAddress origin;
  origin.Zone = OrigZone;
  origin.Net = OrigNet;
  origin.Node = OrigNode;
  origin.Point = OrigPoint;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(serial));
  AddKludge("MSGID: " + AddressToText(origin) + " " + hex);
}

std::unique_ptr<TMessage> TMessage::MakeReply() const {
  auto reply = std::make_unique<TMessage>();
  reply->To = From;
  reply->Subject = Subject;
  reply->DateTime = FtsDateNow();
  reply->DestZone = OrigZone;
  reply->DestNet = OrigNet;
  reply->DestNode = OrigNode;
  reply->DestPoint = OrigPoint;
  return reply;
}

std::unique_ptr<TMessage> TMessage::Clone() const {
  // Every member is a value (texts, numbers, the list of lines), so the copy
  // is deep.
  return std::make_unique<TMessage>(*this);
}

}  // namespace kes
