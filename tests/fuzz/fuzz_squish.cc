// Squish bases: the .sqd, .sqi and .sql of a source area, read by the filter
// engine and copied into an area of each format, then added to and its
// first message deleted.  data[0] chooses the destination's format; then
// the three files (fuzz_support.h, Parts).
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kes::fuzz::Input input;
  static const char kTypes[] = {'F', 'J', 'M', 'H'};
  const char dest = kTypes[data[0] % 4];
  std::vector<std::string> parts = kes::fuzz::Parts(data + 1, size - 1, 3);
  kes::test::MemEnv& files = kes::fuzz::Files();
  files.Put("/src/area.sqd", parts[0]);
  files.Put("/src/area.sqi", parts[1]);
  files.Put("/src/area.sql", parts[2]);
  // Reading never touches the data or the index.
  kes::fuzz::CopyBase('M', "/src/area", dest, {"/src/area.sqd", "/src/area.sqi"}, true);
  return 0;
}
