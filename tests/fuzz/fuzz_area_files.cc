// The area files of other programs: Areas.BBS, Squish.Cfg and Lora
// SysMsg.Dat.  The first byte chooses the reader, the rest is the file.
#include <string>

#include "areas/area_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kes::fuzz::Input input;
  const uint8_t kind = data[0] % 3;
  static const char* const kNames[] = {"/board/areas.bbs", "/board/squish.cfg",
                                       "/board/sysmsg.dat"};
  const std::string name = kNames[kind];
  kes::fuzz::Files().Put(name, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  kes::fuzz::Run([&] {
    switch (kind) {
      case 0:
        kes::ReadAreasBbs(name);
        break;
      case 1:
        kes::ReadSquishCfg(name);
        break;
      default:
        kes::ReadLoraSysMsg(name);
        break;
    }
  });
  return 0;
}
