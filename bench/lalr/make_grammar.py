#!/usr/bin/env python3
"""Writes a synthetic grammar for timing the table generator.

A statement language with an operator-precedence expression part and, per
group, a block construct with headers, parameter lists, declarations and
dimension lists (about 30 productions each). 26 groups give about 900
productions, the size of the Fortran grammar.
"""
import argparse

ap = argparse.ArgumentParser()
ap.add_argument("--groups", type=int, default=26)
ap.add_argument("--no-nonassoc", action="store_true",
                help="comparisons left-associative, so that every derivation is a sentence")
ap.add_argument("--output", default=None, help="file to write (default: standard output)")
args = ap.parse_args()

out = []
t = out.append
base = ["_EndOfFile", "name", "num", "str", ";", "(", ")", ",", "=", "::", ":",
        "+", "-", "*", "/", "**", ".LT.", ".EQ.", ".AND.", ".OR.", ".NOT.",
        "CALL", "IF", "THEN", "ELSE", "ENDIF", "DO", "ENDDO", "PROGRAM", "END", "RETURN", "%"]
code = 0
for name in base:
    t('%%token %d "%s"' % (code, name))
    code += 1
for k in range(args.groups):
    for prefix in ("K", "D", "F"):
        t('%%token %d "%s%d"' % (code, prefix, k))
        code += 1
t('%left ".OR."')
t('%left ".AND."')
t('%right ".NOT."')
t('%s ".LT." ".EQ."' % ("%left" if args.no_nonassoc else "%nonassoc"))
t('%left "+" "-"')
t('%left "*" "/"')
t('%right "**"')
t('%left NEG')
t('%start program')
t('''
program : units ;
units : units unit | unit ;
unit : "PROGRAM" "name" body "END" ";" ;
body : %empty | body stmt ;
stmt : "name" "=" expr ";"
     | "name" "(" args ")" "=" expr ";"
     | designator "%" "name" "=" expr ";"
     | "CALL" "name" ";"
     | "CALL" "name" "(" args ")" ";"
     | "IF" "(" expr ")" "THEN" body else_part "ENDIF" ";"
     | "IF" "(" expr ")" simple
     | "DO" "name" "=" expr "," expr body "ENDDO" ";"
     | "DO" "name" "=" expr "," expr "," expr body "ENDDO" ";"
     | "RETURN" ";"
     | ";"
     ;
simple : "name" "=" expr ";" | "CALL" "name" ";" | "RETURN" ";" ;
else_part : %empty | "ELSE" body ;
designator : "name" | "name" "(" args ")" | designator "%" "name" "(" args ")" ;
args : %empty | arglist ;
arglist : arg | arglist "," arg ;
arg : expr | expr ":" expr | ":" | "name" "=" expr ;
expr : expr "+" expr | expr "-" expr | expr "*" expr | expr "/" expr | expr "**" expr
     | expr ".LT." expr | expr ".EQ." expr | expr ".AND." expr | expr ".OR." expr
     | ".NOT." expr | "-" expr %prec NEG | "+" expr %prec NEG
     | primary
     ;
primary : "num" | "str" | "(" expr ")" | "(" expr "," expr ")"
        | "name" | "name" "(" args ")" | primary "%" "name"
        ;
''')
for k in range(args.groups):
    g = "g%d_" % k
    K, D, F = '"K%d"' % k, '"D%d"' % k, '"F%d"' % k
    t('stmt : %sstmt ;' % g)
    t('%sstmt : %s %shead %sbody "END" %s ";" ;' % (g, K, g, g, K))
    t('%shead : "name" | "name" "(" %sparams ")" ;' % (g, g))
    t('%sparams : %%empty | %splist ;' % (g, g))
    t('%splist : %sparam | %splist "," %sparam ;' % (g, g, g, g))
    t('%sparam : "name" | "name" "=" expr | %s "name" ;' % (g, D))
    t('%sbody : %%empty | %sbody %sitem ;' % (g, g, g))
    t('%sitem : stmt | %s %sattrs "::" %sdlist ";" ;' % (g, D, g, g))
    t('%sattrs : %%empty | %sattrs "," %sattr ;' % (g, g, g))
    t('%sattr : "name" | "name" "(" expr ")" ;' % g)
    t('%sdlist : %sdecl | %sdlist "," %sdecl ;' % (g, g, g, g))
    t('%sdecl : "name" | "name" "=" expr | "name" "(" %sdims ")" ;' % (g, g))
    t('%sdims : %sdim | %sdims "," %sdim ;' % (g, g, g, g))
    t('%sdim : expr | ":" | expr ":" expr | expr ":" | "*" ;' % g)
    t('primary : %s "(" args ")" | %s ;' % (F, F))
text = "\n".join(out) + "\n"
if args.output:
    with open(args.output, "w") as f:
        f.write(text)
else:
    print(text, end="")
