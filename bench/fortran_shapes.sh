#!/usr/bin/env bash
# Input-shape benchmark of quarn_fortran (not part of the test run): for each
# shape of bench/fortran_shapes_gen.py (one huge token, nested expressions,
# long declarations, many units), inputs of 1, 2, 4, 8 and 16 times the base
# size are parsed, each by a fresh server (fixed or free form as the shape is
# written) with comment reporting on, includes followed and a generate
# directory. Per size it prints the server's CPU time for the request (from
# /proc/PID/schedstat), its peak resident memory after it (VmHWM, the idle
# server's before) and the ratios to the size before: linear cost gives
# ratios near 2. Then the client's CPU time and that of ctags over the same
# file, and the ratio of server and client together to ctags. Each size is
# parsed ROUNDS times (default 1), the least times counting. The server and
# ctags run on processor SERVER_CPU, the client on CLIENT_CPU, when given
# (taskset); idle processors give steady figures.
#   usage: bench/fortran_shapes.sh [BUILD_DIR] [SHAPE...]
# BUILD_DIR (default build/bench) is configured as a Release build when it
# holds no quarn_fortran. A request that takes longer than LIMIT seconds
# (default 60) ends its shape; one whose server ends or whose answer does
# not decode is shown as such. With INSTRUCTIONS=1 each server runs under
# valgrind's callgrind and the instructions it executed (start-up included)
# stand in for the CPU time: figures that the machine's load does not change
# (no memory figures then).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=fortran_shapes.sh
limit="${LIMIT:-60}"
gen="$root/bench/fortran_shapes_gen.py"
build="${1:-$root/build/bench}"
shift $(($# < 1 ? $# : 1))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || read -r -a shapes <<< "$(python3 "$gen" --list)"

. "$root/bench/lib/build.sh"
bench_build_missing "$script" "$build" Parsers/fortran/quarn_fortran quarn_fortran quarnclient
client="$build/tests/tools/quarnclient"
program="$build/Parsers/fortran/quarn_fortran"
instructions="${INSTRUCTIONS:-0}"
rounds="${ROUNDS:-1}"
command -v ctags >/dev/null || { echo "$script: ctags (universal-ctags) is missing" >&2; exit 1; }
on_cpu() { if [ -n "${1:-}" ]; then echo taskset -c "$1"; fi; }
read -r -a on_server_cpu <<< "$(on_cpu "${SERVER_CPU:-}")"
read -r -a on_client_cpu <<< "$(on_cpu "${CLIENT_CPU:-}")"
# timed FILE COMMAND...: runs the command, its output thrown away unless
# redirected, and writes its CPU seconds (user and system) to FILE; its exit
# status.
timed() {
  local file="$1" TIMEFORMAT='%3U %3S'
  shift
  { time "$@"; } 2> "$file.times"
  local status=$?
  awk '{ u = $1; s = $2 } END { printf "%.3f\n", u + s }' "$file.times" > "$file"
  return $status
}
if [ "$instructions" = 1 ]; then
  command -v valgrind >/dev/null || { echo "$script: valgrind is missing" >&2; exit 1; }
fi

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
server_pid=""
server_link=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
  if [ -n "$server_link" ]; then rm -f "/tmp/.quarndir2/$(basename "$server_link")V0.30_"*; fi
}
trap 'stop_server; rm -rf "$work"' EXIT
mkdir "$work/gen"

# start_server FORM: a fresh server of the form under a name of this run
# (free form: a base name "quarn_fortran" before its first '.'). Its socket
# file comes a moment before it listens: the request waits for it.
n_start=0
start_server() {
  n_start=$((n_start + 1))
  if [ "$1" = free ]; then
    server_link="$work/quarn_fortran.shapes$$_$n_start"
  else
    server_link="$work/qfshapes$$_$n_start"
  fi
  ln -s "$program" "$server_link"
  if [ "$instructions" = 1 ]; then
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$server_link" 2>/dev/null &
  else
    "${on_server_cpu[@]}" "$server_link" &
  fi
  server_pid=$!
  socket="/tmp/.quarndir2/$(basename "$server_link")V0.30_$(id -un)"
  for _ in $(seq 600); do
    [ -S "$socket" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# run_client FILE: the request, its answer in $work/answer.
run_client() {
  "${on_client_cpu[@]}" "$client" --socket "$socket" --wait 30 --timeout "$limit" --gen "$work/gen" --comments \
    --include "$1" > "$work/answer" 2>&1
}
cpu_ns() { local t _; read -r t _ < "/proc/$server_pid/schedstat"; echo "$t"; }
hwm_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$server_pid/status"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

echo "quarn_fortran: $build; load: $(cut -d' ' -f1-3 /proc/loadavg); limit $limit s a request;" \
  "server on processor ${SERVER_CPU:-any}, client on ${CLIENT_CPU:-any}; best of $rounds"
unit=seconds
[ "$instructions" = 1 ] && unit=instructions
printf '%-18s %6s %10s %14s %7s %9s %7s %8s %8s %7s  %s\n' shape factor bytes "$unit" ratio "peak MB" ratio \
  client ctags "/ctags" answer
for shape in "${shapes[@]}"; do
  form="$(python3 "$gen" --form "$shape")"
  previous_cost=""
  previous_peak=""
  for factor in 1 2 4 8 16; do
    input="$work/$shape.$factor.f"
    [ "$form" = free ] && input="$work/$shape.$factor.f90"
    python3 "$gen" "$shape" "$factor" "$input"
    cost="" peak="" client_cost="" ctags_cost=""
    least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
    for _ in $(seq "$rounds"); do
      start_server "$form" || { echo "$script: the server did not start" >&2; exit 1; }
      idle=$(hwm_kb)
      before=$(cpu_ns)
      status=ok
      timed "$work/client_cpu" run_client "$input" || status="client status $?"
      if ! kill -0 "$server_pid" 2>/dev/null; then
        wait "$server_pid" 2>/dev/null && status="server ended" || status="server ended with status $?"
        server_pid=""
        round_cost=0
        round_peak=0
      else
        if [ "$instructions" = 1 ]; then
          "$client" --socket "$socket" --stop >/dev/null 2>&1 || true
          wait "$server_pid" 2>/dev/null || true
          server_pid=""
          round_cost=$(sed -n 's/^summary: //p; s/^totals: //p' "$work/callgrind.out" | head -1)
          round_peak=0
        else
          round_cost=$(($(cpu_ns) - before))
          round_peak=$(hwm_kb)
        fi
      fi
      stop_server
      rm -f "$server_link" "$work"/gen/*
      timed "$work/ctags_cpu" "${on_server_cpu[@]}" ctags -f "$work/tags" --languages=Fortran --fields=+nKsZ \
        --excmd=number "$input" >/dev/null 2>&1 || true
      cost=$(least "$cost" "$round_cost")
      peak=${peak:-$round_peak}
      client_cost=$(least "$client_cost" "$(cat "$work/client_cpu")")
      ctags_cost=$(least "$ctags_cost" "$(cat "$work/ctags_cpu")")
      [ "$status" = ok ] || break
    done
    [ "$status" = ok ] && grep -q '^error' "$work/answer" && status="answer not decoded"
    [ "$status" = ok ] && status="$(grep -c '^message ' "$work/answer" || true) messages"
    shown_cost=$cost
    [ "$instructions" = 1 ] || shown_cost=$(awk -v n="$cost" 'BEGIN { printf "%.3f", n / 1e9 }')
    printf '%-18s %6s %10s %14s %7s %9s %7s %8s %8s %7s  %s\n' "$shape" "${factor}x" "$(stat -c %s "$input")" \
      "$shown_cost" "$( [ -n "$previous_cost" ] && ratio "$cost" "$previous_cost" || echo -)" \
      "$( [ "$instructions" = 1 ] && echo - || awk -v p="$peak" 'BEGIN { printf "%.1f", p / 1024 }')" \
      "$( [ -n "$previous_peak" ] && [ "$instructions" != 1 ] && ratio "$peak" "$previous_peak" || echo -)" \
      "$client_cost" "$ctags_cost" \
      "$( [ "$instructions" = 1 ] && echo - || ratio "$(awk -v s="$cost" -v c="$client_cost" \
        'BEGIN { print s / 1e9 + c }')" "$ctags_cost")" \
      "$status$( [ "$instructions" = 1 ] || echo " (idle $((idle / 1024)) MB)")"
    rm -f "$input"
    case "$status" in
      *messages) ;;
      *) [ "$factor" = 16 ] || echo "$shape: larger sizes skipped"; break ;;
    esac
    previous_cost=$cost
    previous_peak=$peak
  done
done
