// What the file services (Allfix, announcements, file statistics, the
// listing) share: their console lines, the files list of an area opened with its
// warning, and the messages they compose and post.
#ifndef KESTRUNE_FILESERVICES_FILE_SERVICE_H_
#define KESTRUNE_FILESERVICES_FILE_SERVICE_H_

#include <cstddef>
#include <memory>
#include <string>

#include "areas/tob.h"
#include "bases/message.h"
#include "fileservices/filearea.h"

namespace kes {

// Sender and addressee of the messages the file services compose.
inline constexpr const char* kComposedFrom = "Kestrune";
inline constexpr const char* kComposedTo = "All";

constexpr size_t kConsoleWidth = 78;

// text padded to the console width, and a line end.
void ConsoleLine(const std::string& text);
// The area being worked on, over the previous progress line (no line end).
void ConsoleProgress(const FileAreaDef& area);
// Blanks the progress line.
void ClearConsoleLine();

// Opens the files list of area; when it cannot be opened, logs
// "WARNING : Can't open files list file (<list>)" and gives false.
bool OpenAreaFilesList(const FileAreaDef& area, FilesList* list);

// A new message from the program itself: the PID and CHRS control lines,
// the local attribute, the current date, the system's address as origin;
// from, to and subject cut to their fields.
std::unique_ptr<TMessage> ComposedMessage(const std::string& from, const std::string& to,
                                          const std::string& subject);

// Adds msg to the area of tob and records the area as written to.  A refused
// message is fatal ("Could not add message in destination base").  At log
// level 4 the free memory is logged after mem_label.  A dry run logs the
// message (LogWouldPost) before the area's TDryRunBase keeps it.
void PostComposedMessage(TOB& tob, TMessage* msg, const std::string& mem_label);

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_FILE_SERVICE_H_
