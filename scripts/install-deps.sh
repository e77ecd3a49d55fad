#!/usr/bin/env bash
# Installs, with apt, what the machine does not have yet of what a command
# needs.  Safe to run again.
#
#   install-deps.sh build   the build and the demo: compiler, CMake, Python
#                           (the demo's board generator)
#   install-deps.sh test    (the default) the build, the tests and the
#                           manual pages: GoogleTest, scdoc and groff (the
#                           manual), dpkg-dev (the package test), and the
#                           interoperability peers CrashMail and JamNNTPd,
#                           the emulated arm64 CrashMail included
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

what=${1:-test}
case "$what" in
  build | test) ;;
  *)
    echo "usage: $0 [build|test]" >&2
    exit 2
    ;;
esac

# package:command-or-file that proves it is there
wanted=(
  "g++:/usr/bin/g++"
  "cmake:/usr/bin/cmake"
  "make:/usr/bin/make"
  "python3:/usr/bin/python3"
)
if [ "$what" = test ]; then
  wanted+=(
    "libgtest-dev:/usr/include/gtest/gtest.h"
    "scdoc:/usr/bin/scdoc"
    "groff-base:/usr/bin/groff"
    "dpkg-dev:/usr/bin/dpkg-shlibdeps"
    "crashmail:/usr/bin/crashmail"
    "jamnntpd:/usr/sbin/jamnntpd"
  )
fi
missing=()
for w in "${wanted[@]}"; do
  pkg=${w%%:*}; probe=${w#*:}
  if [ ! -e "$probe" ] && ! dpkg -s "$pkg" >/dev/null 2>&1; then missing+=("$pkg"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q "${missing[@]}"
fi
[ "$what" = test ] || exit 0

# Optional: a CrashMail that reads JAM bases, for the JAM export test.
# Debian's x86 build reads JAM header bytes as signed char and misreads
# every 32-bit field with a byte >= 0x80; the arm64 build of the same
# package does not, and runs under qemu-user.  It is unpacked, not
# installed, into .cache/crashmail-arm64 of this repository (ignored by
# git).  Whatever fails here only costs that test, which then skips.
arm64_crashmail() {
  local root cache tmp deb
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  cache="$root/.cache/crashmail-arm64"
  if [ -x "$cache/usr/bin/crashmail" ] && command -v qemu-aarch64 >/dev/null &&
    [ -e /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 ]; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  local need=()
  command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
  [ -e /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 ] || need+=(libc6-arm64-cross)
  if [ ${#need[@]} -gt 0 ]; then
    echo "installing: ${need[*]}"
    $SUDO apt-get update -q >/dev/null && $SUDO apt-get install -y -q "${need[@]}" || return 1
  fi
  if [ "$(dpkg --print-architecture)" != arm64 ] &&
    ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "enabling the arm64 architecture for apt"
    $SUDO dpkg --add-architecture arm64 || return 1
    $SUDO apt-get update -q >/dev/null || return 1
  fi
  [ -x "$cache/usr/bin/crashmail" ] && return 0
  echo "unpacking crashmail:arm64 into $cache"
  # apt-get download fetches as the _apt user: give it the directory.
  tmp="$(mktemp -d)" || return 1
  chmod 755 "$tmp"
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$tmp" || true; fi
  if ! (cd "$tmp" && apt-get download -q crashmail:arm64 >/dev/null); then
    rm -rf "$tmp"
    return 1
  fi
  deb="$(ls "$tmp"/crashmail_*_arm64.deb 2>/dev/null | head -n 1)"
  rm -rf "$cache"
  mkdir -p "$cache"
  if [ -z "$deb" ] || ! dpkg-deb -x "$deb" "$cache"; then
    rm -rf "$tmp" "$cache"
    return 1
  fi
  rm -rf "$tmp"
  [ -x "$cache/usr/bin/crashmail" ]
}
if ! arm64_crashmail; then
  echo "warning: no arm64 CrashMail under qemu; the JAM export test will skip" >&2
fi
exit 0
