#!/usr/bin/env bash
# quarn_fortran's speed against ctags (not part of the test run), on two
# corpora: the large fixed-form libraries (bench/fortran_library_corpus.py
# builds them from every fixed-form file of the Debian packages and the GCC
# test suites, library files of at most LIBRARY bytes, the list sent REPEAT
# times) and the Debian package corpora as they are (bench/lib/fortran_valid.sh).
# Each file is one request through the real protocol; a fresh server every 50
# files, as an indexer runs it (fortran_corpus_driver); the server on one idle
# processor, the client on another, ctags over the same files in the same
# round on the server's processor. Best of ROUNDS rounds, for each corpus:
#   server CPU (its starts included), client CPU, ctags CPU, the ratio of
#   server and client to ctags, and MB/s of the server and of ctags;
#   as many requests of an empty file: the exchanges and starts alone;
#   comment lines: fixed-form files made of the corpus's comment lines only,
#   server MB/s with the empty-request cost taken off;
#   memory: the server's resident size after each of 50 requests of the
#   largest library files (one server), first, last and highest.
# Then, with PROFILE=1 (default) and perf, where a server's time goes by
# stage (bench/fortran_speed_profile.py) over one run of each corpus, from a
# frame-pointer build beside BUILD_DIR (BUILD_DIR-fp), or of FP_SERVER.
#   usage: bench/fortran_speed.sh [BUILD_DIR]
# BUILD_DIR (default build/bench) is configured as a Release build; SERVER
# names another quarn_fortran to time with its driver and client (a build of
# an earlier revision: the before of a before-and-after). ROUNDS
# (default 5), REPEAT (default 20), LIBRARY (default 16384), CORPUS (large,
# packages or both; default both). SERVER_CPU and CLIENT_CPU choose the
# processors (default: the two least busy over half a second). The machine's
# load is printed first: figures taken under load are noisy.
# Needs ctags (universal-ctags), the corpus packages (scripts/setup.sh
# --corpus) and, for the profile, perf (--bench).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=fortran_speed.sh
rounds="${ROUNDS:-5}"
repeat="${REPEAT:-20}"
library="${LIBRARY:-16384}"
corpus="${CORPUS:-both}"
command -v ctags >/dev/null || { echo "$script: ctags (universal-ctags) is missing" >&2; exit 1; }
. "$root/bench/lib/build.sh"
. "$root/bench/lib/fortran_valid.sh"

build_dir="${1:-$root/build/bench}"
bench_build "$script" "$build_dir" -DCMAKE_BUILD_TYPE=Release -- quarn_fortran fortran_corpus_driver quarnclient
driver="$build/bench/fortran_corpus_driver"
server="$(readlink -f "${SERVER:-$build/Parsers/fortran/quarn_fortran}")"
client="$build/tests/tools/quarnclient"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/gen"

# The two least busy processors over half a second, unless given.
if [ -z "${SERVER_CPU:-}" ] || [ -z "${CLIENT_CPU:-}" ]; then
  read -r idle_a idle_b < <(python3 - <<'PY'
import time
def sample():
    out = {}
    for line in open('/proc/stat'):
        f = line.split()
        if f[0].startswith('cpu') and f[0] != 'cpu':
            v = list(map(int, f[1:]))
            out[int(f[0][3:])] = (sum(v), v[3] + v[4])
    return out
a = sample(); time.sleep(0.5); b = sample()
busy = sorted((1 - (b[c][1] - a[c][1]) / max(1, b[c][0] - a[c][0]), c) for c in b)
print(busy[0][1], busy[1][1] if len(busy) > 1 else busy[0][1])
PY
)
  SERVER_CPU="${SERVER_CPU:-$idle_a}"
  CLIENT_CPU="${CLIENT_CPU:-$idle_b}"
fi
echo "quarn_fortran: $server"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); server on processor $SERVER_CPU, client on $CLIENT_CPU, ctags on $SERVER_CPU"

fortran_corpus "$work"
python3 "$root/bench/fortran_library_corpus.py" "$work/library" "$library" < "$work/all" > "$work/large.files"
for _ in $(seq "$repeat"); do cat "$work/large.files"; done > "$work/large"
# The comment lines of the library files, as files of their own (each
# about as large as the largest library file), 50 requests.
python3 - "$work/large.files" "$work/comments.f" <<'PY'
import sys
lines = []
for name in open(sys.argv[1]).read().split():
    for line in open(name, 'rb'):
        if line[:1] in (b'c', b'C', b'*', b'!'):
            lines.append(line if line.endswith(b'\n') else line + b'\n')
text = b''.join(lines)
with open(sys.argv[2], 'wb') as f:
    f.write(text * max(1, (1 << 20) // max(1, len(text))))
PY
for _ in $(seq 50); do echo "$work/comments.f"; done > "$work/comments"

bytes_of() { xargs -a "$1" -d '\n' stat -c %s | awk '{ s += $1 } END { print s }'; }
ctags_args=(--languages=Fortran --fields=+nKsZ --excmd=number)

# run LIST [DRIVER_ARG...]: "server client" CPU seconds of one driver run.
run() {
  local list="$1"
  shift
  rm -rf "$work/gen" && mkdir "$work/gen"
  taskset -c "$CLIENT_CPU" "$driver" "$server" "$work/gen" --timing --server-cpu "$SERVER_CPU" "$@" < "$list" |
    sed -n 's/^cpu: servers \([0-9.]*\) s, client \([0-9.]*\) s.*/\1 \2/p'
}

# measure KEY TITLE LIST: the rounds of one corpus, kept in rounds.KEY.
measure() {
  local key="$1" name="$2" list="$3"
  local bytes files
  bytes=$(bytes_of "$list")
  files=$(wc -l < "$list")
  : > "$work/rounds.$key"
  for round in $(seq "$rounds"); do
    ours=$(run "$list")
    empty=$(run "$list" --empty)
    theirs=$(python3 "$root/bench/child_timing.py" /dev/null taskset -c "$SERVER_CPU" ctags -f "$work/tags" \
      "${ctags_args[@]}" -L "$list" | cut -d' ' -f1)
    echo "$ours $theirs $empty" >> "$work/rounds.$key"
  done
  python3 - "$work/rounds.$key" "$name" "$files" "$bytes" <<'PY'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
name, files, size = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
mb = size / 1e6
s = min(r[0] for r in rows); c = min(r[1] for r in rows); t = min(r[2] for r in rows)
es = min(r[3] for r in rows); ec = min(r[4] for r in rows)
both = min(r[0] + r[1] for r in rows)
print('%s: %d requests, %.1f MB; best of %d rounds' % (name, files, mb, len(rows)))
print('  server %.3f s (%.1f MB/s), client %.3f s, together %.3f s; ctags %.3f s (%.1f MB/s); ratio %.2f'
      ' (target at most 1, aim 0.67)' % (s, mb / s, c, both, t, mb / t, both / t))
print('  server alone to ctags %.2f; requests of an empty file: server %.3f s, client %.3f s (%.2f of ctags)'
      % (s / t, es, ec, (es + ec) / t))
for i, r in enumerate(rows, 1):
    print('    round %d: server %.3f, client %.3f, ctags %.3f, ratio %.2f; empty: server %.3f, client %.3f'
          % (i, r[0], r[1], r[2], (r[0] + r[1]) / r[2], r[3], r[4]))
PY
}

if [ "$corpus" != packages ]; then
  measure large "large fixed-form libraries" "$work/large"
  : > "$work/rounds.comments"
  for round in $(seq "$rounds"); do
    echo "$(run "$work/comments") $(run "$work/comments" --empty)" >> "$work/rounds.comments"
  done
  python3 - "$work/rounds.comments" "$(bytes_of "$work/comments")" <<'PY'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
mb = int(sys.argv[2]) / 1e6
cost = min(r[0] - r[2] for r in rows)
print('comment lines: %.1f MB in 50 requests; server %.3f s less %.3f s for empty requests: %.0f MB/s'
      ' (target at least 100)' % (mb, min(r[0] for r in rows), min(r[2] for r in rows), mb / max(cost, 1e-6)))
PY
  # Memory over 50 requests of the largest library files, one server.
  xargs -a "$work/large.files" -d '\n' ls -S | head -50 > "$work/largest"
  while [ "$(wc -l < "$work/largest")" -lt 50 ]; do cat "$work/largest" "$work/largest" | head -50 > "$work/l2"; mv "$work/l2" "$work/largest"; done
  link="$work/qfspeed$$"
  ln -s "$server" "$link"
  socket="/tmp/.quarndir2/$(basename "$link")V0.30_$(id -un)"
  "$link" < /dev/null > /dev/null 2>&1 &
  pid=$!
  : > "$work/rss"
  n=0
  while read -r f; do
    n=$((n + 1))
    [ "$n" -lt 50 ] || break  # the 50th request ends the server
    "$client" --socket "$socket" --wait 10 --gen "$work/gen" --comments --include --options=-E "$f" > /dev/null 2>&1 < /dev/null
    awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" >> "$work/rss"
  done < "$work/largest"
  "$client" --socket "$socket" --stop > /dev/null 2>&1 || true
  wait "$pid" 2>/dev/null || true
  awk 'NR == 1 { first = $1 } { last = $1; if ($1 > max) max = $1 } END {
    printf "memory over %d requests of the largest library files: resident %.1f MB after the first, %.1f MB after the last, %.1f MB at most\n", NR, first / 1024, last / 1024, max / 1024 }' "$work/rss"
fi
if [ "$corpus" != large ]; then
  measure packages "Debian package corpora" "$work/packages"
fi

if [ "${PROFILE:-1}" = 1 ] && command -v perf >/dev/null; then
  fp_dir="${build_dir%/}-fp"
  bench_build "$script" "$fp_dir" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer -mno-omit-leaf-frame-pointer" -DQUARN_LTO=OFF -- \
    quarn_fortran fortran_corpus_driver
  fp_dir="$build"  # absolute
  for name in large packages; do
    [ "$corpus" = both ] || [ "$corpus" = "$name" ] || continue
    list="$work/$name"
    best=$(python3 -c 'import sys; print(min(float(l.split()[0]) for l in open(sys.argv[1])))' "$work/rounds.$name")
    echo "== where a server's time goes: $name (perf, frame pointers; seconds of the best unprofiled run)"
    rm -rf "$work/gen" && mkdir "$work/gen"
    if perf record -q -e cpu-clock -F 2999 -g -o "$work/perf.data" -- taskset -c "$CLIENT_CPU" \
         "$fp_dir/bench/fortran_corpus_driver" "$(readlink -f "${FP_SERVER:-$fp_dir/Parsers/fortran/quarn_fortran}")" "$work/gen" \
         --timing --server-cpu "$SERVER_CPU" < "$list" > /dev/null 2> "$work/perf.err"; then
      perf script -i "$work/perf.data" -F comm,pid,ip,sym,dso 2>> "$work/perf.err" |
        python3 "$root/bench/fortran_speed_profile.py" "$best"
    else
      echo "  perf failed:"; head -5 "$work/perf.err"
    fi
  done
fi
