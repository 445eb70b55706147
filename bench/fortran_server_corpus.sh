#!/usr/bin/env bash
# Real-world run of quarn_fortran's symbol records (not part of the test run):
# - Recall against ctags (bench/fortran_server_recall.py): subroutines,
#   functions, modules, named programs, derived types, generic interfaces and
#   block data, by name and line, on the grammar's valid set (the files that
#   gfortran accepts and that use only forms the grammar knows,
#   bench/lib/fortran_valid.sh) and on all files of the corpus; and the share
#   of our unit records that ctags lacks.
# - CPU time of servers and client (records and cross-reference files, a
#   generate directory set as the environment sets it) against ctags on the
#   four packages of the corpus, ROUNDS rounds taken in turn, and as many
#   requests of an empty file; then, with perf, where the time goes.
#   usage: bench/fortran_server_corpus.sh [BUILD_DIR]
# BUILD_DIR (default build/bench) is configured as a Release build. ROUNDS
# (default 5) timing rounds; PROFILE=0 leaves the profile out; VERBOSE=1
# lists every miss; KEEP=1 keeps the scratch directory.
# Needs ctags (universal-ctags), gfortran, the corpus packages
# (scripts/setup.sh --corpus) and, for the profile, perf (--bench).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=fortran_server_corpus.sh
rounds="${ROUNDS:-5}"
command -v ctags >/dev/null || { echo "$script: ctags (universal-ctags) is missing" >&2; exit 1; }
. "$root/bench/lib/build.sh"
. "$root/bench/lib/fortran_valid.sh"
export PYTHONPATH="$root/bench${PYTHONPATH:+:$PYTHONPATH}"

bench_build "$script" "${1:-$root/build/bench}" -DCMAKE_BUILD_TYPE=Release -- quarn_fortran fortran_corpus_driver
driver="$build/bench/fortran_corpus_driver"
server="$build/Parsers/fortran/quarn_fortran"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
cleanup() { if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT
mkdir "$work/gen"
status=0

fortran_corpus "$work"
fortran_valid_set "$work"
echo "files: $(wc -l < "$work/all") ($(wc -l < "$work/packages") in the four packages); accepted by gfortran:" \
  "$(wc -l < "$work/accepted"); valid set: $(wc -l < "$work/valid")"

# ctags' Fortran parser carries state from a free-form file into the next
# fixed-form one (it then loses e.g. the PROGRAM of the fixed-form file), so
# each source form gets its own run.
ctags_args=(--languages=Fortran --fields=+nKsZ --excmd=number)
grep -E '\.(f|F|for)$' "$work/all" > "$work/fixed" || true
grep -vE '\.(f|F|for)$' "$work/all" > "$work/free" || true
ctags -f "$work/tags.fixed" "${ctags_args[@]}" -L "$work/fixed" 2>/dev/null
ctags -f "$work/tags.free" "${ctags_args[@]}" -L "$work/free" 2>/dev/null
cat "$work/tags.fixed" "$work/tags.free" > "$work/tags"

echo "== answers of all files"
"$driver" "$server" "$work/gen" --answers "$work/answers" < "$work/all" || status=1
echo "== recall against ctags on the valid set"
python3 "$root/bench/fortran_server_recall.py" "$work/answers" "$work/tags" --files "$work/valid" ${VERBOSE:+-v}
echo "== recall against ctags on all files"
python3 "$root/bench/fortran_server_recall.py" "$work/answers" "$work/tags" ${VERBOSE:+-v}

echo "== CPU time on the four packages: servers and client against ctags, $rounds rounds in turn"
: > "$work/cpu"
for round in $(seq "$rounds"); do
  rm -rf "$work/gen" && mkdir "$work/gen"
  ours=$("$driver" "$server" "$work/gen" --timing < "$work/packages" | sed -n 's/^cpu: servers \([0-9.]*\) s, client \([0-9.]*\) s.*/\1 \2/p')
  theirs=$(python3 "$root/bench/child_timing.py" /dev/null ctags -f "$work/tags.timed" "${ctags_args[@]}" \
    -L "$work/packages" | cut -d' ' -f1)
  # The same number of requests, each of an empty file: the cost of the
  # exchanges and server starts alone.
  empty=$("$driver" "$server" "$work/gen" --empty --timing < "$work/packages" | sed -n 's/.*together \([0-9.]*\) s.*/\1/p')
  echo "$round $ours $theirs $empty" >> "$work/cpu"
done
python3 - "$work/cpu" <<'PY'
import statistics, sys
rows = [list(map(float, line.split()[1:])) for line in open(sys.argv[1])]
for i, (s, c, t, _) in enumerate(rows, 1):
    print('  round %d: servers %.3f s, client %.3f s, together %.3f s; ctags %.3f s; ratio %.2f'
          % (i, s, c, s + c, t, (s + c) / t))
ours = [s + c for s, c, _, _ in rows]
ctags = [r[2] for r in rows]
ratios = [o / t for o, t in zip(ours, ctags)]
print('  best: servers + client %.3f s, ctags %.3f s, ratio of the bests %.2f; median of the pairs %.2f'
      ' (min %.2f, max %.2f); target at most 1, aim 0.67'
      % (min(ours), min(ctags), min(ours) / min(ctags), statistics.median(ratios), min(ratios), max(ratios)))
print('  best servers alone %.3f s, client alone %.3f s' % (min(r[0] for r in rows), min(r[1] for r in rows)))
print('  as many requests of an empty file (exchanges and server starts alone): best %.3f s' % min(r[3] for r in rows))
PY

if [ "${PROFILE:-1}" = 1 ] && command -v perf >/dev/null; then
  # Five times the packages, for enough samples; the shares are given in
  # seconds of five best unprofiled runs.
  echo "== where the time goes (perf over five runs of the four packages in one, servers and client)"
  rm -rf "$work/gen" && mkdir "$work/gen"
  for _ in 1 2 3 4 5; do cat "$work/packages"; done > "$work/packages5"
  if perf record -q -F 1999 -o "$work/perf.data" -- "$driver" "$server" "$work/gen" < "$work/packages5" \
       > /dev/null 2> "$work/perf.err"; then
    perf report -i "$work/perf.data" --no-children --sort comm,dso,sym --stdio -g none -t "$(printf '\t')" \
      > "$work/perf.txt" 2>> "$work/perf.err"
    best=$(python3 -c 'import sys; print(5 * min(float(l.split()[1]) + float(l.split()[2]) for l in open(sys.argv[1])))' \
      "$work/cpu")
    python3 "$root/bench/fortran_server_profile.py" "$work/perf.txt" "$best"
  else
    echo "  perf failed:"; head -5 "$work/perf.err"
  fi
fi
exit $status
