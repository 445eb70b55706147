#!/usr/bin/env bash
# Every test program of the configured build lists its tests under the
# project's bound (60 s), not CMake's default of 5 s, which a loaded machine
# overran: the build stopped before any test ran. The commands that list the
# tests after a program is linked are read from the build's own files.
#   usage: discovery_bound_test.sh BUILD_DIR
set -euo pipefail
build=$1
. "$(dirname "$0")/checks.sh"
checks_begin discovery

ninja_file="$build/build.ninja"
[ -f "$ninja_file" ] || { echo "FAIL: no $ninja_file"; exit 1; }
grep -o 'TEST_DISCOVERY_TIMEOUT=[^ "]*' "$ninja_file" > "$work/bounds" || true
listings=$(grep -c 'GoogleTestAddTests.cmake' "$ninja_file" || true)
[ "$listings" -gt 0 ] || fail "no test listing in $ninja_file"
[ "$(wc -l < "$work/bounds")" -eq "$listings" ] ||
  fail "$listings listings, $(wc -l < "$work/bounds") with a bound"
if grep -v '^TEST_DISCOVERY_TIMEOUT=60$' "$work/bounds" > "$work/other"; then
  fail "listings under another bound: $(sort "$work/other" | uniq -c | tr '\n' ' ')"
fi

checks_end "$listings test listings, each bounded at 60 s"
