#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a number of executions.
#
#   bash scripts/fuzz.sh [-i] [-r RUNS] [-t SECONDS] [-s SEED] [-j PARALLEL] [-b BUILD_DIR] [TARGET...]
#
# RUNS defaults to 1000000 executions per target. An input that takes longer
# than SECONDS (default 25) is a hang found: healthy inputs take milliseconds
# alone, but a loaded machine (a CI runner of two cores running the targets
# side by side) has stretched them past a second. A SEED makes the run
# repeatable (default: a new one each time).
# Targets run PARALLEL at a time (default 1). The corpus of each target is kept
# in BUILD_DIR/corpus/<target> (seeded from the repository's sample files);
# crash and timeout inputs land in BUILD_DIR/findings/<target>, the fuzzer's
# output in BUILD_DIR/findings/<target>.log.
# Exit status 0 when no target found anything. With -i, a machine without
# clang and its libFuzzer runtime is no failure: the script says so and ends.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1000000
timeout=25
parallel=1
dir=build/fuzz
if_available=0
seed_flag=()
while getopts "ir:t:s:j:b:" opt; do
  case $opt in
    i) if_available=1 ;;
    r) runs=$OPTARG ;;
    t) timeout=$OPTARG ;;
    s) seed_flag=(-seed="$OPTARG") ;;
    j) parallel=$OPTARG ;;
    b) dir=$OPTARG ;;
    *) echo "usage: $0 [-i] [-r RUNS] [-t SECONDS] [-s SEED] [-j PARALLEL] [-b BUILD_DIR] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=(fuzz_request_block fuzz_python_scanner fuzz_record_stream fuzz_ref_file fuzz_tagfilter fuzz_lalr_engine fuzz_streams
     fuzz_pot_read fuzz_connection fuzz_fortran_parse fuzz_ada_parse fuzz_itcl_parse fuzz_regexp_stream)
targets=("${@:-${all[@]}}")

# clang alone is not enough: the fuzzer's runtime comes in a package of its own.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
if ! command -v clang++ >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$probe/probe" 2>/dev/null; then
  echo "fuzz: clang++ with libFuzzer is not installed; no fuzz targets built"
  [ "$if_available" = 1 ] && exit 0
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON -DQUARN_FUZZ=ON -DQUARN_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 >/dev/null
cmake --build "$dir" -j "${QUARN_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"

seed_dirs() {
  case $1 in
    fuzz_python_scanner) echo Parsers/python/examples tests/python/fixtures ;;
    fuzz_fortran_parse) echo tests/fortran/model/fixtures tests/fuzz/seeds/fortran ;;
    fuzz_ada_parse) echo tests/fuzz/seeds/ada ;;
    fuzz_itcl_parse) echo Parsers/itcl/examples tests/fuzz/seeds/itcl ;;
    fuzz_regexp_stream) echo tests/fuzz/seeds/regexp ;;
  esac
}

run_one() {
  local t=$1 corpus=$dir/corpus/$1 findings=$dir/findings/$1
  mkdir -p "$corpus" "$findings"
  local s
  for s in $(seed_dirs "$t"); do
    [ -d "$s" ] && cp -n "$s"/* "$corpus"/ 2>/dev/null || true
  done
  local log=$dir/findings/$t.log
  local status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/tests/fuzz/$t" -runs="$runs" "${seed_flag[@]}" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  local execs
  execs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$status" -eq 0 ]; then
    echo "$t: $execs executions, nothing found"
  else
    echo "$t: FOUND a problem after $execs executions (exit $status); see $log and $findings/"
    return 1
  fi
}

status=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
