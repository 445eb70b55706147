#!/usr/bin/env bash
# Real-world run of the Ada scanners (not part of the test run): scans every
# file of an Ada library (by default GNAT's runtime sources) with the Ada
# scanner and the prescan scanner, checks the tokens against the files and an
# independent tokenizer (bench/ada_corpus_check.py), and times the Ada scanner
# against Universal Ctags over the same files, best of three rounds each.
#   usage: bench/ada_corpus.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/bench}"
corpus="${2:-/usr/lib/gcc/x86_64-linux-gnu/12/adainclude}"
command -v ctags >/dev/null || { echo "ada_corpus.sh: ctags (universal-ctags) is missing" >&2; exit 1; }

log="$(mktemp)"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCH=ON &&
       ninja -C "$build" ada_corpus_driver; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "ada_corpus.sh: the build failed" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
driver="$(cd "$build" && pwd)/bench/ada_corpus_driver"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT
find "$corpus" -type f | sort > "$work/files"
echo "corpus: $corpus, $(wc -l < "$work/files") files, $(cat $(cat "$work/files") | wc -c) bytes"

status=0
"$driver" scan dump < "$work/files" > "$work/scan.dump" || status=1
"$driver" prescan dump < "$work/files" > "$work/prescan.dump" || status=1
python3 "$root/bench/ada_corpus_check.py" "$work/scan.dump" "$work/prescan.dump" || status=1

# Whole processes over the same files, CPU (user + system) and wall time of
# each child from its own accounting (wait4), best of three rounds.
PYTHONPATH="$root/bench${PYTHONPATH:+:$PYTHONPATH}" python3 - "$driver" "$work/files" "$work/tags" <<'PY' || status=1
import sys
from child_timing import run_timed
driver, files, tags = sys.argv[1:4]

def run(argv):
    return run_timed(argv, files)

rounds = {'Ada scanner': [], 'prescan scanner': [], 'ctags': []}
for _ in range(3):
    rounds['Ada scanner'].append(run([driver, 'scan']))
    rounds['prescan scanner'].append(run([driver, 'prescan']))
    rounds['ctags'].append(run(['ctags', '-f', tags, '--languages=Ada', '--language-force=Ada', '-L', '-']))
print(rounds['Ada scanner'][0][2])
best = {}
for name, results in rounds.items():
    best[name] = min(r[0] for r in results)
    print('%-16s CPU best %.3f s (rounds %s), wall best %.3f s' %
          (name, best[name], ', '.join('%.3f' % r[0] for r in results), min(r[1] for r in results)))
ratio = best['Ada scanner'] / best['ctags']
print('Ada scanner / ctags CPU: %.3f (target at most 0.5)' % ratio)
sys.exit(0 if ratio <= 0.5 else 1)
PY
exit $status
