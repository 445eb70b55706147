# Shared part of the quarnitcl corpus scripts (bench/itcl_corpus.sh,
# bench/itcl_class_corpus.sh): the build, the scratch directory and one
# running quarnitcl whose blt.in lists tclsh's own commands. Source it after
# setting $script (the caller's name for messages); it runs nothing itself.
#   itcl_bench_build BUILD_DIR SANITIZE  -> $build (absolute)
#   itcl_bench_start                      -> $work, $socket, $server_pid
# QUARNITCL names another quarnitcl to start (a build of an older version, to
# compare with); the build still gives the client.
#   itcl_bench_stop                       -> status 0 when the server ended with 0

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/server-helpers.sh"
. "$root/bench/lib/build.sh"

itcl_bench_build() {
  local config
  if [ "$2" = 1 ]; then config=(-DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON); else config=(-DCMAKE_BUILD_TYPE=Release); fi
  command -v ctags >/dev/null || { echo "$script: ctags (universal-ctags) is missing" >&2; exit 1; }
  tclsh="$(command -v tclsh || command -v tclsh8.6 || true)"
  [ -n "$tclsh" ] || { echo "$script: tclsh is missing (scripts/setup.sh --corpus)" >&2; exit 1; }
  bench_build "$script" "$1" "${config[@]}" -- quarnitcl quarnclient python_corpus_driver
}

itcl_bench_cleanup() {
  server_cleanup
  if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}

itcl_bench_start() {
  work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
  trap itcl_bench_cleanup EXIT
  mkdir -p "$work/gen" "$work/quarn/config"
  echo 'puts [join [lsort [info commands]] \n]' | "$tclsh" > "$work/quarn/config/blt.in"
  QUARN_DIR="$work/quarn" server_start "${QUARNITCL:-$build/Parsers/itcl/quarnitcl}" "$work" "qtclbench$$" ||
    { echo "$script: quarnitcl did not start" >&2; exit 1; }
  socket="$server_socket"
}

itcl_bench_stop() {
  server_stop "$build/tests/tools/quarnclient"
  echo "quarnitcl stop: exit status $server_status"
  [ "$server_status" -eq 0 ]
}
