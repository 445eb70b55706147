#!/usr/bin/env bash
# Real-world check of quarnada's references against GNAT's (not part of the
# test run): on the Ada 95 files of an Ada library (by default GNAT's
# runtime sources), the share of the references that GNAT's own
# cross-reference (its ALI files) lists where quarnada records references
# that quarnada's cross-reference files hold (bench/ada_ali_recall.py says
# what counts).
#   usage: bench/ada_ali_recall.sh BUILD_DIR SAVED_DIR... [-- CORPUS_DIR]
# SAVED_DIR: runs of bench/ada_same_answers.sh save over the same library
# (one figure each, e.g. before and after a change). BUILD_DIR holds
# quarnclient. The files gnat accepts as Ada 95 (bench/lib/ada_gnat95.sh)
# are compiled one by one (gcc -c -gnatc -gnat95, a copy in a directory of
# its own) and measured, those gnat rejects then are left out; the other
# files are compiled in gnat's default version, for where their
# declarations stand. ALI_DIR (default: a
# scratch directory) keeps the ALI files and their list for later runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR SAVED_DIR... [-- CORPUS_DIR]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
shift
saved=()
corpus=/usr/lib/gcc/x86_64-linux-gnu/12/adainclude
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then corpus="$2"; break; fi
  saved+=("$(cd "$1" && pwd)")
  shift
done
command -v gcc >/dev/null || { echo "$0: gcc with gnat is missing" >&2; exit 1; }
. "$root/bench/lib/ada_gnat95.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
alis="${ALI_DIR:-$scratch/ali}"
mkdir -p "$alis"
if [ ! -s "$alis/list" ]; then
  find "$corpus" -type f \( -name '*.ads' -o -name '*.adb' \) | sort > "$scratch/files"
  # The other files are compiled too (in gnat's default language version):
  # their ALI files tell where their declarations stand.
  ada_gnat95 "$scratch/files" "$scratch" | awk '{ print ($1 == "ok" ? "95" : "other"), $2 }' > "$scratch/verdicts"
  # shellcheck disable=SC2016
  xargs -P 3 -L1 bash -c '
    mode="$1" f="$2" d="$3/$(basename "$2")"
    mkdir -p "$d" && cp "$f" "$d/"
    version=-gnat95
    [ "$mode" = 95 ] || version=
    if (cd "$d" && gcc -c -gnatc $version "$(basename "$f")" >/dev/null 2>&1); then
      ali="$(ls "$d"/*.ali 2>/dev/null | head -1)"
      [ -n "$ali" ] && echo "$f $ali $mode"
    fi
    rm -f "$d"/*.ad[sb]' _ < <(awk -v a="$alis" '{ print $1, $2, a }' "$scratch/verdicts") | sort > "$alis/list"
  echo "Ada 95 files: $(grep -c '^95 ' "$scratch/verdicts"), of which compiled: $(grep -c ' 95$' "$alis/list");" \
    "other files compiled: $(grep -c ' other$' "$alis/list")"
fi
for s in "${saved[@]}"; do
  echo "== $s"
  python3 "$root/bench/ada_ali_recall.py" "$build/tests/tools/quarnclient" "$s" "$alis/list"
done
