#!/usr/bin/env python3
"""Splits a callgrind profile of quarnitcl by component.

Input 1: callgrind_annotate's function summary of the server (self costs).
Input 2: the bytes of Tcl the server parsed.

Each function's own instructions go to the component of its source file:
the script walker (tcl_words.cpp), the command interpreter
(tcl_commands.cpp), the request loop (tcl_server.cpp), the allocator
(tcl_memory.cpp and the C library's malloc), the language model, the kit,
the rest of the C library and the C++ runtime. Code inlined from a header is
counted with the function it was inlined into.
"""
import collections
import re
import sys

LINE = re.compile(r'^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*?)(?: \[([^\]]*)\])?$')
TOTAL = re.compile(r'^\s*([\d,]+)\s+\(100\.0%\)\s+PROGRAM TOTALS')

COMPONENTS = [
    ('Parsers/itcl/src/tcl_words.cpp', 'script walker'),
    ('Parsers/itcl/src/tcl_commands.cpp', 'command interpreter'),
    ('Parsers/itcl/src/tcl_server.cpp', 'request loop and source reading'),
    ('Parsers/itcl/src/tcl_memory.cpp', 'allocator'),
    ('Parsers/langmodel/', 'language model (symbols, lookups, emits)'),
    ('Parsers/kit/src/records.cpp', 'kit: record stream'),
    ('Parsers/kit/src/reftable.cpp', 'kit: cross-reference table and file'),
    ('Parsers/kit/src/idents.cpp', 'kit: identifier table'),
    ('Parsers/kit/', 'kit: request, sockets, rest'),
    ('/malloc/', 'allocator'),
]


def component_of_file(path):
    for prefix, name in COMPONENTS:
        if prefix in path:
            return name
    return None


def main():
    rows = []
    total = 0
    for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
        if line.startswith('-- ') and 'annotated source' in line:
            break
        m = TOTAL.match(line)
        if m:
            total = int(m.group(1).replace(',', ''))
            continue
        m = LINE.match(line)
        if not m or ':' not in m.group(2):
            continue
        path, function = m.group(2).split(':', 1)
        rows.append((int(m.group(1).replace(',', '')), path, function, m.group(3) or ''))
    by_function = {}
    for _, path, function, _ in rows:
        c = component_of_file(path)
        if c is not None:
            by_function.setdefault(function, c)
    split = collections.Counter()
    for ir, path, function, binary in rows:
        c = component_of_file(path) or by_function.get(function)
        if c is None:
            if 'libstdc++' in binary:
                c = 'C++ runtime (dynamic casts, string hashes, strings)'
            elif 'libc.so' in binary:
                c = 'C library (memcpy, strlen, strcmp, stdio)'
            elif 'ld-linux' in binary:
                c = 'program start'
            else:
                c = 'other'
        split[c] += ir
    counted = sum(split.values())
    total = total or counted
    size = int(sys.argv[2])
    print('instructions: %.1f M in all, %.0f a byte of Tcl' % (total / 1e6, total / size))
    for name, ir in split.most_common():
        print('  %-52s %8.1f M  %5.1f%%' % (name, ir / 1e6, 100.0 * ir / total))


if __name__ == '__main__':
    main()
