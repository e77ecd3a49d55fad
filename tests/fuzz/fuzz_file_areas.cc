// The file-area files: Lora SYSFILE.DAT, Maximus FILEAREA.CTL, and files
// lists as the listing, the statistics and the Allfix search read them.
// The first byte chooses; the rest is the file.
#include <string>

#include "fileservices/allfix.h"
#include "fileservices/allfix_request.h"
#include "fileservices/filearea.h"
#include "fileservices/listing.h"
#include "fileservices/templates.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no byte to choose a reader with, so nothing is read.
  if (size == 0) return 0;
  kes::fuzz::Input input;
  // The first byte picks the reader modulo 3; for example 4 gives 1, the Maximus FILEAREA.CTL
  // reader, and 5 gives 2, the files list.
  const uint8_t kind = data[0] % 3;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  kes::test::MemEnv& files = kes::fuzz::Files();
  // These two files are put before any reader runs, whichever case is chosen.
  files.Put("/board/files/unarc.zip", "PK");
  files.Put("/board/files/readme.txt", "text");
  kes::fuzz::Run([&] {
    switch (kind) {
      case 0:
        files.Put("/board/sysfile.dat", bytes);
        kes::KeywordLoraFiles("/BOARD/SYSFILE.DAT");
        break;
      case 1:
        files.Put("/board/filearea.ctl", bytes);
        kes::KeywordMaximusFiles("/BOARD/FILEAREA.CTL");
        break;
      default: {
        files.Put("/board/files/files.bbs", bytes);
        kes::KeywordFileArea("FILES \"The files\" /board/files/files.bbs /board/files/");
        kes::FileAreaDef* area = kes::FileAreas.front().get();
        // Adding the area to AFLScan is what lets the listing below include it.
        kes::AFLScan.push_back(area);
        kes::ComputeAreaStats(area);
        kes::AfxRequest request;
        std::string summary;
        // The area is searched only when the request text is accepted; otherwise the listing still
        // runs.
        if (kes::AnalyzeRequest("unarc*.* OR /archiver AND \"text\"", 255, &request, &summary)) {
          kes::SearchArea(*area, request);
        }
        kes::MakeAllFilesListing("/board/allfiles.txt", kes::AFLScan);
        break;
      }
    }
  });
  return 0;
}
