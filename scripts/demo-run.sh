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

# The server is named after its program's base name; a name of its own keeps
# the demo clear of any quarnpython already serving this user.
work="$(mktemp -d)"
name="quarnpython_demo$$"
ln -s "$server" "$work/$name"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  rm -f "/tmp/.quarndir2/${name}V0.30_"*
  rm -rf "$work"
}
trap cleanup EXIT

"$work/$name" &
pid=$!
# Wait (at most 5 s) until the socket listens.
for _ in $(seq 100); do
  if grep -q "/tmp/.quarndir2/${name}V0.30_" /proc/net/unix 2>/dev/null; then break; fi
  kill -0 "$pid" 2>/dev/null || { echo "demo-run.sh: quarnpython did not start" >&2; exit 1; }
  sleep 0.05
done

echo "== quarnpython records for $sample"
"$client" --program "$name" --comments --gen "$work" "$sample"
echo "== stopping the server"
"$client" --program "$name" --stop >/dev/null
status=0
wait "$pid" || status=$?
pid=""
echo "== quarnpython ended with status $status"
