#!/usr/bin/env bash
# Keeps every answer of a quarnitcl build over Tcl libraries, so that a
# change can be shown to alter no output (not part of the test run). Every
# Tcl file of the libraries (.tcl, .tm, .itk, .itcl, the .msg catalogues,
# tclIndex) goes through one fresh server whose blt.in lists tclsh's own
# commands, one request per file with comment reporting on, as
# bench/itcl_corpus.sh sends them. Kept in DIR: "answers", the decoded record
# streams with their message lists (python_corpus_driver's output), and
# "ref/N.ref", the raw cross-reference file of request N as it stands.
#   usage: bench/itcl_same_answers.sh save BUILD_DIR DIR [CORPUS_DIR...]
#          bench/itcl_same_answers.sh diff DIR_BEFORE DIR_AFTER
# BUILD_DIR must hold quarnitcl, quarnclient and python_corpus_driver
# (-DQUARN_BENCH=ON). The default corpus is every library under
# /usr/share/tcltk: Tcl's and Tk's, [incr Tcl], [incr Tk], [incr Widgets],
# and tcllib, tklib and BWidget where they are installed. diff compares byte
# for byte and fails on a difference. QUARNITCL names another quarnitcl to
# run instead of the build's (an older build, whose client may not keep the
# cross-reference files).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/lib/same_answers.sh"
same_answers_command "save BUILD_DIR DIR [CORPUS_DIR...] | diff DIR_BEFORE DIR_AFTER" answers blt.in -- "$@"
build="$(cd "$2" && pwd)"
out="$3"
shift 3
corpus=("$@")
if [ ${#corpus[@]} -eq 0 ]; then
  for d in tcl8.6 tk8.6 itcl3.4 itk3.4 iwidgets4.1.0 tcllib1.21 tklib0.8 bwidget1.9.13; do
    [ -d "/usr/share/tcltk/$d" ] && corpus+=("/usr/share/tcltk/$d")
  done
fi
tclsh="$(command -v tclsh || command -v tclsh8.6 || true)"
[ -n "$tclsh" ] || { echo "$0: tclsh is missing (scripts/setup.sh --corpus)" >&2; exit 1; }
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
find "${corpus[@]}" -type f \( -name '*.tcl' -o -name '*.tm' -o -name '*.itk' -o -name '*.itcl' -o -name '*.msg' \
  -o -name tclIndex \) | sort > "$work/files"
rm -rf "$out"
mkdir -p "$out/ref" "$work/gen" "$work/quarn/config"
echo 'puts [join [lsort [info commands]] \n]' | "$tclsh" > "$out/blt.in"
cp "$out/blt.in" "$work/quarn/config/blt.in"
QUARN_DIR="$work/quarn" server_start "${QUARNITCL:-$build/Parsers/itcl/quarnitcl}" "$work" "qtclsame$$" ||
  { echo "$0: quarnitcl of $build did not start" >&2; exit 1; }
"$build/bench/python_corpus_driver" --ref-dir "$out/ref" "$server_socket" "$work/gen" "$out/answers" quarnitcl \
  < "$work/files" > "$work/driver.log" || { cat "$work/driver.log" >&2; exit 1; }
server_stop "$build/tests/tools/quarnclient"
[ "$server_status" = 0 ] || { echo "$0: server exit status $server_status" >&2; exit 1; }
echo "saved: $(grep -c '^file ' "$out/answers") answers ($(cat $(cat "$work/files") | wc -c) bytes of Tcl)," \
  "$(ls "$out/ref" | wc -l) cross-reference files in $out"
