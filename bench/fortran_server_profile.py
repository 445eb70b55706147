#!/usr/bin/env python3
"""Where the time of a fortran_corpus_driver run goes, servers and client.

usage: fortran_server_profile.py PERF_REPORT [CPU_SECONDS]
PERF_REPORT: `perf report --no-children --sort comm,dso,sym --stdio -g none
-t TAB` of a `perf record` of the driver (its servers are its children):
the overhead, process, shared object and symbol of each line.

Each sample goes to the client (the driver's own process) or to a server
share, by the first rule that its object or symbol meets:
  start-up   the dynamic loader (a server starts again after 50 files)
  kernel     the kernel: process start and exit, the socket, the files read
  memory     malloc and free
  scanning   the readers, the scanners, the re-scanner and the identifier table
  parsing    the parser engine (with what the compiler inlined into it) and
             its error repair
  model      the grammar's actions, the symbol model and the records sent
             (the rest of the server program and of the C++ library)
  other      the rest of the C library (copying, comparing)
With CPU_SECONDS (an unprofiled run's CPU time of servers and client) each
share is also given in seconds; the functions that take most samples are
listed for each share.
"""
import re
import sys
from collections import Counter, defaultdict

SCANNING = re.compile(r'Scan|Reader|ReScan|Rescan|EnterIdent|Ident|Token|Filter|yy|Include', re.I)
PARSING = re.compile(r'Lalr|lalr|TerminalsOf|Repair|Parse|Recover|Trial|RestartWalk')
MEMORY = re.compile(r'malloc|free|calloc|realloc|_int_|tcache|consolidate|operator new|operator delete|brk')


def share(comm, dso, sym):
    if comm.startswith('fortran_corpus'):
        return 'client'
    if dso.startswith('ld-linux'):
        return 'start-up'
    if dso.startswith('[kernel'):
        return 'kernel'
    if MEMORY.search(sym):
        return 'memory'
    if dso.startswith('libc'):
        return 'other'
    if SCANNING.search(sym):
        return 'scanning'
    if PARSING.search(sym):
        return 'parsing'
    return 'model'


def main(argv):
    seconds = float(argv[2]) if len(argv) > 2 else None
    totals, funcs = Counter(), defaultdict(Counter)
    for line in open(argv[1], encoding='utf-8', errors='replace'):
        parts = line.rstrip('\n').split('\t')
        if len(parts) < 4 or not parts[0].strip().endswith('%'):
            continue
        pct = float(parts[0].strip().rstrip('%'))
        comm, dso, sym = parts[1].strip(), parts[2].strip(), parts[3].strip()
        sym = re.sub(r'^\[[.k]\] ', '', sym)
        name = share(comm, dso, sym)
        totals[name] += pct
        funcs[name][sym] += pct
    whole = sum(totals.values()) or 1.0
    for name in ('start-up', 'kernel', 'memory', 'scanning', 'parsing', 'model', 'other', 'client'):
        pct = 100.0 * totals[name] / whole
        sec = ' %.3f s' % (seconds * pct / 100.0) if seconds is not None else ''
        top = ', '.join('%s %.1f%%' % (f[:40], 100.0 * p / whole) for f, p in funcs[name].most_common(4))
        print('  %-9s %5.1f%%%s  (%s)' % (name, pct, sec, top))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
