// TMessage: the one in-memory form of a message.  Every base format reads
// into it and writes from it; every service that inspects, copies or
// composes messages works on it.
//
// The header mirrors the FTS-0001 *.MSG header; control lines ("kludges")
// are kept apart from the body, without their leading 0x01, in Kludges.
// Text is raw bytes: lines end with CR, and the buffer may end with a NUL.
#ifndef KESTRUNE_BASES_MESSAGE_H_
#define KESTRUNE_BASES_MESSAGE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/text.h"

namespace kes {

// Attribute bits (FTS-0001 word in the low 16 bits).
enum MsgAttr : uint32_t {
  kAttrPrivate = 0x0001,
  kAttrCrash = 0x0002,
  kAttrReceived = 0x0004,
  kAttrSent = 0x0008,
  kAttrFileAttached = 0x0010,
  kAttrInTransit = 0x0020,
  kAttrOrphan = 0x0040,
  kAttrKillSent = 0x0080,
  kAttrLocal = 0x0100,
  kAttrHold = 0x0200,
  kAttrReserved400 = 0x0400,
  kAttrFileRequest = 0x0800,
  kAttrReturnReceiptRequest = 0x1000,
  kAttrIsReturnReceipt = 0x2000,
  kAttrAuditRequest = 0x4000,
  kAttrFileUpdateRequest = 0x8000,
};

// Field widths of the fixed header, NUL included.
constexpr size_t kFromSize = kNameFieldSize;
constexpr size_t kToSize = kNameFieldSize;
constexpr size_t kSubjectSize = kSubjectFieldSize;
constexpr size_t kDateTimeSize = 20;

// The largest body MakeFromText accepts.
constexpr size_t kMaxComposedText = 65501;

// Counter appended to the clock in every new MSGID serial.
extern uint32_t MsgIdCounter;

class TMessage {
 public:
  TMessage() = default;  // Init: empty texts, zero numbers, no kludges, no text
  virtual ~TMessage() = default;

  // Header.  The texts hold at most 35, 35, 71 and 19 characters; setters
  // of the base formats cut them.
  std::string From;
  std::string To;
  std::string Subject;
  std::string DateTime;
  uint16_t TimesRead = 0;
  uint16_t DestNode = 0;
  uint16_t OrigNode = 0;
  uint16_t Cost = 0;
  uint16_t OrigNet = 0;
  uint16_t DestNet = 0;
  uint16_t DestZone = 0;
  uint16_t OrigZone = 0;
  uint16_t DestPoint = 0;
  uint16_t OrigPoint = 0;
  uint32_t ReplyTo = 0;
  uint32_t Attr = 0;
  uint32_t NextReply = 0;

  StringList Kludges;
  std::string Text;  // TextSize is Text.size()
  size_t TextSize() const { return Text.size(); }

  // Strips codes up to 32 around line (a leading 0x01 too) and appends what
  // is left (cut to 255 characters); nothing when nothing is left.
  virtual void AddKludge(std::string_view line);
  // The first kludge whose upper-cased start equals the trimmed, upper-cased
  // prefix ("MSGID:"); empty when none.
  virtual std::string GetKludge(const std::string& prefix) const;
  // Deletes the first kludge that starts exactly (case-sensitive) with the
  // trimmed prefix.
  virtual void DeleteKludge(const std::string& prefix);
  // Moves the control lines at the start of Text into Kludges and reads the
  // origin address from MSGID, then FMPT and TOPT.  Every ReadMessage ends
  // with it.
  virtual void ExtractKludges();
  // Builds Text from lines, each followed by CR.  More than 65501 bytes ends
  // the program ("Message too big in MsgBase.TMessage.MakeFromText", exit 1).
  virtual void MakeFromText(const StringList& lines);

  // Replaces the MSGID with a fresh one built from the origin address and
  // the clock.  Every AddMessage calls it just before writing.
  void AddMsgId();
  // A new message answering this one (To = From, same Subject, current date,
  // destination = this origin).
  std::unique_ptr<TMessage> MakeReply() const;
  std::unique_ptr<TMessage> Clone() const;

 private:
  // The line GetKludge gives, without a copy; nullptr when none.
  const std::string* FindKludge(const std::string& prefix) const;
};

// The formats that store a copy's AREA line bare, without the 0x01 of the
// other control lines, at the start of the text or among the leading
// control lines (*.MSG, JAM, Hudson), mark each such line with 0x01 before
// ExtractKludges, so that it is read back as the control line it is (and a
// copy of a copy gets no second one).  An LF right after its CR (the JAM
// copies of earlier versions) goes with it.
void MarkAreaLines(std::string* text);

}  // namespace kes

#endif  // KESTRUNE_BASES_MESSAGE_H_
