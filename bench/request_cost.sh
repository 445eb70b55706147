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

# CPU seconds (user + system) a command's process tree used; what it prints
# goes to $work/stdout.
cpu_of() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[2:], stdout=open(sys.argv[1], "w"), check=True)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f" % (r.ru_utime + r.ru_stime))' "$work/stdout" "$@"
}
best() { sort -n | head -1; }
# Runs the driver over a file list; prints "server-cpu client-cpu wall".
run_driver() {
  local before after client
  before=$(server_cpu)
  client=$(cpu_of sh -c "exec '$driver' --timing '$server_socket' '$2' '$work/out' < '$1'")
  after=$(server_cpu)
  echo "$(python3 -c "print('%.3f' % ($after - $before))") $client $(grep -o '[0-9.]* s$' "$work/stdout" | cut -d' ' -f1)"
}
sum() { python3 -c 'import sys; print("%.3f" % sum(map(float, sys.stdin.read().split())))'; }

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

# Empty files: each round writes every cross-reference file new into ten
# fresh directories, puts them on disk, then writes all of them again, as a
# re-index does long after the first one.
mkdir "$work/empty"
for i in $(seq "$count"); do : > "$work/empty/e$i.py"; done
find "$work/empty" -name '*.py' | sort > "$work/empty.files"
passes=10
for r in $(seq "$rounds"); do
  for p in $(seq $passes); do mkdir "$work/egen$r.$p"; run_driver "$work/empty.files" "$work/egen$r.$p"; done > "$work/new"
  sync -f "$work"
  for p in $(seq $passes); do run_driver "$work/empty.files" "$work/egen$r.$p"; done > "$work/again"
  echo "$(cut -d' ' -f1 "$work/new" | sum) $(cut -d' ' -f3 "$work/new" | sum)" \
       "$(cut -d' ' -f1 "$work/again" | sum) $(cut -d' ' -f3 "$work/again" | sum)"
done > "$work/empty.cpu"
per() { python3 -c "print('%.1f' % ($1 / ($count * $passes) * 1e6))"; }
ns=$(cut -d' ' -f1 "$work/empty.cpu" | best); nw=$(cut -d' ' -f2 "$work/empty.cpu" | best)
rs=$(cut -d' ' -f3 "$work/empty.cpu" | best); rw=$(cut -d' ' -f4 "$work/empty.cpu" | best)
echo "empty files ($((count * passes)) requests a round, cross-reference files in $(df --output=fstype "$work" | tail -1 | tr -d ' ')), best of $rounds:"
echo "  new file:      server CPU $(per "$ns") us, wall $(per "$nw") us per request"
echo "  replacing one: server CPU $(per "$rs") us, wall $(per "$rw") us per request;" \
     "ratio CPU $(python3 -c "print('%.2f' % ($rs / max($ns, 1e-9)))"), wall $(python3 -c "print('%.2f' % ($rw / max($nw, 1e-9)))")"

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
server_stop "$build/tests/tools/quarnclient"
rm -f "$work/qpycost$$"
server_start "$build/Parsers/python/quarnpython" "$work" "qpycost$$" ||
  { echo "request_cost.sh: quarnpython did not start again" >&2; exit 1; }
echo "memory and descriptors of the server:"
report 0
"$driver" "$server_socket" "$work/gen" "$work/out" < "$work/first1000" >/dev/null
report 1000
"$driver" "$server_socket" "$work/gen" "$work/out" < "$work/next9000" >/dev/null
report 10000
server_stop "$build/tests/tools/quarnclient"
