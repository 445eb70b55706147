#!/usr/bin/env python3
"""Writes the inputs of the memory-after-a-huge-file benchmark (memory_after_huge.sh).

usage: memory_after_huge_gen.py LANGUAGE MEGABYTES SMALL OUTDIR

LANGUAGE is one of fortran, ada, tcl, python. Writes OUTDIR/huge.EXT, a file
of about MEGABYTES MB made of many small definitions (procedures, classes,
modules, variables, calls) with names of their own, as a generated source
or a concatenation of a project's files would be, and OUTDIR/small0.EXT ...
OUTDIR/small<SMALL-1>.EXT, files of a few kilobytes each of the same kind,
with names of their own too. For Ada it also writes OUTDIR/description, the
project description that lists every file.
"""
import os
import sys

MB = 1 << 20


def tcl(i, size):
    return ('namespace eval ns@ {\n'
            '    variable v@ 0\n'
            '    proc p@ {a {b 1}} {\n'
            '        set x@ [expr {$a + $b}]\n'
            '        helper@ $x@\n'
            '        return $x@\n'
            '    }\n'
            '}\n'
            'itcl::class C@ {\n'
            '    variable m@ ""\n'
            '    constructor {args} { set m@ $args }\n'
            '    method get@ {} { return $m@ }\n'
            '}\n').replace('@', str(i))


def python(i, size):
    return ('import mod@\n'
            'class C@(Base@):\n'
            '    attr@ = 1\n'
            '    def __init__(self, a@, b=2):\n'
            '        self.x@ = a@\n'
            '    def m@(self, *args, **kw):\n'
            '        return self.x@\n'
            'def f@(p, q=None):\n'
            '    v@ = p\n'
            '    return v@\n').replace('@', str(i))


def fortran(i, size):
    # Long subroutines in a file of a megabyte or more: quarn_fortran's work
    # on a file grows with the square of its program units, which would
    # measure that instead of memory.
    statements = 1000 if size >= MB else 50
    body = ''.join('  x@_%d = a + b * y@_%d\n  call t%d(x@_%d)\n' % (j, j, j % 7, j) for j in range(statements))
    return ('subroutine s@(a, b)\n'
            '  real :: a, b\n' + body +
            'end subroutine s@\n').replace('@', str(i))


def ada_piece(i, size):
    return ('   procedure P@ (A : in out Integer) is\n'
            '      X@ : Integer := A;\n'
            '   begin\n'
            '      X@ := X@ + 1;\n'
            '      Q@ (X@);\n'
            '      A := X@;\n'
            '   end P@;\n').replace('@', str(i))


LANGUAGES = {
    'tcl': ('tcl', tcl, '', ''),
    'python': ('py', python, '', ''),
    'fortran': ('f90', fortran, '', ''),
    'ada': ('adb', ada_piece, 'package body %s is\n', 'end %s;\n'),
}


def write(path, piece, head, tail, first, size):
    name = os.path.splitext(os.path.basename(path))[0].capitalize()
    with open(path, 'w') as f:
        written = f.write(head.replace('%s', name))
        i = first
        while written < size:
            written += f.write(piece(i, size))
            i += 1
        f.write(tail.replace('%s', name))
    return i


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in LANGUAGES:
        sys.exit(__doc__)
    language, megabytes, small, out = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    ext, piece, head, tail = LANGUAGES[language]
    os.makedirs(out, exist_ok=True)
    files = ['huge.' + ext] + ['small%d.%s' % (n, ext) for n in range(small)]
    first = write(os.path.join(out, files[0]), piece, head, tail, 0, int(megabytes * MB))
    for name in files[1:]:
        first = write(os.path.join(out, name), piece, head, tail, first, 6 * 1024)
    if language == 'ada':
        with open(os.path.join(out, 'description'), 'w') as f:
            f.write('S R\nI %s\n' % out)
            for name in files:
                f.write('F %s\n' % name)
            f.write('M P R\nP P\n')


if __name__ == '__main__':
    main()
