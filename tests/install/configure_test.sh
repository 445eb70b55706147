#!/usr/bin/env bash
# Configures the project without tests and with GoogleTest out of reach, as a
# packager would: the configure succeeds, every program and the protocol
# client are among the targets, and nothing is built against GoogleTest.
#   usage: configure_test.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1
root=$2
. "$root/tests/install/checks.sh"
checks_begin configure

if ! "$cmake" -S "$root" -B "$work" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
     >"$work.log" 2>&1; then
  cat "$work.log"
  rm -f "$work.log"
  echo "FAIL: the configure failed"
  exit 1
fi
rm -f "$work.log"
for program in Parsers/fortran/quarn_fortran Parsers/ada/quarnada Parsers/itcl/quarnitcl \
               Parsers/python/quarnpython Tools/tagfilter/tagfilter tests/tools/quarnclient; do
  grep -q "^build $program:" "$work/build.ninja" || fail "no target $program"
done
! grep -qi gtest "$work/build.ninja" || fail "something is built against GoogleTest"

checks_end "configured without tests and GoogleTest"
