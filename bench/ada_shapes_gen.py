#!/usr/bin/env python3
"""Writes one input of quarnada's input-shape benchmark (ada_shapes.sh).

usage: ada_shapes_gen.py SHAPE FACTOR OUTDIR

Each shape is an input that once crashed the server or cost time growing
faster than its size; FACTOR (1, 2, 4, ...) scales it linearly from the base
size below. Writes the file the measured request names (OUTDIR/main.adb, or the one
that OUTDIR/target names), the other files of the project, and
OUTDIR/description, the project description the server's query is
answered with (one project listing every file). For with_chain it also
writes OUTDIR/requests, the files to request in order before the measured
one.
"""
import os
import sys

MB = 1 << 20


def nested_subprograms(k):
    """Procedures nested 1000 deep per factor (16,000 at 16)."""
    n = 1000 * k
    head = ''.join('procedure P%d is\n' % i for i in range(n))
    tail = ''.join('begin null; end P%d;\n' % i for i in reversed(range(n)))
    return head + tail


def nested_packages(k):
    """Package specifications nested 1000 deep per factor."""
    n = 1000 * k
    head = ''.join('package P%d is\n' % i for i in range(n))
    tail = ''.join('end P%d;\n' % i for i in reversed(range(n)))
    return head + tail


def nested_declare(k):
    """Blocks with one declaration each, nested 1000 deep per factor."""
    n = 1000 * k
    return ('procedure Main is\nbegin\n' + 'declare X : Integer; begin\n' * n + 'X := 1;\n' +
            'end;\n' * n + 'end Main;\n')


def overloads(k):
    """500 overloads of one procedure name per factor, each with a type of its
    own, and a call of each."""
    n = 500 * k
    types = ''.join('   type T%d is new Integer;\n' % i for i in range(n))
    decls = ''.join('   procedure F (X : T%d);\n' % i for i in range(n))
    bodies = ''.join('   procedure F (X : T%d) is begin null; end F;\n' % i for i in range(n))
    calls = ''.join('      F (T%d\'(1));\n' % i for i in range(n))
    return ('package body Main is\n' + types + decls + bodies + '   procedure Run is\n   begin\n' + calls +
            '   end Run;\nend Main;\n')


def use_packages(k):
    """500 packages per factor, each followed by a use clause of it, and a
    reference to the object of each."""
    n = 500 * k
    packs = ''.join('   package Q%d is V%d : Integer; end Q%d;\n   use Q%d;\n' % (i, i, i, i) for i in range(n))
    refs = ''.join('   V%d := 1;\n' % i for i in range(n))
    return 'procedure Main is\n' + packs + 'begin\n' + refs + 'end Main;\n'


def selected_name(k):
    """One selected name A.B.B... of 2000 components per factor."""
    n = 2000 * k
    return 'procedure Main is\nbegin\n   X := A' + '.B' * n + ';\nend Main;\n'


def long_name(k):
    """One identifier of half a megabyte per factor (8 MB at 16)."""
    return 'procedure Main is\nbegin\n   A' + 'b' * (MB // 2 * k) + ' := 1;\nend Main;\n'


def long_string(k):
    """One string literal of half a megabyte per factor."""
    return 'procedure Main is\nbegin\n   X := "' + 's' * (MB // 2 * k) + '";\nend Main;\n'


def long_comment(k):
    """One comment of half a megabyte per factor."""
    return '-- ' + 'c' * (MB // 2 * k) + '\nprocedure Main is begin null; end Main;\n'


def long_number(k):
    """One numeric literal of half a megabyte per factor."""
    return 'procedure Main is\nbegin\n   X := 1' + '0' * (MB // 2 * k) + ';\nend Main;\n'


def dashes_at_end(k):
    """A run of 64 KB of '-' per factor with no line end after it: no comment
    can start in it (a comment ends at a line end)."""
    return 'procedure Main is begin null; end Main;\n' + '-' * (MB // 16 * k)


SHAPES = {f.__name__: f for f in (nested_subprograms, nested_packages, nested_declare, overloads, use_packages,
                                  selected_name, long_name, long_string, long_comment, long_number,
                                  dashes_at_end)}


def description(out, files, extra=''):
    with open(os.path.join(out, 'description'), 'w') as f:
        f.write('S R\nI %s\n' % out)
        for name in files:
            f.write('F %s\n' % name)
        f.write('M P R\n%sP P\n' % extra)


def project_nesting(k, out):
    """A project description of projects nested 2500 deep per factor
    ("M P1 P0", "M P2 P1", ...), the innermost the current project."""
    n = 2500 * k
    with open(os.path.join(out, 'main.adb'), 'w') as f:
        f.write('procedure Main is begin null; end Main;\n')
    with open(os.path.join(out, 'description'), 'w') as f:
        f.write('S R\nI %s\nF main.adb\nM P0 R\n' % out)
        for i in range(1, n):
            f.write('M P%d P%d\n' % (i, i - 1))
        f.write('P P%d\n' % (n - 1))


def with_chain(k, out):
    """2000 files per factor, each withing the next. The chain is built
    from its end, 60 files a request (a nested parse goes at most 63 files
    deep), the last request parsing the first file; the request measured
    asks for the first file again, and the server walks the whole chain to
    see whether a withed file changed."""
    n = 2000 * k
    for i in range(n):
        with open(os.path.join(out, 'u%d.ads' % i), 'w') as f:
            if i + 1 < n:
                f.write('with U%d;\n' % (i + 1))
            f.write('package U%d is X : Integer; end U%d;\n' % (i, i))
    with open(os.path.join(out, 'requests'), 'w') as f:
        for i in range(n - 1, 0, -60):
            f.write('%s\n' % os.path.join(out, 'u%d.ads' % i))
        f.write('%s\n' % os.path.join(out, 'u0.ads'))
    with open(os.path.join(out, 'target'), 'w') as f:
        f.write('u0.ads\n')
    description(out, ['u%d.ads' % i for i in range(n)])


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    shape, factor, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    if shape == 'project_nesting':
        project_nesting(factor, out)
    elif shape == 'with_chain':
        with_chain(factor, out)
    elif shape in SHAPES:
        with open(os.path.join(out, 'main.adb'), 'w') as f:
            f.write(SHAPES[shape](factor))
        description(out, ['main.adb'])
    else:
        sys.exit('unknown shape %s' % shape)


if __name__ == '__main__':
    main()
