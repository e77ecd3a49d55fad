// TOB: opens a configured message area by its tag as an open, locked base
// of the right format.  Any failure is fatal, so a TOB always has a usable
// Base.  The destructor releases the base and its lock.
//
// In a dry run (DryRun) Base is a TDryRunBase in front of the real base,
// which keeps every change in memory; a base that does not exist is not
// created but read as an empty one (areas/dry_run_base.h).
#ifndef KESTRUNE_AREAS_TOB_H_
#define KESTRUNE_AREAS_TOB_H_

#include <memory>
#include <string>

#include "areas/msgarea.h"
#include "bases/msgbase.h"

namespace kes {

class TOB {
 public:
  explicit TOB(const std::string& tag);  // Init
  // Done: a Squish base that adds kept under its maximum says in the log
  // how many messages they deleted.
  ~TOB();
  TOB(const TOB&) = delete;
  TOB& operator=(const TOB&) = delete;

  // The area of tag, open and locked, for a caller that can do without it:
  // null, with nothing logged or shown, when the tag is unknown or the base
  // cannot be opened or locked (in a dry run, also when it does not
  // exist).  Creates no base and asks no question.
  static std::unique_ptr<TOB> TryInit(const std::string& tag);

  std::string Tag;                  // as the caller gave it, cut to 50
  std::unique_ptr<TMsgBase> Base;

 private:
  TOB() = default;
};

// Whether a reader of area (the filter engine, the Allfix requests) passes
// over message index that ReadMessage could not give, and goes on with the
// next one.  In a *.MSG area two failures are holes rather than a damaged
// base: a missing file (a reader deleted it, a tosser started above 1),
// passed over silently, and a file shorter than its header (left by a
// writer killed half-way), passed over with a "WARNING : " line naming it.
// Gives true for those, with MsgBErr back at error_before; false for every
// other failure, which stays an error.
bool PassOverUnreadable(const MsgAreaDef& area, int32_t index, uint16_t error_before);

}  // namespace kes

#endif  // KESTRUNE_AREAS_TOB_H_
