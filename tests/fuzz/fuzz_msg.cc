// *.MSG areas: up to seven message files and a last-read file, read by the
// filter engine and copied into an area of each format.  data[0] chooses
// the destination's format, data[1] which of 1.msg..7.msg exist; then the
// last-read file and the seven files (fuzz_support.h, Parts).
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  kes::fuzz::Input input;
  static const char kTypes[] = {'F', 'J', 'M', 'H'};
  const char dest = kTypes[data[0] % 4];
  const uint8_t present = data[1];
  std::vector<std::string> parts = kes::fuzz::Parts(data + 2, size - 2, 8);
  kes::test::MemEnv& files = kes::fuzz::Files();
  files.Put("/src/area/lastread", parts[0]);
  for (int n = 1; n <= 7; ++n) {
    if (present & (1 << (n - 1))) files.Put("/src/area/" + std::to_string(n) + ".msg", parts[n]);
  }
  // The message files are only read; the last-read file is written.
  kes::fuzz::CopyBase('F', "/src/area/", dest, {"/src/area/1", "/src/area/2", "/src/area/3",
                      "/src/area/4", "/src/area/5", "/src/area/6", "/src/area/7"}, false);
  return 0;
}
