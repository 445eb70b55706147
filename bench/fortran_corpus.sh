#!/usr/bin/env bash
# Real-world run of quarn_fortran (not part of the test run): sends every
# Fortran file of a few Debian packages through running servers (fixed form
# for .f, .F and .for, free form for the rest; a server ends after its 50th
# file and is started again), checks that no server crashes or hangs and that
# every answer decodes, and compares the CPU time of servers and client with
# Universal Ctags' on the same files. Then the same for the gfortran and
# libgomp test suites of the GCC 12 sources, and for as many requests of an
# empty file. Last, the token layer (which the servers run) against the
# scanners alone over the same files: through servers that read each file
# with the scanners alone, and in one process.
# With --rules, every set is also sent with that source-filter rule file in
# each request (bench/fortran_filter.rules holds about twenty rules of every
# kind), and the time with rules is compared with the time without them.
#   usage: bench/fortran_corpus.sh [--rules RULE_FILE] [BUILD_DIR]
# The corpus packages (bench only, not the tests): scripts/setup.sh --corpus
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rules=""
if [ "${1:-}" = "--rules" ]; then
  [ -f "${2:-}" ] || { echo "fortran_corpus.sh: no rule file ${2:-}" >&2; exit 2; }
  rules="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
  shift 2
fi
build="${1:-$root/build/bench}"
command -v ctags >/dev/null || { echo "fortran_corpus.sh: ctags (universal-ctags) is missing" >&2; exit 1; }

log="$(mktemp)"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=ON -DQUARN_BENCH=ON &&
       ninja -C "$build" -j4 quarn_fortran fortran_corpus_driver fortran_token_bench fortran_scanner_only_server; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fortran_corpus.sh: the build failed" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
build="$(cd "$build" && pwd)"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "scratch directory: $work"

fortran_files() {
  find "$@" -type f \( -name '*.f' -o -name '*.F' -o -name '*.for' -o -name '*.f90' -o -name '*.F90' \
    -o -name '*.f95' -o -name '*.F95' -o -name '*.f03' -o -name '*.F03' -o -name '*.f08' -o -name '*.F08' \) | sort
}

fortran_files /usr/share/doc/dcl-f77-docs /usr/share/doc/plplot-examples/examples/fortran \
  /usr/lib/python3/dist-packages/numpy/f2py/tests/src /usr/lib/gcc/x86_64-linux-gnu/12/finclude > "$work/packages"

gcc_tar=/usr/src/gcc-12/gcc-12.2.0-dfsg.tar.xz
if [ -f "$gcc_tar" ]; then
  mkdir "$work/gcc"
  tar -xJf "$gcc_tar" -C "$work/gcc" --wildcards '*/gcc/testsuite/gfortran.*' \
    '*/libgomp/testsuite/libgomp.*fortran*'
  fortran_files "$work/gcc" > "$work/gccfiles"
else
  echo "fortran_corpus.sh: $gcc_tar is missing (package gcc-12-source); the GCC set is skipped"
  : > "$work/gccfiles"
fi

# CPU time (user + system) of a command, in seconds, from the shell's own
# accounting of its finished children (a Python wrapper adds its own start).
cpu_of() {
  bash -c '"$@" >/dev/null 2>&1; times' cpu_of "$@" | tail -1 |
    awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%.3f\n", t }'
}

# The machine may be shared: three rounds each, the best one counts.
rounds=3
status=0
run_set() {
  local title="$1" list="$2"
  local count
  count=$(wc -l < "$list")
  [ "$count" -gt 0 ] || return 0
  echo "== $title: $count files, $(cat $(cat "$list") | wc -c) bytes"
  local best_q="" best_c="" best_e="" best_r=""
  for round in $(seq $rounds); do
    mkdir -p "$work/gen"
    out="$("$build/bench/fortran_corpus_driver" "$build/Parsers/fortran/quarn_fortran" "$work/gen" < "$list")" || status=1
    echo "$out"
    q=$(echo "$out" | sed -n 's/.*together \([0-9.]*\) s.*/\1/p')
    if [ -n "$rules" ]; then
      out="$("$build/bench/fortran_corpus_driver" "$build/Parsers/fortran/quarn_fortran" "$work/gen" \
             --rules "$rules" < "$list")" || status=1
      echo "$out"
      r=$(echo "$out" | sed -n 's/.*together \([0-9.]*\) s.*/\1/p')
      best_r=$(printf '%s\n%s\n' "$best_r" "$r" | grep . | sort -n | head -1)
    fi
    c=$(cpu_of ctags -f "$work/tags" --language-force=Fortran -L "$list")
    echo "ctags cpu: $c s"
    e=$("$build/bench/fortran_corpus_driver" "$build/Parsers/fortran/quarn_fortran" "$work/gen" --empty < "$list" |
        sed -n 's/.*together \([0-9.]*\) s.*/\1/p')
    best_q=$(printf '%s\n%s\n' "$best_q" "$q" | grep . | sort -n | head -1)
    best_c=$(printf '%s\n%s\n' "$best_c" "$c" | grep . | sort -n | head -1)
    best_e=$(printf '%s\n%s\n' "$best_e" "$e" | grep . | sort -n | head -1)
  done
  python3 -c 'import sys; q, c, e = map(float, sys.argv[1:4]); print("best of %s: quarn_fortran servers+client %.3f s, ctags %.3f s, ratio %.2f; %s empty requests %.3f s" % (sys.argv[4], q, c, q / c, sys.argv[5], e))' \
    "$best_q" "$best_c" "$best_e" "$rounds" "$count"
  if [ -n "$rules" ]; then
    python3 -c 'import sys; q, r = map(float, sys.argv[1:3]); print("best of %s with rules: %.3f s, %.2f times the time without them" % (sys.argv[3], r, r / q))' \
      "$best_q" "$best_r" "$rounds"
  fi
}

run_set "packages (dcl-f77-docs, plplot-examples, python3-numpy, gfortran-12)" "$work/packages"
run_set "GCC 12 gfortran and libgomp test suites" "$work/gccfiles"

# Servers and client, CPU seconds, of one driver run over the list.
server_cpu() {
  mkdir -p "$work/gen"
  "$build/bench/fortran_corpus_driver" "$1" "$work/gen" < "$2" | sed -n 's/.*together \([0-9.]*\) s.*/\1/p'
}

for set in packages gccfiles; do
  [ -s "$work/$set" ] || continue
  echo "== token layer against the scanners alone ($set)"
  best_l="" best_s=""
  for round in $(seq $rounds); do
    l=$(server_cpu "$build/Parsers/fortran/quarn_fortran" "$work/$set")
    s=$(server_cpu "$build/bench/scanner_only/quarn_fortran" "$work/$set")
    echo "servers+client: token layer $l s, scanners alone $s s"
    best_l=$(printf '%s\n%s\n' "$best_l" "$l" | grep . | sort -n | head -1)
    best_s=$(printf '%s\n%s\n' "$best_s" "$s" | grep . | sort -n | head -1)
  done
  python3 -c 'import sys; l, s = map(float, sys.argv[1:3]); print("best of %s: token layer %.3f s, scanners alone %.3f s, ratio %.2f" % (sys.argv[3], l, s, l / s))' \
    "$best_l" "$best_s" "$rounds"
  timeout 600 "$build/bench/fortran_token_bench" 5 < "$work/$set" || status=1
done
exit $status
