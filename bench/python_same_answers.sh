#!/usr/bin/env bash
# Checks that two builds of quarnpython give the same answers (not part of the
# test run): every .py file of a library is sent to each build's server, one
# request per file with comment reporting on and a generate directory, and the
# decoded record stream and the raw cross-reference file of every request are
# compared byte for byte between the builds.
#   usage: bench/python_same_answers.sh BEFORE_BUILD AFTER_BUILD [CORPUS_DIR]
# Each build directory must hold Parsers/python/quarnpython and
# tests/tools/quarnclient.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 BEFORE_BUILD AFTER_BUILD [CORPUS_DIR]" >&2; exit 2; }
corpus="${3:-/usr/lib/python3.11}"
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
find "$corpus" -name '*.py' -type f | sort > "$work/files"

# capture BUILD OUT: the answers of BUILD's quarnpython over every file.
capture() {
  local build out n=0 file
  build="$(cd "$1" && pwd)"
  out="$2"
  mkdir -p "$out" "$work/gen"
  server_start "$build/Parsers/python/quarnpython" "$work" "qpysame$$_$(basename "$out")" ||
    { echo "$0: quarnpython of $build did not start" >&2; exit 1; }
  while read -r file; do
    n=$((n + 1))
    "$build/tests/tools/quarnclient" --socket "$server_socket" --gen "$work/gen" --comments "$file" \
      > "$out/$n.records" 2>&1 || echo "exit status $?" >> "$out/$n.records"
    # The cross-reference file is named after the file's base name; move it
    # away before another file of that name overwrites it.
    mv "$work/gen/$(basename "$file").ref."* "$out/$n.ref" 2>/dev/null || true
  done < "$work/files"
  "$build/tests/tools/quarnclient" --socket "$server_socket" --stop >/dev/null
  wait "$server_pid"
  server_pid=""
  server_cleanup
}

capture "$1" "$work/before"
capture "$2" "$work/after"
files=$(wc -l < "$work/files")
refs=$(find "$work/before" -name '*.ref' | wc -l)
bytes=$(cat "$work/before"/* | wc -c)
if diff -r "$work/before" "$work/after" > "$work/diff"; then
  echo "same answers: $files files ($refs cross-reference files, $bytes bytes of answers) from $corpus"
else
  head -50 "$work/diff"
  echo "ANSWERS DIFFER: $(grep -c '^diff\|^Only' "$work/diff" || true) files (list above)"
  exit 1
fi
