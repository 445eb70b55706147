#!/usr/bin/env bash
# What the unit cache saves (not part of the test run): an Ada library (by
# default GNAT's runtime sources) as one project through one fresh quarnada,
# one request per file in name order, twice over. The first pass parses
# every file (and the units it withs); the second should come from the cache.
# Prints the server's CPU seconds for each pass, best of ROUNDS (default 5)
# rounds, each with a fresh server, and the client's; server and client
# pinned to SERVER_CORE and CLIENT_CORE (default the last two cores; pick
# idle ones). OPTIONS (default -E) is the project's options text. QUARNADA
# names another quarnada to run (the before of a before-and-after); the
# client and the driver stay BUILD_DIR's.
#   usage: bench/ada_second_pass.sh BUILD_DIR [CORPUS_DIR]
# BUILD_DIR must hold quarnada, quarnclient and python_corpus_driver
# (-DQUARN_BENCH=ON), ideally a Release build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [CORPUS_DIR]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
corpus="${2:-/usr/lib/gcc/x86_64-linux-gnu/12/adainclude}"
rounds="${ROUNDS:-5}"
options="${OPTIONS--E}"
cores=$(nproc)
server_core="${SERVER_CORE:-$((cores - 1))}"
client_core="${CLIENT_CORE:-$((cores - 2))}"
quarnada="${QUARNADA:-$build/Parsers/ada/quarnada}"
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
find "$corpus" -type f \( -name '*.ads' -o -name '*.adb' \) | sort > "$work/files"
{ echo "S R"; [ -z "$options" ] || echo "G $options"; sed 's/^/F /' "$work/files"; echo "M P R"; echo "P P"; } \
  > "$work/description"
printf 'R R\nP P\n' > "$work/selection"
mkdir -p "$work/gen"

# pass FIRST: one pass of the corpus through the running server; prints the
# client's CPU seconds.
pass() {
  local first=()
  [ "$1" = first ] && first=(--first-answer "$work/description")
  # Runs in a subshell of its own: the driver is its only finished child
  # when its children's time is read.
  taskset -c "$client_core" "$build/bench/python_corpus_driver" --timing "${first[@]}" --answer "$work/selection" \
    "$server_socket" "$work/gen" "$work/timed" quarnada < "$work/files" > /dev/null
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f\n", ($16 + $17) / hz }' "/proc/$BASHPID/stat"
}

best1="" best2="" client1="" client2=""
for round in $(seq "$rounds"); do
  server_start "$quarnada" "$work" "qadapass$$r$round" ||
    { echo "$0: $quarnada did not start" >&2; exit 1; }
  taskset -pc "$server_core" "$server_pid" > /dev/null
  c1=$(pass first); s1=$(server_cpu)
  c2=$(pass second); s2=$(server_cpu)
  server_stop "$build/tests/tools/quarnclient"
  [ "$server_status" = 0 ] || { echo "$0: server exit status $server_status" >&2; exit 1; }
  second=$(awk -v a="$s1" -v b="$s2" 'BEGIN { printf "%.3f", b - a }')
  echo "round $round: first pass server ${s1} s, client ${c1} s; second pass server ${second} s, client ${c2} s"
  best1=$(awk -v a="$best1" -v b="$s1" 'BEGIN { print (a == "" || b < a) ? b : a }')
  best2=$(awk -v a="$best2" -v b="$second" 'BEGIN { print (a == "" || b < a) ? b : a }')
  client1=$(awk -v a="$client1" -v b="$c1" 'BEGIN { print (a == "" || b < a) ? b : a }')
  client2=$(awk -v a="$client2" -v b="$c2" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
echo "$(wc -l < "$work/files") files, options '${options}', best of $rounds: first pass server ${best1} s, client ${client1} s;" \
     "second pass server ${best2} s, client ${client2} s"
# For scale: ctags over the same files, on the client's core.
if command -v ctags > /dev/null; then
  best=""
  for round in $(seq "$rounds"); do
    t=$( { TIMEFORMAT='%U %S'; time taskset -c "$client_core" ctags --languages=Ada -f /dev/null -L "$work/files" 2>/dev/null; } 2>&1 |
        awk '{ printf "%.3f", $1 + $2 }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "ctags over the same files: ${best} s CPU, best of $rounds"
fi
