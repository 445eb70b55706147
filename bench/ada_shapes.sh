#!/usr/bin/env bash
# Input-shape benchmark of quarnada (not part of the test run): for each
# shape of bench/ada_shapes_gen.py, inputs of 1, 2, 4, 8 and 16 times the
# base size are parsed, each by a fresh server (a parsed unit would otherwise
# come from the cache), and the server's CPU time for the request (best of
# ROUNDS, from /proc/PID/schedstat) is printed with its ratio to the size
# before, then the server's peak resident memory after the request with its
# ratio. Linear cost gives CPU ratios near 2; the memory ratio approaches 2
# once the input outweighs the server's own start-up memory. A server that
# ends during the request is reported as "crashed".
#   usage: bench/ada_shapes.sh [BUILD_DIR] [ROUNDS] [SHAPE...]
# BUILD_DIR (default build/bench) is configured as a Release build. A size
# that takes longer than 20 s ends its shape (so that an old build can be
# measured too).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=ada_shapes.sh
rounds="${2:-3}"
shapes=("${@:3}")
[ ${#shapes[@]} -gt 0 ] ||
  shapes=(nested_subprograms nested_packages nested_declare overloads use_packages selected_name
          long_name long_string long_comment long_number dashes_at_end project_nesting with_chain)

. "$root/bench/lib/build.sh"
. "$root/scripts/server-helpers.sh"
bench_build "$script" "${1:-$root/build/bench}" -DCMAKE_BUILD_TYPE=Release -- quarnada quarnclient
client="$build/tests/tools/quarnclient"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
mkdir "$work/gen"
printf 'R R\nP P\n' > "$work/selection"
# The with chain stays whole only in a cache that holds all of it: a trim
# takes every unit that withs an evicted one along.
export QUARNADA_CACHE=1000000

# request FILE ANSWER: one parse request; its output is dropped.
request() {
  "$client" --socket "$server_socket" --timeout 600 --gen "$work/gen" --answer-query "$2" "$1" >/dev/null 2>&1
}

# measure DIR: a fresh server parses DIR/main.adb, or the file DIR/target
# names (after the files DIR/requests lists, if any); sets ns to its CPU nanoseconds for that request and kb to its peak
# resident memory, or ns to "crashed".
measure() {
  local dir="$1" answer="$1/description" before target=main.adb
  [ -f "$dir/target" ] && target=$(cat "$dir/target")
  rm -f "$work/qadashapes$$"
  server_start "$build/Parsers/ada/quarnada" "$work" "qadashapes$$" ||
    { echo "$script: quarnada did not start" >&2; exit 1; }
  if [ -f "$dir/requests" ]; then
    while read -r f; do
      request "$f" "$answer" || true
      answer="$work/selection"
    done < "$dir/requests"
  fi
  before=$(server_cpu_ns)
  request "$dir/$target" "$answer" || true
  server_measured "$client" "$before"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }'; }

echo "quarnada: $build; best of $rounds rounds, a fresh server each; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-19s %6s %11s %10s %7s %10s %7s\n' shape factor bytes seconds ratio peak_MB ratio
for shape in "${shapes[@]}"; do
  previous="" previous_kb=""
  for factor in 1 2 4 8 16; do
    dir="$work/$shape.$factor"
    python3 "$root/bench/ada_shapes_gen.py" "$shape" "$factor" "$dir"
    bytes=$(cat "$dir"/*.ad? | wc -c)
    [ "$shape" = project_nesting ] && bytes=$(stat -c %s "$dir/description")
    best="" best_kb=""
    for _ in $(seq "$rounds"); do
      measure "$dir"
      [ "$ns" = crashed ] && { best=crashed; break; }
      if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
      if [ -z "$best_kb" ] || [ "$kb" -lt "$best_kb" ]; then best_kb=$kb; fi
      [ "$ns" -gt 20000000000 ] && break
    done
    rm -rf "$dir"
    if [ "$best" = crashed ]; then
      printf '%-19s %6s %11s %10s\n' "$shape" "${factor}x" "$bytes" crashed
      break
    fi
    r="-" rk="-"
    [ -n "$previous" ] && r=$(ratio "$best" "$previous") && rk=$(ratio "$best_kb" "$previous_kb")
    printf '%-19s %6s %11s %10s %7s %10s %7s\n' "$shape" "${factor}x" "$bytes" \
      "$(awk -v n="$best" 'BEGIN { printf "%.4f", n / 1e9 }')" "$r" \
      "$(awk -v k="$best_kb" 'BEGIN { printf "%.1f", k / 1024 }')" "$rk"
    previous=$best previous_kb=$best_kb
    if [ "$best" -gt 20000000000 ]; then
      echo "$shape: over 20 s, larger sizes skipped"
      break
    fi
  done
done
