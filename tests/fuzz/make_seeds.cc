// Writes the message-base seeds of the fuzz corpus with the program's own
// base code, over the in-memory file system: sound *.MSG, JAM, Squish and
// Hudson areas of a few messages, each in the input layout of its target, once
// per destination format.  Run by hand when the layouts change:
//   build/fuzz_make_seeds tests/fuzz/corpus
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bases/hudson/hudson_base.h"
#include "bases/jam/jam_base.h"
#include "bases/msg/msg_base.h"
#include "bases/squish/squish_base.h"
#include "support/coding.h"
#include "util/fake_env.h"
#include "util/mem_env.h"

namespace {

using kes::TMessage;

// Three messages that differ in sender, recipient (the second goes to Sysop), origin node, the
// last digit of the seconds and body length (40, 80 and 120 'x' characters), all with the same
// kludges.
std::vector<TMessage> Messages() {
  std::vector<TMessage> out;
  for (int i = 1; i <= 3; ++i) {
    TMessage m;
    m.From = "Sender " + std::to_string(i);
    m.To = i == 2 ? "Sysop" : "All";
    m.Subject = "Subject " + std::to_string(i);
    m.DateTime = "05 Mar 26  10:20:3" + std::to_string(i);
    m.OrigZone = 2;
    m.OrigNet = 250;
    m.OrigNode = static_cast<uint16_t>(i);
    m.DestZone = 2;
    m.DestNet = 250;
    m.DestNode = 99;
    m.Attr = 0x0100;
    m.AddKludge("AREA:FIDO.SYSOP");
    m.AddKludge("PID: Seed 1.0");
    m.AddKludge("REPLY: 2:250/1 12345678");
    m.AddKludge("TZUTC: 0100");
    m.AddKludge("SEEN-BY: 250/1 2 3");
    m.AddKludge("PATH: 250/1");
    m.Text = "Line one of message " + std::to_string(i) + "\r" + std::string(i * 40, 'x') + "\r";
    out.push_back(m);
  }
  return out;
}

// The 4-byte length and bytes of every part but the last, then the last.
std::string Pack(const std::vector<std::string>& parts) {
  std::string out;
  // Example: {"ab", "c", "de"} packs to 02 00 00 00 'a' 'b' 01 00 00 00 'c' 'd' 'e', which Parts
  // with a count of 3 splits back into the same three strings.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 < parts.size()) {
      uint8_t len[4];
      kes::EncodeLE32(len, static_cast<uint32_t>(parts[i].size()));
      out.append(reinterpret_cast<char*>(len), 4);
    }
    out += parts[i];
  }
  return out;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  // Prints each seed's path and size so that a run by hand shows what it wrote.
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1];
  kes::test::MemEnv mem;
  kes::test::FakeEnv env(&mem);

  // Each base gets its own directory in the in-memory file system, and none of it touches the disk
  // until Write.
  for (const char* dir : {"/m", "/j", "/s", "/h"}) mem.CreateDirectory(dir);
  {
    // Each base is created in its own block, so it is destroyed before its files are read back
    // below.
    auto base = kes::TFidoBase::Init("/m/", 2);
    for (TMessage m : Messages()) base->AddMessage(&m);
    base->SetLastRead(1);
  }
  {
    auto base = kes::TJamBase::Init("/j/area", 0x1234, 1);
    base->Lock();
    for (TMessage m : Messages()) base->AddMessage(&m);
    base->GetLastRead();
    base->SetLastRead(1);
    base->Unlock();
  }
  {
    kes::CreateSquishBase("/s/area", 0, 100, 60);
    auto base = kes::TSquishBase::Init("/s/area", 2);
    for (TMessage m : Messages()) base->AddMessage(&m);
    base->DeleteMessage(2);  // a free frame
    // Adding a copy of the first message after the deletion leaves three active messages.
    TMessage m = Messages()[0];
    base->AddMessage(&m);
    base->SetLastRead(1);
  }
  {
    auto base = kes::THudsonBase::Init("/h", 1, 2, 1);
    // A second board of the same base gets one message, so the seed base holds another board's
    // message besides the source's.
    auto other = kes::THudsonBase::Init("/h", 3, 2, 0);
    base->Lock();
    for (TMessage m : Messages()) base->AddMessage(&m);
    TMessage m = Messages()[1];
    other->AddMessage(&m);
    base->DeleteMessage(2);
    base->SetLastRead(1);
    base->Unlock();
  }
  auto get = [&](const std::string& path) {
    std::string bytes;
    // The result of Get is ignored, so a file that was never written packs as an empty part.
    mem.Get(path, &bytes);
    return bytes;
  };
  // dest becomes the first byte of each seed; in the Squish target, data[0] % 4 makes 0 to 3 pick
  // the F, J, M and H destinations.
  for (char dest = 0; dest < 4; ++dest) {
    const std::string d(1, dest);
    const std::string suffix = std::to_string(static_cast<int>(dest));
    Write(corpus + "/msg/three-" + suffix,
          d + "\x07" + Pack({get("/m/lastread"), get("/m/1.msg"), get("/m/2.msg"),
                              get("/m/3.msg"), "", "", "", ""}));
    Write(corpus + "/jam/three-" + suffix,
          d + Pack({get("/j/area.jhr"), get("/j/area.jdt"), get("/j/area.jdx"),
                    get("/j/area.jlr")}));
    Write(corpus + "/squish/three-" + suffix,
          d + Pack({get("/s/area.sqd"), get("/s/area.sqi"), get("/s/area.sql")}));
    // Hudson seeds are written only for the first three destination values.
    if (dest < 3) {
      Write(corpus + "/hudson/three-" + suffix,
            d + Pack({get("/h/msginfo.bbs"), get("/h/msgidx.bbs"), get("/h/msgtoidx.bbs"),
                      get("/h/msghdr.bbs"), get("/h/msgtxt.bbs"), get("/h/lastread.bbs"),
                      get("/h/echomail.bbs")}));
    }
  }
  // A gap, a message cut inside its header and an empty one.
  std::string cut = get("/m/2.msg").substr(0, 100);
  // Here the last-read file comes first, then message 1, an empty part, message 2 cut to its first
  // 100 bytes, another empty part and message 3.
  Write(corpus + "/msg/damaged",
        std::string("\0\x1d", 2) +
            Pack({get("/m/lastread"), get("/m/1.msg"), "", cut, "", get("/m/3.msg"), "", ""}));
  return 0;
}
