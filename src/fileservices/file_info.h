// The lines that describe one file of a files list, as Allfix answers, new
// files announcements and the all-files listing show it:
//
//   UNARC17.EXE  12/03/95 - 198 kb   Unpacker for OS/2
//                                    second description line
//
// the name padded to 13 columns, the date and size (or "<Missing>") padded
// to 20, then the description lines cut to DescWidth.
#ifndef KESTRUNE_FILESERVICES_FILE_INFO_H_
#define KESTRUNE_FILESERVICES_FILE_INFO_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "fileservices/filearea.h"
#include "support/text.h"

namespace kes {

constexpr size_t kFileNameColumn = 13;
constexpr size_t kFileInfoColumn = 20;

// A byte count with the catalogue's byte unit: "198 kb", "12 Mb", "512 b".
std::string SizeText(int64_t bytes);

// "<date> - <size>" of the file at path, adding its size to *total_size; the
// catalogue's "<Missing>" when there is no such regular file (logged in
// debug mode with the system's error code).
std::string FileInfoText(const std::string& path, int64_t* total_size);

// The name column of an entry: the name as the list gives it, padded to 13;
// a longer name is followed by one blank so that it never runs into the date.
std::string FileNameColumn(const FileEntry& entry);

// Description text from a files list, fit for a message or a listing: bytes
// below 32 become blanks, so that a list cannot add control lines or line
// breaks of its own.
std::string CleanDescription(const std::string& text);

// The lines of one entry: the first line, then description lines 2 up to
// max_desc_lines (all of them with SIZE_MAX) indented by 33 blanks.  The
// file is looked up in area.DownloadPath; its size is added to *total_size.
StringList FileEntryLines(const FileAreaDef& area, const FileEntry& entry,
                          size_t max_desc_lines, int64_t* total_size);

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_FILE_INFO_H_
