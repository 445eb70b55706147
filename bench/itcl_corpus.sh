#!/usr/bin/env bash
# Real-world run of quarnitcl (not part of the test run): sends every Tcl file
# of the Tcl and Tk libraries (.tcl, .tm, the .msg catalogues, tclIndex)
# through one running quarnitcl whose blt.in lists tclsh's own commands, one
# socket request per file; checks that the server survives and that every
# answer decodes; compares its procedures and namespaces with Universal
# Ctags' on the same files; and compares the CPU time of server and client
# with ctags', best of three rounds.
#   usage: bench/itcl_corpus.sh [BUILD_DIR] [CORPUS_DIR...]
# With SANITIZE=1 the build is the sanitizer build and the timing is left out;
# with KEEP=1 the scratch directory stays. The timing sends the file list
# REPEAT times (default 10), so that the clock ticks of the CPU accounting
# stay small against the times measured; requests of an empty file as many
# show what the protocol alone costs.
set -euo pipefail
script=itcl_corpus.sh
. "$(dirname "$0")/itcl_bench_lib.sh"
sanitize="${SANITIZE:-0}"
if [ "$sanitize" = 1 ]; then build="${1:-$root/build/bench-sanitize}"; else build="${1:-$root/build/bench}"; fi
shift || true
corpus=("$@")
if [ ${#corpus[@]} -eq 0 ]; then
  corpus=(/usr/share/tcltk/tcl8.6)
  [ -d /usr/share/tcltk/tk8.6 ] && corpus+=(/usr/share/tcltk/tk8.6)
fi
itcl_bench_build "$build" "$sanitize"
itcl_bench_start
find "${corpus[@]}" -type f \( -name '*.tcl' -o -name '*.tm' -o -name '*.msg' -o -name tclIndex \) | sort > "$work/files"
echo "scratch directory: $work"
echo "corpus: ${corpus[*]}: $(wc -l < "$work/files") files, $(cat $(cat "$work/files") | wc -c) bytes;" \
  "blt.in: $(wc -l < "$work/quarn/config/blt.in") commands"

# CPU time of a command, in seconds, from the shell's own accounting of its
# finished children.
cpu_of() {
  bash -c '"$@" >/dev/null 2>&1; times' cpu_of "$@" | tail -1 |
    awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%.3f\n", t }'
}

repeat="${REPEAT:-10}"
rounds=3
if [ "$sanitize" = 1 ]; then rounds=1; repeat=1; fi
for _ in $(seq "$repeat"); do cat "$work/files"; done > "$work/timed"
: > "$work/empty.tcl"
for _ in $(seq "$(wc -l < "$work/timed")"); do echo "$work/empty.tcl"; done > "$work/empties"

# The server's and the client's CPU time for one pass over a list.
served_cpu() {
  local before after client
  before=$(server_cpu)
  client=$(cpu_of "$build/bench/python_corpus_driver" --timing "$socket" "$work/gen" "$work/timed.out" quarnitcl < "$1")
  after=$(server_cpu)
  python3 -c 'import sys; print("%.3f" % (float(sys.argv[1]) + float(sys.argv[2]) - float(sys.argv[3])))' \
    "$client" "$after" "$before"
}

status=0
"$build/bench/python_corpus_driver" "$socket" "$work/gen" "$work/quarnitcl.out" quarnitcl < "$work/files" \
  > "$work/check.log" 2>&1 || { cat "$work/check.log"; status=1; }
head -1 "$work/check.log"
best_q="" best_c="" best_e=""
for round in $(seq $rounds); do
  q=$(served_cpu "$work/timed")
  e=$(served_cpu "$work/empties")
  c=$(cpu_of ctags -f "$work/tags" --language-force=Tcl --fields=+nK -L "$work/timed")
  echo "round $round ($(wc -l < "$work/timed") requests): quarnitcl server+client $q s (empty files $e s); ctags $c s"
  best_q=$(printf '%s\n%s\n' "$best_q" "$q" | grep . | sort -n | head -1)
  best_c=$(printf '%s\n%s\n' "$best_c" "$c" | grep . | sort -n | head -1)
  best_e=$(printf '%s\n%s\n' "$best_e" "$e" | grep . | sort -n | head -1)
done
kill -0 "$server_pid" 2>/dev/null && echo "quarnitcl still serving after the run: yes" ||
  { echo "quarnitcl still serving after the run: NO"; status=1; }
if [ "$sanitize" != 1 ]; then
  python3 -c 'import sys; q, c, e = map(float, sys.argv[1:4]); print("best of %s rounds (CPU): quarnitcl server+client %.3f s, ctags %.3f s, ratio %.2f; as many empty files %.3f s" % (sys.argv[4], q, c, q / c, e))' \
    "$best_q" "$best_c" "$best_e" "$rounds"
fi

ctags -f "$work/tags" --language-force=Tcl --fields=+nK -L "$work/files"
python3 "$root/bench/itcl_corpus_compare.py" "$work/quarnitcl.out" "$work/tags" 12 || status=1

itcl_bench_stop || status=1
exit $status
