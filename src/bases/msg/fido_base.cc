#include "bases/msg/fido_base.h"

#include <algorithm>
#include <utility>

#include "bases/msg/msg_format.h"
#include "support/coding.h"
#include "support/locking.h"

namespace kes {

namespace {

constexpr size_t kMaxPathLength = 79;
constexpr int32_t kMaxMessages = 65535;
constexpr char kLastReadName[] = "lastread";

}  // namespace

std::unique_ptr<TFidoBase> TFidoBase::Init(const std::string& dir, uint16_t user_no) {
  std::string path = dir.substr(0, kMaxPathLength);
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '/';

  // An existing last-read file is used in whatever case it was written;
  // opening never truncates it.
  std::unique_ptr<File> last_read;
  int rc = GetEnv()->OpenFile(path + kLastReadName, OpenMode::kOpenOrCreate, &last_read);
  if (!IOOk(rc)) return nullptr;
  return std::unique_ptr<TFidoBase>(new TFidoBase(std::move(path), user_no, std::move(last_read)));
}

TFidoBase::TFidoBase(std::string path, uint16_t user_no, std::unique_ptr<File> last_read)
    : last_read_(std::move(last_read)), user_no_(user_no), path_(std::move(path)) {}

TFidoBase::~TFidoBase() = default;

bool TFidoBase::Lock() {
  MsgBErr = 0;
  return true;
}

void TFidoBase::Unlock() {}

int32_t TFidoBase::GetLastRead() {
  if (!IOOk(last_read_->Seek(static_cast<int64_t>(user_no_) * kLastReadRecordSize))) return 0;
  uint8_t record[kLastReadRecordSize];
  size_t got = 0;
  if (!IOOk(last_read_->Read(record, sizeof record, &got))) return 0;
  // A record cut by the end of the file is no record.
  if (got < sizeof record && !IOOk(kOsHandleEof)) return 0;
  return DecodeLE16(record);
}

void TFidoBase::SetLastRead(int32_t index) {
  uint8_t record[kLastReadRecordSize];
  EncodeLE16(record, static_cast<uint16_t>(index));
  EncodeLE16(record + 2, static_cast<uint16_t>(index));
  if (!IOOk(last_read_->Seek(static_cast<int64_t>(user_no_) * kLastReadRecordSize))) return;
  IOOk(last_read_->Write(record, sizeof record));
}

int32_t TFidoBase::GetMaxMessages() { return kMaxMessages; }

void TFidoBase::SetMaxMessages(int32_t count) {}

std::string TFidoBase::MessagePath(int32_t number) const {
  return path_ + std::to_string(number) + ".msg";
}

bool TFidoBase::MessageExists(int32_t number) {
  DirEntry entry;
  return GetEnv()->FindFile(MessagePath(number), &entry) == kOsOk;
}

int32_t TFidoBase::MessageCount() {
  // Each probe is one cached lookup in the platform layer, so the probes of
  // a count stay cheap however many files the directory holds.
  int32_t lo = 0;  // a number known to exist (0: none)
  for (;;) {
    // Halving between lo and the top: hi is never a message.
    int32_t hi = kMaxMessages;
    while (hi - lo >= 2) {
      const int32_t mid = (lo + hi) / 2;
      if (MessageExists(mid)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    // lo + 1 is missing; a message a little above it means a gap that the
    // halving took for the end of the area.
    int32_t above = 0;
    for (int32_t n = lo + 2; n < lo + 1 + kGapWindow && n < kMaxMessages; ++n) {
      if (MessageExists(n)) {
        above = n;
        break;
      }
    }
    if (above == 0) return lo;
    lo = above;
  }
}

namespace {

// An echomail *.MSG keeps its "AREA:" line among the control lines at the
// start of the body, without the 0x01 the others carry.  Marks such lines
// with 0x01 so that they are taken as control lines with the others; without
// this the control lines written after the AREA line (a copy's new MSGID)
// would be left in the text of a message read back.
void MarkAreaLines(std::string* text) {
  size_t p = 0;
  while (p < text->size()) {
    if ((*text)[p] == '\x01') {
      size_t end = text->find_first_of("\r\x01", p + 1);
      if (end == std::string::npos) break;
      p = (*text)[end] == '\r' ? end + 1 : end;
    } else if (text->compare(p, 5, "AREA:") == 0) {
      text->insert(p, 1, '\x01');
    } else {
      break;
    }
  }
}

}  // namespace

std::unique_ptr<TMessage> TFidoBase::ReadMessage(int32_t index) {
  // Read only: reading a message never changes its file.
  std::unique_ptr<File> file;
  if (!IOOk(GetEnv()->OpenFile(MessagePath(index), OpenMode::kReadOnly, &file))) return nullptr;

  // The header and as much of the body as is kept, in one read.
  constexpr size_t kReadSize = kMsgHeaderSize + kMsgMaxBody;
  if (read_buffer_ == nullptr) read_buffer_ = std::make_unique<uint8_t[]>(kReadSize);
  uint8_t* data = read_buffer_.get();
  size_t got = 0;
  if (!IOOk(file->Read(data, kReadSize, &got))) return nullptr;
  file.reset();
  if (got < kMsgHeaderSize) {
    IOOk(kOsHandleEof);
    return nullptr;
  }

  auto msg = std::make_unique<TMessage>();
  DecodeMsgHeader(data, kMsgHeaderSize, msg.get());
  // Reading counts as one more reading; the stored counter is left alone.
  ++msg->TimesRead;
  msg->Text.assign(reinterpret_cast<const char*>(data) + kMsgHeaderSize, got - kMsgHeaderSize);

  MarkAreaLines(&msg->Text);
  msg->ExtractKludges();
  return msg;
}

bool TFidoBase::DeleteMessage(int32_t index) {
  MsgBErr = kErrNotSupported;
  return false;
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

  // A run copying many messages into one area adds them one after another:
  // the next number follows the one it added last, without searching again;
  // the exclusive creation below finds out whether that number is still
  // free, and searches when another program took it.  (A number a reader
  // freed by deleting the last message is not reused: readers that have
  // read up to it would never show a new message under it.)
  bool follow = last_added_ > 0 && last_added_ < 65534;
  int32_t number = 0;
  int searches = 0;
  std::unique_ptr<File> file;
  std::string path;
  for (;;) {
    if (follow) {
      number = last_added_ + 1;
      follow = false;
    } else {
      number = MessageCount() + 1;
      ++searches;
    }
    // Created only if the number is still free: another program's message
    // is never overwritten.  A tosser that took the number meanwhile makes
    // the search run again (three searches at most); the search never sees
    // 65535.msg, so a full area ends here with "file exists".
    path = MessagePath(number);
    int rc = GetEnv()->OpenFile(path, OpenMode::kCreateNew, &file);
    if (rc == kOsOk) break;
    if (rc != kOsFileExists || searches == 3) return IOOk(rc);
  }
  if (!IOOk(file->Write(data.data(), data.size()))) {
    // Never leave a half-written message for tossers and readers to trip on.
    file.reset();
    GetEnv()->DeleteFile(path);
    return false;
  }
  last_added_ = number;
  return true;
}

}  // namespace kes
