#!/usr/bin/env bash
# System calls of a build's quarnpython per request (not part of the test
# run): strace -c on the server over one request per file for the first
# REQUESTS files of a Python library (and the stop request).
#   usage: bench/request_syscalls.sh BUILD_DIR [CORPUS_DIR] [REQUESTS]
# BUILD_DIR must hold quarnpython, quarnclient and python_corpus_driver
# (-DQUARN_BENCH=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
corpus="${2:-/usr/lib/python3.11}"
requests="${3:-100}"
command -v strace >/dev/null || { echo "request_syscalls.sh: strace is missing" >&2; exit 1; }
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
tracer=""
trap 'server_cleanup; [ -z "$tracer" ] || kill "$tracer" 2>/dev/null || true; rm -rf "$work"' EXIT

find "$corpus" -name '*.py' -type f | sort | head -"$requests" > "$work/files"
mkdir "$work/gen"
# One round first, so that the measured one replaces existing cross-reference
# files, as re-indexing does.
server_start "$build/Parsers/python/quarnpython" "$work" "qpysys$$" ||
  { echo "request_syscalls.sh: quarnpython did not start" >&2; exit 1; }
"$build/bench/python_corpus_driver" "$server_socket" "$work/gen" "$work/out" < "$work/files" >/dev/null
strace -c -o "$work/trace" -p "$server_pid" 2>"$work/strace.err" &
tracer=$!
# strace reports on standard error once it is attached.
for _ in $(seq 100); do grep -qs attached "$work/strace.err" && break; sleep 0.05; done
"$build/bench/python_corpus_driver" "$server_socket" "$work/gen" "$work/out" < "$work/files" >/dev/null
server_stop "$build/tests/tools/quarnclient"
wait "$tracer" || true
tracer=""
cat "$work/trace"
awk -v n="$((requests + 1))" '$NF == "total" { printf "%d calls over %d connections: %.1f per request\n", $(NF-1), n, $(NF-1) / n }' "$work/trace"
