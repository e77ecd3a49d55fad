// The all-files listing: a text file listing every file of the areas of
// AFLScan, area by area, in the entry layout of Allfix answers, framed by
// AFLFILEHDR and AFLFILEFTR, each area by AFLAREAHDR and AFLAREAFTR.
#ifndef KESTRUNE_FILESERVICES_LISTING_H_
#define KESTRUNE_FILESERVICES_LISTING_H_

#include <string>
#include <vector>

#include "fileservices/filearea.h"

namespace kes {

// Writes the listing file anew (CR LF line ends): nothing at all when
// scan_list is empty.  The new listing is written beside the old one and
// replaces it only once complete, so a BBS serving it never sees it half
// written; a listing that cannot be written is fatal ("Can not create files
// listing (<file>) : <code>") and leaves the old one as it was.  An area
// whose files list cannot be opened gets its header only, with a warning;
// an area's listing ends at a line that names no file.  A dry run writes
// nothing and logs how many lines it would have written.
void MakeAllFilesListing(const std::string& file_name, const std::vector<FileAreaDef*>& scan_list);

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_LISTING_H_
