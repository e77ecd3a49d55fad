#!/usr/bin/env bash
# Installs what is missing, builds the program and runs its main job once on
# the demo board of examples/demo: two echomail areas of generated messages
# are filtered into two local areas, and each filter posts its statistics; a
# file request posted to ALLFIX is answered.
# Everything happens in a scratch copy (the checked-in board stays as it is);
# then the log, the files of the destination areas and the statistics
# messages are shown.  KEEP=0 removes the scratch copy at the end.
# The same run serves the board's two file areas (examples/demo/files): it
# writes the listing of all files, announces the files not yet announced and
# posts the file-area statistics, all shown after the filters' results.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Only what the build and the demo need: the tests are not configured.
bash scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_TESTS=OFF
cmake --build build --target kestrune -j2

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-demo.XXXXXX")
if [ "${KEEP:-1}" = 0 ]; then trap 'rm -rf "$work"' EXIT; fi
cp -r examples/demo/. "$work/"

# The tosser's work, simulated: the same messages every time (fixed seeds).
python3 scripts/make-board.py msg "$work/msg/sysop" 200 --seed 11 --area ECHO.SYSOP
python3 scripts/make-board.py msg "$work/msg/general" 150 --seed 12 --area ECHO.GENERAL
mkdir -p "$work/msg/bases" "$work/msg/french"
mkdir -p "$work/msg/files"
# A user asks for files: a message to ALLFIX in the request area.
python3 scripts/make-board.py request "$work/msg/requests" 'kestrune* OR /nodelist OR oldlist.zip'

section() { printf '\n== %s\n' "$*"; }
# The log and the messages hold code page 850 bytes.
cp850() { python3 -c 'import sys; sys.stdout.write(sys.stdin.buffer.read().decode("cp850"))'; }

section "Running build/kestrune on $work/kestrune.cfg"
cd "$work"
status=0
"$root/build/kestrune" "$work/kestrune.cfg" "LOG:$work/kestrune.log" || status=$?
echo
section "Exit code: $status"
section "Log ($work/kestrune.log)"
cp850 < "$work/kestrune.log"
[ "$status" = 0 ] || exit "$status"

for area in bases french; do
  dir="$work/msg/$area"
  section "Destination area msg/$area/: $(find "$dir" -name '*.msg' | wc -l) message files"
  ls -l "$dir" | sed -n '1,6p'
  [ "$(ls "$dir" | wc -l)" -le 5 ] || echo "  ..."
done
section "Areas written to (written.txt)"
cat "$work/written.txt"

# The statistics message is the last one of each destination; the first one
# is a copy, with the AREA and KWRD lines that the filter added.
last() { ls "$1" | sed -n 's/^\([0-9]*\)\.msg$/\1/p' | sort -n | tail -n 1; }
for area in bases french; do
  dir="$work/msg/$area"
  n=$(last "$dir")
  [ -n "$n" ] || continue
  section "First copy in msg/$area/ (first 12 lines of its body)"
  python3 "$root/scripts/show-msg.py" --lines 12 "$dir/1.msg"
  section "Statistics message posted in msg/$area/"
  python3 "$root/scripts/show-msg.py" "$dir/$n.msg"
done

section "All files listing (allfiles.txt)"
cp850 < "$work/allfiles.txt" | tr -d '\r'
section "New files announcement posted in msg/files/"
python3 "$root/scripts/show-msg.py" "$work/msg/files/1.msg"
section "File-area statistics posted in msg/files/"
python3 "$root/scripts/show-msg.py" "$work/msg/files/2.msg"
section "Files announced so far (kestrune.nfa: name and stamp of each)"
tr -d '\r' < "$work/kestrune.nfa"
section "File request in msg/requests/ and the Allfix answer after it"
python3 "$root/scripts/show-msg.py" "$work/msg/requests/1.msg" "$work/msg/requests/2.msg"

section "A second run reads only what arrived since the first one: nothing"
status=0
"$root/build/kestrune" "$work/kestrune.cfg" "LOG:$work/second.log" >/dev/null || status=$?
grep -F 'message(s) read' "$work/second.log" | cp850
grep -F 'new files announced' "$work/second.log" | cp850
echo
if [ "${KEEP:-1}" != 0 ]; then echo "The demo board is kept in $work"; fi
exit "$status"
