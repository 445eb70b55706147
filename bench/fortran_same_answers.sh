#!/usr/bin/env bash
# Keeps every answer of a quarn_fortran build over the Fortran corpus (the
# four Debian packages and the GCC test suites, bench/lib/fortran_valid.sh),
# so that a change can be shown to alter no output, or which outputs it
# alters (not part of the test run). Each file goes as one request to the
# servers that fortran_corpus_driver starts (fixed form for .f, .F and .for;
# with FORM=fixed or FORM=free every file in that form, so that two saves
# cover each file in both forms).
# Kept in DIR: "answers", the decoded record streams and message lists of all
# files (a line "file PATH" before each); "ref/N.ref", the raw
# cross-reference file of the Nth file; "server-errors", what the servers
# wrote on standard error, after the file it came with; "files", the list.
# Paths under the unpacked GCC sources read "<gcc>" in all of them.
#   usage: bench/fortran_same_answers.sh save BUILD_DIR DIR
#          bench/fortran_same_answers.sh diff DIR_BEFORE DIR_AFTER
# BUILD_DIR must hold Parsers/fortran/quarn_fortran; the driver is DRIVER
# (default BUILD_DIR/bench/fortran_corpus_driver, -DQUARN_BENCH=ON), so one
# driver can serve the builds of two revisions. diff compares byte for byte
# and fails on a difference; bench/fortran_answers_compare.py tells what
# changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/lib/same_answers.sh"
same_answers_command "save BUILD_DIR DIR | diff DIR_BEFORE DIR_AFTER" files answers server-errors -- "$@"
build="$(cd "$2" && pwd)"
out="$3"
driver="${DRIVER:-$build/bench/fortran_corpus_driver}"
server="$build/Parsers/fortran/quarn_fortran"
[ -x "$server" ] && [ -x "$driver" ] || { echo "$0: $server or $driver is missing" >&2; exit 1; }
. "$root/bench/lib/fortran_valid.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fortran_corpus "$work"
mkdir "$work/gen" "$work/ref"
status=0
"$driver" "$server" "$work/gen" --answers "$work/answers" --refs "$work/ref" \
  --server-errors "$work/server-errors" ${FORM:+--form "$FORM"} < "$work/all" || status=1
rm -rf "$out"
mkdir -p "$out"
# The GCC sources lie in a scratch directory of their own each time.
for f in answers server-errors all; do sed "s|$work/gcc/|<gcc>/|g" "$work/$f" > "$out/$f"; done
mv "$out/all" "$out/files"
mv "$work/ref" "$out/ref"
echo "saved: $(wc -l < "$out/files") files, $(ls "$out/ref" | wc -l) cross-reference files," \
  "$(grep -vc '^file ' "$out/server-errors" || true) lines on standard error in $out"
exit $status
