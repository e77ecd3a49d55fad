#include "bases/squish/squish_base.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/os_errors.h"
#include "support/locking.h"

namespace kes {

namespace {

// The base name field holds the path as given at creation, cut to fit.
constexpr size_t kMaxBaseName = kSquishBaseNameSize - 1;

bool IsMessageFrame(uint16_t type) { return type == kFrameNormal || type == kFrameUpdate; }

// A frame that a change would link to or unlink must be a message frame: a
// compressed one is a frame this program does not write (508), any other
// type a damaged chain (510).
BaseStatus MessageFrameType(uint16_t type) {
  if (IsMessageFrame(type)) return BaseStatus();
  return BaseStatus::Code(type == kFrameCompressed ? kErrSqBadFrameType : kErrSqBadFrame);
}

// The message header of msg as written: the texts cut to their fields, the
// arrival stamp now; the unique id is set when the frame is placed.
SquishMsgHeader HeaderOf(const TMessage& msg) {
  SquishMsgHeader mh;
  SetFieldText(&mh.from, msg.From);
  SetFieldText(&mh.to, msg.To);
  SetFieldText(&mh.subject, msg.Subject);
  SetFieldText(&mh.fts_date, msg.DateTime);
  mh.orig_zone = msg.OrigZone;
  mh.orig_net = msg.OrigNet;
  mh.orig_node = msg.OrigNode;
  mh.orig_point = msg.OrigPoint;
  mh.dest_zone = msg.DestZone;
  mh.dest_net = msg.DestNet;
  mh.dest_node = msg.DestNode;
  mh.dest_point = msg.DestPoint;
  mh.reply_to = msg.ReplyTo;
  mh.attr = msg.Attr;
  mh.replies[0] = msg.NextReply;
  mh.date_arrived = SquishStampFromTime(GetEnv()->Now());
  mh.date_written = SquishStampFromFtsDate(msg.DateTime);
  return mh;
}

// The header fields of a message read; the stamps and the unique id are
// not carried over.
void CopyHeader(const SquishMsgHeader& mh, TMessage* msg) {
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
}

}  // namespace

// ---------------------------------------------------------------- creation

bool CreateSquishBase(const std::string& path, uint32_t skip_count, uint32_t max_msgs,
                      uint16_t keep_days) {
  SquishBaseHeader h;
  h.skip_msg = skip_count;
  h.max_msg = max_msgs;
  h.keep_days = keep_days;
  h.uid = 1;
  h.end_frame = kSquishBaseHeaderSize;
  h.frame_header_size = kSquishFrameHeaderSize;
  EncodeFixedText(h.base_name.data(), h.base_name.size(), path.substr(0, kMaxBaseName));
  return ReportStatus(TSquishFile::Create(path, h));
}

// ---------------------------------------------------------------- opening

TSquishBase::TSquishBase(std::unique_ptr<TSquishFile> file, uint16_t user_no)
    : file_(std::move(file)), user_no_(user_no) {}

std::unique_ptr<TSquishBase> TSquishBase::Init(const std::string& path, uint16_t user_no) {
  MsgBErr = 0;
  std::unique_ptr<TSquishFile> file;
  if (!ReportStatus(TSquishFile::Open(path, &file))) return nullptr;
  return std::unique_ptr<TSquishBase>(new TSquishBase(std::move(file), user_no));
}

TSquishBase::~TSquishBase() {
  while (lock_count_ > 0) Unlock();
}

// ---------------------------------------------------------------- locking

bool TSquishBase::Lock() {
  if (lock_count_ > 0) {
    ++lock_count_;
    return true;
  }
  if (!ReportStatus(file_->LockBase())) return false;
  if (!ReportStatus(LoadHeader())) {
    // Give the region back: nobody would release it otherwise, and later
    // Lock calls of this object would wait on it.
    file_->UnlockBase();
    return false;
  }
  lock_count_ = 1;
  return true;
}

void TSquishBase::Unlock() {
  if (lock_count_ == 0) return;
  if (--lock_count_ == 0) {
    // Other programs may change the base from now on.
    free_.Forget();
    file_->UnlockBase();
  }
}

// ---------------------------------------------------------------- records

BaseStatus TSquishBase::LoadHeader() {
  if (lock_count_ > 0) return BaseStatus();
  return file_->ReadBaseHeader(&header_);
}

BaseStatus TSquishBase::WriteHeader() {
  if (lock_count_ < 1) return BaseStatus::Code(kErrSqHeaderNotLocked);
  uint8_t buf[kSquishBaseHeaderSize];
  EncodeSquishBaseHeader(header_, buf);
  return WriteSqd(0, buf, sizeof buf);
}

BaseStatus TSquishBase::ReadFrameHeader(uint32_t offset, SquishFrameHeader* frame) {
  return file_->ReadFrameHeader(offset, header_.end_frame, frame);
}

BaseStatus TSquishBase::ReadMessageNeighbour(uint32_t offset, uint32_t p,
                                             uint32_t SquishFrameHeader::*back_link,
                                             bool both_sides, SquishFrameHeader* frame) {
  if (BaseStatus s = ReadFrameHeader(offset, frame); !s) return s;
  if (frame->*back_link != p || both_sides) return BaseStatus::Code(kErrSqBadFrame);
  return MessageFrameType(frame->type);
}

BaseStatus TSquishBase::WriteFrameHeader(uint32_t offset, const SquishFrameHeader& frame) {
  std::string bytes;
  if (BaseStatus s = TSquishFile::EncodeFrame(frame, nullptr, &bytes); !s) return s;
  return WriteSqd(offset, bytes.data(), bytes.size());
}

BaseStatus TSquishBase::WriteSqd(uint64_t pos, const void* buf, size_t n) {
  free_.NoteWrite(pos, buf, n);
  BaseStatus s = file_->WriteSqd(pos, buf, n);
  if (!s) free_.Forget();
  return s;
}

BaseStatus TSquishBase::ReadIndex(int32_t n, SquishIndexRecord* rec) {
  if (BaseStatus s = LoadHeader(); !s) return s;
  if (n < 1 || static_cast<uint32_t>(n) > header_.high_msg) return BaseStatus::Io(kOsHandleEof);
  return file_->ReadIndexRecord(static_cast<uint32_t>(n - 1), rec);
}

BaseStatus TSquishBase::CheckIndexSize() {
  int64_t size = 0;
  if (BaseStatus s = file_->IndexSize(&size); !s) return s;
  // A longer index only carries stale records past the end, which the next
  // change drops; a shorter one has lost messages.
  if (header_.num_msg != header_.high_msg ||
      size < static_cast<int64_t>(header_.num_msg) * static_cast<int64_t>(kSquishIndexRecordSize)) {
    return BaseStatus::Code(kErrSqBadIndex);
  }
  return BaseStatus();
}

// ---------------------------------------------------------------- counts

int32_t TSquishBase::MessageCount() {
  if (!ReportStatus(LoadHeader())) return 0;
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
  if (!ReportStatus(WriteHeader())) header_.max_msg = old;
  Unlock();
}

// ---------------------------------------------------------------- last read

int32_t TSquishBase::UidToMsgNum(uint32_t uid) {
  if (!ReportStatus(LoadHeader()) || header_.num_msg < 1 || header_.high_msg < 1) return 0;
  uint32_t lo = 0;
  uint32_t hi = header_.high_msg - 1;
  SquishIndexRecord rec;
  do {
    uint32_t mid = lo + (hi - lo) / 2;
    if (!ReportStatus(ReadIndex(static_cast<int32_t>(mid + 1), &rec))) return 0;
    if (rec.umsgid > uid) {
      hi = mid;
    } else if (rec.umsgid < uid) {
      lo = mid;
    } else {
      lo = hi = mid;
    }
  } while (hi - lo >= 2);
  for (uint32_t pos : {lo, hi}) {
    if (!ReportStatus(ReadIndex(static_cast<int32_t>(pos + 1), &rec))) return 0;
    if (rec.umsgid == uid) return static_cast<int32_t>(pos + 1);
  }
  ReportStatus(BaseStatus::Code(kErrSqUidNotFound));
  return 0;
}

int32_t TSquishBase::GetLastRead() {
  uint32_t uid = 0;
  if (!ReportStatus(file_->ReadLastRead(user_no_, &uid)) || uid == 0) return 0;
  return UidToMsgNum(uid);
}

void TSquishBase::SetLastRead(int32_t index) {
  uint32_t uid = 0;
  BaseStatus s = LoadHeader();
  if (s && index >= 1 && static_cast<uint32_t>(index) <= header_.high_msg) {
    SquishIndexRecord rec;
    s = ReadIndex(index, &rec);
    if (s) uid = rec.umsgid;
  }
  ReportStatus(s);
  // Writing past the end extends the file; the records in between read 0.
  ReportStatus(file_->WriteLastRead(user_no_, uid));
}

// ---------------------------------------------------------------- reading

std::unique_ptr<TMessage> TSquishBase::ReadMessage(int32_t index) { return Read(index, true); }

std::unique_ptr<TMessage> TSquishBase::ReadHeader(int32_t index) { return Read(index, false); }

std::unique_ptr<TMessage> TSquishBase::Read(int32_t index, bool with_text) {
  SquishIndexRecord rec;
  if (!ReportStatus(ReadIndex(index, &rec))) return nullptr;
  SquishFrameHeader frame;
  SquishMsgHeader mh;
  if (!ReportStatus(ReadFrameHeader(rec.offset, &frame))) return nullptr;
  if (frame.type != kFrameNormal) {
    ReportStatus(BaseStatus::Code(
        static_cast<uint16_t>(std::min<uint32_t>(kErrSquishFrameType + frame.type, 0xFFFF))));
    return nullptr;
  }
  if (!ReportStatus(file_->ReadMsgHeader(rec.offset, &mh))) return nullptr;
  // The lengths must add up and the message must lie inside the used part
  // of the file; a damaged frame is refused rather than read as garbage.
  int64_t file_size = 0;
  if (!ReportStatus(file_->SqdSize(&file_size))) return nullptr;
  uint64_t body = static_cast<uint64_t>(rec.offset) + kSquishFrameHeaderSize;
  uint64_t limit = std::min<uint64_t>(header_.end_frame, static_cast<uint64_t>(file_size));
  if (frame.msg_length < kSquishMsgHeaderSize ||
      frame.msg_length - kSquishMsgHeaderSize < frame.ctrl_length ||
      frame.msg_length > frame.frame_length || body + frame.msg_length > limit) {
    ReportStatus(BaseStatus::Code(kErrSqBadFrame));
    return nullptr;
  }

  auto msg = std::make_unique<TMessage>();
  if (frame.ctrl_length > 0) {
    std::vector<uint8_t>& ctrl = ctrl_;
    ctrl.resize(frame.ctrl_length);
    if (!ReportStatus(file_->ReadSqd(body + kSquishMsgHeaderSize, ctrl.data(), ctrl.size()))) {
      GetEnv()->ConsoleWrite("Erreur lecture control information\n");
      return nullptr;
    }
    // Kludge lines, each introduced by 0x01; the block may end with a NUL,
    // and nothing after a NUL belongs to it.
    const char* const bytes = reinterpret_cast<const char*>(ctrl.data());
    const void* nul = std::memchr(bytes, 0, ctrl.size());
    const size_t end =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : ctrl.size();
    size_t i = 0;
    while (i < end && ctrl[i] == 0x01) ++i;
    while (i < end) {
      const void* next = std::memchr(bytes + i, 0x01, end - i);
      const size_t stop = next ? static_cast<size_t>(static_cast<const char*>(next) - bytes) : end;
      msg->AddKludge(std::string_view(bytes + i, std::min(stop - i, kMaxText)));
      i = stop + 1;  // past the 0x01 of the next line
    }
  }

  uint32_t text_length = frame.msg_length - kSquishMsgHeaderSize - frame.ctrl_length;
  if (text_length > kSquishMaxText) {
    text_length = kSquishMaxText;
    ReportStatus(BaseStatus::Code(kErrTextCut));  // the message is read all the same
  }
  const uint64_t text_at = body + kSquishMsgHeaderSize + frame.ctrl_length;
  if (text_length > 0 && !with_text) {
    // Control lines at the start of the text are read as those of the
    // control information are: then the text is needed after all.
    char first = 0;
    if (!ReportStatus(file_->ReadSqd(text_at, &first, 1))) {
      GetEnv()->ConsoleWrite("Erreur lecture corps message\n");
      return nullptr;
    }
    if (first != 0x01) text_length = 0;
  }
  if (text_length > 0) {
    msg->Text.resize(text_length);
    if (!ReportStatus(file_->ReadSqd(text_at, msg->Text.data(), text_length))) {
      GetEnv()->ConsoleWrite("Erreur lecture corps message\n");
      return nullptr;
    }
  }

  CopyHeader(mh, msg.get());
  msg->ExtractKludges();
  return msg;
}

// ---------------------------------------------------------------- deleting

bool TSquishBase::DeleteMessage(int32_t index) {
  if (!Lock()) return false;
  BaseStatus s = DeleteLocked(index);
  Unlock();
  return ReportStatus(s);
}

BaseStatus TSquishBase::DeleteLocked(int32_t n) {
  if (n < 1 || static_cast<uint32_t>(n) > header_.high_msg) return BaseStatus::Code(kErrBadIndex);
  if (BaseStatus s = CheckIndexSize(); !s) return s;
  SquishIndexRecord rec;
  if (BaseStatus s = ReadIndex(n, &rec); !s) return s;
  const uint32_t p = rec.offset;
  SquishFrameHeader frame;
  if (BaseStatus s = ReadFrameHeader(p, &frame); !s) return s;
  if (!IsMessageFrame(frame.type) && frame.type != kFrameCompressed) {
    return BaseStatus::Code(kErrSqBadFrame);
  }

  // Everything this deletion will rewrite is read and checked first.  The
  // last frame's link onwards can only be left by an add that did not
  // commit (see CheckChainEnd): it is no link.
  SquishFrameHeader next, prev, last_free;
  if (header_.last_frame == p) frame.next = 0;
  if (frame.prev != 0 && header_.begin_frame == p) return BaseStatus::Code(kErrSqBadFrame);
  if (frame.next != 0) {
    if (BaseStatus s = ReadMessageNeighbour(frame.next, p, &SquishFrameHeader::prev, false, &next);
        !s) {
      return s;
    }
  } else if (header_.last_frame != p) {
    return BaseStatus::Code(kErrSqBadFrame);
  }
  if (frame.prev != 0) {
    if (BaseStatus s = ReadMessageNeighbour(frame.prev, p, &SquishFrameHeader::next,
                                            frame.prev == frame.next, &prev);
        !s) {
      return s;
    }
  } else if (header_.begin_frame != p) {
    return BaseStatus::Code(kErrSqBadFrame);
  }
  if (header_.last_free_frame != 0) {
    if (BaseStatus s = ReadFrameHeader(header_.last_free_frame, &last_free); !s) return s;
    if (last_free.type != kFrameFree || last_free.next != 0)
      return BaseStatus::Code(kErrSqBadFrame);
  } else if (header_.free_frame != 0) {
    return BaseStatus::Code(kErrSqBadFrame);
  }

  // The index records from the deleted one on, to be put back when the
  // deletion fails half-way, as are the frame headers it rewrote: a failed
  // deletion leaves the base as it was.
  const SquishBaseHeader saved = header_;
  std::string index_tail;
  if (BaseStatus s =
          file_->ReadIndexRecords(static_cast<uint32_t>(n - 1), header_.num_msg, &index_tail);
      !s) {
    return s;
  }
  std::vector<std::pair<uint32_t, SquishFrameHeader>> undo = {{p, frame}};
  BaseStatus s;
  // Out of the message chain.
  if (frame.next != 0) {
    undo.emplace_back(frame.next, next);
    next.prev = frame.prev;
    s = WriteFrameHeader(frame.next, next);
  }
  if (s && frame.prev != 0) {
    undo.emplace_back(frame.prev, prev);
    prev.next = frame.next;
    s = WriteFrameHeader(frame.prev, prev);
  }
  if (header_.begin_frame == p) header_.begin_frame = frame.next;
  if (header_.last_frame == p) header_.last_frame = frame.prev;
  // Onto the end of the free chain.  The bytes of the message stay where
  // they are; the frame keeps its length.
  frame.next = 0;
  frame.prev = 0;
  if (header_.last_free_frame != 0) {
    if (s) undo.emplace_back(header_.last_free_frame, last_free);
    last_free.next = p;
    if (s) s = WriteFrameHeader(header_.last_free_frame, last_free);
    frame.prev = header_.last_free_frame;
  }
  frame.type = kFrameFree;
  if (s) s = WriteFrameHeader(p, frame);
  if (s) s = file_->RemoveIndexRecord(static_cast<uint32_t>(n - 1), header_.num_msg);
  if (s) {
    if (header_.free_frame == 0) header_.free_frame = p;
    header_.last_free_frame = p;
    --header_.num_msg;
    --header_.high_msg;
    s = WriteHeader();
  }
  if (!s) {
    header_ = saved;
    free_.Forget();
    Undo(undo);
    file_->WriteIndexRecords(static_cast<uint32_t>(n - 1), index_tail);
    return s;
  }
  free_.Append(p, frame);
  return BaseStatus();
}

void TSquishBase::Undo(const std::vector<std::pair<uint32_t, SquishFrameHeader>>& undo) {
  // Overwriting bytes needs no room: this goes through on a full disk.
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    std::string old;
    if (TSquishFile::EncodeFrame(it->second, nullptr, &old)) {
      file_->WriteSqd(it->first, old.data(), kSquishFrameHeaderSize);
    }
  }
}

// ---------------------------------------------------------------- adding

bool TSquishBase::AddMessage(TMessage* msg) {
  if (!Lock()) return false;
  BaseStatus room;
  BaseStatus s = AddLocked(msg, &room);
  Unlock();
  // A deletion that failed stopped the trimming and the message was added
  // anyway: MsgBErr keeps the deletion's code unless the add failed too.
  ReportStatus(room);
  return ReportStatus(s);
}

BaseStatus TSquishBase::MakeRoom() {
  // The oldest messages after the protected ones go first.
  while (header_.max_msg > 0 && header_.high_msg >= header_.max_msg) {
    if (BaseStatus s = DeleteLocked(static_cast<int32_t>(header_.skip_msg + 1)); !s) return s;
    ++trimmed_;
  }
  return BaseStatus();
}

BaseStatus TSquishBase::CheckChainEnd(SquishFrameHeader* last) {
  if (BaseStatus s = CheckIndexSize(); !s) return s;
  if (header_.end_frame < kSquishBaseHeaderSize) return BaseStatus::Code(kErrSqBadFrame);
  // The header is written after the frames it counts, so the end offset
  // never lies past the end of a sound .sqd: one that does belongs to a
  // damaged header or a cut file, and a frame appended there would leave
  // a hole of up to 4 GB in front of it.
  int64_t sqd_size = 0;
  if (BaseStatus s = file_->SqdSize(&sqd_size); !s) return s;
  if (header_.end_frame > static_cast<uint64_t>(sqd_size)) return BaseStatus::Code(kErrSqBadFrame);
  if (header_.last_frame == 0) {
    return header_.begin_frame != 0 || header_.num_msg != 0 ? BaseStatus::Code(kErrSqBadFrame)
                                                            : BaseStatus();
  }
  if (header_.begin_frame == 0 || header_.num_msg == 0) return BaseStatus::Code(kErrSqBadFrame);
  if (BaseStatus s = ReadFrameHeader(header_.last_frame, last); !s) return s;
  // The last frame links to nothing, but an add that was cut off before it
  // wrote the base header (the commit) may have left a link to the frame
  // it was adding: this add writes over it.
  last->next = 0;
  // Every frame lies below the end offset; one that does not means the end
  // offset is wrong, and a frame appended there would overwrite it.
  if (static_cast<uint64_t>(header_.last_frame) + kSquishFrameHeaderSize + last->frame_length >
      header_.end_frame) {
    return BaseStatus::Code(kErrSqBadFrame);
  }
  return MessageFrameType(last->type);
}

BaseStatus TSquishBase::NextUid(uint32_t* uid) {
  // Unique ids ascend through the index; keep it so even when the header's
  // counter has fallen behind.
  *uid = header_.uid == 0 ? 1 : header_.uid;
  if (header_.num_msg == 0) return BaseStatus();
  SquishIndexRecord newest;
  if (BaseStatus s = ReadIndex(static_cast<int32_t>(header_.num_msg), &newest); !s) return s;
  if (newest.umsgid >= *uid) *uid = newest.umsgid + 1;
  return BaseStatus();
}

BaseStatus TSquishBase::AddLocked(TMessage* msg, BaseStatus* room) {
  msg->AddMsgId();

  std::string ctrl;
  for (const std::string& line : msg->Kludges) {
    ctrl.push_back('\x01');
    ctrl += line;
  }
  const uint64_t msg_length64 = kSquishMsgHeaderSize + ctrl.size() + msg->Text.size();
  if (msg_length64 > 0xFFFFFFFFu - kSquishFrameHeaderSize) return BaseStatus::Io(kOsDiskFull);
  const uint32_t msg_length = static_cast<uint32_t>(msg_length64);

  SquishFrameHeader frame;
  frame.id = kSquishFrameId;
  frame.msg_length = msg_length;
  frame.ctrl_length = static_cast<uint32_t>(ctrl.size());
  frame.type = kFrameNormal;

  SquishMsgHeader mh = HeaderOf(*msg);

  *room = MakeRoom();

  SquishFrameHeader last;
  if (BaseStatus s = CheckChainEnd(&last); !s) return s;
  uint32_t uid = 0;
  if (BaseStatus s = NextUid(&uid); !s) return s;

  const SquishBaseHeader saved = header_;
  TSquishFreeChain::Choice reuse;
  const bool reusing = free_.Find(file_.get(), header_, msg_length, lock_count_ > 0, &reuse);
  uint32_t p;
  if (reusing) {
    p = reuse.offset;
    frame.frame_length = reuse.frame.frame_length;
  } else {
    uint64_t end = static_cast<uint64_t>(header_.end_frame) + kSquishFrameHeaderSize + msg_length;
    if (end > 0xFFFFFFFFu) return BaseStatus::Io(kOsDiskFull);
    p = header_.end_frame;
    frame.frame_length = msg_length;
    header_.end_frame = static_cast<uint32_t>(end);
  }
  frame.prev = header_.last_frame;
  frame.next = 0;
  mh.umsgid = uid;
  mh.attr |= kAttrUidValid;

  // The order of the writes: the frame, the frame headers it is linked in
  // with, the index record past the last one, and the base header last: it
  // makes the message count.  Until then readers see the base as it was;
  // the frame headers already rewritten are put back when a write fails
  // (an add cut off by a kill leaves at most the last frame's link to the
  // uncounted frame, which the next add writes over).
  std::vector<std::pair<uint32_t, SquishFrameHeader>> undo;
  if (reusing) undo.emplace_back(p, reuse.frame);

  // The frame in one write: headers, control information, text.
  std::string bytes;
  BaseStatus s = TSquishFile::EncodeFrame(frame, &mh, &bytes);
  bytes += ctrl;
  bytes += msg->Text;
  // The frame leaves the free chain; the headers of its neighbours are
  // rewritten below and follow in the kept chain as they are written.
  if (reusing) free_.Take(p);
  if (s) s = WriteSqd(p, bytes.data(), bytes.size());

  if (s && reusing) {
    // Out of the free chain.
    const SquishFrameHeader& taken = reuse.frame;
    if (taken.next != 0) {
      undo.emplace_back(taken.next, reuse.after);
      SquishFrameHeader after = reuse.after;
      after.prev = taken.prev;
      s = WriteFrameHeader(taken.next, after);
    }
    if (s && taken.prev != 0) {
      undo.emplace_back(taken.prev, reuse.before);
      SquishFrameHeader before = reuse.before;
      before.next = taken.next;
      s = WriteFrameHeader(taken.prev, before);
    }
    if (header_.free_frame == p) header_.free_frame = taken.next;
    if (header_.last_free_frame == p) header_.last_free_frame = taken.prev;
  }

  if (s && header_.last_frame != 0) {
    undo.emplace_back(header_.last_frame, last);
    SquishFrameHeader linked = last;
    linked.next = p;
    s = WriteFrameHeader(header_.last_frame, linked);
  }
  if (s) {
    header_.last_frame = p;
    if (header_.begin_frame == 0) header_.begin_frame = p;
    ++header_.num_msg;
    ++header_.high_msg;
    header_.uid = uid + 1;
    SquishIndexRecord rec;
    rec.offset = p;
    rec.umsgid = uid;
    rec.hash = SquishHash(FieldText(mh.to));
    s = file_->WriteIndexRecord(header_.num_msg - 1, rec);
    if (s) s = WriteHeader();
  }
  if (!s) {
    // The next change starts again from the base as it was.
    header_ = saved;
    free_.Forget();
    Undo(undo);
  }
  return s;
}

}  // namespace kes
