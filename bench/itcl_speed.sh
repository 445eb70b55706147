#!/usr/bin/env bash
# Speed of quarnitcl against Universal Ctags (not part of the test run).
#
# Corpus runs: every Tcl file of a set (.tcl, .tm, .itk, .itcl, the .msg
# catalogues, tclIndex) goes through one running quarnitcl, one socket
# request per file as the environment sends them, the file list sent REPEAT
# times a round (default once); ctags reads the same list in the same round.
# The server is pinned to one core and the client and ctags to another
# (taskset), best of ROUNDS rounds. Printed per set: server CPU, client CPU,
# ctags CPU, the ratio (server + client) / ctags, and the server's throughput
# in MB/s of Tcl. Two more figures show what is fixed: the same number of
# requests of an empty file (the exchange alone), and ctags over an empty
# list (its start-up, which one pass over a library pays once); the ratio is
# also given against ctags without its start-up.
# The sets: Tcl's library, and every library under /usr/share/tcltk (Tcl,
# Tk, [incr Tcl], [incr Tk], [incr Widgets], tcllib, tklib, BWidget, as far
# as installed); CORPUS_DIR arguments make one set of their own instead.
#
# Nesting run: a file of NEST (10,000) nested braced bodies ("if 1 {" ...),
# one of as many nested brackets ("set x [" ...) and a flat file of the same
# size, each through a fresh server REQUESTS times: the server CPU per request
# and its peak memory, and the nested files' cost against the flat one's.
#
#   usage: bench/itcl_speed.sh [BUILD_DIR] [CORPUS_DIR...]
# Environment: SERVER_CORE, CLIENT_CORE (default: the last two cores; pick
# cores nothing else uses), ROUNDS (7), REPEAT (1), NEST (10000),
# REQUESTS (50); QUARNITCL, another quarnitcl to measure (an older build).
set -euo pipefail
script=itcl_speed.sh
. "$(dirname "$0")/itcl_bench_lib.sh"
build="${1:-$root/build/bench}"
shift || true
itcl_bench_build "$build" 0
command -v taskset >/dev/null || { echo "$script: taskset (util-linux) is missing" >&2; exit 1; }
cores=$(nproc)
server_core="${SERVER_CORE:-$((cores - 1))}"
client_core="${CLIENT_CORE:-$((cores > 1 ? cores - 2 : 0))}"
rounds="${ROUNDS:-7}"
nest="${NEST:-10000}"
requests="${REQUESTS:-50}"
echo "load before the run: $(uptime | sed 's/.*load average/load average/'); server on core $server_core," \
  "client and ctags on core $client_core"

# CPU time (user + system) of a command on the client core, in seconds, from
# the shell's own accounting of its finished children (to the millisecond).
cpu_of() {
  taskset -c "$client_core" bash -c '"$@" >/dev/null 2>&1; times' cpu_of "$@" | tail -1 |
    awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%.4f\n", t }'
}
# The server's CPU time so far in seconds, from the scheduler's nanoseconds.
server_ns() { local t _; read -r t _ < "/proc/$server_pid/schedstat"; echo "$t"; }

start_pinned() {
  itcl_bench_start
  taskset -pc "$server_core" "$server_pid" >/dev/null
}

# One pass of the driver over a list: "server-seconds client-seconds".
pass() {
  local before after client
  before=$(server_ns)
  client=$(cpu_of "$build/bench/python_corpus_driver" --timing "$socket" "$work/gen" "$work/pass.out" quarnitcl < "$1")
  after=$(server_ns)
  echo "$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.4f", (a - b) / 1e9 }') $client"
}

tcl_files() {
  find "$@" -type f \( -name '*.tcl' -o -name '*.tm' -o -name '*.itk' -o -name '*.itcl' -o -name '*.msg' \
    -o -name tclIndex \) | sort
}

# corpus_set NAME DIR...: the rounds over one set.
corpus_set() {
  local name="$1" bytes repeat list
  shift
  start_pinned
  tcl_files "$@" > "$work/files"
  bytes=$(cat $(cat "$work/files") | wc -c)
  repeat="${REPEAT:-1}"
  for _ in $(seq "$repeat"); do cat "$work/files"; done > "$work/timed"
  : > "$work/empty.tcl"
  for _ in $(seq "$(wc -l < "$work/timed")"); do echo "$work/empty.tcl"; done > "$work/empties"
  : > "$work/nothing"
  echo "$name: $(wc -l < "$work/files") files, $bytes bytes; $repeat passes a round ($(wc -l < "$work/timed") requests)"
  pass "$work/timed" > /dev/null  # warm the page cache and the server
  : > "$work/rounds"
  for round in $(seq "$rounds"); do
    read -r s c < <(pass "$work/timed")
    read -r es ec < <(pass "$work/empties")
    t=$(cpu_of ctags -f "$work/tags" --language-force=Tcl --fields=+nK -L "$work/timed")
    t0=$(cpu_of ctags -f "$work/tags" --language-force=Tcl --fields=+nK -L "$work/nothing")
    echo "  round $round: server $s s, client $c s, ctags $t s; empty files: server $es s, client $ec s;" \
      "ctags start-up $t0 s"
    echo "$s $c $t $es $ec $t0" >> "$work/rounds"
  done
  python3 - "$work/rounds" "$bytes" "$repeat" <<'PY'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
mb = int(sys.argv[2]) * int(sys.argv[3]) / 1e6
best = lambda k: min(r[k] for r in rows)
s, c, t, es, ec, t0 = (best(k) for k in range(6))
sc = min(r[0] + r[1] for r in rows)
print("  best of %d: server %.4f s, client %.4f s, ctags %.4f s; (server + client) / ctags %.2f; server %.1f MB/s"
      % (len(rows), s, c, t, sc / t, mb / s))
print("  fixed costs: as many empty files: server %.4f s, client %.4f s; ctags start-up %.4f s;"
      " (server + client) / (ctags - start-up) %.2f" % (es, ec, t0, sc / (t - t0) if t > t0 else float("nan")))
PY
  itcl_bench_stop > /dev/null
  trap - EXIT
  rm -rf "$work"
}

if [ $# -gt 0 ]; then
  corpus_set "given" "$@"
else
  corpus_set "Tcl's library" /usr/share/tcltk/tcl8.6
  all=()
  for d in /usr/share/tcltk/*/; do all+=("${d%/}"); done
  corpus_set "every library under /usr/share/tcltk ($(basename -a "${all[@]}" | tr '\n' ' ' | sed 's/ $//'))" "${all[@]}"
fi

# The nesting run.
nest_dir="$(mktemp -d)"
python3 - "$nest_dir" "$nest" <<'PY'
import sys
d, n = sys.argv[1], int(sys.argv[2])
braces = "if 1 {\n" * n + "leaf\n" + "}\n" * n
brackets = "set x [" * n + "leaf" + "]" * n + "\n"
size = max(len(braces), len(brackets))
line = "if 1 {leaf $v}\n"
flat = line * (size // len(line))
flat += "#" * (size - len(flat) - 1) + "\n" if size > len(flat) else ""
for name, text in (("braces", braces), ("brackets", brackets), ("flat", flat)):
    open("%s/%s.tcl" % (d, name), "w").write(text)
PY
echo "nesting: $nest levels; $requests requests a file, each file through a fresh server"
: > "$nest_dir/costs"
for f in flat braces brackets; do
  start_pinned
  for _ in $(seq "$requests"); do echo "$nest_dir/$f.tcl"; done > "$work/list"
  best=""
  for _ in $(seq "$rounds"); do
    read -r s _ < <(pass "$work/list")
    best=$(printf '%s\n%s\n' "$best" "$s" | grep . | sort -g | head -1)
  done
  hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$server_pid/status")
  echo "$f $best $hwm $(wc -c < "$nest_dir/$f.tcl")" >> "$nest_dir/costs"
  itcl_bench_stop > /dev/null
  trap - EXIT
  rm -rf "$work"
done
python3 - "$nest_dir/costs" "$requests" <<'PY'
import sys
rows = {l.split()[0]: l.split()[1:] for l in open(sys.argv[1])}
n = int(sys.argv[2])
flat = float(rows["flat"][0])
for name in ("flat", "braces", "brackets"):
    s, hwm, size = float(rows[name][0]), int(rows[name][1]), int(rows[name][2])
    print("  %-8s %7d bytes: server %.3f ms a request (%.2f x flat), peak memory %d KB"
          % (name, size, s / n * 1e3, s / flat, hwm))
PY
rm -rf "$nest_dir"
echo "load after the run: $(uptime | sed 's/.*load average/load average/')"
