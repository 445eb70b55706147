#!/usr/bin/env bash
# Input-shape benchmark of quarnpython (not part of the test run): for each
# shape of bench/python_shapes_gen.py, inputs of 1, 2, 4, 8 and 16 times the
# base size are parsed through a running server (comment reporting on, a
# generate directory), and the server's CPU time per request (best of
# ROUNDS, from /proc/PID/schedstat) is printed with its ratio to the size
# before. Linear cost gives ratios near 2. Then the peak resident memory of a
# fresh server that parsed only the largest comment_lines input.
#   usage: bench/python_shapes.sh [BUILD_DIR] [ROUNDS] [SHAPE...]
# A size that takes longer than 20 s ends its shape (so that an old build
# can be measured too).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=python_shapes.sh
build="${1:-$root/build/bench}"
rounds="${2:-3}"
shift $(($# < 2 ? $# : 2))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] ||
  shapes=(defs dict_line colons attribute_list continuations long_comment long_string long_name comment_lines)

. "$root/bench/lib/build.sh"
bench_build_missing "$script" "$build" Parsers/python/quarnpython quarnpython quarnclient
client="$build/tests/tools/quarnclient"

. "$root/scripts/server-helpers.sh"
work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
mkdir "$work/gen"

cpu_ns() { local t _; read -r t _ < "/proc/$server_pid/schedstat"; echo "$t"; }

# parse FILE: the server's CPU nanoseconds for one request on FILE.
parse() {
  local before after
  before=$(cpu_ns)
  "$client" --socket "$server_socket" --timeout 600 --gen "$work/gen" --comments "$1" >/dev/null
  after=$(cpu_ns)
  echo $((after - before))
}

server_start "$build/Parsers/python/quarnpython" "$work" "qpyshapes$$" ||
  { echo "python_shapes.sh: quarnpython did not start" >&2; exit 1; }
echo "quarnpython: $build; best of $rounds rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-15s %6s %12s %12s %8s\n' shape factor bytes seconds ratio
for shape in "${shapes[@]}"; do
  previous=""
  for factor in 1 2 4 8 16; do
    input="$work/$shape.$factor.py"
    python3 "$root/bench/python_shapes_gen.py" "$shape" "$factor" "$input"
    best=""
    for _ in $(seq "$rounds"); do
      ns=$(parse "$input")
      if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
      [ "$ns" -gt 20000000000 ] && break
    done
    ratio="-"
    [ -n "$previous" ] && ratio=$(awk -v a="$best" -v b="$previous" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')
    printf '%-15s %6s %12s %12s %8s\n' "$shape" "${factor}x" "$(stat -c %s "$input")" \
      "$(awk -v n="$best" 'BEGIN { printf "%.4f", n / 1e9 }')" "$ratio"
    previous=$best
    [ "$factor" = 16 ] || [ "$shape" = comment_lines ] || rm -f "$input"
    if [ "$best" -gt 20000000000 ]; then
      echo "$shape: over 20 s, larger sizes skipped"
      break
    fi
  done
  rm -f "$work/$shape".*.py
done
"$client" --socket "$server_socket" --stop >/dev/null
wait "$server_pid" || true
server_pid=""
server_cleanup

# Peak memory: a fresh server, one request with the largest comment input.
python3 "$root/bench/python_shapes_gen.py" comment_lines 16 "$work/comments.py"
server_start "$build/Parsers/python/quarnpython" "$work" "qpyshapesm$$" ||
  { echo "python_shapes.sh: quarnpython did not start" >&2; exit 1; }
idle=$(awk '/^VmHWM/ { print $2 }' "/proc/$server_pid/status")
"$client" --socket "$server_socket" --timeout 600 --gen "$work/gen" --comments "$work/comments.py" > "$work/answer"
peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$server_pid/status")
echo "comment_lines 16x: $(grep -c '^comment ' "$work/answer") comments in $(stat -c %s "$work/comments.py") bytes;" \
  "server peak resident memory $((peak / 1024)) MB (idle $((idle / 1024)) MB)"
