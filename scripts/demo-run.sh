#!/usr/bin/env bash
# Shows each parser server at work on a small sample of its language: starts
# the server under a name of its own (so that it never meets a server already
# serving this user), sends it one request through the protocol client with
# messages routed where the language has the option, prints the records, the
# message list and the cross-reference file, and stops the server again.
# tagfilter gets a few tag lines on its standard input.
#   usage: scripts/demo-run.sh BUILD_DIR [fortran|ada|tcl|python|tagfilter ...]
# Without a language every one is shown.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: demo-run.sh BUILD_DIR [fortran|ada|tcl|python|tagfilter ...]}" && pwd)"
shift
[ $# -gt 0 ] || set -- fortran ada tcl python tagfilter
client="$build/tests/tools/quarnclient"
examples="$root/Parsers"

. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
mkdir "$work/gen"

need() {
  for f in "$@"; do
    [ -x "$f" ] || { echo "demo-run.sh: $f is not built" >&2; exit 1; }
  done
}
need "$client"

# start PROGRAM NAME [ARG...]: the server under the name NAME (a link in the
# work directory), with its arguments, in the background.
start() {
  need "$1"
  server_name=$2
  ln -s "$1" "$work/$2"
  "$work/$2" "${@:3}" &
  server_pid=$!
}

# request FILE [CLIENT OPTION...]: one parse request, then the cross-reference
# file. The server started a moment ago: the client waits until it listens
# (on a busy machine that may take long: the client gives up only after two
# minutes).
request() {
  local file=$1
  shift
  local shown="$*"
  echo "\$ quarnclient --program $server_name --wait 120 ${shown//$work/WORK} --gen GEN ${file#"$root"/}"
  "$client" --program "$server_name" --wait 120 "$@" --gen "$work/gen" "$file"
  echo "\$ quarnclient --ref GEN/$(basename "$file").ref.V0.31"
  "$client" --ref "$work/gen/$(basename "$file").ref.V0.31"
}

stop() {
  "$client" --program "$server_name" --stop
  local status=0
  wait "$server_pid" || status=$?
  server_pid=""
  echo "($server_name ended with status $status)"
  server_cleanup
  server_name=""
}

tag=demo$$
for language in "$@"; do
  case $language in
    fortran)
      echo "=== quarn_fortran, fixed source form (started as ${tag}_f77, a name other than quarn_fortran)"
      start "$build/Parsers/fortran/quarn_fortran" "${tag}_f77"
      request "$examples/fortran/examples/fixed.f" --options -E
      stop
      echo
      echo "=== quarn_fortran, free source form (started with the argument -free)"
      start "$build/Parsers/fortran/quarn_fortran" "${tag}_f90" -free
      request "$examples/fortran/examples/free.f90" --options -E
      stop
      ;;
    ada)
      echo "=== quarnada: the project description lists both files and gives them the option -E"
      start "$build/Parsers/ada/quarnada" "${tag}_ada"
      printf 'S demo\nI %s\nF shapes.ads\nF shapes.adb\nG -E\nM demo\nP demo\n' \
        "$examples/ada/examples" >"$work/project"
      sed 's/^/  /' "$work/project"
      request "$examples/ada/examples/shapes.adb" --answer-query "$work/project"
      stop
      ;;
    tcl)
      echo "=== quarnitcl: QUARN_DIR/config/blt.in names the Tcl commands that are no calls"
      mkdir -p "$work/quarn/config"
      printf '%s\n' package namespace variable incr return expr set puts >"$work/quarn/config/blt.in"
      echo "  $(tr '\n' ' ' <"$work/quarn/config/blt.in")"
      QUARN_DIR="$work/quarn" start "$build/Parsers/itcl/quarnitcl" "${tag}_tcl"
      request "$examples/itcl/examples/sample.tcl" --options -E
      stop
      ;;
    python)
      echo "=== quarnpython (comment positions asked for with --comments)"
      start "$build/Parsers/python/quarnpython" "${tag}_py"
      request "$examples/python/examples/sample.py" --comments
      stop
      ;;
    tagfilter)
      need "$build/Tools/tagfilter/tagfilter"
      echo "=== tagfilter: drops three-part revisions, rewrites magic branch revisions"
      input=$'REL_1: 1.2.0.4\nREL_2: 1.2.4\nREL_3: 1.5\nSymbolic names:'
      echo "$input" | sed 's/^/  in:  /'
      echo "$input" | "$build/Tools/tagfilter/tagfilter" | sed 's/^/  out: /'
      ;;
    *)
      echo "demo-run.sh: no demo for '$language' (fortran, ada, tcl, python, tagfilter)" >&2
      exit 2
      ;;
  esac
  echo
done
