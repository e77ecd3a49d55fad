// The configuration file: keywords, INCLUDE, filter blocks, text blocks and
// the template fields in them.  The input is the configuration; a few files
// it may name exist beside it.
#include <string>

#include "app/config_file.h"
#include "fileservices/filearea.h"
#include "fileservices/templates.h"
#include "frame/settings.h"
#include "fuzz/fuzz_support.h"

namespace {

void PutBoard() {
  kes::test::MemEnv& files = kes::fuzz::Files();
  files.Put("/board/inc.cfg", "ADDRESS 2:250/99\r\nLOGLEVEL 4\r\n");
  files.Put("/board/areas.bbs", "Origin line\r\n/board/msg/sysop FIDO.SYSOP\r\n");
  files.Put("/board/squish.cfg", "EchoArea SQ.ECHO /board/sq/echo -$\r\n");
  files.Put("/board/files.bbs", "UNARC.ZIP  An unarchiver\r\n           second line\r\n");
  files.Put("/board/files/unarc.zip", "PK");
  files.Put("/board/msg/sysop/1.msg", std::string(190, '\0'));
  files.Put("/board/filearea.ctl", "Area MAX\r\n Download /board/files\r\nEnd\r\n");
  // One Lora message area and one Lora file area.
  std::string sysmsg(512, '\0');
  sysmsg.replace(72, 16, "/board/msg/lora/");
  sysmsg[168] = 1;
  sysmsg.replace(171, 9, "LORA.ECHO");
  files.Put("/board/sysmsg.dat", sysmsg);
  std::string sysfile(640, '\0');
  sysfile.replace(0, 10, "Lora files");
  sysfile.replace(112, 13, "/board/files/");
  sysfile.replace(235, 6, "LFILES");
  files.Put("/board/sysfile.dat", sysfile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kes::fuzz::Input input;
  PutBoard();
  kes::fuzz::Files().Put("/board/kestrune.cfg",
                         std::string(reinterpret_cast<const char*>(data), size));
  kes::fuzz::Run([] {
    kes::ReadConfigFile("/board/kestrune.cfg");
    kes::CheckV128();
    // The text blocks as the services expand them.
    kes::TMessage msg;
    kes::TemplateContext context;
    context.Area = kes::FileAreas.empty() ? nullptr : kes::FileAreas.front().get();
    context.Areas = &kes::AfxScan;
    context.Message = &msg;
    kes::StringList out;
    for (auto* block : {&kes::AfxFoundHdr, &kes::AfxFoundFtr, &kes::StatFtr, &kes::NfaMessageHdr,
                        &kes::NfaMessageFtr, &kes::AflFileHdr, &kes::AflFileFtr, &kes::FstFtr,
                        &kes::FstAreaTpl, &kes::AflAreaHdr, &kes::AflAreaFtr, &kes::AfxAreaTpl}) {
      kes::ExpandBlock(block->get(), context, &out);
    }
  });
  return 0;
}
