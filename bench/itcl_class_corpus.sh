#!/usr/bin/env bash
# [incr Tcl] run of quarnitcl (not part of the test run): sends the class
# fixtures of bench/itcl_classes (a small widget library in the style of
# [incr Widgets]) and, when installed (Debian package iwidgets4, with itk3
# and itcl3), the [incr Widgets], [incr Tk] and [incr Tcl] script libraries
# through one running quarnitcl, one socket request per file; checks that
# the server survives and that every answer decodes; and compares its
# classes, methods, procedures, variables, commons and namespaces with
# Universal Ctags' tags of the same files (.itk and .itcl mapped to Tcl).
#   usage: bench/itcl_class_corpus.sh [BUILD_DIR] [CORPUS_DIR...]
# With SANITIZE=1 the build is the sanitizer build; with KEEP=1 the scratch
# directory stays. Without CORPUS_DIR: the fixtures, then each installed
# library, each compared on its own.
set -euo pipefail
script=itcl_class_corpus.sh
. "$(dirname "$0")/itcl_bench_lib.sh"
sanitize="${SANITIZE:-0}"
if [ "$sanitize" = 1 ]; then build="${1:-$root/build/bench-sanitize}"; else build="${1:-$root/build/bench}"; fi
shift || true
corpus=("$@")
if [ ${#corpus[@]} -eq 0 ]; then
  corpus=("$root/bench/itcl_classes")
  for d in /usr/share/tcltk/iwidgets4* /usr/share/tcltk/itk3* /usr/share/tcltk/itcl3*; do
    [ -d "$d" ] && corpus+=("$d")
  done
fi
itcl_bench_build "$build" "$sanitize"
itcl_bench_start
echo "scratch directory: $work"

status=0
n=0
for dir in "${corpus[@]}"; do
  n=$((n + 1))
  files="$work/files$n"
  find "$dir" -type f \( -name '*.tcl' -o -name '*.itk' -o -name '*.itcl' \) | sort > "$files"
  echo
  echo "== $dir: $(wc -l < "$files") files, $(cat $(cat "$files") | wc -c) bytes"
  "$build/bench/python_corpus_driver" "$socket" "$work/gen" "$work/out$n" quarnitcl < "$files" \
    > "$work/check$n.log" 2>&1 || { cat "$work/check$n.log"; status=1; }
  head -1 "$work/check$n.log"
  ctags -f "$work/tags$n" --langmap=Tcl:+.itk.itcl --fields=+nKl -L "$files"
  python3 "$root/bench/itcl_class_compare.py" "$work/out$n" "$work/tags$n" "${SHOW:-12}" || status=1
done
kill -0 "$server_pid" 2>/dev/null && echo "quarnitcl still serving after the run: yes" ||
  { echo "quarnitcl still serving after the run: NO"; status=1; }
itcl_bench_stop || status=1
exit $status
