# What the install tests share: a scratch folder and a count of failed checks.
# Source this file; it runs nothing by itself.

# checks_begin NAME [CLEANUP]: makes the folder $work (/tmp/quarn_NAME_...),
# removed when the test ends, after the command CLEANUP if one is given.
checks_begin() {
  work=$(mktemp -d "/tmp/quarn_$1_XXXXXX")
  # The trap runs after this function has returned: keep what it needs.
  checks_cleanup=${2:-}
  trap 'if [ -n "$checks_cleanup" ]; then $checks_cleanup; fi; rm -rf "$work"' EXIT
  failures=0
}

# fail TEXT: a failed check, told and counted; the test goes on.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# checks_end TEXT: ends the test, failed if any check failed; TEXT is what a
# passed test prints.
checks_end() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
  fi
  echo "$1"
}
