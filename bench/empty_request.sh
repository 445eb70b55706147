#!/usr/bin/env bash
# The fixed cost of a request, for each parser server (not part of the test
# run): requests that name an empty file, through the real protocol, with
# python_corpus_driver as the client.
#  - system calls: the server and the client are traced (strace) over TRACED
#    requests after two warm ones; printed are the calls of one request in
#    order, and the count per request.
#  - CPU: the server pinned to SERVER_CORE, the client to CLIENT_CORE; the
#    server's CPU from the scheduler's nanoseconds, the client's from its own
#    accounting less that of a run over no file (its start-up); best of ROUNDS
#    rounds of REQUESTS requests, in microseconds per request. quarn_fortran
#    ends itself after 50 files: it is measured in fresh servers of 48 requests
#    each after one warm request, their start-up not counted.
# Every request replaces the cross-reference file of the one before (same
# size: written in place), as a re-index does.
#   usage: bench/empty_request.sh BUILD_DIR [SERVER...]
# SERVER: quarnpython, quarnitcl, quarnada, quarn_fortran (default all).
# BUILD_DIR must hold the servers and bench/python_corpus_driver
# (-DQUARN_BENCH=ON). Environment: SERVER_CORE, CLIENT_CORE (default the last
# two cores; pick idle ones), ROUNDS (5), REQUESTS (2000), TRACED (20).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [SERVER...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
shift
servers=("$@")
[ ${#servers[@]} -gt 0 ] || servers=(quarnpython quarnitcl quarnada quarn_fortran)
cores=$(nproc)
server_core="${SERVER_CORE:-$((cores - 1))}"
client_core="${CLIENT_CORE:-$((cores > 1 ? cores - 2 : 0))}"
rounds="${ROUNDS:-5}"
requests="${REQUESTS:-2000}"
traced="${TRACED:-20}"
driver="$build/bench/python_corpus_driver"
# A driver that can leave out what an environment does not do is told so.
timing=()
if grep -q -- --timing "$driver"; then timing=(--timing); fi
for tool in taskset strace; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
tracer=""
trap 'server_cleanup; [ -z "$tracer" ] || kill "$tracer" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/gen" "$work/quarn/config"
: > "$work/quarn/config/blt.in"
echo "load before the run: $(uptime | sed 's/.*load average/load average/'); server on core $server_core," \
  "client on core $client_core"

program_of() {
  case "$1" in
    quarnpython) echo "$build/Parsers/python/quarnpython" ;;
    quarnitcl) echo "$build/Parsers/itcl/quarnitcl" ;;
    quarnada) echo "$build/Parsers/ada/quarnada" ;;
    quarn_fortran) echo "$build/Parsers/fortran/quarn_fortran" ;;
    *) echo "$0: unknown server $1" >&2; exit 2 ;;
  esac
}
suffix_of() {
  case "$1" in quarnpython) echo py ;; quarnitcl) echo tcl ;; quarnada) echo ads ;; *) echo f90 ;; esac
}

# list FILE N: N lines naming FILE.
list() { for _ in $(seq "$2"); do echo "$1"; done; }
# The server's CPU so far in nanoseconds.
server_ns() { local t _; read -r t _ < "/proc/$server_pid/schedstat"; echo "$t"; }
# CPU seconds of the driver on the client core over a list.
client_cpu() {
  taskset -c "$client_core" bash -c '"$@" >/dev/null 2>&1; times' cpu "$driver" "${timing[@]}" "$server_socket" \
    "$work/gen" "$work/out" < "$1" | tail -1 |
    awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%.4f\n", t }'
}
n=0
start() {
  n=$((n + 1))
  QUARN_DIR="$work/quarn" server_start "$(program_of "$1")" "$work" "emptyreq$$.$n" ||
    { echo "$0: $1 did not start" >&2; exit 1; }
  taskset -pc "$server_core" "$server_pid" >/dev/null
}
stop() {
  "$build/tests/tools/quarnclient" --socket "$server_socket" --stop >/dev/null 2>&1 || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  server_cleanup
}

for server in "${servers[@]}"; do
  file="$work/empty.$(suffix_of "$server")"
  : > "$file"
  list "$file" 2 > "$work/warm"
  list "$file" 1 > "$work/warm1"
  list "$file" "$traced" > "$work/traced"
  : > "$work/none"

  # System calls.
  start "$server"
  "$driver" "$server_socket" "$work/gen" "$work/out" < "$work/warm" >/dev/null
  strace -f -o "$work/trace" -p "$server_pid" 2>"$work/strace.err" &
  tracer=$!
  for _ in $(seq 100); do grep -qs attached "$work/strace.err" && break; sleep 0.05; done
  strace -o "$work/client-trace" "$driver" "${timing[@]}" "$server_socket" "$work/gen" "$work/out" \
    < "$work/traced" >/dev/null
  stop
  wait "$tracer" 2>/dev/null || true
  tracer=""
  # One request: from the second accept (connection) to the one after it;
  # the last request before the stop has a whole one after it, too.
  per_request() {
    awk '/^(accept4?|socket)\(/ { a++ } a == 2' "$1" | sed -e 's/^[0-9]* *//' \
      -e 's/(\([^,)]*\).*/(\1...)/' -e 's/^/    /' > "$work/one"
    # The client's calls after its last request are its summary and exit.
    calls=$(awk '/^(accept4?|socket)\(/ { a++ } a >= 1 && a <= '"$traced"' && !/resumed>|^ *$|\+\+\+|---/' "$1" |
      awk -v client="${3:-0}" 'client && /^socket\(/ { n++ } !client || n < '"$traced"' { c++ } END { print c + 0 }')
    [ -z "${3:-}" ] || calls=$((calls + $(wc -l < "$work/one")))
    echo "$server $2: $(wc -l < "$work/one") system calls in one request," \
      "$(python3 -c "print('%.1f' % ($calls / $traced))") a request over $traced:"
    cat "$work/one"
  }
  sed 's/^[0-9]* *//' "$work/trace" > "$work/server-trace"
  per_request "$work/server-trace" server
  per_request "$work/client-trace" client 1

  # CPU.
  : > "$work/rounds"
  for _ in $(seq "$rounds"); do
    if [ "$server" = quarn_fortran ]; then
      batches=$(( (requests + 47) / 48 ))
      list "$file" 48 > "$work/batch"
      s=0; c=0
      for _ in $(seq "$batches"); do
        start "$server"
        "$driver" "$server_socket" "$work/gen" "$work/out" < "$work/warm1" >/dev/null 2>&1 || true
        before=$(server_ns)
        cb=$(client_cpu "$work/batch")
        after=$(server_ns)
        c0=$(client_cpu "$work/none")
        stop
        s=$((s + after - before))
        c=$(python3 -c "print($c + $cb - $c0)")
      done
      echo "$(python3 -c "print('%.2f %.2f' % ($s / 1e3 / ($batches * 48), $c * 1e6 / ($batches * 48)))")"
    else
      start "$server"
      list "$file" "$requests" > "$work/many"
      "$driver" "$server_socket" "$work/gen" "$work/out" < "$work/warm" >/dev/null
      before=$(server_ns)
      cb=$(client_cpu "$work/many")
      after=$(server_ns)
      c0=$(client_cpu "$work/none")
      stop
      echo "$(python3 -c "print('%.2f %.2f' % (($after - $before) / 1e3 / $requests, ($cb - $c0) * 1e6 / $requests))")"
    fi
  done > "$work/rounds"
  python3 - "$work/rounds" "$server" <<'PY'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
s = min(r[0] for r in rows); c = min(r[1] for r in rows); t = min(r[0] + r[1] for r in rows)
print("%s: CPU of an empty request, best of %d rounds: server %.1f us, client %.1f us, together %.1f us"
      % (sys.argv[2], len(rows), s, c, t))
print("  rounds (server client us): " + "; ".join("%.1f %.1f" % (r[0], r[1]) for r in rows))
PY
done
echo "load after the run: $(uptime | sed 's/.*load average/load average/')"
