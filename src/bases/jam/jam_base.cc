#include "bases/jam/jam_base.h"

#include <algorithm>

#include "frame/fatal.h"
#include "frame/log.h"
#include "support/coding.h"
#include "support/dates.h"
#include "support/text.h"

namespace kes {

namespace {

// Longest body read from a JAM base.
constexpr uint32_t kMaxReadText = 65500;
// Index records read at a time when the list of messages is made.
constexpr uint64_t kIndexPiece = 4096;
// Control lines are stored cut to this length.
constexpr size_t kMaxKludgeValue = 100;
constexpr uint16_t kNoPart = 65535;

// Control lines with a sub-field of their own, in the order they are read
// back into the kludge list.
struct NamedKludge {
  const char* prefix;  // as it starts the stored line, without the blank
  uint16_t id;
};
// FLAGS and TZUTC lines stay FTS kludges when written: every reader shows
// those, while some readers take the TZUTC sub-field for a date label only.
constexpr NamedKludge kNamedKludges[] = {
    {"MSGID:", kJamSfMsgId}, {"REPLY:", kJamSfReplyId},    {"PID:", kJamSfPid},
    {"VIA:", kJamSfTrace},   {"SEEN-BY:", kJamSfSeenBy2D}, {"PATH:", kJamSfPath2D},
};

// Sub-field data as text: up to its first NUL (some writers store one),
// at most max bytes.
std::string SubfieldText(std::string_view data, size_t max) {
  data = data.substr(0, std::min(data.size(), max));
  data = data.substr(0, data.find('\0'));
  std::string text;  // assigned: see DecodeFixedText
  text.assign(data.data(), data.size());
  return text;
}

// The CRC of a MSGID or REPLY value; kJamNoCrc when the line is absent.
uint32_t KludgeCrc(const TMessage& msg, const std::string& prefix) {
  std::string line = msg.GetKludge(prefix);
  if (line.empty()) return kJamNoCrc;
  return JamCrc(Trim(line.substr(prefix.size())).substr(0, kMaxKludgeValue));
}

// An address never set (0 zone) or read from a missing or broken address
// sub-field (65535 parts) is not worth storing.
bool AddressWorthWriting(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  return zone != 0 && zone != kNoPart && net != kNoPart && node != kNoPart && point != kNoPart;
}

// An address sub-field may carry a domain ("2:250/99@fidonet"): the
// address is what stands before it.
std::string WithoutDomain(const std::string& text) { return Trim(text.substr(0, text.find('@'))); }

// A failed write of an add: the file error behind it (10112 for a full
// disk) rather than the JAM code of a short write.
BaseStatus WriteFailure(const BaseStatus& s) {
  return s.os_error() != 0 && !s.is_lock() ? BaseStatus::Io(s.os_error()) : s;
}

std::string AddressText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  FidoAddress a;
  a.Zone = zone;
  a.Net = net;
  a.Node = node;
  a.Point = point;
  return AddressToText(a);
}

// The number of records of the base's index, which must fit its numbers
// in 32 bits (kErrJamTooBig otherwise).
BaseStatus IndexRecords(TJamFile* jam, uint64_t* records) {
  int64_t index_size = 0;
  if (BaseStatus s = jam->FileSize(TJamFile::kIndex, &index_size); !s) return s;
  *records = static_cast<uint64_t>(index_size) / kJamIndexRecordSize;
  if (!JamIndexFits(*records, jam->base_header().base_msg_num)) {
    return BaseStatus::Code(kErrJamTooBig);
  }
  return BaseStatus();
}

}  // namespace

TJamBase::TJamBase(std::unique_ptr<TJamFile> jam, uint32_t user_crc, uint8_t kind)
    : jam_(std::move(jam)), user_crc_(user_crc), kind_(kind) {}

TJamBase::~TJamBase() {
  while (lock_count_ > 0) Unlock();
}

std::unique_ptr<TJamBase> TJamBase::Init(const std::string& path, uint32_t user_crc, uint8_t kind) {
  auto jam = std::make_unique<TJamFile>(path.substr(0, kMaxPathLength));
  BaseStatus s = jam->OpenBase();
  // Only a missing file, or a .jhr left empty by a creation that was cut
  // off, makes a new base; CreateBase keeps every file that exists.
  DirEntry header;
  if (!s && ((s.os_error() == kOsFileNotFound && jam->jam_error() == kJamOk) ||
             (GetEnv()->FindFile(jam->path() + kJamHeaderExt, &header) == kOsOk &&
              header.size == 0))) {
    s = jam->CreateBase();
  }
  uint64_t records = 0;
  if (s) s = IndexRecords(jam.get(), &records);
  if (!ReportStatus(s)) return nullptr;
  return std::unique_ptr<TJamBase>(new TJamBase(std::move(jam), user_crc, kind));
}

// ---- lock ----

bool TJamBase::Lock() {
  if (lock_count_ > 0) {
    ++lock_count_;
    return true;
  }
  if (!ReportStatus(jam_->LockBase(true))) return false;
  // The index is read when the list is first needed (List): a destination
  // that is only added to never reads it.  Its size is checked at once.
  uint64_t records = 0;
  BaseStatus s = IndexRecords(jam_.get(), &records);
  if (!s) {
    // A base we cannot use is no reason to keep other programs out.
    jam_->UnlockBase(false);
    return ReportStatus(s);
  }
  header_dirty_ = false;
  listed_ = false;
  lock_count_ = 1;
  return true;
}

BaseStatus TJamBase::List() {
  if (listed_) return BaseStatus();
  BaseStatus s = LoadNumbers();
  listed_ = static_cast<bool>(s);
  return s;
}

BaseStatus TJamBase::LoadNumbers() {
  records_ = 0;
  holes_.clear();
  uint64_t count = 0;
  if (BaseStatus s = IndexRecords(jam_.get(), &count); !s) return s;
  // Read in pieces: only the holes are kept.
  std::vector<JamIndexRecord> records;
  for (uint64_t first = 0; first < count; first += kIndexPiece) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kIndexPiece, count - first));
    if (BaseStatus s = jam_->ReadIndex(static_cast<uint32_t>(first), n, &records); !s) {
      holes_.clear();
      return s;
    }
    for (uint32_t k = 0; k < n; ++k) {
      if (records[k].hdr_offset == kJamNoOffset) holes_.push_back(static_cast<uint32_t>(first + k));
    }
  }
  holes_.shrink_to_fit();
  records_ = static_cast<uint32_t>(count);
  return BaseStatus();
}

int32_t TJamBase::IndexOfNumber(uint32_t number) const {
  const uint32_t base = jam_->base_header().base_msg_num;
  if (number < base || number - base >= records_) return 0;
  const uint32_t position = number - base;
  auto hole = std::lower_bound(holes_.begin(), holes_.end(), position);
  if (hole != holes_.end() && *hole == position) return 0;
  return static_cast<int32_t>(position - static_cast<uint32_t>(hole - holes_.begin())) + 1;
}

void TJamBase::Unlock() {
  if (lock_count_ <= 0) return;
  if (--lock_count_ > 0) return;
  // Each add writes the base header; only one whose write failed leaves it
  // to be written here.  A base that was only read is left as it was.
  jam_->UnlockBase(header_dirty_);
  header_dirty_ = false;
  listed_ = false;
  records_ = 0;
  holes_.clear();
  holes_.shrink_to_fit();
}

int32_t TJamBase::MessageCount() {
  if (lock_count_ <= 0 || !ReportStatus(List())) return 0;
  return static_cast<int32_t>(Listed());
}

uint32_t TJamBase::MessageNumber(int32_t index) {
  if (lock_count_ <= 0 || !ReportStatus(List())) return 0;
  if (index < 1 || static_cast<uint32_t>(index) > Listed()) return 0;
  // The holes before the record: those whose position, less the holes
  // before them, is at most index - 1 (a non-decreasing quantity).
  const uint32_t wanted = static_cast<uint32_t>(index) - 1;
  size_t lo = 0, hi = holes_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (holes_[mid] - static_cast<uint32_t>(mid) <= wanted) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return jam_->base_header().base_msg_num + wanted + static_cast<uint32_t>(lo);
}

// ---- last-read pointer ----

void TJamBase::LoadLastRead() {
  if (jam_->FindLastRead(user_crc_)) return;
  JamLastRead& r = jam_->last_read();
  r.user_crc = user_crc_;
  r.user_id = user_crc_;
  r.last_read = jam_->base_header().base_msg_num - 1;
  r.high_read = r.last_read;
  int64_t size = jam_->LastReadFileSize();
  if (size < 0) return;
  jam_->set_last_read_record_no(static_cast<uint32_t>(size / kJamLastReadRecordSize));
  jam_->StoreLastRead(false);
}

int32_t TJamBase::GetLastRead() {
  if (lock_count_ < 1 || !ReportStatus(List())) return 0;
  LoadLastRead();
  return IndexOfNumber(jam_->last_read().last_read);
}

void TJamBase::SetLastRead(int32_t index) {
  if (lock_count_ < 1 || !ReportStatus(List())) return;
  if (index < 1 || static_cast<uint32_t>(index) > Listed()) return;
  // Read the record again: another program may have changed its other
  // fields since, and they are written back with it.
  LoadLastRead();
  jam_->last_read().last_read = MessageNumber(index);
  jam_->StoreLastRead(false);
}

// ---- reading ----

std::unique_ptr<TMessage> TJamBase::ReadMessage(int32_t index) { return Read(index, true); }

std::unique_ptr<TMessage> TJamBase::ReadHeader(int32_t index) { return Read(index, false); }

std::unique_ptr<TMessage> TJamBase::Read(int32_t index, bool with_text) {
  if (!Lock()) return nullptr;
  if (BaseStatus s = List(); !s) {
    Unlock();
    ReportStatus(s);
    return nullptr;
  }
  if (index < 1 || static_cast<uint32_t>(index) > Listed()) {
    Unlock();
    ReportStatus(BaseStatus::Code(kErrBadIndex));
    return nullptr;
  }
  if (BaseStatus s = jam_->ReadMsgHeader(MessageNumber(index), true); !s) {
    Unlock();
    // The one JAM failure reported without the 12000 offset: a header that
    // cannot be read gives its JamError as it is (9 short read, 19 bad
    // signature, 20 bad revision...), the value this message has always
    // carried for operators.
    ReportStatus(BaseStatus::Code(s.code()));
    return nullptr;
  }
  const JamMsgHeader& h = jam_->msg_header();
  const size_t limit = jam_->subfields_loaded();
  auto msg = std::make_unique<TMessage>();

  struct KludgeSource {
    uint16_t id;
    const char* prefix;
  };
  // FLAGS, TZUTC and PATH have sub-fields of their own too: other writers
  // (tossers, editors) store them there, and a copy must not lose them.
  static constexpr KludgeSource kKludgeOrder[] = {
      {kJamSfMsgId, "MSGID: "},   {kJamSfReplyId, "REPLY: "},  {kJamSfPid, "PID: "},
      {kJamSfFlags, "FLAGS "},    {kJamSfTzUtcInfo, "TZUTC: "}, {kJamSfTrace, "VIA: "},
      {kJamSfFtsKludge, ""},      {kJamSfSeenBy2D, "SEEN-BY: "}, {kJamSfPath2D, "PATH: "},
  };
  std::vector<TJamFile::Subfield>& subfields = subfields_;
  jam_->Subfields(limit, &subfields);
  for (const KludgeSource& k : kKludgeOrder) {
    for (const TJamFile::Subfield& f : subfields) {
      if (f.id == k.id) msg->AddKludge(k.prefix + SubfieldText(f.data, kMaxText));
    }
  }
  auto first_text = [&](uint16_t id, size_t max, bool* found) {
    for (const TJamFile::Subfield& f : subfields) {
      if (f.id == id) {
        *found = true;
        return SubfieldText(f.data, max);
      }
    }
    *found = false;
    return std::string();
  };
  bool found = false;
  msg->From = first_text(kJamSfSenderName, kFromSize - 1, &found);
  msg->To = first_text(kJamSfReceiverName, kToSize - 1, &found);
  msg->Subject = first_text(kJamSfSubject, kSubjectSize - 1, &found);
  msg->DateTime = UnixToFtsDate(h.date_written);
  msg->TimesRead = static_cast<uint16_t>(h.times_read);
  msg->Cost = static_cast<uint16_t>(h.cost);

  FidoAddress a;
  std::string dest = first_text(kJamSfDAddress, kMaxText, &found);
  if (found) {
    ParseAddress(WithoutDomain(dest), &a);
  } else {
    a = FidoAddress{kNoPart, kNoPart, kNoPart, 0};
  }
  msg->DestZone = a.Zone;
  msg->DestNet = a.Net;
  msg->DestNode = a.Node;
  msg->DestPoint = a.Point;
  std::string orig = first_text(kJamSfOAddress, kMaxText, &found);
  if (found) {
    ParseAddress(WithoutDomain(orig), &a);
  } else {
    a = FidoAddress{kNoPart, kNoPart, kNoPart, 0};
  }
  msg->OrigZone = a.Zone;
  msg->OrigNet = a.Net;
  msg->OrigNode = a.Node;
  msg->OrigPoint = a.Point;
  msg->Attr = JamToFtsAttr(h.attribute);

  uint32_t size = with_text ? std::min(h.text_len, kMaxReadText) : 0;
  if (size > 0) {
    std::string text(size, '\0');
    size_t got = 0;
    if (jam_->ReadMsgText(true, reinterpret_cast<uint8_t*>(text.data()), size, &got)) {
      text.resize(got);
      msg->Text = std::move(text);
    }
  }
  MarkAreaLines(&msg->Text);
  msg->ExtractKludges();
  Unlock();
  return msg;
}

bool TJamBase::DeleteMessage(int32_t) { return ReportStatus(BaseStatus::Code(kErrNotSupported)); }

// ---- writing ----

void TJamBase::AddFailed(TMessage* msg, const StringList& kludges, const std::string& text,
                         const BaseStatus& status) {
  msg->Kludges = kludges;
  Unlock();
  if (status.os_error() != 0) ReportStatus(WriteFailure(status));
  FatalError(text);
}

BaseStatus TJamBase::CheckTail(int64_t hdr_size, int64_t txt_size, int64_t idx_size) {
  if (idx_size % static_cast<int64_t>(kJamIndexRecordSize) != 0) {
    return BaseStatus::Code(kErrJamDamaged);
  }
  // The last record that is no hole, read from the end of the index: the
  // list itself is not needed for an add.  Usually the last record is one;
  // after deleted messages the pieces read grow.
  uint32_t position = static_cast<uint32_t>(idx_size / static_cast<int64_t>(kJamIndexRecordSize));
  std::vector<JamIndexRecord> records;
  uint32_t piece = 1;
  while (position > 0) {
    const uint32_t n = std::min(position, piece);
    piece = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{piece} * 2, kIndexPiece));
    position -= n;
    if (BaseStatus s = jam_->ReadIndex(position, n, &records); !s) {
      return s.os_error() != 0 ? BaseStatus::Io(s.os_error()) : BaseStatus::Code(kErrJamDamaged);
    }
    for (uint32_t k = n; k-- > 0;) {
      if (records[k].hdr_offset == kJamNoOffset) continue;
      const uint32_t number = jam_->base_header().base_msg_num + position + k;
      if (BaseStatus s = jam_->ReadMsgHeader(number, false); !s) {
        // A header that cannot be read whole is damage; a failing disk is not.
        return s.os_error() != 0 ? BaseStatus::Io(s.os_error()) : BaseStatus::Code(kErrJamDamaged);
      }
      const uint64_t at = jam_->index_record().hdr_offset;
      const JamMsgHeader& h = jam_->msg_header();
      if (at < kJamBaseHeaderSize ||
          at + kJamMsgHeaderSize + h.subfield_len > static_cast<uint64_t>(hdr_size) ||
          static_cast<uint64_t>(h.text_offset) + h.text_len > static_cast<uint64_t>(txt_size)) {
        return BaseStatus::Code(kErrJamDamaged);
      }
      return BaseStatus();
    }
  }
  return BaseStatus();
}

bool TJamBase::AddMessage(TMessage* msg) {
  if (!Lock()) return false;
  msg->AddMsgId();
  const StringList saved = msg->Kludges;
  uint32_t n = 0;
  BaseStatus s = AddLocked(msg, saved, &n);
  msg->Kludges = saved;
  Unlock();
  // A message whose index record was written exists, even when the add
  // failed after it.
  if (n != 0 && lock_count_ > 0 && listed_) {
    // Into the list of the outer lock: records between the end of the list
    // and the new one (written meanwhile without the lock) are no messages
    // of it.
    const uint32_t position = n - jam_->base_header().base_msg_num;
    if (position >= records_) {
      for (uint32_t k = records_; k < position; ++k) holes_.push_back(k);
      records_ = position + 1;
    }
  }
  return ReportStatus(s);
}

BaseStatus TJamBase::AddLocked(TMessage* msg, const StringList& saved, uint32_t* number_out) {
  JamMsgHeader h;
  h.msgid_crc = KludgeCrc(*msg, "MSGID:");
  h.reply_crc = KludgeCrc(*msg, "REPLY:");

  std::string area = msg->GetKludge("AREA:");
  msg->DeleteKludge("AREA:");
  std::string text_prefix = area.empty() ? std::string() : area + "\r";

  // All sub-fields are built before anything is written, so a message that
  // does not fit stops the run with the base untouched.
  size_t pos = 0;
  auto add = [&](uint16_t id, const std::string& data) {
    if (!jam_->AddSubfield(id, data, &pos)) {
      LogLine("SubField #" + IntToStr(id) + " (" + data + ")");
      AddFailed(msg, saved, "JamBase : Can't add sub field");
    }
  };
  for (const NamedKludge& k : kNamedKludges) {
    const std::string prefix = k.prefix;
    for (;;) {
      auto it = std::find_if(msg->Kludges.begin(), msg->Kludges.end(),
                             [&](const std::string& l) { return StartsWithUpper(l, prefix); });
      if (it == msg->Kludges.end()) break;
      std::string line = it->substr(0, kMaxKludgeValue);
      msg->Kludges.erase(it);
      // The value starts after the colon and its blank.
      size_t start = line.find_first_not_of(' ', prefix.size());
      add(k.id, start == std::string::npos ? std::string() : line.substr(start));
    }
  }
  const StringList others = msg->Kludges;  // a failing add replaces the list
  for (const std::string& line : others) add(kJamSfFtsKludge, line);
  const std::string to = Trim(msg->To).substr(0, kToSize - 1);
  add(kJamSfSenderName, Trim(msg->From).substr(0, kFromSize - 1));
  add(kJamSfReceiverName, to);
  add(kJamSfSubject, Trim(msg->Subject).substr(0, kSubjectSize - 1));
  if (AddressWorthWriting(msg->DestZone, msg->DestNet, msg->DestNode, msg->DestPoint)) {
    add(kJamSfDAddress, AddressText(msg->DestZone, msg->DestNet, msg->DestNode, msg->DestPoint));
  }
  if (AddressWorthWriting(msg->OrigZone, msg->OrigNet, msg->OrigNode, msg->OrigPoint)) {
    add(kJamSfOAddress, AddressText(msg->OrigZone, msg->OrigNet, msg->OrigNode, msg->OrigPoint));
  }
  const size_t subfield_bytes = pos;

  int64_t hdr_size = 0, txt_size = 0, idx_size = 0;
  for (auto [slot, size] :
       {std::pair{TJamFile::kHeader, &hdr_size}, std::pair{TJamFile::kText, &txt_size},
        std::pair{TJamFile::kIndex, &idx_size}}) {
    if (BaseStatus s = jam_->FileSize(slot, size); !s) return s;
  }
  if (BaseStatus s = CheckTail(hdr_size, txt_size, idx_size); !s) return s;
  // Numbers and offsets are 32-bit in the format.  A message that would
  // need more is refused before anything is written: a cut offset would
  // overwrite the messages at the start of the files.
  const uint64_t records = static_cast<uint64_t>(idx_size) / kJamIndexRecordSize;
  const uint64_t number = records + jam_->base_header().base_msg_num;
  const uint64_t text_len = text_prefix.size() + msg->Text.size();
  if (!JamIndexFits(records + 1, jam_->base_header().base_msg_num) ||
      static_cast<uint64_t>(hdr_size) + kJamMsgHeaderSize + subfield_bytes >= kJamNoOffset ||
      static_cast<uint64_t>(txt_size) + text_len > kJamMax32) {
    return BaseStatus::Code(kErrJamTooBig);
  }
  const uint32_t n = static_cast<uint32_t>(number);

  h.subfield_len = static_cast<uint32_t>(subfield_bytes);
  h.times_read = msg->TimesRead;
  h.reply_to = 0;
  h.reply_first = 0;
  h.reply_next = 0;
  h.date_written = FtsDateToUnix(msg->DateTime);
  h.date_received = 0;
  h.date_processed = FtsDateToUnix(FtsDateNow());
  h.attribute = FtsToJamAttr(msg->Attr) | JamTypeBit(kind_);
  h.attribute2 = 0;
  h.text_offset = static_cast<uint32_t>(txt_size);
  h.text_len = static_cast<uint32_t>(text_len);
  h.password_crc = kJamNoCrc;
  h.cost = msg->Cost;
  jam_->msg_header() = h;

  // Text, then header, then the index record that makes the message exist:
  // a write that fails half-way leaves unreferenced bytes at the ends of
  // the files, never an index record without its header.
  std::string text = text_prefix + msg->Text;
  if (BaseStatus s =
          jam_->StoreMsgTxtBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
      !s) {
    AddFailed(msg, saved, "JamBase : Can't StoreMsgTxtBuf", s);
  }
  JamIndexRecord& idx = jam_->index_record();
  idx.user_crc = JamCrc(to);
  idx.hdr_offset = static_cast<uint32_t>(hdr_size);
  bool header_written = false;
  if (BaseStatus s = jam_->StoreMsgHdr(n, subfield_bytes, &header_written); !s) {
    if (!header_written) {
      AddFailed(msg, saved, "JamBase : Can't StoreMsgHdr (" + IntToStr(s.code()) + ")", s);
    }
    AddFailed(msg, saved, "JamBase : Can't write sub fields", s);
  }
  if (BaseStatus s = jam_->StoreMsgIdx(n); !s) return WriteFailure(s);
  *number_out = n;

  // The message exists: the counts follow at once, so that a run killed
  // after this add leaves them right.  A header that cannot be written now
  // is written again at the last Unlock.
  JamBaseHeader& bh = jam_->base_header();
  ++bh.active_msgs;
  ++bh.mod_counter;
  header_dirty_ = true;
  if (BaseStatus s = jam_->UpdateBaseHeader(true); !s) return WriteFailure(s);
  header_dirty_ = false;
  return BaseStatus();
}

}  // namespace kes
