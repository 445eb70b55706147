# Build step of the bench scripts. Source this file; it runs nothing by itself.

# bench_build SCRIPT BUILD_DIR [CMAKE_OPTION...] -- TARGET...: configures
# BUILD_DIR with the tests and benchmarks on and builds the targets; the
# build's output is shown only when it fails, then "SCRIPT: the build failed"
# and exit 1. Sets build to BUILD_DIR's absolute path.
bench_build() {
  local script="$1" dir="$2" log
  shift 2
  local options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  shift || true
  log="$(mktemp)"
  if ! { cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" -DQUARN_TESTS=ON -DQUARN_BENCH=ON &&
         ninja -C "$dir" -j4 "$@"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "$script: the build failed" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  build="$(cd "$dir" && pwd)"
}

# bench_build_missing SCRIPT BUILD_DIR PROGRAM TARGET...: builds the targets
# as a Release build (bench_build) only where BUILD_DIR lacks PROGRAM (a path
# below it) or the client; a build given ready is used as it is. Sets build
# to BUILD_DIR's absolute path.
bench_build_missing() {
  local script="$1" dir="$2" program="$3"
  shift 3
  if [ ! -x "$dir/$program" ] || [ ! -x "$dir/tests/tools/quarnclient" ]; then
    bench_build "$script" "$dir" -DCMAKE_BUILD_TYPE=Release -- "$@"
  fi
  build="$(cd "$dir" && pwd)"
}
