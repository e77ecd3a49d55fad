// The peer programs of the interoperability tests (CrashMail, JamNNTPd, the
// packet tools run by python3; scripts/install-deps.sh installs them).
//
// A test that needs a peer finds it with KES_FIND_PEER; when it is missing
// the test is skipped with a message naming the peer, or fails when the
// environment sets KESTRUNE_REQUIRE_PEERS=1: CI installs every peer, so
// there a missing one is a fault and not a reason to skip.
//
//   std::string crashmail;
//   KES_FIND_PEER(crashmail, "crashmail");
#ifndef KESTRUNE_TESTS_UTIL_PEERS_H_
#define KESTRUNE_TESTS_UTIL_PEERS_H_

#include <gtest/gtest.h>

#include <string>

#include "util/testutil.h"

namespace kes::test {

// KESTRUNE_REQUIRE_PEERS is set to 1.
bool PeersRequired();

}  // namespace kes::test

// Skips the test (or fails it, see above) because the peer described by
// what is missing.  Use in a test body or SetUp.
#define KES_MISSING_PEER(what)                                                              \
  do {                                                                                      \
    if (::kes::test::PeersRequired()) {                                                     \
      FAIL() << "missing peer: " << (what) << " (required by KESTRUNE_REQUIRE_PEERS=1)";    \
    }                                                                                       \
    GTEST_SKIP() << "missing peer: " << (what) << " (scripts/install-deps.sh installs it)"; \
  } while (0)

// path = the peer program (a name looked up in PATH, or a path); when it
// is missing, KES_MISSING_PEER naming it.
#define KES_FIND_PEER(path, program)                            \
  do {                                                          \
    (path) = ::kes::test::FindProgram(program);                 \
    if ((path).empty()) KES_MISSING_PEER(std::string(program)); \
  } while (0)

#endif  // KESTRUNE_TESTS_UTIL_PEERS_H_
