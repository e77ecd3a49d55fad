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

#include "bases/msgbase.h"

namespace kes {

class TOB {
 public:
  explicit TOB(const std::string& tag);  // Init
  ~TOB() = default;                      // Done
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

}  // namespace kes

#endif  // KESTRUNE_AREAS_TOB_H_
