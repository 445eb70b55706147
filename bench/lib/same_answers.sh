# The command line of the bench/*_same_answers.sh scripts that keep a
# build's answers in a folder ("save") and compare two such folders ("diff").
# Source this file; it runs nothing by itself.

# same_answers_command USAGE FILE... -- ARGS...: checks the script's
# arguments ARGS. For "save BUILD_DIR DIR ..." it returns; for "diff
# DIR_BEFORE DIR_AFTER" it compares each FILE of the two folders and their
# ref/ folders byte for byte and ends the script (status 1 on a difference);
# anything else prints USAGE (the arguments after the script's name) and ends
# it with status 2. Each FILE named "answers" holds a line "file PATH" before
# the answers of each file; a "server-errors" holds such lines between what
# the servers wrote on standard error.
same_answers_command() {
  local usage="$1" files=() f
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do files+=("$1"); shift; done
  shift
  if [ $# -lt 3 ] || { [ "$1" != save ] && [ "$1" != diff ]; }; then
    echo "usage: $0 $usage" >&2; exit 2
  fi
  [ "$1" = save ] && return 0
  for f in "${files[@]}"; do
    cmp "$2/$f" "$3/$f" || { echo "answers differ" >&2; exit 1; }
  done
  diff -r "$2/ref" "$3/ref" || { echo "answers differ" >&2; exit 1; }
  local summary
  summary="same answers: $(grep -c '^file ' "$2/answers") files, $(ls "$2/ref" | wc -l) cross-reference files"
  [ -f "$2/server-errors" ] &&
    summary+=", $(grep -vc '^file ' "$2/server-errors" || true) lines on standard error"
  echo "$summary"
  exit 0
}
