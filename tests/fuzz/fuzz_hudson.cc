// Hudson bases: the files of a base whose board 1 is read by the filter
// engine and copied into an area of each other format, then added to and
// its first message deleted.  data[0] chooses the destination's format;
// then MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS, MSGTXT.BBS,
// LASTREAD.BBS and ECHOMAIL.BBS (fuzz_support.h, Parts).
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kes::fuzz::Input input;
  static const char kTypes[] = {'F', 'J', 'M'};
  const char dest = kTypes[data[0] % 3];
  static const char* const kNames[] = {"msginfo.bbs", "msgidx.bbs",   "msgtoidx.bbs",
                                       "msghdr.bbs",  "msgtxt.bbs",   "lastread.bbs",
                                       "echomail.bbs"};
  std::vector<std::string> parts = kes::fuzz::Parts(data + 1, size - 1, 7);
  kes::test::MemEnv& files = kes::fuzz::Files();
  for (size_t i = 0; i < 7; ++i) {
    // An empty part stands for a missing file (the last two often are).
    if (!parts[i].empty() || i < 5) files.Put(std::string("/hud/") + kNames[i], parts[i]);
  }
  // Reading never touches the index, the headers or the texts.
  kes::fuzz::CopyBase('H', "1", dest,
                      {"/hud/msgidx.bbs", "/hud/msgtoidx.bbs", "/hud/msghdr.bbs", "/hud/msgtxt.bbs"},
                      true);
  return 0;
}
