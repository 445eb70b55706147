# The Fortran corpus of the bench scripts and its valid set. Source this
# file; it runs nothing by itself. Needs the corpus packages
# (scripts/setup.sh --corpus) and, for the valid set, gfortran.

# fortran_files DIR...: the Fortran sources under the folders, sorted.
fortran_files() {
  find "$@" -type f \( -name '*.f' -o -name '*.F' -o -name '*.for' -o -name '*.f90' -o -name '*.F90' \
    -o -name '*.f95' -o -name '*.F95' -o -name '*.f03' -o -name '*.F03' -o -name '*.f08' -o -name '*.F08' \) | sort
}

# fortran_corpus WORK: WORK/packages lists the files of four Debian packages
# (dcl-f77-docs, plplot-examples, python3-numpy, gfortran-12), WORK/gccfiles
# those of the gfortran and libgomp test suites of the GCC 12 sources
# (unpacked into WORK/gcc; empty without gcc-12-source), WORK/all both.
fortran_corpus() {
  local work="$1" gcc_tar=/usr/src/gcc-12/gcc-12.2.0-dfsg.tar.xz
  fortran_files /usr/share/doc/dcl-f77-docs /usr/share/doc/plplot-examples/examples/fortran \
    /usr/lib/python3/dist-packages/numpy/f2py/tests/src /usr/lib/gcc/x86_64-linux-gnu/12/finclude > "$work/packages"
  : > "$work/gccfiles"
  if [ -f "$gcc_tar" ]; then
    mkdir -p "$work/gcc"
    tar -xJf "$gcc_tar" -C "$work/gcc" --wildcards '*/gcc/testsuite/gfortran.*' '*/libgomp/testsuite/libgomp.*fortran*'
    fortran_files "$work/gcc" > "$work/gccfiles"
  else
    echo "$gcc_tar is missing (package gcc-12-source); the GCC set is left out" >&2
  fi
  cat "$work/packages" "$work/gccfiles" > "$work/all"
}

# Files gfortran accepts (fixed form as legacy code); a module file that
# cannot be found is no error of the file.
accepts() {
  local f="$1" dir flags out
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

# fortran_valid_set WORK: of the files WORK/all lists, WORK/accepted those
# that gfortran accepts, WORK/valid those of them that use only forms the
# Fortran grammar knows (the grammar's valid set).
fortran_valid_set() {
  local work="$1"
  command -v gfortran >/dev/null || { echo "gfortran is missing" >&2; return 1; }
  export work
  export -f accepts
  xargs -a "$work/all" -P 4 -I{} bash -c 'accepts "$1"' _ {} | sort > "$work/accepted"
  # Forms outside the grammar (Fortran 95 and later, and extensions), matched
  # case-insensitively outside comments.
  local outside='^[^!]*\b(pure|elemental|impure|forall|class|bind|import|associate|double[[:space:]]*complex|abstract|extends|enum|enumerator|submodule|block[[:space:]]*$|critical|concurrent|value|volatile|protected|asynchronous|contiguous|error[[:space:]]*stop|sync[[:space:]]|lock|unlock|event|generic|final|deferred|nopass|pass|non_overridable|non_recursive|codimension|allocatable[[:space:]]*\[|namelist.*,[[:space:]]*/|selecttype|select[[:space:]]*type|type[[:space:]]*is|class[[:space:]]*is|exit[[:space:]]+[a-z]|rank|flush|wait|open.*newunit|stream|include|real[[:space:]]*\*[[:space:]]*16|integer[[:space:]]*\*[[:space:]]*[0-9]+[[:space:]]*function|automatic|structure|union|map|record|byte|pointer[[:space:]]*\(|format.*\$)\b|\[|=>[[:space:]]*null[[:space:]]*\(|^[^!]*\buse[[:space:]]*(::|,[[:space:]]*(intrinsic|non_intrinsic))|^[^!]*\bintrinsic[[:space:]]*::|^[^!]*\blen[[:space:]]*=[[:space:]]*:|^[^!]*\ballocate[[:space:]]*\([[:space:]]*[a-z0-9_]+(\([^)]*\))?[[:space:]]*::|^[^!]*\b(source|mold|errmsg)[[:space:]]*=|^[^!]*\btype[[:space:]]+[a-z_][a-z_0-9]*[[:space:]]*\(|^[^!]*\bimplicit[[:space:]]*none[[:space:]]*\(|^[[:space:]]*[^d![:space:]][^!]*[^a-z0-9_][boz]["'\''][0-9a-f]+["'\'']|^[^!]*\b(character|type)[[:space:]]*\([[:space:]]*[:*]|^[^!]*\bexternal[[:space:]]*::|\(/[[:space:]]*[a-z]+[[:space:]]*(\([^)]*\))?[[:space:]]*::|^[^!]*\belse[[:space:]]*where[[:space:]]*\(|\(\.\.\)|%(val|ref|loc)[[:space:]]*\(|^[^!]*\b(write|read)[[:space:]]*\([^)]*\)[[:space:]]*,|^[^!]*\binterface[[:space:]]+(read|write)|^[[:space:]]*parameter[[:space:]]+[a-z_]|^[^!]*\bmodule[[:space:]]+(function|subroutine|procedure[[:space:]]*::)|^[^!]*\boperator[[:space:]]*\([^)]*\)[[:space:]]*=>|::[^!]*=>|^[^!]*\bstop[[:space:]]*(-|[a-z]|[^!]*,)|^[^!]*\btype[[:space:]]*(,[^:]*)?::[[:space:]]*[a-z_0-9]+[[:space:]]*\(|[a-z][a-z0-9]*_["'\'']|^[^!]*\bcall[[:space:]]+[a-z_0-9]+%|^[[:space:]]*data[^!]*/[^/!]*%|^[[:space:]]*(integer|real|complex|logical|character|double)[^!=]*[a-z0-9)][[:space:]]*/[^/]|\(/=\)|^[^!]*\bend[[:space:]]*interface[[:space:]]+[a-z]|^[^!]*\b(module[[:space:]]+)?procedure[[:space:]]*\(|^[^!]*[^e][[:space:]]procedure[[:space:]]*::|^[[:space:]]*#'
  grep -LiE "$outside" $(cat "$work/accepted") > "$work/valid" || true
}
