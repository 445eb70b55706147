#!/usr/bin/env bash
# Real-world run of quarnada (not part of the test run): an Ada library (by
# default GNAT's runtime sources) as one project, one request per file through
# one running server, withed units resolved through the project; the first
# request's query is answered with the whole project description, every later
# one with the selection of root and project, as the environment does.
# - Three rounds of the corpus through one server: the server survives, every
#   answer and cross-reference file decodes, and its memory after each round;
#   the records by kind and the member references by kind and access; the
#   answers of the later rounds against the first's.
# - The same first round through the sanitizer build: the server survives,
#   every answer decodes, the answers equal the normal build's and the
#   sanitizers report nothing.
# - Recall against ctags: program structure (package, task and protected
#   specifications, subprogram specifications and bodies, entries) in every
#   file; declarations in specifications (types, subtypes, constants,
#   variables, components, literals, exceptions) in the files that gnat
#   accepts as Ada 95 (bench/ada_server_recall.py).
# - CPU time of server and client for a whole run with a fresh server (the
#   prescan of every file included) against ctags over the same files,
#   ROUNDS rounds taken in turn, for the files gnat accepts as Ada 95 and
#   for the whole corpus, each as a project of its own; the server pinned to
#   one core, the client and ctags to another (taskset). Then as many
#   requests of empty files: the cost of a request by itself. And with perf,
#   where the server's time goes (bench/ada_server_profile.py).
#   usage: bench/ada_server_corpus.sh [BUILD_DIR] [CORPUS_DIR]
# BUILD_DIR (default build/bench) is configured as a Release build;
# SANITIZE_BUILD (default build/bench-sanitize) as the sanitizer build, left
# out with SANITIZE=0. ROUNDS (default 5) timing rounds; PROFILE=0 leaves the
# profile out; KEEP=1 keeps the scratch directory. SERVER_CORE and
# CLIENT_CORE (default the last two cores) name the cores; pick idle ones.
# GNAT95=FILE keeps gnat's verdicts in FILE and reads them from there when
# it exists (they take a while and change only with the corpus). QUARNADA
# names another quarnada to run in place of the Release build's (an older
# build: the before of a before-and-after); the client stays this tree's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=ada_server_corpus.sh
corpus="${2:-/usr/lib/gcc/x86_64-linux-gnu/12/adainclude}"
rounds="${ROUNDS:-5}"
command -v ctags >/dev/null || { echo "$script: ctags (universal-ctags) is missing" >&2; exit 1; }
. "$root/bench/lib/build.sh"
. "$root/bench/lib/ada_gnat95.sh"
. "$root/scripts/server-helpers.sh"
export PYTHONPATH="$root/bench${PYTHONPATH:+:$PYTHONPATH}"

targets=(quarnada quarnclient python_corpus_driver)
sanitized=""
if [ "${SANITIZE:-1}" = 1 ]; then
  bench_build "$script" "${SANITIZE_BUILD:-$root/build/bench-sanitize}" -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON \
    -- quarnada
  sanitized="$build"
fi
bench_build "$script" "${1:-$root/build/bench}" -DCMAKE_BUILD_TYPE=Release -- "${targets[@]}"
release="$build"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
perf_pid=""
cleanup() {
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid" 2>/dev/null || true; fi
  # Only a run that failed leaves a server behind; it may be hung in a request.
  if [ -n "$server_pid" ]; then kill -KILL "$server_pid" 2>/dev/null || true; fi
  server_cleanup
  if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir "$work/gen"
find "$corpus" -type f \( -name '*.ads' -o -name '*.adb' \) | sort > "$work/files"
{ echo "S R"; sed 's/^/F /' "$work/files"; echo "M P R"; echo "P P"; } > "$work/description"
printf 'R R\nP P\n' > "$work/selection"
echo "scratch directory: $work"
echo "corpus: $corpus, $(wc -l < "$work/files") files, $(cat $(cat "$work/files") | wc -c) bytes"
status=0

# start BUILD: a fresh server of that build, its standard error in
# $work/server$count.err.
count=0
start() {
  count=$((count + 1))
  local program="$1/Parsers/ada/quarnada"
  if [ "$1" = "$release" ] && [ -n "${QUARNADA:-}" ]; then program="$QUARNADA"; fi
  server_start "$program" "$work" "qadabench$$.$count" 2> "$work/server$count.err" ||
    { echo "$script: quarnada did not start" >&2; cat "$work/server$count.err" >&2; exit 1; }
}

# pass OUT [first]: the corpus through the running server, answers and
# cross-reference files decoded to OUT; "first" answers the first request's
# query with the whole description. The client is always the Release build's.
# Checks that every answer and cross-reference file decoded, that the server
# still serves, and that a full query came exactly when asked for.
pass() {
  local first=() fulls
  if [ "${2:-}" = first ]; then first=(--first-answer "$work/description"); fi
  if ! "$release/bench/python_corpus_driver" "${first[@]}" --answer "$work/selection" --refs "$server_socket" "$work/gen" \
       "$1" quarnada < "$work/files" > "$1.log" 2>&1; then
    echo "  not decoded: $(grep -c 'not decoded' "$1.log" || true)"; grep 'not decoded' "$1.log" | head -5
    status=1
  fi
  kill -0 "$server_pid" 2>/dev/null || { echo "  the server ended during the pass"; status=1; }
  fulls=$(grep -c '^query full=1' "$1" || true)
  if [ "${2:-}" = first ] && ! head -2 "$1" | grep -qx "query full=1 answered=$(wc -l < "$work/description")"; then
    echo "  the first request's query was not full or not answered in full"; status=1
  elif [ "$fulls" != "$([ "${2:-}" = first ] && echo 1 || echo 0)" ]; then
    echo "  full queries: $fulls"; status=1
  fi
}

# stop: asks the server to stop; its exit status must be 0. A server that
# does not stop within a minute (one hung in a request) is killed.
stop() {
  local exit_status=0
  timeout 60 "$release/tests/tools/quarnclient" --socket "$server_socket" --stop >/dev/null ||
    { echo "  the server did not stop: killed"; kill -KILL "$server_pid"; rm -f "/tmp/.quarndir2/${server_name}V0.30_"*; status=1; }
  wait "$server_pid" || exit_status=$?
  server_pid=""
  [ "$exit_status" -eq 0 ] || { echo "  server exit status $exit_status"; status=1; }
}

rss() { awk '/^VmRSS|^VmHWM/ { printf "%s %s %s  ", $1, $2, $3 }' "/proc/$server_pid/status"; }

# Answers without the query lines, for comparing runs.
records() { grep -v '^query ' "$1"; }

echo "== three rounds through one server (Release)"
start "$release"
echo "  after start: $(rss)"
for round in 1 2 3; do
  pass "$work/round$round" "$([ "$round" = 1 ] && echo first || true)"
  echo "  after round $round: $(rss)$(grep -E '^(requests|cross)' "$work/round$round.log" | tr '\n' ' ')"
done
stop
python3 - "$work/round1" <<'PY'
import re, sys
from collections import Counter
kinds, messages, members = Counter(), Counter(), Counter()
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    if line.startswith('ref member '):
        members['%s access=%s' % (line.split()[2], re.search(r' vis=(\d+)', line).group(1))] += 1
    elif not line.startswith('ref '):
        kinds[line.split(' ', 1)[0].rstrip('\n')] += 1
    if line.startswith('message '):
        messages[line[8:].strip()[:70]] += 1
print('  records of round 1 by kind: ' + ', '.join('%s %d' % kv for kv in kinds.most_common()))
print('  member references: %d; by kind and access: %s' % (sum(members.values()), ', '.join('%s %d' % kv for kv in members.most_common(8))))
print('  messages: %d; most frequent: %s' % (sum(messages.values()), '; '.join('%s (%d)' % kv for kv in messages.most_common(3))))
PY
for round in 2 3; do
  if cmp -s <(records "$work/round1") <(records "$work/round$round"); then
    echo "  round $round answers equal round 1's: yes"
  else
    python3 - "$work/round1" "$work/round$round" <<'PY'
import sys
def answers(path):
    out, current = {}, None
    for line in open(path, encoding='utf-8', errors='replace'):
        if line.startswith('file '):
            current = out.setdefault(line[5:].strip(), [])
        elif not line.startswith('query '):
            current.append(line.rstrip('\n'))
    return out
one, other = answers(sys.argv[1]), answers(sys.argv[2])
differ = sorted(f for f in one if one[f] != other.get(f))
print("  round %s answers equal round 1's: NO, %d files differ" % (sys.argv[2][-1], len(differ)))
for f in differ[:2]:
    a, b = next((a, b) for a, b in zip(one[f] + [''], other.get(f, []) + ['']) if a != b)
    print('    %s: %s | %s' % (f, a, b))
PY
  fi
done

if [ -n "$sanitized" ]; then
  echo "== one round through the sanitizer build"
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  start "$sanitized"
  t0=$(date +%s)
  pass "$work/sanitized" first
  echo "  $(grep -E '^(requests|cross)' "$work/sanitized.log" | tr '\n' ' ')($(( $(date +%s) - t0 )) s)"
  stop
  unset ASAN_OPTIONS UBSAN_OPTIONS
  if grep -qE 'Sanitizer|runtime error' "$work/server$count.err"; then
    echo "  sanitizer reports: YES"; head -30 "$work/server$count.err"; status=1
  else
    echo "  sanitizer reports: none"
  fi
  if cmp -s <(records "$work/round1") <(records "$work/sanitized"); then
    echo "  answers equal the Release build's: yes"
  else
    echo "  answers equal the Release build's: NO"; status=1
  fi
fi

echo "== recall against ctags"
if [ -n "${GNAT95:-}" ] && [ -s "$GNAT95" ]; then
  cp "$GNAT95" "$work/gnat"
else
  ada_gnat95 "$work/files" "$work" > "$work/gnat"
  if [ -n "${GNAT95:-}" ]; then cp "$work/gnat" "$GNAT95"; fi
fi
awk '$1 == "ok" { print $2 }' "$work/gnat" > "$work/files95"
echo "gnat -gnats -gnat95 on copies under neutral names: $(wc -l < "$work/files95") files accepted as Ada 95," \
  "$(grep -c '^newer' "$work/gnat" || true) more raise the language version themselves," \
  "$(grep -c '^bad' "$work/gnat" || true) rejected"
ctags_args=(--languages=Ada --kinds-Ada=+TUVE --fields=+nKsZ --excmd=number -L -)
ctags -f "$work/tags" "${ctags_args[@]}" < "$work/files"
python3 "$root/bench/ada_server_recall.py" "$work/round1" "$work/tags" --decl-files "$work/files95" \
  ${VERBOSE:+-v} | tee "$work/recall"

# cpu_rounds LIST NAME: ROUNDS rounds over the files LIST names, each a
# fresh server given a description of just those files (the prescan of
# every file included) and ctags over the same files, in turn; the server
# pinned to its core, the client and ctags to theirs.
cpu_rounds() {
  local list="$1" name="$2" client server ctags
  { echo "S R"; sed 's/^/F /' "$list"; echo "M P R"; echo "P P"; } > "$work/description.$name"
  : > "$work/cpu.$name"
  echo "== CPU time, $name: $(wc -l < "$list") files, $(cat $(cat "$list") | wc -c) bytes; a fresh server over them" \
    "(prescan included) against ctags, $rounds rounds in turn; load $(cut -d' ' -f1-3 /proc/loadavg)"
  for round in $(seq "$rounds"); do
    start "$release"
    taskset -pc "$server_core" "$server_pid" >/dev/null
    client=$(taskset -c "$client_core" python3 "$root/bench/child_timing.py" "$list" "$release/bench/python_corpus_driver" \
      --timing --first-answer "$work/description.$name" --answer "$work/selection" "$server_socket" "$work/gen" "$work/timed" quarnada |
      cut -d' ' -f1) || status=1
    server=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f %.3f\n", $14 / hz, $15 / hz }' "/proc/$server_pid/stat")
    stop
    ctags=$(taskset -c "$client_core" python3 "$root/bench/child_timing.py" "$list" ctags -f "$work/tags.timed" \
      "${ctags_args[@]}" | cut -d' ' -f1)
    echo "$round $server $client $ctags" >> "$work/cpu.$name"
  done
  python3 - "$work/cpu.$name" "$3" <<'PY'
import statistics, sys
rows = [list(map(float, line.split()[1:])) for line in open(sys.argv[1])]
for i, (su, ss, c, t) in enumerate(rows, 1):
    print('  round %d: server %.3f s (user %.3f, system %.3f), client %.3f s, together %.3f s; ctags %.3f s; ratio %.2f'
          % (i, su + ss, su, ss, c, su + ss + c, t, (su + ss + c) / t))
ours = [su + ss + c for su, ss, c, _ in rows]
ctags = [t for *_, t in rows]
ratios = [o / t for o, t in zip(ours, ctags)]
print('  best: server + client %.3f s, ctags %.3f s, ratio of the bests %.2f; ratio median of the pairs %.2f (min %.2f, max %.2f); target at most %s, aim 1'
      % (min(ours), min(ctags), min(ours) / min(ctags), statistics.median(ratios), min(ratios), max(ratios), sys.argv[2]))
print('  best server alone %.3f s, client alone %.3f s' % (min(su + ss for su, ss, _, _ in rows), min(r[2] for r in rows)))
PY
}

command -v taskset >/dev/null || { echo "$script: taskset (util-linux) is missing" >&2; exit 1; }
cores=$(nproc)
server_core="${SERVER_CORE:-$((cores - 1))}"
client_core="${CLIENT_CORE:-$((cores > 1 ? cores - 2 : 0))}"
echo "== server on core $server_core, client and ctags on core $client_core (SERVER_CORE, CLIENT_CORE: pick idle ones)"
cpu_rounds "$work/files95" "Ada 95 subset" 1.5
cpu_rounds "$work/files" "whole corpus" 2
cp "$work/cpu.whole corpus" "$work/cpu"

# Requests of empty files, as many as the corpus has files: what a request
# costs by itself, server and client together.
mkdir "$work/empty"
for i in $(seq "$(wc -l < "$work/files")"); do : > "$work/empty/e$i.adb"; done
find "$work/empty" -name '*.adb' | sort > "$work/empty.files"
{ echo "S R"; sed 's/^/F /' "$work/empty.files"; echo "M P R"; echo "P P"; } > "$work/description.empty"
for round in $(seq "$rounds"); do
  start "$release"
  taskset -pc "$server_core" "$server_pid" >/dev/null
  client=$(taskset -c "$client_core" python3 "$root/bench/child_timing.py" "$work/empty.files" \
    "$release/bench/python_corpus_driver" --timing --first-answer "$work/description.empty" --answer "$work/selection" \
    "$server_socket" "$work/gen" "$work/timed" quarnada | cut -d' ' -f1) || status=1
  server=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f\n", ($14 + $15) / hz }' "/proc/$server_pid/stat")
  stop
  echo "$server $client" >> "$work/cpu.empty"
done
python3 - "$work/cpu.empty" "$(wc -l < "$work/empty.files")" <<'PY'
import sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
n = int(sys.argv[2])
best = min(rows, key=sum)
print('== %d requests of empty files, best of %d rounds: server %.3f s, client %.3f s; per request %.0f us together'
      ' (server %.0f, client %.0f); target at most 100 us' % (n, len(rows), best[0], best[1], sum(best) / n * 1e6,
                                                              best[0] / n * 1e6, best[1] / n * 1e6))
PY

if [ "${PROFILE:-1}" = 1 ] && command -v perf >/dev/null; then
  echo "== where the server's time goes (perf, one more run)"
  start "$release"
  perf record -q -F 1999 --call-graph dwarf,16384 -p "$server_pid" -o "$work/perf.data" 2> "$work/perf.err" &
  perf_pid=$!
  # perf is ready once it has written its header.
  for _ in $(seq 100); do [ -s "$work/perf.data" ] && break; sleep 0.05; done
  pass "$work/profiled" first
  server=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f\n", ($14 + $15) / hz }' "/proc/$server_pid/stat")
  kill -INT "$perf_pid"; wait "$perf_pid" || true; perf_pid=""
  stop
  best=$(python3 -c 'import sys; print(min(float(l.split()[1]) + float(l.split()[2]) for l in open(sys.argv[1])))' "$work/cpu")
  if perf script -i "$work/perf.data" -F ip,sym > "$work/perf.txt" 2>> "$work/perf.err" && [ -s "$work/perf.txt" ]; then
    echo "  profiled run: server CPU $server s; seconds below are shares of the best unprofiled server time"
    python3 "$root/bench/ada_server_profile.py" "$work/perf.txt" "$best"
  else
    echo "  perf gave no samples:"; head -5 "$work/perf.err"
  fi
fi
exit $status
