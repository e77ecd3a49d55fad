/*
 * Only the exact value "1" of KESTRUNE_REQUIRE_PEERS makes peers required.
 */
#include "util/peers.h"

#include <stdlib.h>

#include <cstring>

namespace kes::test {

bool PeersRequired() {
  const char* v = getenv("KESTRUNE_REQUIRE_PEERS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace kes::test
