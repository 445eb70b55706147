#!/usr/bin/env bash
# Keeps every answer of a quarnada build over an Ada library (by default
# GNAT's runtime sources), so that a change can be shown to alter no output
# (not part of the test run). The library goes as one project through one
# fresh server, one request per file, as bench/ada_server_corpus.sh sends it:
# the first request's query answered with the whole description, later ones
# with the selection. Kept in DIR: "answers", the decoded record streams of
# all files (python_corpus_driver's output), and "ref/", every raw
# cross-reference file. With OPTIONS set, the project's files get it as
# their options text (OPTIONS=-E routes every file's messages into the
# answers, so that the message lists can be compared too).
#   usage: bench/ada_same_answers.sh save BUILD_DIR DIR [CORPUS_DIR]
#          bench/ada_same_answers.sh diff DIR_BEFORE DIR_AFTER
# BUILD_DIR must hold quarnada, quarnclient and python_corpus_driver
# (-DQUARN_BENCH=ON). diff compares byte for byte and fails on a difference.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/lib/same_answers.sh"
same_answers_command "save BUILD_DIR DIR [CORPUS_DIR] | diff DIR_BEFORE DIR_AFTER" answers -- "$@"
build="$(cd "$2" && pwd)"
out="$3"
corpus="${4:-/usr/lib/gcc/x86_64-linux-gnu/12/adainclude}"
. "$root/scripts/server-helpers.sh"
work="$(mktemp -d)"
trap 'server_cleanup; rm -rf "$work"' EXIT
find "$corpus" -type f \( -name '*.ads' -o -name '*.adb' \) | sort > "$work/files"
# Cross-reference files are named after the base name: one generate
# directory would let two files of one name overwrite each other.
if [ "$(xargs -n1 basename < "$work/files" | sort | uniq -d | wc -l)" != 0 ]; then
  echo "$0: the library holds two files of one base name" >&2; exit 1
fi
{ echo "S R"; [ -z "${OPTIONS:-}" ] || echo "G $OPTIONS"; sed 's/^/F /' "$work/files"; echo "M P R"; echo "P P"; } \
  > "$work/description"
printf 'R R\nP P\n' > "$work/selection"
rm -rf "$out"
mkdir -p "$out/ref"
server_start "$build/Parsers/ada/quarnada" "$work" "qadasame$$" ||
  { echo "$0: quarnada of $build did not start" >&2; exit 1; }
"$build/bench/python_corpus_driver" --first-answer "$work/description" --answer "$work/selection" \
  "$server_socket" "$out/ref" "$out/answers" quarnada < "$work/files"
server_stop "$build/tests/tools/quarnclient"
[ "$server_status" = 0 ] || { echo "$0: server exit status $server_status" >&2; exit 1; }
echo "saved: $(grep -c '^file ' "$out/answers") answers, $(ls "$out/ref" | wc -l) cross-reference files in $out"
