#!/usr/bin/env bash
# Runs scripts/demo-run.sh on a build, as the README shows it: every language
# is shown, every server ends with status 0, the routed messages of the
# Fortran and Ada samples show their syntax errors, and the client reports no
# error.
# The lines that docs/output.md quotes from the demo must be in its output.
#   usage: demo_test.sh BUILD_DIR SOURCE_DIR PYTHON
set -euo pipefail
build=$1
root=$2
python=$3
. "$root/tests/install/checks.sh"
checks_begin demo

status=0
bash "$root/scripts/demo-run.sh" "$build" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "demo-run.sh ended with status $status"
[ ! -s "$work/err" ] || fail "standard error: $(cat "$work/err")"
out=$(cat "$work/out")
for section in "quarn_fortran, fixed source form" "quarn_fortran, free source form" quarnada quarnitcl quarnpython tagfilter; do
  grep -q "^=== $section" <<<"$out" || fail "no section $section"
done
[ "$(grep -c '^(demo[0-9]*_[a-z0-9]* ended with status 0)$' <<<"$out")" -eq 5 ] ||
  fail "not every server ended with status 0"
# The free-form Fortran sample and the Ada body are broken on purpose.
free=$(sed -n '/^=== quarn_fortran, free/,/^===/p' <<<"$out")
grep -q '^message "I  *[0-9]*, *[0-9]*: Error       syntax error"$' <<<"$free" || fail "no Fortran syntax error"
ada=$(sed -n '/^=== quarnada/,/^===/p' <<<"$out")
grep -q '^message "I  *[0-9]*, *[0-9]*: Error       syntax error"$' <<<"$ada" || fail "no Ada syntax error"
grep -qxF '  out: QUARN_BRANCH_REL_1: 1.2.4.1' <<<"$out" || fail "tagfilter did not rewrite the branch tag"
"$python" "$root/tests/install/docs_test.py" --demo-output "$work/out" "$build" "$root" docs/output.md >"$work/quotes" ||
  fail "docs/output.md: $(cat "$work/quotes")"

[ "$failures" -eq 0 ] || echo "$out"
checks_end "demo: every language shown"
