#!/usr/bin/env bash
# Starts quarnpython from a build directory, sends it one parse request for a
# sample Python file through the protocol test client, prints the records one
# per line and stops the server again.
#   usage: scripts/demo-run.sh BUILD_DIR [PYTHON_FILE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: demo-run.sh BUILD_DIR [PYTHON_FILE]}" && pwd)"
sample="$(realpath "${2:-$root/Parsers/python/examples/sample.py}")"
server="$build/Parsers/python/quarnpython"
client="$build/tests/tools/quarnclient"
for f in "$server" "$client"; do
  [ -x "$f" ] || { echo "demo-run.sh: $f is not built" >&2; exit 1; }
done

. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
name="quarnpython_demo$$"
cleanup() {
  server_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

server_start "$server" "$work" "$name" || { echo "demo-run.sh: quarnpython did not start" >&2; exit 1; }

echo "== quarnpython records for $sample"
"$client" --program "$name" --comments --gen "$work" "$sample"
echo "== stopping the server"
"$client" --program "$name" --stop >/dev/null
status=0
wait "$server_pid" || status=$?
server_pid=""
echo "== quarnpython ended with status $status"
