#!/usr/bin/env bash
# Real-world check of the Fortran grammar (not part of the test run): the
# files of the corpus (bench/fortran_corpus.sh) that gfortran accepts and
# that use only forms the grammar knows are sent through quarn_fortran
# servers; prints the share of files without a "syntax error" and, for the
# rest, each file's first syntax error with its expected tokens.
#   usage: bench/fortran_valid_set.sh [BUILD_DIR]
# Needs gfortran and the corpus packages (scripts/setup.sh --corpus).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/bench}"
command -v gfortran >/dev/null || { echo "fortran_valid_set.sh: gfortran is missing" >&2; exit 1; }

log="$(mktemp)"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=ON -DQUARN_BENCH=ON &&
       ninja -C "$build" -j4 quarn_fortran fortran_corpus_driver; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fortran_valid_set.sh: the build failed" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
build="$(cd "$build" && pwd)"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT

. "$root/bench/lib/fortran_valid.sh"
fortran_corpus "$work"
fortran_valid_set "$work"
echo "files: $(wc -l < "$work/all"); accepted by gfortran: $(wc -l < "$work/accepted"); valid set (no form outside the grammar): $(wc -l < "$work/valid")"

mkdir -p "$work/gen"
"$build/bench/fortran_corpus_driver" "$build/Parsers/fortran/quarn_fortran" "$work/gen" --syntax "$work/report" < "$work/valid"
python3 - "$work/report" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
bad = [r for r in rows if int(r[0]) > 0]
print("valid set: %d files, %d without a syntax error (%.1f%%)" % (len(rows), len(rows) - len(bad),
      100.0 * (len(rows) - len(bad)) / max(1, len(rows))))
for r in bad:
    print("%s errors  %s\n    %s" % (r[0], r[1], r[2] if len(r) > 2 else ""))
PY
