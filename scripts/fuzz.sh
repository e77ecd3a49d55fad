#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz, and runs each for a while.
#
#   bash scripts/fuzz.sh                 # every target, 60 seconds each
#   bash scripts/fuzz.sh 3600 jam msg    # two targets, an hour each
#   FUZZ_JOBS=2 bash scripts/fuzz.sh 0   # every target until stopped, 2 jobs each
#
# Each target starts from its seed corpus (tests/fuzz/corpus/<target>) and
# keeps what it finds in build-fuzz/corpus/<target>, so a later run goes on
# from there.  A crash, a sanitizer report, a hang (10 s on one input) or a
# broken rule of the target stops it with the input saved as
# build-fuzz/findings/<target>-*; replay one with
# build-fuzz/fuzz_<target> <file> (or build/replay_<target> <file>).
# Without clang++ nothing is built and the script says so.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
all=(config area_files file_areas msg jam squish hudson)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ not found, the fuzz targets are not run"
  exit 0
fi

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_TESTS=OFF \
  -DKESTRUNE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"${BUILD_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/findings
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  echo "== fuzz_$t for ${seconds}s"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="build-fuzz/findings/$t-")
  if [ -n "${FUZZ_JOBS:-}" ]; then args+=(-jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS"); fi
  "./build-fuzz/fuzz_$t" "${args[@]}" "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t"
done
