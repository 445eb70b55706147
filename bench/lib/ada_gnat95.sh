# gnat's verdict on Ada source files in Ada 95 mode, for the Ada corpus
# scripts. Source this file; it runs nothing by itself.

# ada_gnat95 FILE_LIST SCRATCH_DIR: prints one line "VERDICT PATH" per file of
# FILE_LIST (one path a line), sorted by path. gnat checks the syntax of a
# copy whose name is no runtime unit's (gcc -c -gnats -gnat95); VERDICT is
# "ok" when it accepts the file, "newer" when it accepts it but the file
# raises the language version itself (pragma Ada_2005 and later), "bad" when
# it rejects it. SCRATCH_DIR holds the copies for a moment.
ada_gnat95() {
  command -v gcc >/dev/null || { echo "ada_gnat95: gcc with gnat is missing" >&2; return 1; }
  # shellcheck disable=SC2016
  xargs -P 3 -I{} bash -c '
    f="$1" ext="${1##*.}"
    d="$(mktemp -d "$2/gnat.XXXXXX")"
    cp "$f" "$d/zz_copy.$ext"
    if (cd "$d" && gcc -c -gnats -gnat95 "zz_copy.$ext" >/dev/null 2>&1); then
      if grep -qiE "^[[:space:]]*pragma[[:space:]]+Ada_20" "$f"; then echo "newer $f"; else echo "ok $f"; fi
    else
      echo "bad $f"
    fi
    rm -rf "$d"' _ {} "$2" < "$1" | sort -k2
}
