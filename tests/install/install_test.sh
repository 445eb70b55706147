#!/usr/bin/env bash
# Installs a build into a temporary prefix (and once more under DESTDIR),
# checks that exactly the five programs and the protocol client are put in
# place, and runs each installed server once through the installed client:
# every server answers with its records and stops when asked.
#   usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1
build=$2
root=$3
. "$root/scripts/server-helpers.sh"
. "$root/tests/install/checks.sh"
checks_begin install server_cleanup

# Every file below DIR, one line each.
listing() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }

programs=$'bin/quarn_fortran\nbin/quarnada\nbin/quarnclient\nbin/quarnitcl\nbin/quarnpython\nbin/tagfilter'
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
[ "$(listing "$work/prefix")" = "$programs" ] || fail "installed under --prefix: $(listing "$work/prefix")"
DESTDIR="$work/dest" "$cmake" --install "$build" --prefix /opt/quarn >/dev/null
[ "$(listing "$work/dest")" = "$(sed 's|^|opt/quarn/|' <<<"$programs")" ] ||
  fail "installed under DESTDIR: $(listing "$work/dest")"

bin=$work/prefix/bin
examples=$root/Parsers
mkdir "$work/gen"
# serve PROGRAM NAME RECORD FILE [CLIENT OPTION...]: the installed server,
# started under NAME, answers a request for FILE with a line that begins with
# RECORD, writes the cross-reference file and ends with status 0 when stopped.
serve() {
  local program=$1 name=$2 record=$3 file=$4
  shift 4
  if ! server_start "$bin/$program" "$work" "$name"; then
    fail "$program did not start"
    return
  fi
  local out status=0
  out=$("$bin/quarnclient" --program "$name" --gen "$work/gen" "$@" "$file") || status=$?
  [ "$status" -eq 0 ] || fail "$program: the client ended with status $status"
  grep -q "^$record" <<<"$out" || fail "$program: no line '$record...' in: $out"
  [ -s "$work/gen/$(basename "$file").ref.V0.31" ] || fail "$program: no cross-reference file"
  if ! "$bin/quarnclient" --program "$name" --stop; then
    fail "$program: --stop failed"
    server_cleanup
    return
  fi
  # A stopped server ends at once; one that still runs after two minutes (a
  # bound on a hang, not on speed) is a fault.
  local deadline=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$server_pid" 2>/dev/null; then
    fail "$program still runs after --stop"
    server_cleanup
    return
  fi
  status=0
  wait "$server_pid" || status=$?
  server_pid=""
  [ "$status" -eq 0 ] || fail "$program ended with status $status"
  server_cleanup
}

tag=inst$$
# Under another name than quarn_fortran, fixed source form.
serve quarn_fortran "${tag}_f77" 'function name="AREA" pos=421..424' "$examples/fortran/examples/fixed.f"
serve quarnada "${tag}_ada" 'class-begin kind=class name="SHAPES" pos=128..133' "$examples/ada/examples/shapes.ads"
serve quarnitcl "${tag}_tcl" 'class-begin kind=class name="Circle" pos=314..319' "$examples/itcl/examples/sample.tcl"
serve quarnpython "${tag}_py" 'class-begin kind=class name="Shape" pos=147..151' "$examples/python/examples/sample.py"

out=$(printf 'REL_1: 1.2.0.4\nREL_2: 1.2.4\n' | "$bin/tagfilter")
[ "$out" = "QUARN_BRANCH_REL_1: 1.2.4.1" ] || fail "tagfilter wrote: $out"

checks_end "installed programs and client: all served"
