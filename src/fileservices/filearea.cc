/*
 * Reads file-area definitions from three sources: the program's own keyword lines, a Lora
 * SYSFILE.DAT and a Maximus FILEAREA.CTL. All three are turned into the same definition line and
 * parsed by ParseFileAreaLine into the owning FileAreas list. The scan keywords then pick areas by
 * tag pattern into the AfxScan, NFAScan, AFLScan and FStScan pointer lists. FilesList reads a
 * files list with one line of push-back, which ReadFileEntry uses to stop at the first line of the
 * next entry. SplitFileName normalises names into 8- and 4-column parts.
 */
#include "fileservices/filearea.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "platform/env.h"
#include "support/coding.h"
#include "support/text.h"

namespace kes {

// FileAreas owns the areas, and the scan lists point into it. Growing FileAreas moves only the
// unique_ptrs, not the areas, so those pointers stay valid.
std::vector<std::unique_ptr<FileAreaDef>> FileAreas;
// KeywordFileArea puts each area it defines into AfxScan directly. Areas reach the other lists,
// and imported areas reach any list, only through KeywordScan.
std::vector<FileAreaDef*> AfxScan, NFAScan, AFLScan, FStScan;

namespace {


// One record of a Lora SYSFILE.DAT.  Only the four texts below are used;
// each is NUL-terminated inside its field.
constexpr size_t kLoraRecordSize = 640;
constexpr size_t kLoraNameOffset = 0;
constexpr size_t kLoraNameSize = 112;
constexpr size_t kLoraDownloadOffset = 112;
constexpr size_t kLoraDownloadSize = 40;
constexpr size_t kLoraListOffset = 152;
constexpr size_t kLoraListSize = 83;
constexpr size_t kLoraTagOffset = 235;
// The tag field runs from offset 235 to the end of the 640-byte record.
constexpr size_t kLoraTagSize = kLoraRecordSize - kLoraTagOffset;

struct LoraFileArea {
  std::string name;
  std::string download;
  std::string list;
  std::string tag;
};

// Decodes one SYSFILE.DAT record; false when the buffer is not a whole record.
bool DecodeLoraFileArea(const uint8_t* p, size_t size, LoraFileArea* area) {
  // A short read at the end of the file gives fewer bytes and is rejected here.
  if (size != kLoraRecordSize) return false;
  area->name = DecodeFixedText(p + kLoraNameOffset, kLoraNameSize);
  area->download = DecodeFixedText(p + kLoraDownloadOffset, kLoraDownloadSize);
  area->list = DecodeFixedText(p + kLoraListOffset, kLoraListSize);
  area->tag = DecodeFixedText(p + kLoraTagOffset, kLoraTagSize);
  return true;
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// The debug and level-3 trace of an area read from another program's file.
void LogAreaDefinition(const FileAreaDef& area) {
  LogLine("  File area : " + PadRight(area.Tag, 20) + PadRight(area.Description, 40) +
          PadRight(area.ListFile, 40) + PadRight(area.DownloadPath, 40));
}

// The definition line that ParseFileAreaLine reads, built from the parts of
// an area found in another program's file.
std::string ComposeAreaLine(const std::string& tag, const std::string& description,
                            const std::string& list, const std::string& download) {
  return tag + " \"" + description + "\" " + list + " " + download;
}

template <typename AreaPtr>
StringList SelectTags(const std::vector<AreaPtr>& list, const std::string& pattern) {
  StringList tags;
  // A trailing '*' turns the pattern into a prefix match: "UT*" matches UTILS, and "*" alone
  // matches every tag. Any other pattern must equal the tag exactly.
  bool prefix = !pattern.empty() && pattern.back() == '*';
  std::string stem = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
  for (const auto& area : list) {
    const std::string& tag = area->Tag;
    if (prefix ? tag.starts_with(stem) : tag == stem) tags.push_back(tag);
  }
  // std::string compares its bytes as unsigned characters.
  std::sort(tags.begin(), tags.end());
  // After sorting, duplicates are adjacent, and unique removes them.
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

template <typename AreaPtr>
int FindTag(const std::vector<AreaPtr>& list, const std::string& tag) {
  // Tags are stored upper-case by ParseFileAreaLine, so the wanted tag is upper-cased too. The
  // result is the index of the first match, or -1.
  std::string wanted = UpperCase(tag);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->Tag == wanted) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::unique_ptr<FileAreaDef> ParseFileAreaLine(const std::string& line) {
  if (DebugMode) LogLine("  \xAE" + line + "\xAF");
  auto area = std::make_unique<FileAreaDef>();
  std::string rest;
  // The tag is everything before the first blank, cut to kMaxTagLength. The rest must then begin
  // with the opening quote of the description.
  SplitAt(line, &area->Tag, &rest, ' ', kMaxTagLength);
  area->Tag = UpperCase(area->Tag);
  if (rest.empty() || rest[0] != '"') {
    FatalError(GetMessage(kMsgMissingQuote) + " " + GetMessage(kMsgInFileAreaDesc));
  }
  rest.erase(0, 1);
  // Without a closing quote the whole rest is the description and nothing
  // is left for the other fields.
  SplitAt(rest, &area->Description, &rest, '"');
  SplitAt(rest, &area->ListFile, &rest, ' ');
  area->DownloadPath = rest;
  // A separator is added if missing, so file names can be appended to the path directly.
  if (!area->DownloadPath.empty() && !EndsWithSeparator(area->DownloadPath)) {
    area->DownloadPath += '\\';
  }
  // The description, the list file and the download path are all required. A missing field is
  // fatal.
  if (area->Description.empty() || area->ListFile.empty() || area->DownloadPath.empty()) {
    FatalError(GetMessage(kMsgBadFileArea));
  }
  area->StatsDone = false;
  return area;
}

int FindFileArea(const std::vector<FileAreaDef*>& list, const std::string& tag) {
  return FindTag(list, tag);
}

int FindFileArea(const std::vector<std::unique_ptr<FileAreaDef>>& list, const std::string& tag) {
  return FindTag(list, tag);
}

StringList SelectAreasByTag(const std::vector<std::unique_ptr<FileAreaDef>>& list,
                            const std::string& pattern) {
  return SelectTags(list, pattern);
}

StringList SelectAreasByTag(const std::vector<std::unique_ptr<MsgAreaDef>>& list,
                            const std::string& pattern) {
  return SelectTags(list, pattern);
}

void KeywordFileArea(const std::string& argument) {
  std::unique_ptr<FileAreaDef> area = ParseFileAreaLine(argument);
  // The pointer is taken before ownership moves into FileAreas; it stays valid because the area
  // itself does not move.
  AfxScan.push_back(area.get());
  FileAreas.push_back(std::move(area));
}

void KeywordLoraFiles(const std::string& upper_argument) {
  std::string name = upper_argument.substr(0, kMaxPathLength);
  if (LogLevel >= 2) LogLine("> Processing Lora SYSFILE.DAT (" + name + ")");
  std::unique_ptr<File> file;
  // Failing to open the file is fatal.
  if (GetEnv()->OpenFile(name, OpenMode::kReadWrite, &file) != 0) {
    FatalError(GetMessage(kMsgCantOpenFile) + " (" + name + ")");
  }
  uint8_t record[kLoraRecordSize];
  for (;;) {
    size_t got = 0;
    // A read error or end of file ends the loop.
    if (file->Read(record, sizeof record, &got) != 0 || got == 0) break;
    LoraFileArea lora;
    if (!DecodeLoraFileArea(record, got, &lora)) {
      // A cut file: the incomplete record at its end names no usable area.
      LogLine("WARNING : incomplete record at the end of SYSFILE.DAT ignored (" + name + ")");
      break;
    }
    // The tag is trimmed, upper-cased and cut, and bytes below 33 become '_'. This keeps the tag
    // one blank-free word, which ParseFileAreaLine needs because it ends the tag at the first
    // blank.
    std::string tag = UpperCase(Trim(lora.tag)).substr(0, kMaxTagLength);
    for (char& c : tag) {
      if (static_cast<unsigned char>(c) < 33) c = '_';
    }
    if (tag.empty()) {
      LogLine("  WARNING : skipped file area without tagname : " + lora.name);
      continue;
    }
    // A tag that is already defined, by any source, is fatal.
    if (FindFileArea(FileAreas, tag) >= 0) {
      FatalError(GetMessage(kMsgDuplicateSysFile) + " (" + name + " : " + tag + ")");
    }
    std::string download = Trim(lora.download);
    std::string list = Trim(lora.list);
    // Without a list file, the list defaults to Files.BBS in the download path, e.g. C:\FILES
    // becomes C:\FILES\Files.BBS.
    if (list.empty()) {
      list = download;
      if (!list.empty() && !EndsWithSeparator(list)) list += '\\';
      list += "Files.BBS";
    }
    std::unique_ptr<FileAreaDef> area =
        ParseFileAreaLine(ComposeAreaLine(tag, Trim(lora.name), list, download));
    if (LogLevel >= 3) LogAreaDefinition(*area);
    FileAreas.push_back(std::move(area));
  }
  file.reset();
  if (LogLevel >= 2) LogLine("< End of SYSFILE.DAT");
}

void KeywordMaximusFiles(const std::string& upper_argument) {
  std::string name = upper_argument.substr(0, kMaxPathLength);
  if (LogLevel >= 2) LogLine("> Processing Maximus FILEAREA.CTL (" + name + ")");
  TextFile file;
  if (file.Open(name) != 0) FatalError(GetMessage(kMsgCantOpenFile) + " (" + name + ")");
  // The line counter is set to 0 for this file's lines and restored afterwards, so reading resumes
  // with the configuration's own line numbers.
  int32_t saved_line_no = ConfigLineNo;
  ConfigLineNo = 0;

  std::string keyword, argument;
  ReadConfigLine(file, &keyword, &argument, '%');
  // An empty keyword ends the reading. Lines outside an AREA block are skipped.
  while (!keyword.empty()) {
    if (keyword != "AREA") {
      ReadConfigLine(file, &keyword, &argument, '%');
      continue;
    }
    std::string tag = argument.substr(0, kMaxTagLength);
    std::string description, download, list;
    for (;;) {
      ReadConfigLine(file, &keyword, &argument, '%');
      // A block ends at END or at the end of the file. The last FILEINFO, DOWNLOAD or FILELIST
      // seen in the block wins.
      if (keyword.empty() || keyword == "END") break;
      if (keyword == "FILEINFO") {
        description = ConfigArgument;
      } else if (keyword == "DOWNLOAD") {
        download = ConfigArgument;
        if (!download.empty() && !EndsWithSeparator(download)) download += '\\';
      } else if (keyword == "FILELIST") {
        list = ConfigArgument;
      }
    }
    // The download path already ends with a separator here, so Files.BBS is appended directly.
    if (list.empty()) list = download + "Files.BBS";
    std::unique_ptr<FileAreaDef> area =
        ParseFileAreaLine(ComposeAreaLine(tag, description, list, download));
    if (LogLevel >= 3) LogAreaDefinition(*area);
    FileAreas.push_back(std::move(area));
    // After END, the next line is read to continue the outer loop. At the end of the file the
    // keyword is already empty and the loop stops.
    if (!keyword.empty()) ReadConfigLine(file, &keyword, &argument, '%');
  }

  ConfigLineNo = saved_line_no;
  if (LogLevel >= 2) LogLine("< End of FileArea.Ctl");
}

void KeywordScan(const std::string& keyword, const std::string& upper_argument) {
  struct ScanKeyword {
    const char* keyword;
    std::vector<FileAreaDef*>* list;
    bool unscan;
    int error;
    const char* log_prefix;
  };
  // Each keyword names its target list. The unscan entries remove matching areas; the others add
  // those not yet present.
  static const ScanKeyword kScanKeywords[] = {
      {"AFXSCAN", &AfxScan, false, kMsgBadAfxScan, "AfxScan "},
      {"NFASCAN", &NFAScan, false, kMsgBadNfaScan, "NFAScan "},
      {"NFAUNSCAN", &NFAScan, true, kMsgNothingToUnscan, nullptr},
      {"AFLSCAN", &AFLScan, false, kMsgUnknowFileAreas, "AFLScan "},
      {"FSTSCAN", &FStScan, false, kMsgUnknownFileAreas, "FStScan "},
      {"FSTUNSCAN", &FStScan, true, kMsgNothingToUnscan, nullptr},
  };
  const ScanKeyword* scan = nullptr;
  for (const ScanKeyword& k : kScanKeywords) {
    if (keyword == k.keyword) scan = &k;
  }
  if (scan == nullptr) FatalError(GetMessage(kMsgCantHappen));

  // The pattern is matched against every defined area. No match at all is fatal, with the
  // keyword's own message.
  StringList tags = SelectAreasByTag(FileAreas, upper_argument);
  if (tags.empty()) FatalError(GetMessage(scan->error));
  std::vector<FileAreaDef*>& list = *scan->list;
  for (const std::string& tag : tags) {
    int in_list = FindFileArea(list, tag);
    if (scan->unscan) {
      if (in_list >= 0) {
        list.erase(list.begin() + in_list);
      } else {
        // Unscanning an area that is not in the list is reported on the console and the run
        // continues.
        GetEnv()->ConsoleWrite("Can't unscan " + tag + "\n");
      }
    } else if (in_list < 0) {
      int index = FindFileArea(FileAreas, tag);
      if (index < 0) continue;
      if (LogLevel >= 3) LogLine(scan->log_prefix + tag);
      list.push_back(FileAreas[index].get());
    }
  }
}

// ---- files lists ----

int FilesList::Open(const std::string& path) {
  // Clearing the pushed-back line keeps a reused FilesList from returning a line of the previous
  // file.
  has_pending_ = false;
  pending_.clear();
  return file_.Open(path);
}

bool FilesList::ReadLine(std::string* line) {
  // A pushed-back line is returned before the file is read again. Only one line is held, so a
  // second PushBack replaces the first.
  if (has_pending_) {
    has_pending_ = false;
    line->swap(pending_);
    pending_.clear();
    return true;
  }
  return file_.ReadRawLine(line);
}

void FilesList::PushBack(const std::string& line) {
  pending_ = line;
  has_pending_ = true;
}

// The list is not at its end while a pushed-back line is waiting.
bool FilesList::AtEnd() { return !has_pending_ && file_.AtEnd(); }

bool ReadFileEntry(FilesList& list, FileEntry* entry) {
  std::string line;
  if (!list.ReadLine(&line)) return false;
  std::string file_name, first_desc;
  // The name runs up to the first blank; the rest of the line is the first description line.
  SplitAt(line, &file_name, &first_desc, ' ');
  SplitFileName(file_name, &entry->Name, &entry->Ext);
  entry->FileName = BareFileName(file_name);
  entry->Desc.clear();
  // A line without a name, such as a blank one, gives false after being consumed.
  if (Trim(entry->Name).empty()) return false;
  AddLine(&entry->Desc, first_desc);

  // Continuation lines: "> text" adds a description line, empty lines are
  // skipped, anything else starts the next entry.
  while (list.ReadLine(&line)) {
    std::string trimmed = Trim(line);
    if (trimmed.empty()) continue;
    if (trimmed[0] == '>') {
      AddLine(&entry->Desc, trimmed.substr(1));
      continue;
    }
    // The next entry's first line is pushed back, so the next call to ReadFileEntry starts with
    // it.
    list.PushBack(line);
    break;
  }

  // Only a description of a single line longer than DescWidth is wrapped. Descriptions already
  // given on several lines keep their breaks.
  if (entry->Desc.size() == 1 && entry->Desc[0].size() > DescWidth) {
    entry->Desc = WrapText(entry->Desc[0], DescWidth);
  }
  return true;
}

std::string BareFileName(const std::string& text) {
  std::string t = Trim(text);
  // Everything up to the last colon, backslash or slash is dropped, so C:\DL\ONE.ZIP becomes
  // ONE.ZIP.
  size_t sep = t.find_last_of(":\\/");
  if (sep != std::string::npos) t.erase(0, sep + 1);
  return t;
}

void SplitFileName(const std::string& text, std::string* name, std::string* ext) {
  std::string t = UpperCase(BareFileName(text));
  size_t dot = t.find('.');
  // The base is cut at the first dot and then to 8 characters; the extension keeps its dot and 3
  // more characters. So linux-6.1.tar.gz gives LINUX-6 and .1.T.
  std::string base = t.substr(0, std::min(dot, t.size())).substr(0, 8);
  std::string extension = dot == std::string::npos ? std::string() : t.substr(dot, 4);

  auto pad = [](std::string part, size_t width) {
    if (!part.empty() && part.back() == '*') {
      part.pop_back();
      return PadRight(part, width, '?');
    }
    return PadRight(part, width, ' ');
  };
  *name = pad(base, 8);
  *ext = pad(extension, 4);
}

}  // namespace kes
