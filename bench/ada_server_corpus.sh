#!/usr/bin/env bash
# Real-world run of quarnada (not part of the test run): the GNAT runtime as
# one project, one request per file through one running server, withed units
# resolved through the project. Checks that the server survives and that
# every answer and cross-reference file decodes; prints how many records of
# each kind came back, how many member references the cross-reference files
# hold (by kind and access), and how many of ctags' package, task and
# protected specifications, subprogram specifications and bodies and entries
# (last name component and line) the records hold.
#   usage: bench/ada_server_corpus.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/n}" && pwd)"
corpus="${2:-/usr/lib/gcc/x86_64-linux-gnu/12/adainclude}"
work="$(mktemp -d /tmp/qadacorpusXXXXXX)"
trap 'kill "$pid" 2>/dev/null || true; [ "${KEEP:-0}" = 1 ] || rm -rf "$work"' EXIT
name="qadabench$$"
ln -s "$build/Parsers/ada/quarnada" "$work/$name"
client="$build/tests/tools/quarnclient"
find "$corpus" -maxdepth 1 -type f \( -name '*.ads' -o -name '*.adb' \) | sort > "$work/files"
{ echo "S R"; while read -r f; do echo "F $f"; done < "$work/files"; echo "M P R"; echo "P P"; } > "$work/description"
"$work/$name" & pid=$!
for _ in $(seq 100); do
  "$client" --program "$name" --version-query >/dev/null 2>&1 && break
  sleep 0.1
done
failed=0
first=1
while read -r f; do
  echo "FILE $f" >> "$work/out"
  args=(--program "$name" --gen "$work" --timeout 60)
  if [ "$first" = 1 ]; then args+=(--answer-query "$work/description"); first=0; fi
  if ! "$client" "${args[@]}" "$f" >> "$work/out" 2>&1; then
    echo "bad answer: $f"; failed=$((failed + 1))
  fi
  # The member references went to the file's cross-reference file.
  ref="$work/$(basename "$f").ref.V0.31"
  if [ -f "$ref" ]; then
    "$client" --ref "$ref" >> "$work/refs" 2>&1 || { echo "bad cross-reference file: $f"; failed=$((failed + 1)); }
    rm -f "$ref"
  fi
  kill -0 "$pid" 2>/dev/null || { echo "server ended at $f"; exit 1; }
done < "$work/files"
echo "files: $(wc -l < "$work/files"), bad answers: $failed"
awk '{ print $1 }' "$work/out" | sort | uniq -c | sort -rn | head -12
echo "member references: $(grep -c '^member' "$work/refs" || true)"
awk '$1 == "member" { print $2, $5 }' "$work/refs" | sed 's/ vis=/ access=/' | sort | uniq -c | sort -rn | head -8
ctags -x --languages=Ada --kinds-Ada=PKORrEe -L "$work/files" > "$work/ctags" 2>/dev/null
python3 "$root/bench/ada_server_recall.py" "$work/out" "$work/ctags"
"$client" --program "$name" --stop >/dev/null
wait "$pid"
echo "server exit status: $?"
