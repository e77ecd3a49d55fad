// JAM bases: the .jhr, .jdt, .jdx and .jlr of a source area, read by the
// filter engine and copied into an area of each format, then added to.
// data[0] chooses the destination's format; then the four files
// (fuzz_support.h, Parts).
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kes::fuzz::Input input;
  static const char kTypes[] = {'F', 'J', 'M', 'H'};
  const char dest = kTypes[data[0] % 4];
  std::vector<std::string> parts = kes::fuzz::Parts(data + 1, size - 1, 4);
  kes::test::MemEnv& files = kes::fuzz::Files();
  files.Put("/src/area.jhr", parts[0]);
  files.Put("/src/area.jdt", parts[1]);
  files.Put("/src/area.jdx", parts[2]);
  files.Put("/src/area.jlr", parts[3]);
  // Reading never touches the headers, texts or index, but for an empty
  // .jhr (a creation cut off by a kill), which gets its base header.
  std::vector<std::string> read_only = {"/src/area.jdt", "/src/area.jdx"};
  if (!parts[0].empty()) read_only.push_back("/src/area.jhr");
  kes::fuzz::CopyBase('J', "/src/area", dest, read_only, false);
  return 0;
}
