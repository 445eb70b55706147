#!/usr/bin/env bash
# Resident memory of each parser server after one huge file (not part of the
# test run). For each language a fresh server parses a file of MEGABYTES MB
# (bench/memory_after_huge_gen.py) and then 100 small files of a few KB
# each; a second fresh server parses only the small files. Printed per
# server, from /proc/PID/status: the peak resident memory of the huge
# request (VmHWM), the resident memory (VmRSS) right after it and after the
# small files that follow it, the resident memory of the server that parsed
# the small files alone, and the ratio of the last two. quarn_fortran ends
# after its 50th file, so it parses 48 small files instead of 100. quarnada
# keeps every unit it parsed in its cache (1000 units): the huge file's unit
# stays there, and so does its memory; a second quarnada line is measured
# with no cache (QUARNADA_CACHE=0: each unit leaves it at the end of its
# request). Its identifiers stay in either case, until the server's cycle
# of 10,001 files ends.
#   usage: bench/memory_after_huge.sh BUILD_DIR [MEGABYTES] [LANGUAGE...]
# BUILD_DIR holds the servers and tests/tools/quarnclient (a Release build,
# e.g. -DCMAKE_BUILD_TYPE=Release -DQUARN_BENCH=ON). MEGABYTES defaults to
# 50; LANGUAGE is tcl, ada, fortran or python (default: all four).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
megabytes="${2:-50}"
languages=("${@:3}")
[ ${#languages[@]} -gt 0 ] || languages=(tcl ada fortran python)
client="$build/tests/tools/quarnclient"
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
mkdir -p "$work/gen" "$work/quarn/config"
printf '%s\n' set expr return puts if for foreach while incr append lappend list > "$work/quarn/config/blt.in"

program_of() {
  case "$1" in
    tcl) echo "$build/Parsers/itcl/quarnitcl" ;;
    ada) echo "$build/Parsers/ada/quarnada" ;;
    fortran) echo "$build/Parsers/fortran/quarn_fortran" ;;
    python) echo "$build/Parsers/python/quarnpython" ;;
  esac
}
kb_of() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server_pid/status"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# request FILE: one parse request, its answer dropped.
request() {
  local answer=()
  [ "$language" = ada ] && answer=(--answer-query "$dir/description")
  "$client" --socket "$server_socket" --timeout 600 --gen "$work/gen" "${answer[@]}" "$1" >/dev/null
}
# settle: a version query; its answer comes once the server has finished the
# request before it (its memory given back, where it gives it back).
settle() { "$client" --socket "$server_socket" --version >/dev/null; }
start() {
  local args=()
  # Under a name of its own quarn_fortran reads fixed form: the files are free form.
  [ "$language" = fortran ] && args=(-free)
  rm -f "$work/qmemhuge$$"
  QUARN_DIR="$work/quarn" server_start "$(program_of "$language")" "$work" "qmemhuge$$" "${args[@]}" ||
    { echo "memory_after_huge.sh: the $language server did not start" >&2; exit 1; }
}
stop() {
  server_stop "$client"
  server_cleanup
  server_name=""
}

echo "memory after one huge file: $build; ${megabytes} MB; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %6s %10s %12s %12s %12s %7s\n' server small peak_MB after_huge after_small small_only ratio
for language in "${languages[@]}"; do
  small=100
  [ "$language" = fortran ] && small=48
  dir="$work/$language"
  python3 "$root/bench/memory_after_huge_gen.py" "$language" "$megabytes" "$small" "$dir"
  ext=$(basename "$dir"/huge.* | sed 's/.*\.//')
  caches=("")
  [ "$language" = ada ] && caches=("" 0)
  for cache in "${caches[@]}"; do
    if [ -n "$cache" ]; then export QUARNADA_CACHE="$cache"; else unset QUARNADA_CACHE; fi
    start
    request "$dir/huge.$ext"
    settle
    peak=$(kb_of VmHWM) after_huge=$(kb_of VmRSS)
    for i in $(seq 0 $((small - 1))); do request "$dir/small$i.$ext"; done
    settle
    after_small=$(kb_of VmRSS)
    stop
    start
    for i in $(seq 0 $((small - 1))); do request "$dir/small$i.$ext"; done
    settle
    alone=$(kb_of VmRSS)
    stop
    name="$(basename "$(program_of "$language")")${cache:+ cache $cache}"
    printf '%-10s %6s %10s %12s %12s %12s %7s\n' "$name" "$small" "$(mb "$peak")" "$(mb "$after_huge")" \
      "$(mb "$after_small")" "$(mb "$alone")" "$(awk -v a="$after_small" -v b="$alone" 'BEGIN { printf "%.2f", a / b }')"
  done
  unset QUARNADA_CACHE
  rm -rf "$dir"
done
