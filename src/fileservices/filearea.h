// File areas: their definitions (FILEAREA, LORAFILES, MAXIMUSFILES), the
// scan lists of the file services, selection by tag pattern, and the reader
// of files lists.
#ifndef KESTRUNE_FILESERVICES_FILEAREA_H_
#define KESTRUNE_FILESERVICES_FILEAREA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "areas/msgarea.h"
#include "frame/config_reader.h"
#include "support/text.h"

namespace kes {

struct FileAreaDef {
  virtual ~FileAreaDef() = default;
  std::string Tag;           // upper case, at most 50
  std::string Description;   // case kept, never empty
  std::string ListFile;      // files list path, never empty
  std::string DownloadPath;  // ends with '\' (or with the '/' it was given)
  bool StatsDone = false;    // set by ComputeAreaStats
  int32_t FileCount = 0;
  int64_t TotalSize = 0;  // 64 bits: today's areas easily pass 2 GiB
  int32_t AvgDate = -1;
};

// Owns every file area; the scan lists refer to elements of FileAreas.
extern std::vector<std::unique_ptr<FileAreaDef>> FileAreas;
extern std::vector<FileAreaDef*> AfxScan, NFAScan, AFLScan, FStScan;

std::unique_ptr<FileAreaDef> ParseFileAreaLine(const std::string& line);

// Tag lookup (upper-cased tag, first equal Tag) in any list; -1 when absent.
int FindFileArea(const std::vector<FileAreaDef*>& list, const std::string& tag);
int FindFileArea(const std::vector<std::unique_ptr<FileAreaDef>>& list, const std::string& tag);

// Tags of the areas matching pattern ("TAG", or "PREFIX*"; "*" selects all),
// each once, sorted ascending; empty when nothing matches.
StringList SelectAreasByTag(const std::vector<std::unique_ptr<FileAreaDef>>& list,
                            const std::string& pattern);
StringList SelectAreasByTag(const std::vector<std::unique_ptr<MsgAreaDef>>& list,
                            const std::string& pattern);

// Configuration keywords.
void KeywordFileArea(const std::string& argument);  // case kept
void KeywordLoraFiles(const std::string& upper_argument);
void KeywordMaximusFiles(const std::string& upper_argument);
// AFXSCAN, NFASCAN, AFLSCAN, FSTSCAN, NFAUNSCAN, FSTUNSCAN (keyword upper case).
void KeywordScan(const std::string& keyword, const std::string& upper_argument);

// One file of a files list.
struct FileEntry {
  // The name as the list gives it, without a directory part and trimmed, in
  // its own case: the file is looked up and shown under this name (names of
  // Linux boards are often longer than 8.3).
  std::string FileName;
  // Name and Ext as SplitFileName gives them: compared with the masks of
  // Allfix requests.
  std::string Name;  // 8 characters or more, upper case
  std::string Ext;   // 4 characters or more: the dot and what follows, or 4 blanks
  StringList Desc;
};
constexpr size_t DescWidth = 45;

// A files list open for reading entries.  An entry ends at the first line
// that is not one of its continuation lines; that line is held back here and
// becomes the first line of the next entry.
class FilesList {
 public:
  // Opens path; returns an OS error number (0 = success).
  int Open(const std::string& path);
  // Next physical line (the held-back one first); false at the end.
  bool ReadLine(std::string* line);
  // Holds line back for the next ReadLine.
  void PushBack(const std::string& line);
  // No line left.
  bool AtEnd();
  const std::string& name() const { return file_.name(); }

 private:
  TextFile file_;
  std::string pending_;
  bool has_pending_ = false;
};

// Next entry of a files list; false at the end or when the next line names
// no file (that line is consumed: AtEnd() tells the two apart).
bool ReadFileEntry(FilesList& list, FileEntry* entry);
// Normalises a file name or mask for matching: upper case, without a
// directory or drive part; Name is the text before the first dot, Ext the
// first dot and the rest.  A part that ends in '*' becomes the text before
// the '*' followed by '?' (at least one); padding to 8 for Name and 4 for
// Ext is '?' after a '*', blanks otherwise.  Parts longer than that are kept
// whole: "UNARC17.EXE" gives "UNARC17 " ".EXE", "ARJ*.*" gives "ARJ?????"
// ".???", "linux-6.1.tar.gz" gives "LINUX-6 " ".1.TAR.GZ", and
// "ABCDEFGHIJ*" gives "ABCDEFGHIJ?".
void SplitFileName(const std::string& text, std::string* name, std::string* ext);
// text trimmed, without a directory or drive part, case kept.
std::string BareFileName(const std::string& text);

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_FILEAREA_H_
