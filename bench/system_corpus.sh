#!/bin/sh
# The system layer on the real host: FindInPath for every program in
# /usr/bin against `command -v`, GetPathInfo over a library tree against
# stat(2) with the stat cache off and on, and the event loop's pipe
# notifications against a plain poll loop.
# Usage: bench/system_corpus.sh BUILD_DIR [TREE]
set -eu
build=${1:?build directory (configured with -DQUARN_BENCH=ON)}
tree=${2:-/usr/lib/python3.11}
bin="$build/bench/system_bench"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ls /usr/bin > "$tmp/names"
"$bin" find /usr/bin < "$tmp/names" > "$tmp/ours"
# For names that are shell builtins too (echo, printf, [ ...) command -v
# answers the builtin; the program file is what `type -P` finds then.
PATH=/usr/bin bash -c '
while IFS= read -r name; do
  found=$(command -v -- "$name" 2>/dev/null || true)
  case $found in /*) ;; *) found=$(type -P -- "$name" 2>/dev/null || true) ;; esac
  printf "%s\t%s\n" "$name" "$found"
done' < "$tmp/names" > "$tmp/theirs"
total=$(wc -l < "$tmp/names")
if diff "$tmp/ours" "$tmp/theirs" > "$tmp/diff"; then
  echo "FindInPath: $total programs, all agree with command -v"
else
  # FindInPath tests the access bits only, so it also names a directory
  # (such as /usr/bin/X11) that the shell would not run.
  echo "FindInPath: $total programs, $(grep -c '^<' "$tmp/diff") disagree with command -v:"
  head -20 "$tmp/diff"
fi
"$bin" pathinfo "$tree"
"$bin" loop 100000 5
