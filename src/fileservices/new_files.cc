/*
 * Finds and announces the new files in the file areas of a scan list, and keeps the NFA memo of
 * the keys already announced. ProcessNewFiles loads the memo, walks each area's files list and
 * asks IsNewFile about every file it names. New files go to an Announcer, which fills message
 * bodies and posts one per NfaFilesPerMessage files. IsNewFile builds the file's NfaKey from its
 * directory stamp and calls the memo's Touch and Add, which keep a list of keys, oldest first, and
 * a map from each key to its first copy. The memo is saved only after every message is posted, and
 * never in a dry run.
 */
#include "fileservices/new_files.h"

#include <algorithm>
#include <iterator>

#include "fileservices/file_info.h"
#include "fileservices/file_service.h"
#include "fileservices/templates.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "support/replacement_file.h"

namespace kes {

namespace {

// Bytes asked for per read; the buffer grows by this much on each turn.
constexpr size_t kReadChunk = 8192;

// Reads the whole file; an OS error number.
int ReadWholeFile(File* file, std::string* bytes) {
  bytes->clear();
  for (;;) {
    size_t old = bytes->size();
    // The string grows before each read and is cut back to what was read, so it never holds unread
    // bytes: a 20000-byte file takes reads of 8192, 8192, 3616 and a last one that gives 0.
    bytes->resize(old + kReadChunk);
    size_t got = 0;
    int rc = file->Read(&(*bytes)[old], kReadChunk, &got);
    bytes->resize(old + got);
    // On an error, bytes still holds what was read before it.
    if (rc != kOsOk) return rc;
    if (got == 0) return kOsOk;
  }
}

// The messages of one run of ProcessNewFiles: the body being filled, the
// area of its last file, its file count and the part number.
class Announcer {
 public:
  // Only references are kept, so scan_list and announce must outlive the announcer.
  Announcer(const std::vector<FileAreaDef*>& scan_list, TOB& announce)
      : scan_list_(scan_list), announce_(announce) {}

  void AddFileToAnnounce(const FileAreaDef& area, const FileEntry& entry) {
    ++NewFilesAnnounced;
    ++announced_;
    if (DryRun && LogLevel >= 2) {
      LogLine(GetMessage(kMsgWouldAnnounce) + " " + area.Tag + " : " + entry.FileName);
    }
    // The header is expanded only when a message starts, with the scan list as its areas.
    if (!pending_) {
      pending_ = true;
      TemplateContext context;
      context.Areas = &scan_list_;
      ExpandBlock(NfaMessageHdr.get(), context, &body_);
    }
    // The area heading is repeated for each new area and, because DumpMessage clears area_, again
    // at the top of each part: 25 files of one area give parts 1 and 2, both headed by that area.
    if (&area != area_) {
      area_ = &area;
      body_.push_back("> " + area.Description);
      body_.push_back("");
    }
    int64_t total_size = 0;
    for (std::string& line : FileEntryLines(area, entry, NfaMaxDescLines, &total_size)) {
      body_.push_back(std::move(line));
    }
    body_.push_back("");
    // files_ counts the files of the current part; reaching NfaFilesPerMessage posts that part at
    // once.
    if (++files_ >= NfaFilesPerMessage) DumpMessage();
  }

  void DumpMessage() {
    // part_ is never reset, so the subjects run NfaSubject 1, 2 and on over the whole run.
    ++part_;
    std::unique_ptr<TMessage> msg =
        ComposedMessage(kComposedFrom, kComposedTo, NfaSubject + " " + IntToStr(part_));
    TemplateContext context;
    context.Areas = &scan_list_;
    // Unlike the header, the footer can use fields of the message just composed.
    context.Message = msg.get();
    ExpandBlock(NfaMessageFtr.get(), context, &body_);
    msg->MakeFromText(body_);
    PostComposedMessage(announce_, msg.get(), "  Mem in AllFix.ProcessNewFiles.DumpMessage : ");
    // Clearing this state lets the next file added start a fresh part with its own header.
    body_.clear();
    pending_ = false;
    area_ = nullptr;
    files_ = 0;
  }

  bool pending() const { return pending_; }
  int32_t announced() const { return announced_; }

 private:
  const std::vector<FileAreaDef*>& scan_list_;
  TOB& announce_;
  StringList body_;
  bool pending_ = false;
  const FileAreaDef* area_ = nullptr;
  int files_ = 0;
  int part_ = 0;
  int32_t announced_ = 0;
};

[[noreturn]] void MemoError(const std::string& file_name) {
  FatalError(GetMessage(kMsgCantOpenNfaMemo) + " (" + file_name + ")");
}

void LogOsError(int rc) { LogLine("OS Error code is " + IntToStr(rc)); }

}  // namespace

std::string NfaKey(const std::string& file_name, uint16_t dos_date, uint16_t dos_time) {
  // With no dot, rfind gives npos and the whole name is kept.
  std::string base = UpperCase(file_name.substr(0, file_name.rfind('.')));
  uint8_t x = static_cast<uint8_t>((dos_time & 0xFF) ^ (dos_time >> 8) ^ (dos_date & 0xFF) ^
                                   (dos_date >> 8));
  // The base is cut to kMaxText - 2 so that the key, with its two hex digits, stays within
  // kMaxText.
  return base.substr(0, kMaxText - 2) + Hex2(x);
}

std::unique_ptr<NfaMemo> NfaMemo::Load(const std::string& file_name) {
  Env* env = GetEnv();
  int64_t heap_before = env->FreeHeap();
  std::unique_ptr<NfaMemo> memo(new NfaMemo(file_name));
  std::unique_ptr<File> file;
  int rc = env->OpenFile(file_name, OpenMode::kReadOnly, &file);
  if (rc == kOsFileNotFound) {
    // The first run: an empty memo, created now so that a directory where
    // it cannot be written stops the run before anything is announced (a
    // dry run writes nothing).
    if (DryRun) return memo;
    rc = env->OpenFile(file_name, OpenMode::kCreateNew, &file);
    if (rc != kOsOk) {
      LogOsError(rc);
      return nullptr;
    }
    return memo;
  }
  // Any other failure is no reason to start again from an empty memo: every
  // file of the board would be announced again.
  std::string bytes;
  if (rc == kOsOk) rc = ReadWholeFile(file.get(), &bytes);
  if (rc != kOsOk) {
    LogOsError(rc);
    return nullptr;
  }
  // The file is closed before parsing; from here on only keys_ and oldest_ hold the memo.
  file.reset();

  // Lines end with CR LF (DOS and OS/2 boards), LF or a lone CR; the memo
  // is written back with LF only when that is what it had.
  size_t first_end = bytes.find_first_of("\r\n");
  // Only the first line end decides; a file with no line end at all keeps CR LF.
  if (first_end != std::string::npos && bytes[first_end] == '\n') memo->line_end_ = "\n";
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    // Each line becomes one key, even an empty one, so every key keeps its place on save.
    std::string key = bytes.substr(pos, std::min(end - pos, kMaxText));
    memo->keys_.push_back(std::move(key));
    // emplace keeps the first entry when a key repeats, so oldest_ names the oldest copy and
    // duplicates_ turns on the slower Reindex path.
    if (!memo->oldest_.emplace(memo->keys_.back(), std::prev(memo->keys_.end())).second) {
      memo->duplicates_ = true;
    }
    pos = end;
    // CR, LF and CR LF each end one line; LF followed by CR counts as two ends and gives an empty
    // key.
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  // The heap is measured before and after parsing, so the logged figure is what the key list and
  // map took.
  if (DebugMode) {
    LogLine("Mem: " + IntToStr(heap_before - env->FreeHeap()) + " bytes for announced files list");
  }
  return memo;
}

void NfaMemo::Reindex(const std::string& key) {
  // A linear scan from the oldest end; a key with no copy left is erased from the map.
  for (auto it = keys_.begin(); it != keys_.end(); ++it) {
    if (*it == key) {
      oldest_[key] = it;
      return;
    }
  }
  oldest_.erase(key);
}

bool NfaMemo::Touch(const std::string& key) {
  auto found = oldest_.find(key);
  if (found == oldest_.end()) return false;
  // splice relinks the node, so the iterator in oldest_ stays valid but now names the newest copy;
  // with duplicates, Reindex points it back at the oldest one.
  keys_.splice(keys_.end(), keys_, found->second);
  if (duplicates_) Reindex(key);
  return true;
}

void NfaMemo::Add(const std::string& key, size_t limit) {
  // Drops from the oldest end until there is room, so a memo loaded above a lowered limit shrinks
  // only when a key is added; the empty check ends the loop when limit is 0.
  while (!keys_.empty() && keys_.size() >= limit) {
    std::string dropped = std::move(keys_.front());
    keys_.pop_front();
    if (duplicates_) {
      Reindex(dropped);
    } else {
      oldest_.erase(dropped);
    }
  }
  keys_.push_back(key);
  // From IsNewFile the key is never already in the map, since Add is reached only after Touch
  // failed.
  oldest_.emplace(key, std::prev(keys_.end()));
}

int NfaMemo::Save() const {
  ReplacementFile out;
  // A failed Create returns its code with nothing written.
  if (int rc = out.Create(file_name_)) return rc;
  for (const std::string& key : keys_) out.Write(key + line_end_);
  return out.Commit();
}

bool IsNewFile(NfaMemo* memo, const std::string& download_path, const std::string& file_name) {
  DirEntry found;
  // A file that the list names but the directory lacks gives false and leaves the memo as it was.
  if (GetEnv()->FindFile(download_path + file_name, &found) != kOsOk) return false;
  std::string key = NfaKey(file_name, found.dos_date, found.dos_time);
  if (memo->Touch(key)) return false;
  memo->Add(key, NfaMemoSize);
  return true;
}

void ProcessNewFiles(const std::vector<FileAreaDef*>& scan_list, const std::string& memo_file_name,
                     TOB& announce) {
  std::unique_ptr<NfaMemo> memo = NfaMemo::Load(memo_file_name);
  if (!memo) MemoError(memo_file_name);
  if (LogLevel >= 2) LogLine("> Making new files announces");
  ConsoleLine(GetMessage(kMsgMakingAnnouncements));

  Announcer announcer(scan_list, announce);
  for (FileAreaDef* area : scan_list) {
    ConsoleProgress(*area);
    if (LogLevel >= 3) LogLine("  Announcing " + area->Description);
    FilesList list;
    // An area whose list cannot be opened is skipped; the other areas are still announced.
    if (!OpenAreaFilesList(*area, &list)) continue;
    // A line that names no file is skipped; the list goes on after it.
    for (;;) {
      FileEntry entry;
      if (ReadFileEntry(list, &entry)) {
        if (IsNewFile(memo.get(), area->DownloadPath, entry.FileName)) {
          announcer.AddFileToAnnounce(*area, entry);
        }
      } else if (list.AtEnd()) {
        break;
      }
    }
  }
  // The last part, with fewer than NfaFilesPerMessage files, is posted here.
  if (announcer.pending()) announcer.DumpMessage();
  if (LogLevel >= 2) {
    LogLine("  " + IntToStr(announcer.announced()) + " new files announced.");
    LogLine("< Off new files announces");
  }

  // Keys were still added and moved in memory, so the count logged is what a save would write.
  if (DryRun) {
    // The files announced now would be known to the next run.
    if (LogLevel >= 2) {
      LogLine(GetMessage(kMsgWouldSaveMemo) + " " + memo_file_name + " (" +
              IntToStr(static_cast<int64_t>(memo->KeyCount())) + ")");
    }
  } else if (int rc = memo->Save()) {
    LogOsError(rc);
    MemoError(memo_file_name);
  }
  ClearConsoleLine();
}

}  // namespace kes
