// What every fuzz target shares: the program's own reading code run over an
// in-memory file system (a MemEnv behind a FakeEnv: no disk, a fixed clock,
// a captured console), with the settings, the global lists and the log
// made new for each input.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//     kes::fuzz::Input input;
//     kes::fuzz::Files().Put("/board/areas.bbs", std::string(data, data + size));
//     kes::fuzz::Run([] { kes::ReadAreasBbs("/board/areas.bbs"); });
//     return 0;
//   }
//
// The targets are built with libFuzzer under clang (-DKESTRUNE_FUZZ=ON) and,
// in every build, with replay_main.cc, which feeds them the seed corpus of
// tests/fuzz/corpus.
#ifndef KESTRUNE_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define KESTRUNE_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "util/mem_env.h"

namespace kes::fuzz {

// The in-memory files of the current input.
test::MemEnv& Files();

// One input: starts it afresh (no files but an empty log, open at
// /log/kestrune.log with every line logged, settings at their defaults,
// English, no areas, file areas or filters) and, when it goes, frees all
// of that again, so that an input leaves no memory behind (libFuzzer's leak
// check then runs only where memory is lost).  With KES_FUZZ_SHOW set in
// the environment the log and console of each input are shown on standard
// error at its end.
class Input {
 public:
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
};

// Runs body.  A run that ends (a fatal error, a run-time fault) is one of
// the answers a reader may give to bad input; anything else escapes.
void Run(const std::function<void()>& body);

// Cuts data into count parts: each part but the last is a 4-byte
// little-endian length followed by that many bytes (cut to what is left);
// the last part is the rest.  Missing parts are empty.
std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count);

// The files whose path starts with one of prefixes, with their bytes.
std::map<std::string, std::string> FilesUnder(const std::vector<std::string>& prefixes);

// A message base read as the program reads one: the area SRC of base type
// source_type ('F' *.MSG, 'J' JAM, 'M' Squish, 'H' Hudson: source_path is
// then a board of the base in /hud) at source_path, copied
// by a filter that selects every message into DST, a new area of type
// dest_type (Hudson: board 2 in /hud), with statistics of the messages read.  The files whose paths
// begin with one of read_only (the source's messages, not its last-read
// records) must not change while it is read.  Then a message is added to the source itself
// and, with delete_first, its first message deleted.
void CopyBase(char source_type, const std::string& source_path, char dest_type,
              const std::vector<std::string>& read_only, bool delete_first);

// Ends the process with a message on standard error (libFuzzer reports it
// with the input) when a reader broke one of the rules the targets check.
[[noreturn]] void Broken(const std::string& what);

}  // namespace kes::fuzz

#endif  // KESTRUNE_TESTS_FUZZ_FUZZ_SUPPORT_H_
