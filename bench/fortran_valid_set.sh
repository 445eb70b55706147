#!/usr/bin/env bash
# Real-world check of the Fortran grammar (not part of the test run): the
# files of the corpus (bench/fortran_corpus.sh) that gfortran accepts and
# that use only forms the grammar knows are sent through quarn_fortran
# servers; prints the share of files without a "syntax error" and, for the
# rest, each file's first syntax error with its expected tokens.
#   usage: bench/fortran_valid_set.sh [BUILD_DIR]
# Needs gfortran and the corpus packages (scripts/setup.sh --corpus).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/bench}"
command -v gfortran >/dev/null || { echo "fortran_valid_set.sh: gfortran is missing" >&2; exit 1; }

log="$(mktemp)"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=ON -DQUARN_BENCH=ON &&
       ninja -C "$build" -j4 quarn_fortran fortran_corpus_driver; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fortran_valid_set.sh: the build failed" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
build="$(cd "$build" && pwd)"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT

fortran_files() {
  find "$@" -type f \( -name '*.f' -o -name '*.F' -o -name '*.for' -o -name '*.f90' -o -name '*.F90' \
    -o -name '*.f95' -o -name '*.F95' -o -name '*.f03' -o -name '*.F03' -o -name '*.f08' -o -name '*.F08' \) | sort
}
fortran_files /usr/share/doc/dcl-f77-docs /usr/share/doc/plplot-examples/examples/fortran \
  /usr/lib/python3/dist-packages/numpy/f2py/tests/src /usr/lib/gcc/x86_64-linux-gnu/12/finclude > "$work/all"
gcc_tar=/usr/src/gcc-12/gcc-12.2.0-dfsg.tar.xz
if [ -f "$gcc_tar" ]; then
  mkdir "$work/gcc"
  tar -xJf "$gcc_tar" -C "$work/gcc" --wildcards '*/gcc/testsuite/gfortran.*' '*/libgomp/testsuite/libgomp.*fortran*'
  fortran_files "$work/gcc" >> "$work/all"
fi

# Files gfortran accepts (fixed form as legacy code); a module file that
# cannot be found is no error of the file.
accepts() {
  local f="$1" dir
  dir="$(mktemp -d -p "$work")"
  case "$f" in
    *.f|*.F|*.for) flags="-ffixed-form -std=legacy" ;;
    *) flags="-ffree-form" ;;
  esac
  if out=$(cd "$dir" && timeout 20 gfortran -fsyntax-only $flags -I"$(dirname "$f")" "$f" 2>&1); then
    echo "$f"
  elif ! echo "$out" | grep -q 'Error:' ; then
    :
  elif ! echo "$out" | grep 'Error:' | grep -vq 'Cannot open module file'; then
    echo "$f"
  fi
  rm -rf "$dir"
}
export -f accepts
export work
xargs -a "$work/all" -P 4 -I{} bash -c 'accepts "$1"' _ {} | sort > "$work/accepted"

# Forms outside the grammar (Fortran 95 and later, and extensions), matched
# case-insensitively outside comments.
outside='^[^!]*\b(pure|elemental|impure|forall|class|bind|import|associate|double[[:space:]]*complex|abstract|extends|enum|enumerator|submodule|block[[:space:]]*$|critical|concurrent|value|volatile|protected|asynchronous|contiguous|error[[:space:]]*stop|sync[[:space:]]|lock|unlock|event|generic|final|deferred|nopass|pass|non_overridable|non_recursive|codimension|allocatable[[:space:]]*\[|namelist.*,[[:space:]]*/|selecttype|select[[:space:]]*type|type[[:space:]]*is|class[[:space:]]*is|exit[[:space:]]+[a-z]|rank|flush|wait|open.*newunit|stream|include|real[[:space:]]*\*[[:space:]]*16|integer[[:space:]]*\*[[:space:]]*[0-9]+[[:space:]]*function|automatic|structure|union|map|record|byte|pointer[[:space:]]*\(|format.*\$)\b|\[|=>[[:space:]]*null[[:space:]]*\(|^[^!]*\buse[[:space:]]*(::|,[[:space:]]*(intrinsic|non_intrinsic))|^[^!]*\bintrinsic[[:space:]]*::|^[^!]*\blen[[:space:]]*=[[:space:]]*:|^[^!]*\ballocate[[:space:]]*\([[:space:]]*[a-z0-9_]+(\([^)]*\))?[[:space:]]*::|^[^!]*\b(source|mold|errmsg)[[:space:]]*=|^[^!]*\btype[[:space:]]+[a-z_][a-z_0-9]*[[:space:]]*\(|^[^!]*\bimplicit[[:space:]]*none[[:space:]]*\(|^[[:space:]]*[^d![:space:]][^!]*[^a-z0-9_][boz]["'\''][0-9a-f]+["'\'']|^[^!]*\b(character|type)[[:space:]]*\([[:space:]]*[:*]|^[^!]*\bexternal[[:space:]]*::|\(/[[:space:]]*[a-z]+[[:space:]]*(\([^)]*\))?[[:space:]]*::|^[^!]*\belse[[:space:]]*where[[:space:]]*\(|\(\.\.\)|%(val|ref|loc)[[:space:]]*\(|^[^!]*\b(write|read)[[:space:]]*\([^)]*\)[[:space:]]*,|^[^!]*\binterface[[:space:]]+(read|write)|^[[:space:]]*parameter[[:space:]]+[a-z_]|^[^!]*\bmodule[[:space:]]+(function|subroutine|procedure[[:space:]]*::)|^[^!]*\boperator[[:space:]]*\([^)]*\)[[:space:]]*=>|::[^!]*=>|^[^!]*\bstop[[:space:]]*(-|[a-z]|[^!]*,)|^[^!]*\btype[[:space:]]*(,[^:]*)?::[[:space:]]*[a-z_0-9]+[[:space:]]*\(|[a-z][a-z0-9]*_["'\'']|^[^!]*\bcall[[:space:]]+[a-z_0-9]+%|^[[:space:]]*data[^!]*/[^/!]*%|^[[:space:]]*(integer|real|complex|logical|character|double)[^!=]*[a-z0-9)][[:space:]]*/[^/]|\(/=\)|^[^!]*\bend[[:space:]]*interface[[:space:]]+[a-z]|^[^!]*\b(module[[:space:]]+)?procedure[[:space:]]*\(|^[^!]*[^e][[:space:]]procedure[[:space:]]*::|^[[:space:]]*#'
grep -LiE "$outside" $(cat "$work/accepted") > "$work/valid" || true
echo "files: $(wc -l < "$work/all"); accepted by gfortran: $(wc -l < "$work/accepted"); valid set (no form outside the grammar): $(wc -l < "$work/valid")"

mkdir -p "$work/gen"
"$build/bench/fortran_corpus_driver" "$build/Parsers/fortran/quarn_fortran" "$work/gen" --syntax "$work/report" < "$work/valid"
python3 - "$work/report" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
bad = [r for r in rows if int(r[0]) > 0]
print("valid set: %d files, %d without a syntax error (%.1f%%)" % (len(rows), len(rows) - len(bad),
      100.0 * (len(rows) - len(bad)) / max(1, len(rows))))
for r in bad:
    print("%s errors  %s\n    %s" % (r[0], r[1], r[2] if len(r) > 2 else ""))
PY
