#!/usr/bin/env bash
# Benchmark of the filter runs (run by hand; not part of the tests).
#
#   bash bench/run.sh [bench.py options]      e.g. --runs 5, --parts msg,jam,hudson
#
# Installs what is missing (CrashMail is the peer it is compared with),
# builds a Release binary in build-bench and runs bench/bench.py, which
# builds a 20,000-message board with scripts/make-board.py, times the *.MSG,
# Squish, JAM and Hudson runs beside `cp -r` and CrashMail, and prints a Markdown
# table with the targets met or missed.  About 2 to 4 minutes on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2
# GNU time reports the peak memory of each run.
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -q >&2
  $SUDO apt-get install -y -q time >&2
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF >&2
cmake --build build-bench --target kestrune -j2 >&2

changed=""
git diff --quiet HEAD -- src CMakeLists.txt 2>/dev/null || changed=" + uncommitted changes in src/"
echo "kestrune $(git rev-parse --short HEAD 2>/dev/null || echo '?')$changed, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
python3 bench/bench.py --kestrune build-bench/kestrune "$@"
