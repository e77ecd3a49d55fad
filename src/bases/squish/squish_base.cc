#include "bases/squish/squish_base.h"

#include <algorithm>
#include <vector>

#include "platform/os_errors.h"
#include "support/locking.h"

namespace kes {

namespace {

constexpr uint16_t kErrShortRead = kErrIoBase + static_cast<int>(kOsHandleEof);
constexpr uint16_t kErrBaseExists = kErrIoBase + static_cast<int>(kOsFileExists);
constexpr uint16_t kErrNoRoom = kErrIoBase + static_cast<int>(kOsDiskFull);

// Longest run of index records moved at once when one is removed (a whole
// number of records, at most 8192 bytes).
constexpr size_t kIndexMoveChunk = (8192 / kSquishIndexRecordSize) * kSquishIndexRecordSize;

// The base name field holds the path as given at creation, cut to fit.
constexpr size_t kMaxBaseName = kSquishBaseNameSize - 1;

bool IsMessageFrame(uint16_t type) { return type == kFrameNormal || type == kFrameUpdate; }

// Reads exactly n bytes at pos; a short read is an end-of-file error.
bool ReadAt(File* file, uint64_t pos, void* buf, size_t n) {
  size_t got = 0;
  if (!IOOk(file->Seek(static_cast<int64_t>(pos)))) return false;
  if (!IOOk(file->Read(buf, n, &got))) return false;
  if (got != n) {
    MsgBErr = kErrShortRead;
    return false;
  }
  return true;
}

bool WriteAt(File* file, uint64_t pos, const void* buf, size_t n) {
  if (!IOOk(file->Seek(static_cast<int64_t>(pos)))) return false;
  return IOOk(file->Write(buf, n));
}

}  // namespace

// ---------------------------------------------------------------- creation

bool CreateSquishBase(const std::string& path, uint32_t skip_count, uint32_t max_msgs,
                      uint16_t keep_days) {
  Env* env = GetEnv();
  DirEntry entry;
  // An existing base is never replaced: a half-present base (a .sqd without
  // its index, say) still holds messages that a repair tool can recover.
  if (env->FindFile(path + ".sqd", &entry) == kOsOk) {
    MsgBErr = kErrBaseExists;
    return false;
  }
  bool have_sqi = env->FindFile(path + ".sqi", &entry) == kOsOk;
  if (have_sqi && entry.size > 0) {
    MsgBErr = kErrBaseExists;
    return false;
  }

  SquishBaseHeader h;
  h.skip_msg = skip_count;
  h.max_msg = max_msgs;
  h.keep_days = keep_days;
  h.uid = 1;
  h.end_frame = kSquishBaseHeaderSize;
  h.frame_header_size = kSquishFrameHeaderSize;
  EncodeFixedText(h.base_name.data(), h.base_name.size(), path.substr(0, kMaxBaseName));
  uint8_t buf[kSquishBaseHeaderSize];
  EncodeSquishBaseHeader(h, buf);

  std::unique_ptr<File> file;
  if (!IOOk(env->OpenFile(path + ".sqd", OpenMode::kCreate, &file))) return false;
  if (!IOOk(file->Write(buf, sizeof buf))) return false;
  file.reset();
  if (!have_sqi) {
    if (!IOOk(env->OpenFile(path + ".sqi", OpenMode::kCreate, &file))) return false;
    file.reset();
  }
  return true;
}

// ---------------------------------------------------------------- opening

TSquishBase::TSquishBase(std::unique_ptr<File> sqd, std::unique_ptr<File> sqi,
                         std::unique_ptr<File> sql, uint16_t user_no)
    : sqd_(std::move(sqd)), sqi_(std::move(sqi)), sql_(std::move(sql)), user_no_(user_no) {}

std::unique_ptr<TSquishBase> TSquishBase::Init(const std::string& path, uint16_t user_no) {
  MsgBErr = 0;
  Env* env = GetEnv();
  std::unique_ptr<File> sqd, sqi, sql;
  if (!IOOk(env->OpenFile(path + ".sqd", OpenMode::kReadWrite, &sqd))) return nullptr;
  if (!IOOk(env->OpenFile(path + ".sqi", OpenMode::kReadWrite, &sqi))) return nullptr;
  // The last-read file is the one part of a base that may be missing.
  if (!IOOk(env->OpenFile(path + ".sql", OpenMode::kOpenOrCreate, &sql))) return nullptr;
  return std::unique_ptr<TSquishBase>(
      new TSquishBase(std::move(sqd), std::move(sqi), std::move(sql), user_no));
}

TSquishBase::~TSquishBase() {
  while (lock_count_ > 0) Unlock();
}

bool TSquishBase::Fail(uint16_t code) {
  MsgBErr = code;
  return false;
}

// ---------------------------------------------------------------- locking

bool TSquishBase::Lock() {
  if (lock_count_ > 0) {
    ++lock_count_;
    return true;
  }
  int rc = LockRegion(sqd_.get(), 0, 1);
  if (rc != 0) {
    MsgBErr = static_cast<uint16_t>(kErrLockBase + (rc & 0x7FFF));
    return false;
  }
  if (!LoadHeader()) {
    // Give the region back: nobody would release it otherwise, and later
    // Lock calls of this object would wait on it.
    UnlockRegion(sqd_.get(), 0, 1);
    return false;
  }
  lock_count_ = 1;
  return true;
}

void TSquishBase::Unlock() {
  if (lock_count_ == 0) return;
  if (--lock_count_ == 0) {
    // Other programs may change the base from now on.
    ForgetFreeChain();
    UnlockRegion(sqd_.get(), 0, 1);
  }
}

// ---------------------------------------------------------------- records

bool TSquishBase::LoadHeader() {
  if (lock_count_ > 0) return true;
  uint8_t buf[kSquishBaseHeaderSize];
  size_t got = 0;
  if (!IOOk(sqd_->Seek(0))) return false;
  if (!IOOk(sqd_->Read(buf, sizeof buf, &got))) return false;
  uint16_t err = DecodeSquishBaseHeader(buf, got, &header_);
  return err == 0 ? true : Fail(err);
}

bool TSquishBase::WriteHeader() {
  if (lock_count_ < 1) return Fail(kErrSqHeaderNotLocked);
  uint8_t buf[kSquishBaseHeaderSize];
  EncodeSquishBaseHeader(header_, buf);
  return WriteSqd(0, buf, sizeof buf);
}

bool TSquishBase::FrameOffsetOk(uint32_t offset) const {
  return offset >= kSquishBaseHeaderSize &&
         static_cast<uint64_t>(offset) + kSquishFrameHeaderSize <= header_.end_frame;
}

bool TSquishBase::ReadFrameHeader(uint32_t offset, SquishFrameHeader* frame) {
  if (!FrameOffsetOk(offset)) return Fail(kErrSqBadFrame);
  uint8_t buf[kSquishFrameHeaderSize];
  if (!ReadAt(sqd_.get(), offset, buf, sizeof buf)) return false;
  uint16_t err = DecodeSquishFrameHeader(buf, sizeof buf, frame);
  return err == 0 ? true : Fail(err);
}

bool TSquishBase::ReadFrame(uint32_t offset, SquishFrameHeader* frame, SquishMsgHeader* msg) {
  if (!ReadFrameHeader(offset, frame)) return false;
  if (frame->type != kFrameNormal) return true;
  uint8_t buf[kSquishMsgHeaderSize];
  if (!ReadAt(sqd_.get(), static_cast<uint64_t>(offset) + kSquishFrameHeaderSize, buf,
              sizeof buf)) {
    return false;
  }
  uint16_t err = DecodeSquishMsgHeader(buf, sizeof buf, msg);
  return err == 0 ? true : Fail(err);
}

bool TSquishBase::WriteFrameHeader(uint32_t offset, const SquishFrameHeader& frame) {
  if (frame.type != kFrameFree && !IsMessageFrame(frame.type)) return Fail(kErrSqBadFrameType);
  uint8_t buf[kSquishFrameHeaderSize];
  EncodeSquishFrameHeader(frame, buf);
  return WriteSqd(offset, buf, sizeof buf);
}

bool TSquishBase::WriteFrame(uint32_t offset, const SquishFrameHeader& frame,
                             const SquishMsgHeader* msg) {
  if (frame.type == kFrameFree || msg == nullptr) return WriteFrameHeader(offset, frame);
  if (!IsMessageFrame(frame.type)) return Fail(kErrSqBadFrameType);
  uint8_t buf[kSquishFrameHeaderSize + kSquishMsgHeaderSize];
  EncodeSquishFrameHeader(frame, buf);
  EncodeSquishMsgHeader(*msg, buf + kSquishFrameHeaderSize);
  return WriteSqd(offset, buf, sizeof buf);
}

bool TSquishBase::WriteSqd(uint64_t pos, const void* buf, size_t n) {
  if (free_chain_kept_) {
    const uint64_t end = pos + n;
    for (FreeLink& link : free_chain_) {
      const uint64_t lo = link.offset;
      if (end <= lo || pos >= lo + kSquishFrameHeaderSize) continue;
      SquishFrameHeader f;
      if (pos == lo && n == kSquishFrameHeaderSize &&
          DecodeSquishFrameHeader(static_cast<const uint8_t*>(buf), n, &f) == 0 &&
          f.type == kFrameFree) {
        link.frame = f;  // what a read of it would now give
        continue;
      }
      ForgetFreeChain();
      break;
    }
  }
  if (WriteAt(sqd_.get(), pos, buf, n)) return true;
  ForgetFreeChain();
  return false;
}

void TSquishBase::ForgetFreeChain() {
  free_chain_.clear();
  free_chain_kept_ = false;
}

bool TSquishBase::ReadIndex(int32_t n, SquishIndexRecord* rec) {
  if (!LoadHeader()) return false;
  if (n < 1 || static_cast<uint32_t>(n) > header_.high_msg) return Fail(kErrShortRead);
  uint8_t buf[kSquishIndexRecordSize];
  if (!ReadAt(sqi_.get(), static_cast<uint64_t>(n - 1) * kSquishIndexRecordSize, buf, sizeof buf)) {
    return false;
  }
  return DecodeSquishIndexRecord(buf, sizeof buf, rec) == 0;
}

bool TSquishBase::WriteIndex(uint32_t position, const SquishIndexRecord& rec) {
  uint8_t buf[kSquishIndexRecordSize];
  EncodeSquishIndexRecord(rec, buf);
  return WriteAt(sqi_.get(), static_cast<uint64_t>(position) * kSquishIndexRecordSize, buf,
                 sizeof buf);
}

bool TSquishBase::CheckIndexSize() {
  int64_t size = 0;
  if (!IOOk(sqi_->Size(&size))) return false;
  // A longer index only carries stale records past the end, which the next
  // change drops; a shorter one has lost messages.
  if (header_.num_msg != header_.high_msg ||
      size < static_cast<int64_t>(header_.num_msg) * static_cast<int64_t>(kSquishIndexRecordSize)) {
    return Fail(kErrSqBadIndex);
  }
  return true;
}

// ---------------------------------------------------------------- counts

int32_t TSquishBase::MessageCount() {
  if (!LoadHeader()) return 0;
  return static_cast<int32_t>(header_.high_msg);
}

int32_t TSquishBase::GetMaxMessages() {
  if (!Lock()) return 0;
  uint32_t max = header_.max_msg;
  Unlock();
  return static_cast<int32_t>(max);
}

void TSquishBase::SetMaxMessages(int32_t count) {
  if (!Lock()) return;
  uint32_t old = header_.max_msg;
  header_.max_msg = static_cast<uint32_t>(count);
  if (!WriteHeader()) header_.max_msg = old;
  Unlock();
}

// ---------------------------------------------------------------- last read

int32_t TSquishBase::UidToMsgNum(uint32_t uid) {
  if (!LoadHeader() || header_.num_msg < 1 || header_.high_msg < 1) return 0;
  uint32_t lo = 0;
  uint32_t hi = header_.high_msg - 1;
  SquishIndexRecord rec;
  do {
    uint32_t mid = lo + (hi - lo) / 2;
    if (!ReadIndex(static_cast<int32_t>(mid + 1), &rec)) return 0;
    if (rec.umsgid > uid) {
      hi = mid;
    } else if (rec.umsgid < uid) {
      lo = mid;
    } else {
      lo = hi = mid;
    }
  } while (hi - lo >= 2);
  for (uint32_t pos : {lo, hi}) {
    if (!ReadIndex(static_cast<int32_t>(pos + 1), &rec)) return 0;
    if (rec.umsgid == uid) return static_cast<int32_t>(pos + 1);
  }
  MsgBErr = kErrSqUidNotFound;
  return 0;
}

int32_t TSquishBase::GetLastRead() {
  uint8_t buf[kSquishLastReadSize];
  size_t got = 0;
  uint64_t pos = static_cast<uint64_t>(user_no_) * kSquishLastReadSize;
  if (!IOOk(sql_->Seek(static_cast<int64_t>(pos)))) return 0;
  if (!IOOk(sql_->Read(buf, sizeof buf, &got))) return 0;
  if (got != sizeof buf) return 0;  // no record for this user yet
  uint32_t uid = DecodeLE32(buf);
  if (uid == 0) return 0;
  return UidToMsgNum(uid);
}

void TSquishBase::SetLastRead(int32_t index) {
  uint32_t uid = 0;
  SquishIndexRecord rec;
  if (LoadHeader() && index >= 1 && static_cast<uint32_t>(index) <= header_.high_msg &&
      ReadIndex(index, &rec)) {
    uid = rec.umsgid;
  }
  uint8_t buf[kSquishLastReadSize];
  EncodeLE32(buf, uid);
  // Writing past the end extends the file; the records in between read 0.
  WriteAt(sql_.get(), static_cast<uint64_t>(user_no_) * kSquishLastReadSize, buf, sizeof buf);
}

// ---------------------------------------------------------------- reading

std::unique_ptr<TMessage> TSquishBase::ReadMessage(int32_t index) {
  SquishIndexRecord rec;
  if (!ReadIndex(index, &rec)) return nullptr;
  SquishFrameHeader frame;
  SquishMsgHeader mh;
  if (!ReadFrame(rec.offset, &frame, &mh)) return nullptr;
  if (frame.type != kFrameNormal) {
    MsgBErr = static_cast<uint16_t>(std::min<uint32_t>(kErrSquishFrameType + frame.type, 0xFFFF));
    return nullptr;
  }
  // The lengths must add up and the message must lie inside the used part
  // of the file; a damaged frame is refused rather than read as garbage.
  int64_t file_size = 0;
  if (!IOOk(sqd_->Size(&file_size))) return nullptr;
  uint64_t body = static_cast<uint64_t>(rec.offset) + kSquishFrameHeaderSize;
  uint64_t limit = std::min<uint64_t>(header_.end_frame, static_cast<uint64_t>(file_size));
  if (frame.msg_length < kSquishMsgHeaderSize ||
      frame.msg_length - kSquishMsgHeaderSize < frame.ctrl_length ||
      frame.msg_length > frame.frame_length || body + frame.msg_length > limit) {
    MsgBErr = kErrSqBadFrame;
    return nullptr;
  }

  auto msg = std::make_unique<TMessage>();
  if (frame.ctrl_length > 0) {
    std::vector<uint8_t> ctrl(frame.ctrl_length);
    if (!ReadAt(sqd_.get(), body + kSquishMsgHeaderSize, ctrl.data(), ctrl.size())) {
      GetEnv()->ConsoleWrite("Erreur lecture control information\n");
      return nullptr;
    }
    // Kludge lines, each introduced by 0x01; the block may end with a NUL,
    // and nothing after a NUL belongs to it.
    size_t end = 0;
    while (end < ctrl.size() && ctrl[end] != 0) ++end;
    size_t i = 0;
    while (i < end && ctrl[i] == 0x01) ++i;
    while (i < end) {
      std::string line;
      while (i < end && ctrl[i] != 0x01) {
        if (line.size() < kMaxText) line.push_back(static_cast<char>(ctrl[i]));
        ++i;
      }
      msg->AddKludge(line);
      ++i;  // the 0x01 of the next line
    }
  }

  uint32_t text_length = frame.msg_length - kSquishMsgHeaderSize - frame.ctrl_length;
  if (text_length > kSquishMaxText) {
    text_length = kSquishMaxText;
    MsgBErr = kErrTextCut;
  }
  if (text_length > 0) {
    msg->Text.resize(text_length);
    if (!ReadAt(sqd_.get(), body + kSquishMsgHeaderSize + frame.ctrl_length, msg->Text.data(),
                text_length)) {
      GetEnv()->ConsoleWrite("Erreur lecture corps message\n");
      return nullptr;
    }
  }

  msg->From = FieldText(mh.from);
  msg->To = FieldText(mh.to);
  msg->Subject = FieldText(mh.subject);
  msg->DateTime = FieldText(mh.fts_date);
  msg->TimesRead = 0;
  msg->Cost = 0;
  msg->OrigZone = mh.orig_zone;
  msg->OrigNet = mh.orig_net;
  msg->OrigNode = mh.orig_node;
  msg->OrigPoint = mh.orig_point;
  msg->DestZone = mh.dest_zone;
  msg->DestNet = mh.dest_net;
  msg->DestNode = mh.dest_node;
  msg->DestPoint = mh.dest_point;
  msg->ReplyTo = mh.reply_to;
  msg->Attr = mh.attr;
  msg->NextReply = mh.replies[0];
  msg->ExtractKludges();
  return msg;
}

// ---------------------------------------------------------------- deleting

bool TSquishBase::DeleteMessage(int32_t index) {
  if (!Lock()) return false;
  bool ok = DeleteLocked(index);
  Unlock();
  return ok;
}

bool TSquishBase::RemoveIndexRecord(uint32_t position) {
  const uint64_t rec = kSquishIndexRecordSize;
  const uint64_t end = static_cast<uint64_t>(header_.num_msg) * rec;
  std::vector<uint8_t> buf(kIndexMoveChunk);
  bool ok = true;
  for (uint64_t from = (static_cast<uint64_t>(position) + 1) * rec; ok && from < end;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kIndexMoveChunk, end - from));
    ok = ReadAt(sqi_.get(), from, buf.data(), n) && WriteAt(sqi_.get(), from - rec, buf.data(), n);
    from += n;
  }
  if (ok) ok = IOOk(sqi_->Seek(static_cast<int64_t>(end - rec))) && IOOk(sqi_->Truncate());
  return ok;
}

bool TSquishBase::DeleteLocked(int32_t n) {
  if (n < 1 || static_cast<uint32_t>(n) > header_.high_msg) return Fail(kErrBadIndex);
  if (!CheckIndexSize()) return false;
  SquishIndexRecord rec;
  if (!ReadIndex(n, &rec)) return false;
  const uint32_t p = rec.offset;
  SquishFrameHeader frame;
  if (!ReadFrameHeader(p, &frame)) return false;
  if (!IsMessageFrame(frame.type) && frame.type != kFrameCompressed) return Fail(kErrSqBadFrame);

  // Everything this deletion will rewrite is read and checked first.
  SquishFrameHeader next, prev, last_free;
  if ((frame.next != 0 && header_.last_frame == p) ||
      (frame.prev != 0 && header_.begin_frame == p)) {
    return Fail(kErrSqBadFrame);
  }
  if (frame.next != 0) {
    if (!ReadFrameHeader(frame.next, &next)) return false;
    if (next.prev != p) return Fail(kErrSqBadFrame);
    if (!IsMessageFrame(next.type)) {
      return Fail(next.type == kFrameCompressed ? kErrSqBadFrameType : kErrSqBadFrame);
    }
  } else if (header_.last_frame != p) {
    return Fail(kErrSqBadFrame);
  }
  if (frame.prev != 0) {
    if (!ReadFrameHeader(frame.prev, &prev)) return false;
    if (prev.next != p || frame.prev == frame.next) return Fail(kErrSqBadFrame);
    if (!IsMessageFrame(prev.type)) {
      return Fail(prev.type == kFrameCompressed ? kErrSqBadFrameType : kErrSqBadFrame);
    }
  } else if (header_.begin_frame != p) {
    return Fail(kErrSqBadFrame);
  }
  if (header_.last_free_frame != 0) {
    if (!ReadFrameHeader(header_.last_free_frame, &last_free)) return false;
    if (last_free.type != kFrameFree || last_free.next != 0) return Fail(kErrSqBadFrame);
  } else if (header_.free_frame != 0) {
    return Fail(kErrSqBadFrame);
  }

  const SquishBaseHeader saved = header_;
  bool ok = true;
  // Out of the message chain.
  if (frame.next != 0) {
    next.prev = frame.prev;
    ok = ok && WriteFrameHeader(frame.next, next);
  }
  if (frame.prev != 0) {
    prev.next = frame.next;
    ok = ok && WriteFrameHeader(frame.prev, prev);
  }
  if (header_.begin_frame == p) header_.begin_frame = frame.next;
  if (header_.last_frame == p) header_.last_frame = frame.prev;
  // Onto the end of the free chain.  The bytes of the message stay where
  // they are; the frame keeps its length.
  frame.next = 0;
  frame.prev = 0;
  if (header_.last_free_frame != 0) {
    last_free.next = p;
    ok = ok && WriteFrameHeader(header_.last_free_frame, last_free);
    frame.prev = header_.last_free_frame;
  }
  frame.type = kFrameFree;
  ok = ok && WriteFrameHeader(p, frame);
  if (!ok) {
    header_ = saved;
    ForgetFreeChain();
    return false;
  }
  if (free_chain_kept_) free_chain_.push_back({p, frame});
  // Once the frame is free the header must follow whatever happens to the
  // index, so that the chains and the counts stay in agreement.
  bool index_ok = RemoveIndexRecord(static_cast<uint32_t>(n - 1));
  uint16_t index_err = MsgBErr;
  if (header_.free_frame == 0) header_.free_frame = p;
  header_.last_free_frame = p;
  --header_.num_msg;
  --header_.high_msg;
  if (!WriteHeader()) {
    header_ = saved;
    ForgetFreeChain();
    return false;
  }
  if (!index_ok) return Fail(index_err);
  return true;
}

// ---------------------------------------------------------------- adding

bool TSquishBase::AddMessage(TMessage* msg) {
  if (!Lock()) return false;
  bool ok = AddLocked(msg);
  Unlock();
  return ok;
}

bool TSquishBase::FrameEndsCleanly(uint32_t offset, const SquishFrameHeader& frame) {
  const uint64_t end = static_cast<uint64_t>(offset) + kSquishFrameHeaderSize + frame.frame_length;
  if (end > header_.end_frame) return false;
  if (end == header_.end_frame) return true;
  // A length that reaches into the next frame would let a write here
  // overwrite it.
  SquishFrameHeader next;
  return ReadFrameHeader(static_cast<uint32_t>(end), &next);
}

bool TSquishBase::ReadFreeChain(std::vector<FreeLink>* links) {
  // The whole chain is walked and must hold together (links both ways, only
  // free frames, ending at the last-free field) before any of its frames is
  // reused: a frame that other programs may still see as free, or a chain
  // that runs in a circle, is never written to.  Damage met on the way
  // only means the message is appended instead; its code is not kept.
  const uint16_t saved_err = MsgBErr;
  const uint64_t max_steps =
      (static_cast<uint64_t>(header_.end_frame) - kSquishBaseHeaderSize) / kSquishFrameHeaderSize +
      1;
  links->clear();
  uint32_t at = header_.free_frame;
  uint32_t before = 0;
  bool sound = true;
  SquishFrameHeader f;
  while (at != 0) {
    if (links->size() + 1 > max_steps || !ReadFrameHeader(at, &f) || f.prev != before ||
        f.type != kFrameFree) {
      sound = false;
      break;
    }
    links->push_back({at, f});
    before = at;
    at = f.next;
  }
  MsgBErr = saved_err;
  return sound && before == header_.last_free_frame;
}

// The kept chain still agrees with the header and with itself.
bool TSquishBase::ChainAgrees(const std::vector<FreeLink>& chain, uint32_t first, uint32_t last) {
  if (chain.empty()) return first == 0 && last == 0;
  if (chain.front().offset != first || chain.back().offset != last) return false;
  for (size_t i = 0; i < chain.size(); ++i) {
    const SquishFrameHeader& f = chain[i].frame;
    if (f.type != kFrameFree || f.prev != (i == 0 ? 0 : chain[i - 1].offset) ||
        f.next != (i + 1 == chain.size() ? 0 : chain[i + 1].offset)) {
      return false;
    }
  }
  return true;
}

// No two frame headers of the chain share a byte, so that a write over one
// of them is told apart from a write over another.
bool TSquishBase::HeadersApart(const std::vector<FreeLink>& chain) {
  std::vector<uint32_t> at;
  at.reserve(chain.size());
  for (const FreeLink& link : chain) at.push_back(link.offset);
  std::sort(at.begin(), at.end());
  for (size_t i = 1; i < at.size(); ++i) {
    if (at[i] - at[i - 1] < kSquishFrameHeaderSize) return false;
  }
  return true;
}

bool TSquishBase::FindFreeFrame(uint32_t need, FreeChoice* choice) {
  if (free_chain_kept_ && !ChainAgrees(free_chain_, header_.free_frame, header_.last_free_frame)) {
    ForgetFreeChain();
  }
  std::vector<FreeLink> read;
  if (!free_chain_kept_) {
    if (!ReadFreeChain(&read)) return false;
    if (lock_count_ > 0 && HeadersApart(read)) {
      free_chain_ = std::move(read);
      free_chain_kept_ = true;
    }
  }
  const std::vector<FreeLink>& chain = free_chain_kept_ ? free_chain_ : read;
  // First fit, in chain order.
  const uint16_t saved_err = MsgBErr;
  bool chosen = false;
  for (size_t i = 0; i < chain.size() && !chosen; ++i) {
    const FreeLink& link = chain[i];
    if (link.frame.frame_length < need || !FrameEndsCleanly(link.offset, link.frame)) continue;
    chosen = true;
    choice->offset = link.offset;
    choice->frame = link.frame;
    if (i > 0) choice->before = chain[i - 1].frame;
    if (link.frame.next != 0) choice->after = chain[i + 1].frame;
  }
  MsgBErr = saved_err;
  return chosen;
}

bool TSquishBase::AddLocked(TMessage* msg) {
  msg->AddMsgId();

  std::string ctrl;
  for (const std::string& line : msg->Kludges) {
    ctrl.push_back('\x01');
    ctrl += line;
  }
  const uint64_t msg_length64 = kSquishMsgHeaderSize + ctrl.size() + msg->Text.size();
  if (msg_length64 > 0xFFFFFFFFu - kSquishFrameHeaderSize) return Fail(kErrNoRoom);
  const uint32_t msg_length = static_cast<uint32_t>(msg_length64);

  SquishFrameHeader frame;
  frame.id = kSquishFrameId;
  frame.msg_length = msg_length;
  frame.ctrl_length = static_cast<uint32_t>(ctrl.size());
  frame.type = kFrameNormal;

  SquishMsgHeader mh;
  SetFieldText(&mh.from, msg->From);
  SetFieldText(&mh.to, msg->To);
  SetFieldText(&mh.subject, msg->Subject);
  SetFieldText(&mh.fts_date, msg->DateTime);
  mh.orig_zone = msg->OrigZone;
  mh.orig_net = msg->OrigNet;
  mh.orig_node = msg->OrigNode;
  mh.orig_point = msg->OrigPoint;
  mh.dest_zone = msg->DestZone;
  mh.dest_net = msg->DestNet;
  mh.dest_node = msg->DestNode;
  mh.dest_point = msg->DestPoint;
  mh.reply_to = msg->ReplyTo;
  mh.attr = msg->Attr;
  mh.replies[0] = msg->NextReply;
  mh.date_arrived = SquishStampFromTime(GetEnv()->Now());
  mh.date_written = SquishStampFromFtsDate(msg->DateTime);

  // Make room: the oldest messages after the protected ones go first.  A
  // deletion that fails stops the trimming; the message is added anyway.
  while (header_.max_msg > 0 && header_.high_msg >= header_.max_msg) {
    if (!DeleteLocked(static_cast<int32_t>(header_.skip_msg + 1))) break;
  }

  // Check what the new frame will be linked to before anything is written.
  if (!CheckIndexSize()) return false;
  if (header_.end_frame < kSquishBaseHeaderSize) return Fail(kErrSqBadFrame);
  SquishFrameHeader last;
  if (header_.last_frame != 0) {
    if (header_.begin_frame == 0 || header_.num_msg == 0) return Fail(kErrSqBadFrame);
    if (!ReadFrameHeader(header_.last_frame, &last)) return false;
    if (last.next != 0) return Fail(kErrSqBadFrame);
    // Every frame lies below the end offset; one that does not means the
    // end offset is wrong, and a frame appended there would overwrite it.
    if (static_cast<uint64_t>(header_.last_frame) + kSquishFrameHeaderSize + last.frame_length >
        header_.end_frame) {
      return Fail(kErrSqBadFrame);
    }
    if (!IsMessageFrame(last.type)) {
      return Fail(last.type == kFrameCompressed ? kErrSqBadFrameType : kErrSqBadFrame);
    }
  } else if (header_.begin_frame != 0 || header_.num_msg != 0) {
    return Fail(kErrSqBadFrame);
  }
  // Unique ids ascend through the index; keep it so even when the header's
  // counter has fallen behind.
  uint32_t uid = header_.uid == 0 ? 1 : header_.uid;
  if (header_.num_msg > 0) {
    SquishIndexRecord newest;
    if (!ReadIndex(static_cast<int32_t>(header_.num_msg), &newest)) return false;
    if (newest.umsgid >= uid) uid = newest.umsgid + 1;
  }

  const SquishBaseHeader saved = header_;
  FreeChoice reuse;
  const bool reusing = FindFreeFrame(msg_length, &reuse);
  uint32_t p;
  if (reusing) {
    p = reuse.offset;
    frame.frame_length = reuse.frame.frame_length;
  } else {
    uint64_t end = static_cast<uint64_t>(header_.end_frame) + kSquishFrameHeaderSize + msg_length;
    if (end > 0xFFFFFFFFu) return Fail(kErrNoRoom);
    p = header_.end_frame;
    frame.frame_length = msg_length;
    header_.end_frame = static_cast<uint32_t>(end);
  }
  frame.prev = header_.last_frame;
  frame.next = 0;
  mh.umsgid = uid;
  mh.attr |= kAttrUidValid;

  // The frame in one write: headers, control information, text.
  std::string bytes(kSquishFrameHeaderSize + kSquishMsgHeaderSize, '\0');
  EncodeSquishFrameHeader(frame, reinterpret_cast<uint8_t*>(bytes.data()));
  EncodeSquishMsgHeader(mh, reinterpret_cast<uint8_t*>(bytes.data()) + kSquishFrameHeaderSize);
  bytes += ctrl;
  bytes += msg->Text;
  if (reusing && free_chain_kept_) {
    // The frame leaves the free chain; the headers of its neighbours are
    // rewritten below and follow in the kept chain as they are written.
    auto it = std::find_if(free_chain_.begin(), free_chain_.end(),
                           [p](const FreeLink& link) { return link.offset == p; });
    if (it != free_chain_.end()) {
      free_chain_.erase(it);
    } else {
      ForgetFreeChain();
    }
  }
  bool ok = WriteSqd(p, bytes.data(), bytes.size());

  if (ok && reusing) {
    // Out of the free chain.
    const SquishFrameHeader& taken = reuse.frame;
    if (taken.next != 0) {
      reuse.after.prev = taken.prev;
      ok = WriteFrameHeader(taken.next, reuse.after);
    }
    if (ok && taken.prev != 0) {
      reuse.before.next = taken.next;
      ok = WriteFrameHeader(taken.prev, reuse.before);
    }
    if (header_.free_frame == p) header_.free_frame = taken.next;
    if (header_.last_free_frame == p) header_.last_free_frame = taken.prev;
  }

  if (ok && header_.last_frame != 0) {
    last.next = p;
    ok = WriteFrameHeader(header_.last_frame, last);
  }
  if (ok) {
    header_.last_frame = p;
    if (header_.begin_frame == 0) header_.begin_frame = p;
    ++header_.num_msg;
    ++header_.high_msg;
    header_.uid = uid + 1;
    SquishIndexRecord rec;
    rec.offset = p;
    rec.umsgid = uid;
    rec.hash = SquishHash(FieldText(mh.to));
    ok = WriteIndex(header_.num_msg - 1, rec) && WriteHeader();
  }
  if (!ok) {
    // The next change starts again from what is on disk in the object.
    header_ = saved;
    ForgetFreeChain();
    return false;
  }
  return true;
}

}  // namespace kes
