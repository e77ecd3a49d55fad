// New files announcements: the files that appeared in the areas of NFAScan
// since earlier runs are announced in messages of 20 files, and the NFA memo
// remembers the files already announced.
#ifndef KESTRUNE_FILESERVICES_NEW_FILES_H_
#define KESTRUNE_FILESERVICES_NEW_FILES_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "areas/tob.h"
#include "fileservices/filearea.h"
#include "support/text.h"

namespace kes {

constexpr int NfaFilesPerMessage = 20;
constexpr size_t NfaMaxDescLines = 20;

// The key under which the memo remembers a file: the name the files list
// gives, up to its last dot, in upper case (the code-page conversion, as the
// keys of boards whose lists gave 8.3 names in upper case), followed by
// Hex2 of the exclusive-or of the four bytes of the file's packed date and
// time.  UNARC17.EXE with a stamp whose bytes XOR to 0x3C: UNARC173C.  At
// most 255 characters.
std::string NfaKey(const std::string& file_name, uint16_t dos_date, uint16_t dos_time);

// The keys of the files announced, oldest first, and the memo file they are
// kept in between runs: a text file, one key per line.
class NfaMemo {
 public:
  // Reads the memo file.  A file that does not exist is created empty (CR LF
  // line ends from then on); one that exists is read whole, CR LF or LF
  // alike, and kept with the line ends it has.  nullptr when the file exists
  // but cannot be opened or read, or cannot be created; the log then has
  // "OS Error code is " and the code.  Keys longer than 255 characters are
  // cut.
  static std::unique_ptr<NfaMemo> Load(const std::string& file_name);

  // When key is in the memo, moves it to the newest end (the first equal key
  // from the oldest) and gives true.
  bool Touch(const std::string& key);
  // Appends key as the newest, first dropping the oldest keys while limit
  // keys or more are kept.
  void Add(const std::string& key, size_t limit);

  // Writes every key, oldest first, to a temporary file that then replaces
  // the memo file: a failure leaves the memo file as it was.  Returns an OS
  // error number (0 = written).
  int Save() const;

  StringList Keys() const { return StringList(keys_.begin(), keys_.end()); }
  size_t KeyCount() const { return keys_.size(); }
  const std::string& FileName() const { return file_name_; }
  // Line end of the memo file: "\r\n" or "\n".
  const std::string& LineEnd() const { return line_end_; }

 private:
  explicit NfaMemo(const std::string& file_name) : file_name_(file_name) {}
  // Makes oldest_ name the first occurrence of key again after the one it
  // named moved or went (only when the memo file held a key twice).
  void Reindex(const std::string& key);

  std::string file_name_;
  std::string line_end_ = "\r\n";
  std::list<std::string> keys_;
  // Each key's first occurrence from the oldest end: the lookups of a run
  // over thousands of files stay cheap.
  std::unordered_map<std::string, std::list<std::string>::iterator> oldest_;
  bool duplicates_ = false;
};

// Whether the file that the files list names file_name, in download_path,
// is new: it exists (found in any case) and its key is not in the memo.  A
// new file's key is added (at most NFAMEMOSIZE keys are kept); a known key
// moves to the newest end; a missing file changes nothing.
bool IsNewFile(NfaMemo* memo, const std::string& download_path, const std::string& file_name);

// The service: announces the new files of the areas of scan_list in the area
// of announce (NFASUBJECT and the part number as subject, NFAMESSAGEHDR and
// NFAMESSAGEFTR around the entries), counts them in NewFilesAnnounced and
// saves the memo.  A memo that cannot be loaded or saved, or a refused
// message, is fatal; an unreadable files list is a warning.  A dry run logs
// each file it would announce and the memo it would save, and saves nothing.
void ProcessNewFiles(const std::vector<FileAreaDef*>& scan_list, const std::string& memo_file_name,
                     TOB& announce);

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_NEW_FILES_H_
