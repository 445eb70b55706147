#!/usr/bin/env python3
"""Writes one input of quarn_fortran's input-shape benchmark (fortran_shapes.sh).

usage: fortran_shapes_gen.py SHAPE FACTOR OUTFILE
       fortran_shapes_gen.py --form SHAPE      (prints "fixed" or "free")
       fortran_shapes_gen.py --list            (prints the shapes)

Each shape is an input whose cost once grew faster than its size: one huge
token, deeply nested expressions, long declarations and files of many units. FACTOR (1, 2, 4, ...)
scales it linearly from the base size below. Shapes whose name begins with
"fixed_" are fixed-form sources (columns 1-72, continuation lines marked in
column 6); the others are free form.
"""
import sys

MB = 1 << 20
HALF_MB = MB // 2


def free_program(body):
    return 'program p\n' + body + 'end program p\n'


def fixed_continued(first, text, width=66):
    """A fixed-form statement whose text runs on over continuation lines."""
    out = ['      ' + first + '\n']
    for i in range(0, len(text), width):
        out.append('     &' + text[i:i + width] + '\n')
    return ''.join(out)


# ---- one huge token (half a megabyte per factor) --------------------------

def long_name(k):
    """x = <a name of half a megabyte>."""
    return free_program('x = ' + 'n' * (HALF_MB * k) + '\n')


def long_string(k):
    """s = '<half a megabyte>'."""
    return free_program("s = '" + 's' * (HALF_MB * k) + "'\n")


def long_comment(k):
    """! <half a megabyte>."""
    return free_program('! ' + 'c' * (HALF_MB * k) + '\nx = 1\n')


def long_number(k):
    """x = <half a megabyte of digits>."""
    return free_program('x = ' + '1' * (HALF_MB * k) + '\n')


def fixed_long_name(k):
    """X = <a name of half a megabyte over continuation lines>."""
    return ('      PROGRAM P\n' + fixed_continued('X = N', 'N' * (HALF_MB * k)) + '      END\n')


def fixed_long_string(k):
    """S = '<half a megabyte over continuation lines>'."""
    return ('      PROGRAM P\n' + fixed_continued("S = '", 'S' * (HALF_MB * k) + "'") + '      END\n')


def fixed_long_comment(k):
    """One comment line of half a megabyte."""
    return ('      PROGRAM P\nC' + 'C' * (HALF_MB * k) + '\n      X = 1\n      END\n')


# ---- nested expressions -------------------------------------------------

def parens(k):
    """x = ((...(a)...)), 4,000 levels per factor."""
    d = 4000 * k
    return free_program('x = ' + '(' * d + 'a' + ')' * d + '\n')


def unary_minus(k):
    """x = - - ... - a, 4,000 signs per factor."""
    return free_program('x = ' + '-' * (4000 * k) + 'a\n')


def power_chain(k):
    """x = a ** a ** ... ** a, 2,500 terms per factor."""
    return free_program('x = a' + ' ** a' * (2500 * k - 1) + '\n')


def parens_continued(k):
    """Parentheses 2,000 levels deep per factor, one to a continuation line."""
    d = 2000 * k
    return free_program('x = &\n' + '(&\n' * d + 'a' + '&\n)' * d + '\n')


def fixed_parens(k):
    """Parentheses 4,000 levels deep per factor over fixed-form continuation lines."""
    d = 4000 * k
    return ('      PROGRAM P\n' + fixed_continued('X = ', '(' * d + 'A' + ')' * d) + '      END\n')


def selector_parens(k):
    """A kind selector in parentheses 4,000 levels deep per factor: the text is written out."""
    d = 4000 * k
    return free_program('integer(kind=' + '(' * d + '4' + ')' * d + ') :: i\n')


def selector_power(k):
    """A kind selector k ** k ** ... of 2,500 terms per factor: the text is written out."""
    return free_program('integer(kind=k' + ' ** k' * (2500 * k - 1) + ') :: i\n')


# ---- declarations ---------------------------------------------------------

def dummies(k):
    """A subroutine with 5,000 dummy arguments per factor, each declared."""
    n = 5000 * k
    names = ['a%d' % i for i in range(n)]
    return ('subroutine s(' + ', &\n'.join(names) + ')\n' + ''.join('integer %s\n' % a for a in names) +
            'end subroutine s\n')


def function_dummies(k):
    """A function with 2,500 dummy arguments per factor, inside a host of as many statements."""
    n = 2500 * k
    return ('subroutine h\n' + ''.join('x%d = y%d\n' % (i, i) for i in range(n)) + 'contains\nfunction f(' +
            ', &\n'.join('a%d' % i for i in range(n)) + ')\nend function f\nend subroutine h\n')


def commons(k):
    """A subroutine with 5,000 COMMON blocks per factor."""
    n = 5000 * k
    return 'subroutine s\n' + ''.join('common /c%d/ x%d\n' % (i, i) for i in range(n)) + 'end subroutine s\n'


def contains(k):
    """Subroutines nested 2,000 deep per factor, each CONTAINS the next."""
    n = 2000 * k
    return (''.join('subroutine s%d\ncontains\n' % i for i in range(n)) + 'subroutine inner\nend subroutine\n' +
            'end subroutine\n' * n)


# ---- many units: each CALL's procedure is looked up ------------------------

def fixed_form(lines):
    return ''.join('      ' + line.strip() + '\n' for line in lines)


def external_call_lines(k):
    """2,000 external subroutines per factor, each calling the next, the one
    before, a name that no unit declares and an intrinsic."""
    lines = []
    for i in range(1, 2000 * k + 1):
        lines += ['subroutine e%d(a)' % i, '  call e%d(a)' % (i + 1), '  call e%d(a)' % max(i - 1, 1),
                  '  call t%d(a)' % i, '  call random_seed()', 'end subroutine e%d' % i]
    return lines


def module_chain_lines(k):
    """500 modules per factor, each using the one before; its procedure calls
    that of the one before, a name that no unit declares and an intrinsic."""
    lines = []
    for i in range(1, 500 * k + 1):
        lines += ['module m%d' % i] + (['  use m%d' % (i - 1)] if i > 1 else []) + ['contains']
        lines += ['  subroutine s%d(a)' % i] + (['    call s%d(a)' % (i - 1)] if i > 1 else [])
        lines += ['    call t%d(a)' % i, '    call random_seed()', '  end subroutine s%d' % i, 'end module m%d' % i]
    return lines


def small_modules(k):
    """2,000 modules per factor, each with a variable and a procedure that calls a name no unit declares."""
    return ''.join(('module m@\n  integer :: v@\ncontains\n  subroutine s@(a, b)\n    real :: a, b\n'
                    '    a = b + v@\n    call t@(a)\n  end subroutine s@\nend module m@\n').replace('@', str(i))
                   for i in range(1, 2000 * k + 1))


def external_calls(k):
    """External subroutines calling each other (external_call_lines)."""
    return ''.join(line + '\n' for line in external_call_lines(k))


def fixed_external_calls(k):
    """external_calls in fixed form."""
    return fixed_form(external_call_lines(k))


def module_chain(k):
    """Modules each using the one before (module_chain_lines)."""
    return ''.join(line + '\n' for line in module_chain_lines(k))


def fixed_module_chain(k):
    """module_chain in fixed form."""
    return fixed_form(module_chain_lines(k))


SHAPES = {f.__name__: f for f in (long_name, long_string, long_comment, long_number, fixed_long_name,
                                  fixed_long_string, fixed_long_comment, parens, unary_minus, power_chain,
                                  parens_continued, fixed_parens, selector_parens,
                                  selector_power, dummies, function_dummies, commons, contains, small_modules,
                                  external_calls, fixed_external_calls, module_chain, fixed_module_chain)}


def main():
    if len(sys.argv) == 2 and sys.argv[1] == '--list':
        print(' '.join(SHAPES))
        return
    if len(sys.argv) == 3 and sys.argv[1] == '--form' and sys.argv[2] in SHAPES:
        print('fixed' if sys.argv[2].startswith('fixed_') else 'free')
        return
    if len(sys.argv) != 4 or sys.argv[1] not in SHAPES:
        sys.exit('usage: fortran_shapes_gen.py {%s} FACTOR OUTFILE' % '|'.join(SHAPES))
    with open(sys.argv[3], 'w') as out:
        out.write(SHAPES[sys.argv[1]](int(sys.argv[2])))


if __name__ == '__main__':
    main()
