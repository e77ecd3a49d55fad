#include "bases/msg/msg_base.h"

#include <utility>

#include "bases/msg/msg_format.h"

namespace kes {

namespace {

constexpr int32_t kMaxMessages = 65535;

}  // namespace

std::unique_ptr<TFidoBase> TFidoBase::Init(const std::string& dir, uint16_t user_no) {
  std::unique_ptr<TMsgFile> file;
  if (!ReportStatus(TMsgFile::Open(dir, &file))) return nullptr;
  return std::unique_ptr<TFidoBase>(new TFidoBase(std::move(file), user_no));
}

TFidoBase::TFidoBase(std::unique_ptr<TMsgFile> file, uint16_t user_no)
    : file_(std::move(file)), user_no_(user_no) {}

TFidoBase::~TFidoBase() = default;

bool TFidoBase::Lock() {
  MsgBErr = 0;
  return true;
}

void TFidoBase::Unlock() {}

int32_t TFidoBase::GetLastRead() {
  uint16_t number = 0;
  if (!ReportStatus(file_->ReadLastRead(user_no_, &number))) return 0;
  return number;
}

void TFidoBase::SetLastRead(int32_t index) {
  ReportStatus(file_->WriteLastRead(user_no_, static_cast<uint16_t>(index)));
}

int32_t TFidoBase::GetMaxMessages() { return kMaxMessages; }

void TFidoBase::SetMaxMessages(int32_t count) {}

int32_t TFidoBase::MessageCount() {
  // Each probe is one cached lookup in the platform layer, so the probes of
  // a count stay cheap however many files the directory holds.
  int32_t lo = 0;  // a number known to exist (0: none)
  for (;;) {
    // Halving between lo and the top: hi is never a message.
    int32_t hi = kMaxMessages;
    while (hi - lo >= 2) {
      const int32_t mid = (lo + hi) / 2;
      if (file_->MessageExists(mid)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    // lo + 1 is missing; a message a little above it means a gap that the
    // halving took for the end of the area.
    int32_t above = 0;
    for (int32_t n = lo + 2; n < lo + 1 + kGapWindow && n < kMaxMessages; ++n) {
      if (file_->MessageExists(n)) {
        above = n;
        break;
      }
    }
    if (above == 0) return lo;
    lo = above;
  }
}


std::unique_ptr<TMessage> TFidoBase::ReadMessage(int32_t index) {
  // The header and as much of the body as is kept, in one read.
  constexpr size_t kReadSize = kMsgHeaderSize + kMsgMaxBody;
  if (read_buffer_ == nullptr) read_buffer_ = std::make_unique<uint8_t[]>(kReadSize);
  uint8_t* data = read_buffer_.get();
  size_t got = 0;
  if (!ReportStatus(file_->ReadMessageFile(index, data, kReadSize, &got))) return nullptr;

  auto msg = std::make_unique<TMessage>();
  if (!DecodeMsgHeader(data, got, msg.get())) {
    ReportStatus(BaseStatus::Io(kOsHandleEof));
    return nullptr;
  }
  // Reading counts as one more reading; the stored counter is left alone.
  ++msg->TimesRead;
  msg->Text.assign(reinterpret_cast<const char*>(data) + kMsgHeaderSize, got - kMsgHeaderSize);

  MarkAreaLines(&msg->Text);
  msg->ExtractKludges();
  return msg;
}

bool TFidoBase::DeleteMessage(int32_t index) {
  return ReportStatus(BaseStatus::Code(kErrNotSupported));
}

bool TFidoBase::AddMessage(TMessage* msg) {
  msg->AddMsgId();

  size_t size = kMsgHeaderSize + msg->Text.size() + 1;
  for (const std::string& line : msg->Kludges) size += line.size() + 2;
  std::string data;
  data.reserve(size);
  data.resize(kMsgHeaderSize);
  EncodeMsgHeader(*msg, reinterpret_cast<uint8_t*>(data.data()));
  for (const std::string& line : msg->Kludges) {
    // An echomail area line is kept visible, as tossers of this format store it.
    if (line.compare(0, 5, "AREA:") != 0) data += '\x01';
    data += line;
    data += '\r';
  }
  data += msg->Text;
  if (msg->Text.empty() || msg->Text.back() != '\0') data += '\0';

  // The message is written whole first and numbered after.  A run copying
  // many messages into one area adds them one after another: the next
  // number follows the one it added last, without searching again; the
  // exclusive naming below finds out whether that number is still
  // free, and searches when another program took it.  (A number a reader
  // freed by deleting the last message is not reused: readers that have
  // read up to it would never show a new message under it.)
  std::unique_ptr<File> file;
  if (!ReportStatus(file_->WriteMessageFile(data, &file))) return false;
  bool follow = last_added_ > 0 && last_added_ < 65534;
  int32_t number = 0;
  int searches = 0;
  for (;;) {
    if (follow) {
      number = last_added_ + 1;
      follow = false;
    } else {
      number = MessageCount() + 1;
      ++searches;
    }
    // A tosser that took the number meanwhile makes the search run again
    // (three searches at most); the search never sees 65535.msg, so a full
    // area ends here with "file exists".
    bool taken = false;
    BaseStatus s = file_->NameMessageFile(file.get(), number, &taken);
    if (s) break;
    if (!taken || searches == 3) return ReportStatus(s);
  }
  last_added_ = number;
  return true;
}

}  // namespace kes
