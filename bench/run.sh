#!/usr/bin/env bash
# Benchmark of the filter runs at board size (run by hand; not part of the
# tests).
#
#   bash bench/run.sh [bench.py options]   e.g. --runs 5, --parts single,
#                                          --sizes 10000,50000, --formats jam
#
# Installs what is missing (CrashMail is the peer it is compared with; GNU
# time gives the peak memory; faketime the clock of the digests), builds a
# Release binary in build-bench and runs bench/bench.py: single areas of
# 10,000 to 100,000 messages per format, a board of 200 areas at 500 and
# 5,000 messages per area, and the digests of the bases written.  It prints
# a Markdown table with the targets met or missed.  The whole of it takes
# about 30 to 40 minutes on 2 cores and needs about 10 GB in /tmp.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2
missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v faketime >/dev/null || missing+=(faketime)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -q >&2
  $SUDO apt-get install -y -q "${missing[@]}" >&2
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF >&2
cmake --build build-bench --target kestrune -j2 >&2

changed=""
git diff --quiet HEAD -- src CMakeLists.txt 2>/dev/null || changed=" + uncommitted changes in src/"
echo "kestrune $(git rev-parse --short HEAD 2>/dev/null || echo '?')$changed, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
python3 bench/bench.py --kestrune build-bench/kestrune "$@"
