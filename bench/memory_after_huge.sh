#!/usr/bin/env bash
# Memory of each parser server around huge files (not part of the test run).
# For each language a fresh server parses one small file, then:
#  - a file of MEGABYTES MB (bench/memory_after_huge_gen.py) REPEATS times
#    back to back, as an indexer sends a project's files: printed are the
#    server's CPU (scheduler nanoseconds, what the server did from one
#    request's start to the next one's, a give-back right after a request
#    included) and its minor page faults for each request;
#  - the resident memory (VmRSS) once the server is idle, that is, once it
#    waits in accept for the next client again, after a give-back it may
#    have waited for (at most 120 s);
#  - a second large file of half the size, then SMALL small files of a few
#    KB each (100; quarn_fortran ends after its 50th file, so 40), the
#    resident memory once idle after each of the two;
#  - the peak resident memory (VmHWM);
#  - the CPU of ctags over the large file, on the server's core, and the
#    ratio of the server's least CPU per request to it.
# A second fresh server parses the small files only; printed are its
# resident memory once idle, and the ratio of the first server's after its
# small files to it. quarnada keeps every unit it parsed in its cache (1000
# units): the huge files' units stay there, and so does their memory; a
# second quarnada line is measured with no cache (QUARNADA_CACHE=0: each
# unit leaves it at the end of its request). Its identifiers stay in either
# case, until the server's cycle of 10,001 files ends.
#   usage: bench/memory_after_huge.sh BUILD_DIR [MEGABYTES] [LANGUAGE...]
# BUILD_DIR holds the servers and tests/tools/quarnclient (a Release build,
# e.g. -DCMAKE_BUILD_TYPE=Release). MEGABYTES defaults to 10; LANGUAGE is
# tcl, ada, fortran or python (default: all four). Environment: REPEATS (4),
# SERVER_CORE (the core the servers run on; default the last one),
# CLIENT_CORE (the client's; default the one before), SERVER_WITHOUT_PROC=1
# (as root: the servers run where /proc cannot be read, server-helpers.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
megabytes="${2:-10}"
languages=("${@:3}")
[ ${#languages[@]} -gt 0 ] || languages=(tcl ada fortran python)
repeats="${REPEATS:-4}"
server_core="${SERVER_CORE:-$(($(nproc) - 1))}"
client_core="${CLIENT_CORE:-$((server_core > 0 ? server_core - 1 : 0))}"
command -v ctags >/dev/null || { echo "memory_after_huge.sh: ctags (universal-ctags) is missing" >&2; exit 1; }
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
faults() { awk '{ print $10 }' "/proc/$server_pid/stat"; }

# request FILE: one parse request, its answer dropped.
request() {
  local answer=()
  [ "$language" = ada ] && answer=(--answer-query "$(dirname "$1")/description")
  taskset -c "$client_core" "$client" --socket "$server_socket" --timeout 600 --gen "$work/gen" "${answer[@]}" "$1" \
    >/dev/null
}
# settle: a version query; its answer comes once the server has finished the
# request before it (and a give-back it made right after it).
settle() { "$client" --socket "$server_socket" --version >/dev/null 2>&1; }
# idle: waits until the server waits in accept (x86-64 system calls 43 and
# 288) for the next client, after what it does while idle.
idle() {
  local call _
  for _ in $(seq 1200); do
    read -r call _ < "/proc/$server_pid/syscall" || true
    case "$call" in 43 | 288) return 0 ;; esac
    sleep 0.1
  done
  echo "memory_after_huge.sh: the $language server did not come to wait in accept" >&2
}
start() {
  local args=()
  # Under a name of its own quarn_fortran reads fixed form: the files are free form.
  [ "$language" = fortran ] && args=(-free)
  rm -f "$work/qmemhuge$$"
  QUARN_DIR="$work/quarn" server_start "$(program_of "$language")" "$work" "qmemhuge$$" "${args[@]}" ||
    { echo "memory_after_huge.sh: the $language server did not start" >&2; exit 1; }
  taskset -pc "$server_core" "$server_pid" >/dev/null
}
stop() {
  server_stop "$client"
  server_cleanup
  server_name=""
}

echo "memory around huge files: $build; ${megabytes} MB, $repeats times back to back; server and ctags on core" \
  "$server_core, client on $client_core; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-17s %-27s %-27s %8s %8s %8s %8s %8s %6s %7s %7s\n' server "CPU s per request" "faults per request" idle_MB \
  half_MB small_MB alone_MB peak_MB ratio ctags_s /ctags
for language in "${languages[@]}"; do
  small=100
  [ "$language" = fortran ] && small=40
  dir="$work/$language"
  python3 "$root/bench/memory_after_huge_gen.py" "$language" "$megabytes" "$small" "$dir"
  ext=$(basename "$dir"/huge.* | sed 's/.*\.//')
  case "$language" in
    tcl) ctags_language=Tcl ;; ada) ctags_language=Ada ;; fortran) ctags_language=Fortran ;; python) ctags_language=Python ;;
  esac
  python3 "$root/bench/memory_after_huge_gen.py" "$language" "$(awk -v m="$megabytes" 'BEGIN { print m / 2 }')" 0 \
    "$dir/half"
  caches=("")
  [ "$language" = ada ] && caches=("" 0)
  for cache in "${caches[@]}"; do
    if [ -n "$cache" ]; then export QUARNADA_CACHE="$cache"; else unset QUARNADA_CACHE; fi
    start
    request "$dir/small0.$ext"
    settle
    cpus="" faults_list=""
    ns=$(server_cpu_ns) pf=$(faults)
    for _ in $(seq "$repeats"); do
      request "$dir/huge.$ext"
      settle
      ns2=$(server_cpu_ns) pf2=$(faults)
      cpus="$cpus $(awk -v n=$((ns2 - ns)) 'BEGIN { printf "%.2f", n / 1e9 }')"
      faults_list="$faults_list $((pf2 - pf))"
      ns=$ns2 pf=$pf2
    done
    idle
    after_repeats=$(kb_of VmRSS)
    request "$dir/half/huge.$ext"
    idle
    after_half=$(kb_of VmRSS)
    for i in $(seq 0 $((small - 1))); do request "$dir/small$i.$ext"; done
    idle
    after_small=$(kb_of VmRSS) peak=$(kb_of VmHWM)
    stop
    start
    for i in $(seq 0 $((small - 1))); do request "$dir/small$i.$ext"; done
    idle
    alone=$(kb_of VmRSS)
    stop
    ctags_s=$(python3 "$root/bench/child_timing.py" /dev/null taskset -c "$server_core" ctags -f "$work/tags" \
      --languages="$ctags_language" "$dir/huge.$ext" | cut -d' ' -f1)
    name="$(basename "$(program_of "$language")")${cache:+ cache $cache}"
    printf '%-17s %-27s %-27s %8s %8s %8s %8s %8s %6s %7s %7s\n' "$name" "${cpus# }" "${faults_list# }" \
      "$(mb "$after_repeats")" "$(mb "$after_half")" "$(mb "$after_small")" "$(mb "$alone")" "$(mb "$peak")" \
      "$(awk -v a="$after_small" -v b="$alone" 'BEGIN { printf "%.2f", a / b }')" "$ctags_s" \
      "$(echo "$cpus" | awk -v c="$ctags_s" '{ m = $1; for (i = 2; i <= NF; ++i) if ($i < m) m = $i;
        printf "%.2f", (c > 0 ? m / c : 0) }')"
  done
  unset QUARNADA_CACHE
  rm -rf "$dir"
done
