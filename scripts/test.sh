#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build and an ASan+UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
status=0
# A few thousand executions of each fuzz target, where clang can build them.
echo "=== fuzz smoke run ==="
QUARN_FUZZ_JOBS=$jobs bash scripts/fuzz.sh -i -r 3000 -s 1 -j "$jobs" -b build/test-fuzz || status=1
for kind in normal asan; do
  dir=build/test-$kind
  flags=(-DBUILD_TESTING=ON)
  [ "$kind" = asan ] && flags+=(-DQUARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== tests: $kind build ==="
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 || status=1
done
exit $status
