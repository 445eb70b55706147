#!/usr/bin/env bash
# Include-shape benchmark of quarn_fortran (not part of the test run): what
# a request costs whose INCLUDE lines open files again and again. For each
# shape, inputs of 1, 2, 4, 8 and 16 times the base size are parsed, each by
# a fresh server, with includes followed and message routing on. Per size it
# prints the server's CPU time for the request (from /proc/PID/schedstat),
# its peak resident memory after it (VmHWM, the idle server's before), the
# ratios to the size before and the number of messages of the answer.
# Shapes (k = the factor):
#   self     a file holding k include lines of itself (and one statement),
#            the request's file;
#   fanout   files l0 to l15, each holding k include lines of the next and a
#            declaration; l0 is the request's file (k to the 15th openings
#            when every one is followed);
#   wide     the request's file includes one small header 1,000 k times (a
#            legal repetition, linear in k);
#   bytes    the request's file includes one header of 4 MB of comment lines
#            8 k times (32 MB of included text per factor);
#   refs     the request's file includes one header of 1,500 assignments
#            (30 KB, 4,500 names) 9,000 k / 16 times (9,000 lines at 16x):
#            the references that the names make, not the text, are what it
#            costs.
#   usage: bench/fortran_includes.sh [BUILD_DIR] [SHAPE...]
# BUILD_DIR (default build/bench) is configured as a Release build when it
# holds no quarn_fortran or quarnclient. FORM=fixed writes the sources in
# fixed form for a fixed-form server (default free). A request that takes
# longer than LIMIT seconds (default 60) ends its shape (the server is
# stopped); one whose server ends is shown as such. The server runs on
# processor SERVER_CPU, the client on CLIENT_CPU, when given (taskset). (No
# ctags figure: ctags reads no include file, so it does none of this work.)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script=fortran_includes.sh
limit="${LIMIT:-60}"
form="${FORM:-free}"
build="${1:-$root/build/bench}"
shift $(($# < 1 ? $# : 1))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(self fanout wide bytes refs)
case "$form" in free | fixed) ;; *) echo "$script: FORM is free or fixed" >&2; exit 1 ;; esac

. "$root/bench/lib/build.sh"
bench_build_missing "$script" "$build" Parsers/fortran/quarn_fortran quarn_fortran quarnclient
client="$build/tests/tools/quarnclient"
program="$build/Parsers/fortran/quarn_fortran"

work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
. "$root/scripts/server-helpers.sh"
trap 'server_cleanup; rm -rf "$work"' EXIT
mkdir "$work/gen"

# A fresh server of the form under a name of this run.
n_start=0
start_server() {
  n_start=$((n_start + 1))
  server_start "$program" "$work" "qfincludes$$_$n_start" "-$form" || return 1
  if [ -n "${SERVER_CPU:-}" ]; then taskset -pc "$SERVER_CPU" "$server_pid" >/dev/null; fi
}
on_client_cpu=()
[ -n "${CLIENT_CPU:-}" ] && on_client_cpu=(taskset -c "$CLIENT_CPU")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

# Writes the inputs of a shape and factor into DIR; prints the request's file.
generate() {
  python3 - "$1" "$2" "$3" "$form" <<'EOF'
import os, sys
shape, k, out, form = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
ext = '.f90' if form == 'free' else '.f'
def stmt(text):
    return (text if form == 'free' else '      ' + text.upper()) + '\n'
def include(name):
    return stmt("include '%s'" % name)
def write(name, text):
    with open(os.path.join(out, name), 'w') as f:
        f.write(text)
    return os.path.join(out, name)
if shape == 'self':
    main = write('self' + ext, include('self' + ext) * k + stmt('x = 1'))
elif shape == 'fanout':
    for level in range(16):
        nested = include('l%d%s' % (level + 1, ext)) * k if level < 15 else ''
        write('l%d%s' % (level, ext), nested + stmt('integer v%d' % level))
    main = os.path.join(out, 'l0' + ext)
elif shape == 'wide':
    write('h' + ext, stmt('integer a, b, c') + stmt('real x(10)'))
    main = write('main' + ext, stmt('subroutine s') + include('h' + ext) * (1000 * k) + stmt('end'))
elif shape == 'bytes':
    line = ('!' if form == 'free' else 'C') + ' ' + 'c' * 70 + '\n'
    write('big' + ext, line * (4 * 1024 * 1024 // len(line)))
    main = write('main' + ext, include('big' + ext) * (8 * k) + stmt('end'))
elif shape == 'refs':
    write('mid' + ext, ''.join(stmt('a%04d = b%04d + c%04d' % (i, i, i)) for i in range(1500)))
    main = write('main' + ext, stmt('subroutine s') + include('mid' + ext) * (9000 * k // 16) + stmt('end'))
else:
    sys.exit('unknown shape ' + shape)
print(main)
EOF
}

echo "quarn_fortran: $build ($form form); server on processor ${SERVER_CPU:-any}, client on ${CLIENT_CPU:-any};" \
  "load: $(cut -d' ' -f1-3 /proc/loadavg); limit $limit s a request"
printf '%-8s %6s %10s %7s %9s %7s  %s\n' shape factor seconds ratio "peak MB" ratio answer
for shape in "${shapes[@]}"; do
  previous_cost=""
  previous_peak=""
  for factor in 1 2 4 8 16; do
    rm -rf "$work/in"
    mkdir "$work/in"
    input="$(generate "$shape" "$factor" "$work/in")"
    start_server || { echo "$script: the server did not start" >&2; exit 1; }
    idle=$(server_peak_kb)
    before=$(server_cpu_ns)
    status=ok
    "${on_client_cpu[@]}" "$client" --socket "$server_socket" --timeout "$limit" --gen "$work/gen" --include \
      --options -E "$input" > "$work/answer" 2>&1 || status="client status $?"
    if ! kill -0 "$server_pid" 2>/dev/null; then
      wait "$server_pid" 2>/dev/null && status="server ended" || status="server ended with status $?"
      server_pid=""
      cost=0
      peak=0
    else
      cost=$(($(server_cpu_ns) - before))
      peak=$(server_peak_kb)
    fi
    server_cleanup
    rm -f "$work/$server_name" "$work"/gen/*
    [ "$status" = ok ] && grep -q '^error' "$work/answer" && status="answer not decoded"
    [ "$status" = ok ] && status="$(grep -c '^message ' "$work/answer" || true) messages"
    printf '%-8s %6s %10s %7s %9s %7s  %s\n' "$shape" "${factor}x" "$(awk -v n="$cost" 'BEGIN { printf "%.3f", n / 1e9 }')" \
      "$( [ -n "$previous_cost" ] && ratio "$cost" "$previous_cost" || echo -)" \
      "$(awk -v p="$peak" 'BEGIN { printf "%.1f", p / 1024 }')" \
      "$( [ -n "$previous_peak" ] && ratio "$peak" "$previous_peak" || echo -)" \
      "$status (idle $((idle / 1024)) MB)"
    case "$status" in
      *messages) ;;
      *) [ "$factor" = 16 ] || echo "$shape: larger sizes skipped"; break ;;
    esac
    previous_cost=$cost
    previous_peak=$peak
  done
done
