#!/usr/bin/env bash
# Instruction profile of quarnitcl over Tcl libraries (not part of the test
# run): the server runs under valgrind's callgrind while every Tcl file of
# the libraries goes through it, one request per file as bench/itcl_speed.sh
# sends them; printed are its instructions in all and a byte of Tcl, and
# their split by component (bench/itcl_profile_split.py). Instruction counts
# do not move with the load of the machine, which times do.
#   usage: bench/itcl_profile.sh [BUILD_DIR] [CORPUS_DIR...]
# BUILD_DIR (default build/bench-profile) is configured as a release build
# with debug information, which tells callgrind the source of each function.
# The default corpus is every library under /usr/share/tcltk. KEEP=1 keeps the
# scratch directory with callgrind's output; QUARNITCL names another
# quarnitcl to profile (an older build, to compare with).
set -euo pipefail
script=itcl_profile.sh
. "$(dirname "$0")/itcl_bench_lib.sh"
build="${1:-$root/build/bench-profile}"
shift || true
corpus=("$@")
if [ ${#corpus[@]} -eq 0 ]; then
  for d in /usr/share/tcltk/*/; do corpus+=("${d%/}"); done
fi
command -v valgrind >/dev/null || { echo "$script: valgrind is missing" >&2; exit 1; }
command -v callgrind_annotate >/dev/null || { echo "$script: callgrind_annotate is missing" >&2; exit 1; }
tclsh="$(command -v tclsh || command -v tclsh8.6 || true)"
[ -n "$tclsh" ] || { echo "$script: tclsh is missing (scripts/setup.sh --corpus)" >&2; exit 1; }
bench_build "$script" "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -- quarnitcl quarnclient python_corpus_driver
server="${QUARNITCL:-$build/Parsers/itcl/quarnitcl}"

work="$(mktemp -d)"
cleanup() {
  server_cleanup
  if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir -p "$work/gen" "$work/quarn/config" "$work/bin"
echo 'puts [join [lsort [info commands]] \n]' | "$tclsh" > "$work/quarn/config/blt.in"
find "${corpus[@]}" -type f \( -name '*.tcl' -o -name '*.tm' -o -name '*.itk' -o -name '*.itcl' -o -name '*.msg' \
  -o -name tclIndex \) | sort > "$work/files"
# The socket is named after the program's base name: valgrind runs a link of
# that name.
name="qtclprof$$"
ln -s "$server" "$work/bin/$name"
cat > "$work/run.sh" <<EOF
#!/bin/sh
exec valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$work/bin/$name"
EOF
chmod +x "$work/run.sh"
# Under valgrind the server takes a while to listen.
server_name="$name"
QUARN_DIR="$work/quarn" "$work/run.sh" 2>"$work/valgrind.log" &
server_pid=$!
for _ in $(seq 600); do
  server_socket="$(grep -o "/tmp/.quarndir2/${name}V0.30_[^ ]*" /proc/net/unix 2>/dev/null | head -1 || true)"
  [ -n "$server_socket" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/valgrind.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$server_socket" ] || { echo "$script: the server did not start" >&2; exit 1; }
"$build/bench/python_corpus_driver" "$server_socket" "$work/gen" "$work/answers" quarnitcl < "$work/files" \
  > "$work/driver.log" || { cat "$work/driver.log" >&2; exit 1; }
"$build/tests/tools/quarnclient" --socket "$server_socket" --stop >/dev/null
wait "$server_pid"
server_pid=""
bytes=$(cat $(cat "$work/files") | wc -c)
echo "corpus: ${corpus[*]}: $(wc -l < "$work/files") files, $bytes bytes"
callgrind_annotate --threshold=100 --auto=no "$work/callgrind.out" > "$work/annotate.txt"
python3 "$root/bench/itcl_profile_split.py" "$work/annotate.txt" "$bytes"
