#!/usr/bin/env bash
# Cost of the request path of a build's quarnpython (not part of the test
# run): CPU of the server and of the client over one request per file of a
# Python library against ctags' CPU on the same files; the cost of a request
# on an empty file when its cross-reference file is new and when it replaces
# an old one; and the server's memory and descriptors after 1,000 and 10,000
# requests.
#   usage: bench/request_cost.sh BUILD_DIR [CORPUS_DIR] [ROUNDS]
# BUILD_DIR must hold quarnpython, quarnclient and python_corpus_driver
# (-DQUARN_BENCH=ON). Best of ROUNDS (default 5) rounds is reported.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
corpus="${2:-/usr/lib/python3.11}"
rounds="${3:-5}"
command -v ctags >/dev/null || { echo "request_cost.sh: ctags (universal-ctags) is missing" >&2; exit 1; }
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
driver="$build/bench/python_corpus_driver"
ticks=$(getconf CLK_TCK)

# CPU seconds (user + system) a command's process tree used.
cpu_of() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f" % (r.ru_utime + r.ru_stime))' "$@"
}
# CPU seconds the server has used so far.
server_cpu() { awk -v t="$ticks" '{ printf "%.3f\n", ($14 + $15) / t }' "/proc/$server_pid/stat"; }
best() { sort -n | head -1; }
# Runs the driver over a file list; prints "server-cpu client-cpu".
run_driver() {
  local before after client
  before=$(server_cpu)
  client=$(cpu_of sh -c "exec '$driver' '$server_socket' '$2' '$work/out' < '$1'")
  after=$(server_cpu)
  echo "$(python3 -c "print('%.3f' % ($after - $before))") $client"
}

find "$corpus" -name '*.py' -type f | sort > "$work/files"
count=$(wc -l < "$work/files")
server_start "$build/Parsers/python/quarnpython" "$work" "qpycost$$" ||
  { echo "request_cost.sh: quarnpython did not start" >&2; exit 1; }

mkdir "$work/gen"
for _ in $(seq "$rounds"); do run_driver "$work/files" "$work/gen"; done > "$work/corpus.cpu"
for _ in $(seq "$rounds"); do cpu_of ctags -f "$work/tags" --fields=+nK -L "$work/files"; done > "$work/ctags.cpu"
s=$(cut -d' ' -f1 "$work/corpus.cpu" | best)
c=$(cut -d' ' -f2 "$work/corpus.cpu" | best)
t=$(best < "$work/ctags.cpu")
echo "corpus: $corpus, $count files, best of $rounds rounds"
echo "  server CPU $s s, client CPU $c s, ctags CPU $t s; server/ctags $(python3 -c "print('%.2f' % ($s / $t))")"

# Empty files: each round writes every cross-reference file new into a fresh
# directory, then replaces all of them.
mkdir "$work/empty"
for i in $(seq "$count"); do : > "$work/empty/e$i.py"; done
find "$work/empty" -name '*.py' | sort > "$work/empty.files"
for r in $(seq "$rounds"); do
  mkdir "$work/egen$r"
  echo "$(run_driver "$work/empty.files" "$work/egen$r") $(run_driver "$work/empty.files" "$work/egen$r")"
done > "$work/empty.cpu"
n=$(cut -d' ' -f1 "$work/empty.cpu" | best)
w=$(cut -d' ' -f3 "$work/empty.cpu" | best)
echo "empty files ($count requests, cross-reference files in $(df --output=fstype "$work" | tail -1 | tr -d ' ')):"
echo "  server CPU per request: new file $(python3 -c "print('%.1f' % ($n / $count * 1e6))") us," \
     "replacing an old one $(python3 -c "print('%.1f' % ($w / $count * 1e6))") us; ratio $(python3 -c "print('%.2f' % ($w / max($n, 1e-9)))")"

# Memory and descriptors over 10,000 requests.
python3 -c 'import sys
files = open(sys.argv[1]).read().split()
for i in range(10000): print(files[i % len(files)])' "$work/files" > "$work/10000"
head -1000 "$work/10000" > "$work/first1000"
tail -n +1001 "$work/10000" > "$work/next9000"
report() {
  echo "  after $1 requests: RSS $(awk '/VmRSS/ { print $2, $3 }' "/proc/$server_pid/status"), descriptors $(ls "/proc/$server_pid/fd" | wc -l)"
}
# A fresh server for this part, so that the counts start from its start.
"$build/tests/tools/quarnclient" --socket "$server_socket" --stop >/dev/null
wait "$server_pid" || true
rm -f "$work/qpycost$$"
server_start "$build/Parsers/python/quarnpython" "$work" "qpycost$$" ||
  { echo "request_cost.sh: quarnpython did not start again" >&2; exit 1; }
echo "memory and descriptors of the server:"
report 0
"$driver" "$server_socket" "$work/gen" "$work/out" < "$work/first1000" >/dev/null
report 1000
"$driver" "$server_socket" "$work/gen" "$work/out" < "$work/next9000" >/dev/null
report 10000
"$build/tests/tools/quarnclient" --socket "$server_socket" --stop >/dev/null
wait "$server_pid" || true
server_pid=""
