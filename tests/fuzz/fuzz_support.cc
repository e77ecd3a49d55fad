/*
 * Builds the shared in-memory world that every fuzz target runs in, and drives the program's own
 * readers over it. One World holds the MemEnv of files and the FakeEnv over it; it is created on
 * first use and never freed. Input clears the global area, filter and file-area lists, the
 * settings, language and files both when it starts and when it ends, and opens a fresh log in
 * between. CopyBase writes a configuration for a copy filter and runs it through Run, so that a
 * ProgramExit ends a run quietly. It then checks with FilesUnder that the read-only source files
 * are unchanged, and adds, deletes and rereads messages in the source; Broken aborts when a check
 * fails.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "app/config_file.h"
#include "areas/msgarea.h"
#include "areas/tob.h"
#include "filters/filter_engine.h"
#include "filters/statistics.h"
#include "fileservices/filearea.h"
#include "filters/filterdef.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "support/coding.h"
#include "util/fake_env.h"

namespace kes::fuzz {

namespace {

struct World {
  test::MemEnv files;
  test::FakeEnv env{&files};
};

World& TheWorld() {
  static World* world = new World;  // never destroyed: the Env stays installed
  return *world;
}

}  // namespace

test::MemEnv& Files() { return TheWorld().files; }

namespace {

void ClearAll(World& w) {
  CloseLog();
  MsgAreas.clear();
  // clear() alone keeps the vector's capacity; shrink_to_fit also gives it back, so no buffer from
  // one input outlives it.
  MsgAreas.shrink_to_fit();
  Filters.clear();
  Filters.shrink_to_fit();
  for (auto* list : {&AfxScan, &NFAScan, &AFLScan, &FStScan}) {
    list->clear();
    list->shrink_to_fit();
  }
  FileAreas.clear();
  FileAreas.shrink_to_fit();
  ResetSettings();
  SetLanguage(Language::kEnglish);
  // Files, captured console, injected failures and recorded calls are all reset, so nothing of one
  // input is seen by the next.
  w.files.Clear();
  w.env.ClearConsole();
  w.env.ClearFailures();
  w.env.ClearCalls();
}

}  // namespace

Input::Input() {
  World& w = TheWorld();
  ClearAll(w);
  // Created empty first, so the log of each input starts with no lines from an earlier one.
  w.files.Put("/log/kestrune.log", "");
  LogFileName = "/log/kestrune.log";
  OpenLog();
  LogLevel = 5;
  DebugMode = true;
}

Input::~Input() {
  World& w = TheWorld();
  // KES_FUZZ_SHOW=1 shows what each input did.
  static const bool show = std::getenv("KES_FUZZ_SHOW") != nullptr;
  std::string log;
  if (show && w.files.Get("/log/kestrune.log", &log)) {
    std::fprintf(stderr, "---- log\n%s---- console\n%s\n", log.c_str(), w.env.console().c_str());
  }
  ClearAll(w);
  // Swapping with an empty string frees LogFileName's buffer, which clear() would keep.
  std::string().swap(LogFileName);
}

void Run(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramExit&) {
  }
}

std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> parts;
  size_t at = 0;
  // Example with count 3 and the bytes 02 00 00 00 'a' 'b' 01 00 00 00 'c' 'd' 'e': part 0 is
  // "ab", part 1 is "c", and the last part is the rest, "de".
  for (size_t i = 0; i + 1 < count; ++i) {
    size_t length = 0;
    if (size - at >= 4) {
      length = DecodeLE32(data + at);
      at += 4;
    } else {
      // With fewer than 4 bytes left, those bytes are dropped, and this part and every later one
      // come out empty.
      at = size;
    }
    // A length beyond what is left is cut to the remaining bytes, so the read never runs past
    // size.
    length = std::min(length, size - at);
    parts.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  parts.emplace_back(reinterpret_cast<const char*>(data + at), size - at);
  return parts;
}

std::map<std::string, std::string> FilesUnder(const std::vector<std::string>& prefixes) {
  std::map<std::string, std::string> out;
  for (auto& [path, bytes] : Files().Files()) {
    for (const std::string& prefix : prefixes) {
      // A path that matches more than one prefix is kept once, because emplace does not replace an
      // existing key.
      if (path.compare(0, prefix.size(), prefix) == 0) out.emplace(path, bytes);
    }
  }
  return out;
}

void CopyBase(char source_type, const std::string& source_path, char dest_type,
              const std::vector<std::string>& read_only, bool delete_first) {
  // Hudson areas, source or destination, are boards of the base in /hud.
  const char* dest_path = dest_type == 'F' ? "/dst/area/" : dest_type == 'H' ? "2" : "/dst/area";
  Files().CreateDirectory("/hud");
  Files().Put("/board/kestrune.cfg",
              std::string("V128OK\r\nADDRESS 2:250/99\r\nHUDSONPATH /hud\r\n") +
                  "AREA SRC \"source\" " +
                  source_type + "E " + source_path + "\r\n" + "AREA DST \"copies\" " + dest_type +
                  "L " + dest_path +
                  "\r\n"
                  "BEGINFILTER\r\n SCAN SRC\r\n TO DST\r\n INCLUDE ORGADDR \"*\"\r\n"
                  " STAT FROM TO SUBJECT PID 3\r\nENDFILTER\r\n");
  if (dest_type == 'F') Files().CreateDirectory("/dst/area");
  if (source_type == 'F') Files().CreateDirectory(source_path);
  Files().CreateDirectory("/dst");
  // Snapshot taken before the filter run, so the comparison below sees any write made by reading.
  const std::map<std::string, std::string> before = FilesUnder(read_only);
  Run([] {
    ReadConfigFile("/board/kestrune.cfg");
    ProcessFilters();
    for (const auto& filter : Filters) WriteStatisticsMessage(*filter);
  });
  if (FilesUnder(read_only) != before) Broken("reading the source changed it");
  Run([&] {
    // If the configuration failed to load there is no SRC area to add to.
    if (MsgAreas.empty()) return;
    TOB source("SRC");
    TMessage msg;
    msg.From = "Fuzz";
    msg.To = "All";
    msg.Subject = "added";
    msg.DateTime = "01 Jan 26  12:00:00";
    msg.Text = "text\r";
    source.Base->AddMessage(&msg);
    if (delete_first) source.Base->DeleteMessage(1);
    // As the filter engine reads: up to the first message that fails (a
    // damaged count may promise billions).
    for (int32_t i = 1; i <= source.Base->MessageCount(); ++i) {
      if (!source.Base->ReadMessage(i)) break;
    }
  });
}

void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
  // abort makes libFuzzer report the current input as a crash.
  std::abort();
}

}  // namespace kes::fuzz
