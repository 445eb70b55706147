#!/usr/bin/env python3
"""Writes one shape of quarnada's refresh benchmark (ada_refresh_shapes.sh).

usage: ada_refresh_shapes_gen.py SHAPE OUTDIR

Before each request quarnada refreshes the units that the request's file
withs, directly or not. The shapes make that refresh the larger part of a
request:

  unknown_N_L_U   L library files, each withing N units that no file of the
                  project declares, and U user files, each withing every
                  library file; L projects of one root, project k listing
                  library k and every L-th user file.
  chain_N         N files in one project, c1 withing C2, c2 withing C3, ...:
                  longer than the 64 files that a parse holds open at once.

Writes the files, OUTDIR/description (the whole project description, its
current project that of the first file asked), OUTDIR/files (every file, for
ctags) and OUTDIR/groups: one pass's requests as lines "PROJECT LIST", LIST
naming a file of the paths to ask in a row with PROJECT the current one
(the selection a client sends for each file is its own project's).
"""
import os
import re
import sys


def write(path, text):
    with open(path, 'w') as f:
        f.write(text)


def unknown_names(out, names, libraries, users):
    projects = {k: ['lib%d.ads' % k] for k in range(1, libraries + 1)}
    for k in range(1, libraries + 1):
        withs = ''.join('with Nowhere_%d_%d;\n' % (k, i) for i in range(1, names + 1))
        write(os.path.join(out, 'lib%d.ads' % k), withs + 'package Lib%d is\n   X : Integer;\nend Lib%d;\n' % (k, k))
    all_libraries = ', '.join('Lib%d' % k for k in range(1, libraries + 1))
    for j in range(1, users + 1):
        write(os.path.join(out, 'u%d.adb' % j),
              'with %s;\nprocedure U%d is\nbegin\n   null;\nend U%d;\n' % (all_libraries, j, j))
        projects[(j - 1) % libraries + 1].append('u%d.adb' % j)
    return [('P%d' % k, projects[k]) for k in range(1, libraries + 1)]


def chain(out, length):
    for i in range(1, length + 1):
        withs = 'with C%d;\n' % (i + 1) if i < length else ''
        write(os.path.join(out, 'c%d.ads' % i), withs + 'package C%d is\n   X : Integer;\nend C%d;\n' % (i, i))
    # Asked from the top of the chain down, the order of its names.
    return [('P', ['c%d.ads' % i for i in range(1, length + 1)])]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    shape, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    m = re.fullmatch(r'unknown_(\d+)_(\d+)_(\d+)', shape)
    if m:
        projects = unknown_names(out, int(m.group(1)), int(m.group(2)), int(m.group(3)))
    elif re.fullmatch(r'chain_\d+', shape):
        projects = chain(out, int(shape[6:]))
    else:
        sys.exit('unknown shape %s' % shape)
    lines = ['S R', 'G -E', 'I %s' % out]
    for name, files in projects:
        lines += ['F %s' % f for f in files]
        lines.append('M %s R' % name)
    lines.append('P %s' % projects[0][0])
    write(os.path.join(out, 'description'), '\n'.join(lines) + '\n')
    write(os.path.join(out, 'files'), ''.join('%s\n' % os.path.join(out, f) for _, files in projects for f in files))
    groups = []
    for n, (name, files) in enumerate(projects):
        listed = os.path.join(out, 'group%d' % n)
        write(listed, ''.join('%s\n' % os.path.join(out, f) for f in files))
        groups.append('%s %s\n' % (name, listed))
    write(os.path.join(out, 'groups'), ''.join(groups))


if __name__ == '__main__':
    main()
