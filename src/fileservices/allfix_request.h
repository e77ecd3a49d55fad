// Allfix requests: the text a user writes in the subject of a message to
// ALLFIX (file names and masks, words to find in descriptions, AND and OR)
// turned into a list of terms, and the test of one files-list entry against
// those terms.  Nothing in a request is an error: unusable parts are dropped.
#ifndef KESTRUNE_FILESERVICES_ALLFIX_REQUEST_H_
#define KESTRUNE_FILESERVICES_ALLFIX_REQUEST_H_

#include <cstddef>
#include <string>

#include "fileservices/filearea.h"
#include "support/text.h"

namespace kes {

// The first characters of the terms of an AfxRequest.
constexpr char FileSpecMarker = '\x06';  // a file name or mask follows
constexpr char KeywordMarker = '\x0B';   // a word to find in descriptions follows
constexpr char AndMarker = '&';          // before a marker: joined by AND

// The terms of a request, in order, upper case: a marker and its text, with
// AndMarker in front when the term is joined to what precedes it by AND
// (otherwise it is joined by OR).  An unusable request holds the plain line
// "Your request was empty !" instead, so that the summary can quote it.
using AfxRequest = StringList;

// Analyses text: fills *request and *summary (at most max_summary
// characters, e.g. "FileSpec(README) | KeyWord(OS/2 TOOLS) &
// FileSpec(UNARC*.*)") and tells whether the request has a term.  A token
// with fewer than 4 significant characters (letters, digits, '-', '_') is
// dropped, and a following term is no longer joined by AND.  Logs the
// analysis from log level 4.
bool AnalyzeRequest(const std::string& text, size_t max_summary, AfxRequest* request,
                    std::string* summary);

// Whether entry satisfies request.  Terms are evaluated from left to right
// without precedence, from false: AND with the result for a term that has
// AndMarker, OR otherwise; a first term joined by AND to nothing counts as
// joined by OR.  A mask matches when every position of its name and of its
// extension (the dot aside) is '?' or the entry's character; a mask without
// extension matches any extension; a name or extension longer than 8.3 is
// compared whole, and a mask part that ends in '?' accepts any longer
// continuation.  A keyword matches when some description line, upper-cased,
// contains it.  Logs every comparison in debug mode.
bool MatchRequest(const AfxRequest& request, const FileEntry& entry);

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_ALLFIX_REQUEST_H_
