// Allfix: answering file requests.  Users post a message to ALLFIX in the
// request area (AFXREQAREA) with the request in the subject; each run reads
// the messages that arrived since the last run, searches the files lists of
// the AfxScan areas and posts an answer listing the files found, from
// "KESTRN <address>", in the answer area (AFXANSAREA, by default the request
// area).  A reply to a truncated answer reaches KESTRN <address> and gets
// the next part of the list (the second answer).
#ifndef KESTRUNE_FILESERVICES_ALLFIX_H_
#define KESTRUNE_FILESERVICES_ALLFIX_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bases/message.h"
#include "fileservices/allfix_request.h"
#include "fileservices/filearea.h"
#include "support/text.h"

namespace kes {

// Files listed in a second answer.
constexpr int32_t AfxMaxSecondAnswers = 50;

// The result of one search: the areas searched, in order, each with the
// matching entries kept for the answer.
struct AfxAnswerSet {
  // Searches scan_list for request, drops the first skip matches (across
  // areas) and keeps at most max.  Null when no file is kept.
  static std::unique_ptr<AfxAnswerSet> Make(const std::vector<FileAreaDef*>& scan_list,
                                            const AfxRequest& request, int32_t skip, int32_t max);

  std::vector<FileAreaDef*> Areas;              // not owned
  std::vector<std::vector<FileEntry>> Results;  // one list per element of Areas
  int32_t Found = 0;                            // files kept
  bool Truncated = false;                       // more files match than were kept
  bool FirstAnswer = true;                      // no file was skipped
};

// The entries of area's files list that satisfy request, in list order
// (whether the files exist is not checked); nothing, after a warning in the
// log, when the list cannot be opened.
std::optional<std::vector<FileEntry>> SearchArea(const FileAreaDef& area,
                                                 const AfxRequest& request);

// The body of an answer, line by line, with answer (To already set) as the
// current message of the header and footer templates.  The files are
// listed while the body stays within what a message can hold; the rest are
// left out as if AFXMAXANSWERS had cut them: set->Found and set->Truncated
// are brought in line with what is listed.
StringList AfxAnswerBody(const std::string& summary, bool second_answer, AfxAnswerSet* set,
                         TMessage* answer);

// The service: reads the new messages of AFXREQAREA, answers those
// addressed to this system and sets AfxScanPointer for the end of the run.
// Counts AfxRequestCount and AfxAnswerCount.  An area that cannot be
// opened, a request that cannot be read (except a missing *.MSG file) or an
// answer that cannot be added is fatal.
void ProcessAllfixRequests();

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_ALLFIX_H_
