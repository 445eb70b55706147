#!/usr/bin/env bash
# Times tagfilter against `sed -n p` on a 100 MB input of mixed tag lines and
# ordinary lines. Usage: bench/tagfilter_bench.sh [path/to/tagfilter] [MB]
# (the program path may also come from $TAGFILTER; MB defaults to 100).
set -euo pipefail

bin=${1:-${TAGFILTER:-}}
mb=${2:-100}
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
  echo "usage: $0 path/to/tagfilter [MB]" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tagfilter_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One block of about 1 MB: mostly ordinary text, with tag lines that are
# dropped (three-part), rewritten (magic branch) and copied.
python3 - "$work/block" <<'PY'
import random, sys
rng = random.Random(7)
words = ["int", "value", "return", "if", "else", "for", "x", "y", "count",
         "=", "+", "(", ")", ";", "{", "}", "// note:", "file.c", "1.2.3"]
lines = []
size = 0
while size < 1 << 20:
    r = rng.random()
    n = rng.randint(1, 60)
    if r < 0.10:
        line = "REL_%d: 1.%d.%d" % (n, rng.randint(1, 40), rng.randint(1, 9))
    elif r < 0.20:
        line = "BR_%d: 1.%d.0.%d" % (n, rng.randint(1, 40), rng.randint(2, 20))
    elif r < 0.30:
        line = "TAG_%d: 1.%d" % (n, rng.randint(1, 99))
    else:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(0, 16)))
    lines.append(line)
    size += len(line) + 1
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY

: > "$work/input"
while [ "$(stat -c %s "$work/input")" -lt $((mb * 1024 * 1024)) ]; do
  cat "$work/block" >> "$work/input"
done
bytes=$(stat -c %s "$work/input")
lines=$(wc -l < "$work/input")

# Best wall time of three runs, in seconds.
best_of_three() {
  local best="" t0 t1 t
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    "$@" < "$work/input" > "$work/output"
    t1=$(date +%s.%N)
    t=$(python3 -c "print($t1 - $t0)")
    best=$(python3 -c "print(min($t, ${best:-$t}))")
  done
  printf '%.3f' "$best"
}

t_filter=$(best_of_three "$bin")
out_filter=$(stat -c %s "$work/output")
t_sed=$(best_of_three sed -n p)

python3 - "$bytes" "$lines" "$out_filter" "$t_filter" "$t_sed" <<'PY'
import sys
size, lines, out, tf, ts = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
mib = size / (1 << 20)
print("input:      %.1f MiB, %d lines (tagfilter output %.1f MiB)" % (mib, lines, out / (1 << 20)))
print("tagfilter:  %.3f s  (%.0f MiB/s)" % (tf, mib / tf))
print("sed -n p:   %.3f s  (%.0f MiB/s)" % (ts, mib / ts))
print("tagfilter takes %.2f of sed's time: %s" % (tf / ts, "at least as fast as sed" if tf <= ts else "SLOWER than sed"))
PY
