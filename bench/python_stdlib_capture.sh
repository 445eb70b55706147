#!/usr/bin/env bash
# Captures what a build's quarnpython answers over a Python library (decoded
# records and messages of every file, with comment positions, and the
# cross-reference files), so that two builds can be compared byte for byte:
#   bench/python_stdlib_capture.sh BUILD_DIR OUT_DIR [CORPUS_DIR]
#   diff -r OUT_DIR_BEFORE OUT_DIR_AFTER
# BUILD_DIR must hold quarnpython and python_corpus_driver (-DQUARN_BENCH=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
out="$2"
corpus="${3:-/usr/lib/python3.11}"
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT

mkdir -p "$out/gen"
find "$corpus" -name '*.py' -type f | sort > "$work/files"
server_start "$build/Parsers/python/quarnpython" "$work" "qpycapture$$" ||
  { echo "python_stdlib_capture.sh: quarnpython did not start" >&2; exit 1; }
"$build/bench/python_corpus_driver" "$server_socket" "$out/gen" "$out/answers" < "$work/files"
"$build/tests/tools/quarnclient" --socket "$server_socket" --stop >/dev/null
wait "$server_pid"
server_pid=""
