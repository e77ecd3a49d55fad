#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it once on the demo
# board of examples/demo, in a scratch copy so that the checked-in board stays
# as it is; then shows the log of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target kestrune -j2

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-demo.XXXXXX")
cp -r examples/demo/. "$work/"
echo
echo "== Running build/kestrune on $work/kestrune.cfg"
cd "$work"
status=0
"$root/build/kestrune" "$work/kestrune.cfg" "LOG:$work/kestrune.log" || status=$?
echo
echo "== Exit code: $status"
echo "== Log ($work/kestrune.log):"
cat "$work/kestrune.log"
exit "$status"
