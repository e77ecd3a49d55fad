#include "bases/hudson/hudson_base.h"

#include <map>
#include <utility>

#include "support/text.h"

namespace kes {

namespace {

// The engines of the bases open in this run, by directory: every board of
// a directory shares its engine, which closes with the last of them.
std::map<std::string, std::weak_ptr<THudsonEngine>>& OpenEngines() {
  static std::map<std::string, std::weak_ptr<THudsonEngine>> engines;
  return engines;
}

// A header text field of a message: up to its first NUL.
std::string FieldText(const std::string& s) { return s.substr(0, s.find('\0')); }

// The bytes stored for a message: its control lines, each after 0x01 and
// ended by CR, then its AREA lines bare, then its text without the NUL
// bytes a *.MSG or Hudson text ends with.  The AREA lines come after the
// others (AddMsgId appends the MSGID behind the AREA line a filter adds):
// readers take control lines only from the start of the text.
std::string MessageBody(const TMessage& msg) {
  std::string body, area;
  for (const std::string& line : msg.Kludges) {
    if (StartsWithUpper(line, "AREA:")) {
      area += line + '\r';
    } else {
      body += '\x01' + line + '\r';
    }
  }
  body += area;
  size_t end = msg.Text.size();
  while (end > 0 && msg.Text[end - 1] == '\0') --end;
  body.append(msg.Text, 0, end);
  return body;
}

}  // namespace

THudsonBase::THudsonBase(std::shared_ptr<THudsonEngine> engine, uint16_t board, uint16_t user,
                         uint8_t kind)
    : engine_(std::move(engine)), board_(board), user_(user), kind_(kind) {}

std::unique_ptr<THudsonBase> THudsonBase::Init(const std::string& dir, uint16_t board,
                                               uint16_t user, uint8_t kind) {
  MsgBErr = 0;
  if (board < 1 || board > kHudsonBoards) {
    ReportStatus(BaseStatus::Code(kErrBadIndex));
    return nullptr;
  }
  std::weak_ptr<THudsonEngine>& slot = OpenEngines()[dir];
  std::shared_ptr<THudsonEngine> engine = slot.lock();
  if (!engine) {
    std::unique_ptr<THudsonEngine> opened;
    BaseStatus s = THudsonEngine::Open(dir, &opened);
    if (!s) {
      OpenEngines().erase(dir);
      ReportStatus(BaseStatus::Hudson(HudsonEngineCode(s)));
      return nullptr;
    }
    engine = std::move(opened);
    slot = engine;
  }
  return std::unique_ptr<THudsonBase>(new THudsonBase(std::move(engine), board, user, kind));
}

THudsonBase::~THudsonBase() {
  while (lock_count_ > 0) Unlock();
}

bool THudsonBase::Lock() {
  if (lock_count_ > 0) {
    engine_->Lock();  // only counts
    ++lock_count_;
    return true;
  }
  if (!ReportStatus(engine_->Lock())) return false;
  uint16_t last_read = 0;
  BaseStatus s = engine_->GetLastRead(user_, board_, &last_read);
  if (s) s = engine_->ScanBoard(board_, last_read, &list_);
  if (!s) {
    list_.clear();
    engine_->Unlock();
    return ReportStatus(s);
  }
  lock_count_ = 1;
  return true;
}

void THudsonBase::Unlock() {
  // Without a level of its own this board must not release another's.
  if (lock_count_ == 0) return;
  engine_->Unlock();
  if (--lock_count_ == 0) list_.clear();
}

const THudsonEngine::Entry* THudsonBase::Listed(int32_t index) const {
  if (index < 1 || static_cast<size_t>(index) > list_.size()) {
    ReportStatus(BaseStatus::Code(kErrBadIndex));
    return nullptr;
  }
  return &list_[static_cast<size_t>(index) - 1];
}

int32_t THudsonBase::MessageCount() { return static_cast<int32_t>(list_.size()); }

int32_t THudsonBase::GetLastRead() {
  // A list built by this call starts after the stored number: 0 either way.
  if (lock_count_ == 0 || !Lock()) return 0;
  uint16_t last_read = 0;
  int32_t found = 0;
  if (ReportStatus(engine_->GetLastRead(user_, board_, &last_read))) {
    for (size_t i = 0; i < list_.size() && found == 0; ++i) {
      if (list_[i].number == last_read) found = static_cast<int32_t>(i + 1);
    }
  }
  Unlock();
  return found;
}

void THudsonBase::SetLastRead(int32_t index) {
  if (index < 1 || static_cast<size_t>(index) > list_.size() || !Lock()) return;
  ReportStatus(engine_->SetLastRead(user_, board_, list_[static_cast<size_t>(index) - 1].number));
  Unlock();
}

std::unique_ptr<TMessage> THudsonBase::ReadMessage(int32_t index) {
  const THudsonEngine::Entry* entry = Listed(index);
  if (entry == nullptr || !Lock()) return nullptr;
  HudsonHeader h;
  std::string body;
  BaseStatus s = engine_->ReadMessage(*entry, board_, &h, &body);
  Unlock();
  if (!ReportStatus(s)) return nullptr;

  auto msg = std::make_unique<TMessage>();
  msg->From = FieldText(h.from);
  msg->To = FieldText(h.to);
  msg->Subject = FieldText(h.subject);
  msg->DateTime = HudsonDateToFts(h.post_date, h.post_time);
  msg->OrigZone = h.orig_zone;
  msg->OrigNet = h.orig_net;
  msg->OrigNode = h.orig_node;
  msg->DestZone = h.dest_zone;
  msg->DestNet = h.dest_net;
  msg->DestNode = h.dest_node;
  msg->Cost = h.cost;
  msg->ReplyTo = h.prev_reply;
  msg->NextReply = h.next_reply;
  msg->Attr = HudsonAttrToMsg(h.msg_attr, h.net_attr);
  // Every text read from this base ends with one NUL, as *.MSG texts do.
  msg->Text = std::move(body);
  msg->Text.push_back('\0');
  MarkAreaLines(&msg->Text);
  msg->ExtractKludges();
  return msg;
}

bool THudsonBase::DeleteMessage(int32_t index) {
  const THudsonEngine::Entry* listed = Listed(index);
  if (listed == nullptr || !Lock()) return false;
  const THudsonEngine::Entry entry = *listed;
  // Out of the list at once: later indexes move down even when the
  // deletion on disk fails.
  list_.erase(list_.begin() + (index - 1));
  BaseStatus s = engine_->MarkDeleted(entry, board_);
  Unlock();
  return ReportStatus(s);
}

bool THudsonBase::AddMessage(TMessage* msg) {
  if (!Lock()) return false;
  msg->AddMsgId();

  HudsonHeader h;
  h.from = FieldText(msg->From);
  h.to = FieldText(msg->To);
  h.subject = FieldText(msg->Subject);
  FtsToHudsonDate(FieldText(msg->DateTime.substr(0, kDateTimeSize)), GetEnv()->Now(),
                  &h.post_date, &h.post_time);
  h.dest_zone = static_cast<uint8_t>(msg->DestZone);
  h.dest_net = msg->DestNet;
  h.dest_node = msg->DestNode;
  h.orig_zone = static_cast<uint8_t>(msg->OrigZone);
  h.orig_net = msg->OrigNet;
  h.orig_node = msg->OrigNode;
  h.cost = msg->Cost;
  h.prev_reply = static_cast<uint16_t>(msg->ReplyTo);
  h.next_reply = static_cast<uint16_t>(msg->NextReply);
  HudsonAttrFromMsg(msg->Attr, &h.msg_attr, &h.net_attr);

  THudsonEngine::Entry written;
  BaseStatus s = engine_->WriteMessage(board_, kind_, h, MessageBody(*msg), true, &written);
  if (s) list_.push_back(written);
  Unlock();
  // Deliberately the bare engine code (99 for a full MSGTXT.BBS, 5 for the
  // lock, the OS error of a failed write), not 13000 + code as Init gives.
  return ReportStatus(s ? s : BaseStatus::Code(HudsonEngineCode(s)));
}

}  // namespace kes
