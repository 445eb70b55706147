#!/usr/bin/env bash
# The object streams and their filters on a real corpus (default the files of
# /usr/lib/python3.11): every file comes back identical through each form,
# then LZW is timed against `compress -b 12` and hex and ASCII85 against
# `basenc --base16` and `basenc --z85` on the corpus as one tar file (best of
# three runs each; output sizes printed).
# Usage: bench/stream_corpus.sh path/to/stream_corpus [DIR]
set -euo pipefail

bin=${1:-}
dir=${2:-/usr/lib/python3.11}
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
  echo "usage: $0 path/to/stream_corpus [DIR]" >&2
  exit 2
fi
for tool in compress basenc; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

"$bin" check "$dir"

work=$(mktemp -d "${TMPDIR:-/tmp}/stream_corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A tar file is a multiple of 512 bytes, as basenc --z85 needs.
tar -cf "$work/corpus.tar" -C "$(dirname "$dir")" "$(basename "$dir")" 2>/dev/null
echo "corpus $(stat -c %s "$work/corpus.tar") bytes"

best() {   # best-of-three user+system seconds of a command, output to $work/out
  local best="" t
  for _ in 1 2 3; do
    t=$( { /usr/bin/time -f '%U %S' "$@" >"$work/out"; } 2>&1 | tail -1 | awk '{print $1 + $2}')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a < b)}'; then best=$t; fi
  done
  echo "$best"
}

row() {   # name, our command, their command
  local name=$1 ours theirs oursize theirsize
  ours=$(best $2); oursize=$(stat -c %s "$work/out")
  theirs=$(best $3); theirsize=$(stat -c %s "$work/out")
  printf '%-8s ours %6.2fs %11d bytes   theirs %6.2fs %11d bytes   ratio %.2f\n' \
    "$name" "$ours" "$oursize" "$theirs" "$theirsize" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN{print (b > 0 ? a / b : 0)}')"
}

row lzw "$bin encode lzw $work/corpus.tar" "compress -b 12 -c $work/corpus.tar"
row hex "$bin encode hex $work/corpus.tar" "basenc --base16 $work/corpus.tar"
row ascii85 "$bin encode ascii85 $work/corpus.tar" "basenc --z85 $work/corpus.tar"
