#!/usr/bin/env bash
# Nesting benchmark of quarnitcl (not part of the test run): for each shape
# of bench/itcl_nesting_gen.py (900 bodies nested in each other), files of 1,
# 2, 4, 8 and 16 MiB are parsed, each by a fresh server, and the server's CPU
# time for the request (best of ROUNDS, from /proc/PID/schedstat) is printed
# with its ratio to the size before, then the server's peak resident memory
# after the request (VmHWM) with its ratio and its multiple of the file size,
# the number of lines the client printed (records and messages), and the
# CPU time of ctags over the same file (best of ROUNDS) with the ratio of the
# server's to it. The
# shapes procs_N (N levels of joined words around procedures, every one a
# record) are measured at factors 1, 2 and 4 (PROC_FACTORS), the others at
# 1, 2, 4, 8 and 16 MiB (FACTORS).
# The server runs with its address space limited to LIMIT_MB (default 2048),
# so that a build whose memory grows with the nesting fails there instead of
# taking the machine's memory: a server that ends during the request is
# reported as "crashed", one that answers the request with its "cannot access
# file" message as "refused".
#   usage: bench/itcl_nesting.sh [BUILD_DIR] [ROUNDS] [SHAPE...]
# BUILD_DIR (default build/bench) is configured as a Release build.
# QUARNITCL names another quarnitcl to measure (an older build) with this
# tree's client. A size that takes longer than 20 s ends its shape. The
# server and ctags run on processor SERVER_CPU, the client on CLIENT_CPU,
# when given (taskset); idle processors give steady figures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=itcl_nesting.sh
rounds="${2:-3}"
shapes=("${@:3}")
[ ${#shapes[@]} -gt 0 ] ||
  shapes=(eval_empty eval_words eval_body_first after_words namespace_words proc if procs_flat procs_3 procs_4 procs_100
    procs_900)
limit_mb="${LIMIT_MB:-2048}"
command -v ctags >/dev/null || { echo "$script: ctags (universal-ctags) is missing" >&2; exit 1; }
on_server_cpu=() on_client_cpu=()
[ -n "${SERVER_CPU:-}" ] && on_server_cpu=(taskset -c "$SERVER_CPU")
[ -n "${CLIENT_CPU:-}" ] && on_client_cpu=(taskset -c "$CLIENT_CPU")

. "$root/bench/lib/build.sh"
. "$root/scripts/server-helpers.sh"
bench_build "$script" "${1:-$root/build/bench}" -DCMAKE_BUILD_TYPE=Release -- quarnitcl quarnclient
client="$build/tests/tools/quarnclient"
server="${QUARNITCL:-$build/Parsers/itcl/quarnitcl}"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
mkdir -p "$work/gen" "$work/quarn/config"
echo puts > "$work/quarn/config/blt.in"

# measure FILE: a fresh server parses FILE; sets ns to its CPU nanoseconds for
# that request and kb to its peak resident memory, or ns to "crashed" or
# "refused".
measure() {
  local before answer="$work/answer"
  rm -f "$work/qtclnest$$"
  QUARN_DIR="$work/quarn" server_start "$server" "$work" "qtclnest$$" ||
    { echo "$script: quarnitcl did not start" >&2; exit 1; }
  prlimit --pid "$server_pid" --as=$((limit_mb << 20)) >/dev/null
  [ -n "${SERVER_CPU:-}" ] && taskset -pc "$SERVER_CPU" "$server_pid" >/dev/null
  before=$(server_cpu_ns)
  "${on_client_cpu[@]}" "$client" --socket "$server_socket" --timeout 600 --gen "$work/gen" --options=-E "$1" >"$answer" 2>&1 || true
  server_measured "$client" "$before"
  if [ "$ns" != crashed ]; then
    records=$(wc -l < "$answer")
    if grep -q 'cannot access file' "$answer"; then ns=refused; fi
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }'; }

echo "quarnitcl: $server; best of $rounds rounds, a fresh server each, address space $limit_mb MB;" \
  "server and ctags on processor ${SERVER_CPU:-any}, client on ${CLIENT_CPU:-any};" \
  "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %6s %10s %9s %6s %9s %6s %7s %8s %8s %7s\n' shape factor bytes seconds ratio peak_MB ratio x_file \
  records ctags_s /ctags
for shape in "${shapes[@]}"; do
  previous="" previous_kb=""
  case $shape in
    procs_*) factors="${PROC_FACTORS:-1 2 4}" ;;
    *) factors="${FACTORS:-1 2 4 8 16}" ;;
  esac
  for factor in $factors; do
    file="$work/$shape.$factor.tcl"
    python3 "$root/bench/itcl_nesting_gen.py" "$shape" "$factor" "$file"
    bytes=$(stat -c %s "$file")
    best="" best_kb="" ctags_s=""
    for _ in $(seq "$rounds"); do
      c=$(python3 "$root/bench/child_timing.py" /dev/null "${on_server_cpu[@]}" ctags -f "$work/tags" \
        --languages=Tcl "$file" | cut -d' ' -f1)
      ctags_s=$(awk -v a="$ctags_s" -v b="$c" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }')
      measure "$file"
      case $ns in crashed | refused) best=$ns; break ;; esac
      if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
      if [ -z "$best_kb" ] || [ "$kb" -lt "$best_kb" ]; then best_kb=$kb; fi
      [ "$ns" -gt 20000000000 ] && break
    done
    rm -f "$file"
    case $best in crashed | refused)
      printf '%-16s %6s %10s %9s\n' "$shape" "${factor}x" "$bytes" "$best"
      break ;;
    esac
    r="-" rk="-"
    [ -n "$previous" ] && r=$(ratio "$best" "$previous") && rk=$(ratio "$best_kb" "$previous_kb")
    printf '%-16s %6s %10s %9s %6s %9s %6s %7s %8s %8s %7s\n' "$shape" "${factor}x" "$bytes" \
      "$(awk -v n="$best" 'BEGIN { printf "%.4f", n / 1e9 }')" "$r" \
      "$(awk -v k="$best_kb" 'BEGIN { printf "%.1f", k / 1024 }')" "$rk" \
      "$(awk -v k="$best_kb" -v b="$bytes" 'BEGIN { printf "%.1f", k * 1024 / b }')" "$records" "$ctags_s" \
      "$(awk -v n="$best" -v c="$ctags_s" 'BEGIN { printf "%.2f", (c > 0 ? n / 1e9 / c : 0) }')"
    previous=$best previous_kb=$best_kb
    if [ "$best" -gt 20000000000 ]; then
      echo "$shape: over 20 s, larger sizes skipped"
      break
    fi
  done
done
