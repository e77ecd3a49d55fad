/*
 * Holds the in-memory info record and a counted lock over one directory's Hudson files, which
 * every board of that directory shares. Open checks the files, creates an empty base when none
 * exists, then reads the info record. Lock takes the region lock and rereads the info record only
 * at its first level. WriteMessage and MarkDeleted take one level themselves when none is held,
 * and put info_ back if they fail. An add writes text, header, addressee, index, export list and
 * info in that order, and cuts the files back on any failure.
 */
#include "bases/hudson/hudson_engine.h"

#include <algorithm>
#include <utility>

namespace kes {

namespace {

// Index records read at once.
constexpr size_t kIndexChunk = 250;

// Written into the addressee record of each message marked deleted.
const char kDeletedName[] = "* Deleted *";

// Status of an engine code.
BaseStatus Engine(const BaseStatus& s) {
  // A success passes through unchanged; a failure becomes a Hudson status carrying
  // HudsonEngineCode and keeping the OS error.
  return s ? s : BaseStatus::Hudson(HudsonEngineCode(s), s.os_error());
}

}  // namespace

// Any lock failure maps to kHudsonLockFailed, whatever its own code; other failures keep their
// code.
uint16_t HudsonEngineCode(const BaseStatus& s) {
  if (s.ok()) return 0;
  if (s.is_lock()) return kHudsonLockFailed;
  return s.code();
}

// *engine is set only when every step succeeds, so a failed open leaves no engine behind.
BaseStatus THudsonEngine::Open(const std::string& dir, std::unique_ptr<THudsonEngine>* engine) {
  if (dir.empty()) return BaseStatus::Hudson(kOsPathNotFound);
  switch (THudsonFile::CheckFiles(dir)) {
    case THudsonFile::Check::kInconsistent:
      return BaseStatus::Hudson(kHudsonInconsistent);
    case THudsonFile::Check::kNone:
      if (BaseStatus s = THudsonFile::CreateFiles(dir); !s) return Engine(s);
      break;
    case THudsonFile::Check::kSound:
      break;
  }
  std::unique_ptr<THudsonFile> file;
  if (BaseStatus s = THudsonFile::Open(dir, &file); !s) return Engine(s);
  std::unique_ptr<THudsonEngine> e(new THudsonEngine(std::move(file)));
  if (BaseStatus s = e->file_->ReadInfo(&e->info_); !s) {
    // e is destroyed on this return, which closes the file just opened.
    return BaseStatus::Hudson(kHudsonInfoUnreadable, s.os_error());
  }
  *engine = std::move(e);
  return BaseStatus();
}

BaseStatus THudsonEngine::Lock() {
  // Nested levels only count; the region lock and the info reread happen at the first level alone.
  if (lock_levels_ > 0) {
    ++lock_levels_;
    return BaseStatus();
  }
  if (BaseStatus s = file_->LockInfo(); !s) return s;
  // Other programs may have added messages since the last lock.
  if (BaseStatus s = file_->ReadInfo(&info_); !s) {
    // A lock whose info read fails must not stay held; lock_levels_ stays 0.
    file_->UnlockInfo();
    return s;
  }
  lock_levels_ = 1;
  return BaseStatus();
}

void THudsonEngine::Unlock() {
  // Unlocking with no level held is ignored; the region is released when the last level goes.
  if (lock_levels_ == 0) return;
  if (--lock_levels_ == 0) file_->UnlockInfo();
}

// Reads the index in chunks of kIndexChunk records until a chunk comes back empty. A record is
// kept only if it is on this board, is not deleted, and is numbered above both after and the last
// one kept, so the list rises strictly. For example, after = 2 and board numbers 1, 3, 5, 4 in
// index order give entries 3 and 5.
BaseStatus THudsonEngine::ScanBoard(int board, uint16_t after, std::vector<Entry>* entries) {
  entries->clear();
  uint16_t current = after;
  std::vector<HudsonIndex> chunk;
  for (uint32_t first = 0;; first += static_cast<uint32_t>(chunk.size())) {
    if (BaseStatus s = file_->ReadIndexChunk(first, kIndexChunk, &chunk); !s) return s;
    if (chunk.empty()) return BaseStatus();
    for (size_t i = 0; i < chunk.size(); ++i) {
      const HudsonIndex& rec = chunk[i];
      if (rec.board == board && rec.number > current && rec.number != kHudsonDeletedNumber) {
        current = rec.number;
        entries->push_back({rec.number, first + static_cast<uint32_t>(i)});
      }
    }
  }
}

BaseStatus THudsonEngine::ReadListed(const Entry& entry, int board, HudsonHeader* header) {
  HudsonIndex rec;
  BaseStatus s = file_->ReadIndex(entry.record, &rec);
  // A record past the end of the index means the entry is gone, so the caller sees a bad index
  // rather than an I/O error.
  if (!s && s.is_io() && s.code() == kOsHandleEof) return BaseStatus::Code(kErrBadIndex);
  if (!s) return s;
  // The list may be stale because another object or program changed the base, so the index and
  // then the header must still name this number and board.
  if (rec.number != entry.number || rec.board != board) return BaseStatus::Code(kErrBadIndex);
  if (BaseStatus r = file_->ReadHeader(entry.record, header); !r) return r;
  if (header->number != entry.number) return BaseStatus::Code(kErrBadIndex);
  return BaseStatus();
}

BaseStatus THudsonEngine::ReadMessage(const Entry& entry, int board, HudsonHeader* header,
                                      std::string* body) {
  if (BaseStatus s = ReadListed(entry, board, header); !s) return s;
  // The cap bounds the read when a damaged header holds a huge block count.
  const size_t count = std::min<size_t>(header->block_count, kHudsonMaxBlocks);
  std::string blocks;
  // Never the text of another message: blocks that are not all there are
  // an error.
  if (BaseStatus s = file_->ReadBlocks(header->first_block, count, &blocks); !s) return s;
  *body = DecodeHudsonBlocks(reinterpret_cast<const uint8_t*>(blocks.data()), count);
  return BaseStatus();
}

BaseStatus THudsonEngine::WriteMessage(int board, uint8_t kind, HudsonHeader header,
                                       const std::string& body, bool export_mark, Entry* written) {
  const bool took_lock = lock_levels_ == 0;
  if (took_lock) {
    if (BaseStatus s = Lock(); !s) return BaseStatus::Hudson(kHudsonLockFailed, s.os_error());
  }
  // WriteLocked raises info_ before writing it; restoring on failure keeps memory as on disk, so
  // the next add follows the last good one.
  const HudsonInfo saved = info_;
  BaseStatus s = WriteLocked(board, kind, &header, body, export_mark, written);
  if (!s) info_ = saved;
  if (took_lock) Unlock();
  return Engine(s);
}

BaseStatus THudsonEngine::WriteLocked(int board, uint8_t kind, HudsonHeader* header,
                                      const std::string& body, bool export_mark, Entry* written) {
  uint32_t records = 0, blocks = 0;
  if (BaseStatus s = file_->Counts(&records, &blocks); !s) return s;
  if (blocks > kHudsonMaxTextBlocks) return BaseStatus::Hudson(kHudsonTextFull);
  // Starts from the info record's highest number but is raised past the newest header. For
  // example, info high 1 with newest header 3 gives number 4.
  uint32_t number = static_cast<uint32_t>(info_.high) + 1;
  if (records > 0) {
    // The newest message bounds what the new one may take: its text must
    // lie inside MSGTXT.BBS (a cut file would hand its blocks out again),
    // and the new number follows its own even when the info record has
    // fallen behind.
    HudsonHeader last;
    if (BaseStatus s = file_->ReadHeader(records - 1, &last); !s) return s;
    if (static_cast<uint32_t>(last.first_block) + last.block_count > blocks) {
      return BaseStatus::Hudson(kHudsonInconsistent);
    }
    if (last.number != kHudsonDeletedNumber && last.number >= number) number = last.number + 1u;
  }
  // Checked before any write, so a full base changes no file.
  if (number > kHudsonMaxNumber || records > kHudsonMaxNumber) {
    return BaseStatus::Hudson(kHudsonNumbersFull);
  }

  const std::string text = EncodeHudsonBlocks(body);
  header->number = static_cast<uint16_t>(number);
  // The new text is appended at the current end of MSGTXT.BBS.
  header->first_block = static_cast<uint16_t>(blocks);
  header->block_count = static_cast<uint16_t>(text.size() / kHudsonBlockSize);
  header->msg_attr = HudsonKindAttr(header->msg_attr, kind, export_mark);
  header->board = static_cast<uint8_t>(board);

  // Each file gets its record before the one that points at it is written;
  // the index record makes the message, the info record counts it.  An add
  // that fails half-way cuts the files back to where they were (a kill
  // leaves the records past the index's, which Counts passes over).
  const char* list = nullptr;
  if (export_mark && (kind == kHudsonEchoMail || kind == kHudsonNetMail)) {
    list = kind == kHudsonEchoMail ? kHudsonEchoMailName : kHudsonNetMailName;
  }
  // Taken before any write so that CutBack can restore the export list to this size.
  const int64_t export_size = list != nullptr ? file_->ExportSize(list) : 0;
  BaseStatus s = file_->WriteBlocks(blocks, text);
  if (s) s = file_->WriteHeader(records, *header);
  if (s) s = file_->WriteToIdx(records, header->to);
  if (s) s = file_->WriteIndex(records, {header->number, header->board});
  // The export list names the header record, not the message number.
  if (s && list != nullptr) s = file_->AppendExport(list, static_cast<uint16_t>(records));
  if (s) {
    info_.high = header->number;
    ++info_.total;
    // Boards 1..200 map to slots 0..199.
    ++info_.active[board - 1];
    s = file_->WriteInfo(info_);
  }
  if (!s) {
    file_->CutBack(records, blocks, list != nullptr ? list : "", export_size);
    return s;
  }
  *written = {header->number, records};
  return BaseStatus();
}

BaseStatus THudsonEngine::MarkDeleted(const Entry& entry, int board) {
  const bool took_lock = lock_levels_ == 0;
  if (took_lock) {
    if (BaseStatus s = Lock(); !s) return BaseStatus::Hudson(kHudsonLockFailed, s.os_error());
  }
  const HudsonInfo saved = info_;
  BaseStatus s = MarkLocked(entry, board);
  if (!s) info_ = saved;
  if (took_lock) Unlock();
  return s;
}

BaseStatus THudsonEngine::MarkLocked(const Entry& entry, int board) {
  HudsonHeader header;
  if (BaseStatus s = ReadListed(entry, board, &header); !s) return s;
  // A header already marked deleted is rewritten but not counted down a second time.
  const bool counted = (header.msg_attr & kHudsonMsgDeleted) == 0;
  header.msg_attr |= kHudsonMsgDeleted;
  if (BaseStatus s = file_->WriteHeader(entry.record, header); !s) return s;
  if (BaseStatus s = file_->WriteToIdx(entry.record, kDeletedName); !s) return s;
  HudsonIndex rec{kHudsonDeletedNumber, static_cast<uint8_t>(board)};
  // The deleted number hides the record from ScanBoard and makes other objects' stale entries fail
  // ReadListed.
  if (BaseStatus s = file_->WriteIndex(entry.record, rec); !s) return s;
  if (!counted) return BaseStatus();
  // Counts already at 0 belong to a damaged info record: they stay at 0.
  if (info_.total > 0) --info_.total;
  if (info_.active[board - 1] > 0) --info_.active[board - 1];
  return file_->WriteInfo(info_);
}

BaseStatus THudsonEngine::GetLastRead(uint16_t user, int board, uint16_t* number) {
  HudsonLastRead rec;
  if (BaseStatus s = file_->ReadLastRead(user, &rec); !s) return s;
  *number = rec[board - 1];
  return BaseStatus();
}

BaseStatus THudsonEngine::SetLastRead(uint16_t user, int board, uint16_t number) {
  return file_->UpdateLastRead(user, board, number);
}

}  // namespace kes
