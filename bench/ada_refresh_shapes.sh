#!/usr/bin/env bash
# What quarnada's refresh of withed files costs (not part of the test run).
# Before each request the server checks the units that the request's file
# withs, directly or not, against their files and the project; the shapes of
# bench/ada_refresh_shapes_gen.py make that check most of a request's work:
# with names that no file declares, repeated over many files and projects,
# and with chains longer than the 64 files that one parse holds open.
#
# For each shape and each quarnada given, ROUNDS (default 5) rounds, each
# with a fresh server: every file of the shape asked once in a first and a
# second pass, the first request answered with the whole project description
# and every later one with the selection of its file's project ("R R",
# "P NAME"), as the environment does. Prints the server's CPU seconds for
# each pass (from /proc/PID/schedstat) and the client's (the drivers, with
# the timeout that bounds each), best of the rounds,
# and ctags's CPU over the same files for scale. For each chain shape of
# TOP_SHAPES (default chain_130) also the server's CPU for one request of the
# chain's top file c1, asked REPEAT (default 20) times in a row after one
# pass through a fresh server, best of the rounds.
#
# Server and client are pinned to SERVER_CORE and CLIENT_CORE (default the
# last two cores; pick idle ones). A slow binary is cut short: a round whose
# two passes took more than SLOW (default 60) server seconds is its last, and
# a pass still running after LIMIT (default 600) seconds is given up (the row
# says so).
#   usage: bench/ada_refresh_shapes.sh BUILD_DIR LABEL=QUARNADA...
#   e.g.:  SHAPES="chain_130" bench/ada_refresh_shapes.sh build/dev old=/tmp/old/quarnada new=build/dev/Parsers/ada/quarnada
# BUILD_DIR must hold quarnclient and python_corpus_driver (-DQUARN_BENCH=ON);
# the quarnadas are best Release builds. For a server without a cache beside
# them, give a script that runs one under its own name, since the socket is
# named after it: #!/bin/bash, then
#   QUARNADA_CACHE=0 exec -a "$0" build/dev/Parsers/ada/quarnada "$@". SHAPES lists the shapes (default:
# unknown_200_40_100 unknown_800_40_100 unknown_800_80_200 chain_130 chain_260).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=ada_refresh_shapes.sh
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR LABEL=QUARNADA..." >&2; exit 2; }
build="$(cd "$1" && pwd)"
shift
rounds="${ROUNDS:-5}"
slow="${SLOW:-60}"
limit="${LIMIT:-600}"
repeat="${REPEAT:-20}"
read -r -a shapes <<< "${SHAPES:-unknown_200_40_100 unknown_800_40_100 unknown_800_80_200 chain_130 chain_260}"
read -r -a top_shapes <<< "${TOP_SHAPES-chain_130}"
cores=$(nproc)
server_core="${SERVER_CORE:-$((cores - 1))}"
client_core="${CLIENT_CORE:-$((cores - 2))}"
driver="$build/bench/python_corpus_driver"
client="$build/tests/tools/quarnclient"
labels=() binaries=()
for pair in "$@"; do
  [[ "$pair" == *=* ]] || { echo "$script: $pair is no LABEL=QUARNADA" >&2; exit 2; }
  labels+=("${pair%%=*}")
  binaries+=("$(cd "$(dirname "${pair#*=}")" && pwd)/$(basename "${pair#*=}")")
  [ -x "${binaries[-1]}" ] || { echo "$script: ${binaries[-1]} is not executable" >&2; exit 2; }
done
for f in "$driver" "$client"; do [ -x "$f" ] || { echo "$script: $f is missing" >&2; exit 2; }; done

. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
mkdir "$work/gen"

# pass DIR first|second [LIST]: one pass of DIR's groups (or of LIST's files,
# all in project P) through the running server, each group of files by one
# driver that answers with its project's selection. Prints the client's CPU
# seconds, or "gave-up" when the pass ran past LIMIT, or "failed" when a
# request was not answered. Runs in a subshell of its own: the drivers are its
# only finished children when its children's time is read.
pass() {
  local dir="$1" first=() deadline=$((SECONDS + limit)) project list left status
  [ "$2" = first ] && first=(--first-answer "$dir/description")
  while read -r project list; do
    left=$((deadline - SECONDS))
    [ "$left" -gt 0 ] || { echo gave-up; return; }
    status=0
    timeout "$left" taskset -c "$client_core" "$driver" --timing "${first[@]}" --answer "$dir/selection.$project" \
      "$server_socket" "$work/gen" "$work/timed" quarnada < "$list" > /dev/null || status=$?
    [ "$status" = 124 ] && { echo gave-up; return; }
    [ "$status" = 0 ] || { echo failed; return; }
    first=()
  done < "${3:-$dir/groups}"
  # times, a builtin, reads the children's time to the microsecond; what it
  # prints goes through a file, since a command substitution would fork.
  local user system
  times > "$work/times.$BASHPID"
  { read -r _; read -r user system; } < "$work/times.$BASHPID"
  rm -f "$work/times.$BASHPID"
  awk -v u="$user" -v s="$system" 'function sec(t) { split(t, p, "m"); return p[1] * 60 + p[2] }
    BEGIN { printf "%.3f\n", sec(u) + sec(s) }'
}

start() {
  server_start "$1" "$work" "qadarefresh$$" || { echo "$script: $1 did not start" >&2; exit 1; }
  taskset -pc "$server_core" "$server_pid" > /dev/null
}

# finish: stops the server; one that a given-up pass left busy is ended.
finish() {
  if [ "$1" = ok ]; then
    server_stop "$client"
    [ "$server_status" = 0 ] || { echo "$script: server exit status $server_status" >&2; exit 1; }
  else
    kill "$server_pid"
    wait "$server_pid" 2> /dev/null || true
    server_pid=""
  fi
  rm -f "$work/qadarefresh$$"
  server_cleanup
  server_name=""
}

seconds() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

echo "server core $server_core, client core $client_core; load: $(cut -d' ' -f1-3 /proc/loadavg);" \
     "up to $rounds rounds, a fresh server each; seconds of CPU, best of the rounds"
printf '%-20s %-8s %6s %10s %10s %10s %10s %8s\n' shape binary rounds server1 server2 client1 client2 ctags
for shape in "${shapes[@]}"; do
  dir="$work/$shape"
  python3 "$root/bench/ada_refresh_shapes_gen.py" "$shape" "$dir"
  while read -r project _; do printf 'R R\nP %s\n' "$project" > "$dir/selection.$project"; done < "$dir/groups"
  ctags_best=""
  for _ in $(seq "$rounds"); do
    t=$( { TIMEFORMAT='%U %S'; time taskset -c "$client_core" ctags --languages=Ada -f /dev/null -L "$dir/files" 2>/dev/null; } 2>&1 |
        awk '{ printf "%.3f", $1 + $2 }')
    ctags_best=$(least "$ctags_best" "$t")
  done
  top=""
  for s in "${top_shapes[@]}"; do [ "$s" = "$shape" ] && top=yes; done
  if [ -n "$top" ]; then
    for _ in $(seq "$repeat"); do echo "$dir/c1.ads"; done > "$dir/top"
    echo "P $dir/top" > "$dir/top.groups"
  fi
  for i in "${!binaries[@]}"; do
    best1="" best2="" client1="" client2="" note="" done_rounds=0
    for _ in $(seq "$rounds"); do
      start "${binaries[$i]}"
      before=$(server_cpu_ns)
      c1=$(pass "$dir" first)
      s1=$(server_cpu_ns)
      c2=skipped
      case "$c1" in
        gave-up|failed) ;;
        *)
          best1=$(least "$best1" $((s1 - before)))
          client1=$(least "$client1" "$c1")
          c2=$(pass "$dir" second) ;;
      esac
      s2=$(server_cpu_ns)
      case "$c1 $c2" in
        *gave-up*|*failed*)
          finish stopped
          note="round $((done_rounds + 1)) stopped: first pass $c1, second pass $c2 (gave-up: past $limit s)"
          break ;;
      esac
      finish ok
      done_rounds=$((done_rounds + 1))
      best2=$(least "$best2" $((s2 - s1)))
      client2=$(least "$client2" "$c2")
      if [ $((s2 - before)) -gt $((slow * 1000000000)) ]; then
        [ "$done_rounds" -lt "$rounds" ] && note="rounds cut: over $slow s of server CPU a round"
        break
      fi
    done
    # A round given up in its second pass still tells its first.
    printf '%-20s %-8s %6s %10s %10s %10s %10s %8s  %s\n' "$shape" "${labels[$i]}" "$done_rounds" \
      "$([ -n "$best1" ] && seconds "$best1" || echo -)" "$([ -n "$best2" ] && seconds "$best2" || echo -)" \
      "${client1:--}" "${client2:--}" "$ctags_best" "$note"
    [ -n "$top" ] && [ "$done_rounds" -gt 0 ] || continue
    best="" top_client=""
    for _ in $(seq "$done_rounds"); do
      start "${binaries[$i]}"
      c1=$(pass "$dir" first)
      before=$(server_cpu_ns)
      case "$c1" in gave-up|failed) c=$c1 ;; *) c=$(pass "$dir" second "$dir/top.groups") ;; esac
      after=$(server_cpu_ns)
      case "$c1 $c" in *gave-up*|*failed*) finish stopped; break ;; esac
      finish ok
      best=$(least "$best" $((after - before)))
      top_client=$(least "$top_client" "$c")
    done
    [ -n "$best" ] && printf '%-20s %-8s %6s  c1 asked %d times after one pass: server %s s (%s ms a request), client %s s\n' \
      "$shape" "${labels[$i]}" "$done_rounds" "$repeat" "$(seconds "$best")" \
      "$(awk -v n="$best" -v r="$repeat" 'BEGIN { printf "%.2f", n / r / 1e6 }')" "$top_client"
  done
  rm -rf "$dir"
done
