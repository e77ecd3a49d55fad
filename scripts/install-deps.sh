#!/usr/bin/env bash
# Installs, with apt, whatever the build, the tests and the interoperability
# peers need and the machine does not have yet.  Safe to run again.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# package:command-or-file that proves it is there
wanted=(
  "g++:/usr/bin/g++"
  "cmake:/usr/bin/cmake"
  "make:/usr/bin/make"
  "libgtest-dev:/usr/include/gtest/gtest.h"
  "libgmock-dev:/usr/include/gmock/gmock.h"
  "libbenchmark-dev:/usr/include/benchmark/benchmark.h"
  "python3:/usr/bin/python3"
  "crashmail:/usr/bin/crashmail"
  "jamnntpd:/usr/sbin/jamnntpd"
  "locales:/usr/sbin/locale-gen"
)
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
