#!/usr/bin/env bash
# Real-world run of the Ada parser and the unit-name prescanner (not part of
# the test run), by default over GNAT's runtime sources:
# - gnat's syntax check in Ada 95 mode (on a copy whose name is no runtime
#   unit's) sorts the files; those it accepts without raising the language
#   version themselves (pragma Ada_2005 and later) must parse without a syntax
#   error in both automata; the error counts of the others are listed;
# - every file is parsed by both automata in one process each, under a time
#   limit: no crash, no hang;
# - the prescan names against ctags' package, task and protected
#   specifications (last name component, upper case) in the Ada 95 files;
# - CPU time of scan plus parse of all files against ctags, best of three,
#   and the parser's tokens per second.
#   usage: bench/ada_parse_corpus.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/bench}"
corpus="${2:-/usr/lib/gcc/x86_64-linux-gnu/12/adainclude}"
command -v ctags >/dev/null || { echo "ada_parse_corpus.sh: ctags (universal-ctags) is missing" >&2; exit 1; }
command -v gcc >/dev/null || { echo "ada_parse_corpus.sh: gcc with gnat is missing" >&2; exit 1; }

log="$(mktemp)"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCH=ON &&
       ninja -C "$build" ada_parse_driver ada_corpus_driver; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "ada_parse_corpus.sh: the build failed" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
bin="$(cd "$build" && pwd)/bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
find "$corpus" -type f \( -name '*.ads' -o -name '*.adb' \) | sort > "$work/files"
echo "corpus: $corpus, $(wc -l < "$work/files") files"

. "$root/bench/lib/ada_gnat95.sh"
ada_gnat95 "$work/files" "$work" > "$work/gnat"
awk '$1 == "ok" { print $2 }' "$work/gnat" > "$work/files95"

status=0
for mode in parse prescan; do
  if ! timeout 300 "$bin/ada_parse_driver" $mode report < "$work/files" > "$work/$mode.report" 2> "$work/$mode.err"; then
    echo "ada_parse_corpus.sh: $mode run failed or hung" >&2
    cat "$work/$mode.err" >&2
    status=1
  fi
  cat "$work/$mode.err"
done

ctags -f "$work/tags" --languages=Ada --language-force=Ada --kinds-Ada=PKO -L - < "$work/files"

python3 - "$work" <<'PY' || status=1
import sys, collections
work = sys.argv[1]
verdict = {}
for line in open(work + '/gnat'):
    v, f = line.split(' ', 1)
    verdict[f.strip()] = v
def report(mode):
    out = {}
    for line in open('%s/%s.report' % (work, mode)):
        parts = line.split()
        out[parts[1]] = (int(parts[0]), parts[2:])
    return out
parse, prescan = report('parse'), report('prescan')
counts = collections.Counter(verdict.values())
print('gnat -gnats -gnat95: %d accepted (%d of them raise the language version), %d rejected'
      % (counts['ok'] + counts['newer'], counts['newer'], counts['bad']))
ok = True
for kind in ('ok', 'newer', 'bad'):
    files = [f for f, v in verdict.items() if v == kind]
    for mode, rep in (('parse', parse), ('prescan', prescan)):
        with_errors = [f for f in files if rep[f][0] > 0]
        total = sum(rep[f][0] for f in files)
        print('%-6s %-7s files %4d: %4d with syntax errors, %5d errors' % (kind, mode, len(files), len(with_errors), total))
        if kind == 'ok' and with_errors:
            ok = False
            for f in with_errors[:10]:
                print('   ', rep[f][0], f)
diff = [f for f in verdict if parse[f][0] != prescan[f][0]]
print('files whose error counts differ between the automata: %d' % len(diff))
ok = ok and not diff

# ctags' package, task and protected specifications against the prescan names.
want = collections.Counter()
for line in open(work + '/tags'):
    if line.startswith('!'):
        continue
    name, path = line.split('\t')[:2]
    if verdict.get(path) == 'ok':
        want[(path, name.split('.')[-1].upper())] += 1
have = collections.Counter()
for f, (_, names) in prescan.items():
    if verdict.get(f) == 'ok':
        for n in names:
            have[(f, n.split('.')[-1].upper())] += 1
found = sum(min(c, have[k]) for k, c in want.items())
total = sum(want.values())
print('prescan recall against ctags: %d of %d (%.2f%%, target 99.5%%)' % (found, total, 100.0 * found / max(total, 1)))
missed = [k for k, c in want.items() if have[k] < c]
for k in missed[:10]:
    print('    missed', k[1], 'in', k[0])
sys.exit(0 if ok else 1)
PY

PYTHONPATH="$root/bench${PYTHONPATH:+:$PYTHONPATH}" python3 - "$bin" "$work/files" "$work/files95" "$work/tags2" <<'PY' || status=1
import re, sys
from child_timing import run_timed
bin, all_files, files95, tags = sys.argv[1:5]
def measure(title, list_file):
    rounds = {'parse': [], 'prescan': [], 'scan only': [], 'ctags': []}
    for _ in range(3):
        rounds['parse'].append(run_timed([bin + '/ada_parse_driver', 'parse'], list_file))
        rounds['prescan'].append(run_timed([bin + '/ada_parse_driver', 'prescan'], list_file))
        rounds['scan only'].append(run_timed([bin + '/ada_corpus_driver', 'scan'], list_file))
        rounds['ctags'].append(run_timed(['ctags', '-f', tags, '--languages=Ada', '--language-force=Ada', '-L', '-'],
                                         list_file))
    print(title)
    best = {}
    for name, results in rounds.items():
        best[name] = min(r[0] for r in results)
        print('  %-10s CPU best %.3f s (rounds %s), wall best %.3f s' %
              (name, best[name], ', '.join('%.3f' % r[0] for r in results), min(r[1] for r in results)))
    scan_line = rounds['scan only'][0][2]
    print('  ' + scan_line)
    m = re.search(r'(\d+) tokens', scan_line)
    if m:
        print('  parser: %.1f million tokens per second (scan included)' % (int(m.group(1)) / best['parse'] / 1e6))
    ratio = best['parse'] / best['ctags']
    print('  scan + parse / ctags CPU: %.3f (target at most 0.67)' % ratio)
    print('  prescan / ctags CPU: %.3f' % (best['prescan'] / best['ctags']))
    return ratio
measure('files gnat accepts as Ada 95:', files95)
ratio = measure('all files:', all_files)
sys.exit(0 if ratio <= 0.67 else 1)
PY
exit $status
