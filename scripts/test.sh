#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build and an ASan+UBSan build,
# each test alone (ctest) and each test program as a whole in a shuffled order.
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
  # ctest runs every test in a process of its own; each test program runs
  # once more as a whole, its tests shuffled (QUARN_TEST_SEED, default 1,
  # printed), so that a test that passes only in a fresh process or only
  # after another one fails the run. Failed programs are named at the end.
  echo "=== whole test programs: $kind build ==="
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    python3 scripts/whole_programs.py "$dir" -j "$jobs" --timeout 600 || status=1
done
exit $status
