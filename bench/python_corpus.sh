#!/usr/bin/env bash
# Real-world run of quarnpython (not part of the test run): parses every .py
# file of a Python library through a running quarnpython, one socket request
# per file, checks that the server survives and that every answer decodes
# completely, compares its class, function and method definitions with
# Universal Ctags' on the same files, and times both over the same files.
#   usage: bench/python_corpus.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/bench}"
corpus="${2:-/usr/lib/python3.11}"
command -v ctags >/dev/null || { echo "python_corpus.sh: ctags (universal-ctags) is missing" >&2; exit 1; }

. "$root/bench/lib/build.sh"
bench_build python_corpus.sh "$build" -DCMAKE_BUILD_TYPE=Release -- quarnpython quarnclient python_corpus_driver

# Scratch space (ctags' tags file, quarnpython's cross-reference files) on
# tmpfs when there is one, so that both tools write to the same fast place.
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
name="qpybench$$"
cleanup() {
  server_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

find "$corpus" -name '*.py' -type f | sort > "$work/files"
mkdir "$work/gen"
echo "scratch directory: $work"
echo "corpus: $corpus, $(wc -l < "$work/files") files, $(cat $(cat "$work/files") | wc -c) bytes"

server_start "$build/Parsers/python/quarnpython" "$work" "$name" ||
  { echo "python_corpus.sh: quarnpython did not start" >&2; exit 1; }
socket="$server_socket"

# Both sides run three rounds over the same files; the machine may be busy,
# so the best round of each is compared.
rounds=3
status=0
for round in $(seq $rounds); do
  "$build/bench/python_corpus_driver" "$socket" "$work/gen" "$work/quarnpython.out" < "$work/files" \
    | tee -a "$work/driver.log" || status=1
done
kill -0 "$server_pid" 2>/dev/null && echo "quarnpython still serving after the run: yes" || { echo "quarnpython still serving after the run: NO"; status=1; }

for round in $(seq $rounds); do
  t0=$(date +%s.%N)
  ctags -f "$work/tags" --fields=+nK -L "$work/files"
  t1=$(date +%s.%N)
  python3 -c "import sys; print('ctags over the same files: %.3f s' % (float(sys.argv[2]) - float(sys.argv[1])))" "$t0" "$t1" \
    | tee -a "$work/ctags.log"
done
best() { grep -o '[0-9.]* s$' "$1" | sort -n | head -1; }
echo "best of $rounds: quarnpython via socket $(best "$work/driver.log"), ctags $(best "$work/ctags.log")"

python3 "$root/bench/python_corpus_compare.py" "$work/quarnpython.out" "$work/tags" 12 || status=1

server_stop "$build/tests/tools/quarnclient"
echo "quarnpython stop: exit status $server_status"
[ "$server_status" -eq 0 ] || status=1
exit $status
