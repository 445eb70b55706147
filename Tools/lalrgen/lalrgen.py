#!/usr/bin/env python3
"""LALR(1) table generator of the Quarn parsers.

Reads a grammar file and writes a C++ source and header holding the parser
tables and the switch of semantic actions, in the table scheme that the kit's
parse engine (kit/lalr_engine.h) runs:

  states 1 .. R                 read states (1 is the start state)
  R+1 .. RT                     read-reduce states entered by a terminal
  RT+1 .. RN                    read-reduce states entered by a nonterminal
  RN+1 .. RN+P                  reduce states, one per production;
                                RN+1 (production 0) is the stop state

Grammar file format (README.md next to this script says more):

  # comment to the end of the line
  %token 0 "_EndOfFile"           terminal code, printable name, optional alias
  %token 1 "name" NAME
  %left "+" "-"                   precedence levels, lowest first
  %right "**"
  %nonassoc "<"
  %start program                  start symbol (default: first left-hand side)
  %attribute AttrType             attribute record type of the action switch
  %context ContextType            type of the context handed to the actions
  %header { ... }                 text copied into the generated header
  %code { ... }                   text copied to the top of the generated source
  %include "expressions.grammar"  reads another grammar file at this point
                                  (its path relative to the including file)

  program : units ;
  expr : expr "+" expr  { $$.value = $1.value + $3.value; }
       | "-" expr %prec UMINUS { ... }
       | %empty
       ;

Terminals are written as their quoted printable name or their alias; a bare
identifier equal to a terminal's printable name (decl for "decl") is that
terminal too. Every other identifier is a nonterminal. Production 0 is made by the generator:
start symbol followed by the terminal of code 0. Actions may use $$ (the
synthesized attribute), $1 .. $n (the right-hand side's records) and ctx, and
may `return 1;` to end the parse at once. A production without an action
leaves the synthesized attribute as the previous reduction left it.

With --drop-included-actions, included files give only their declarations
and rules: their actions, %code and %header blocks are left out, so that a
parser without actions can share rules with one that has them.

Exit status 1 on any error (syntax, unresolved conflict, continuation that
cannot be proven to reach the stop state).
"""

import argparse
import os
import sys
import threading
from collections import deque


class GrammarError(Exception):
    pass


# ---------------------------------------------------------------------------
# Reading the grammar file


class Lexer:
    def __init__(self, text, path):
        self.text = text
        self.path = path
        self.pos = 0
        self.line = 1

    def error(self, msg, line=None):
        raise GrammarError("%s:%d: %s" % (self.path, line or self.line, msg))

    def _skip(self):
        t = self.text
        n = len(t)
        while self.pos < n:
            c = t[self.pos]
            if c == "\n":
                self.line += 1
                self.pos += 1
            elif c in " \t\r\f\v":
                self.pos += 1
            elif c == "#":
                while self.pos < n and t[self.pos] != "\n":
                    self.pos += 1
            elif t.startswith("//", self.pos):
                while self.pos < n and t[self.pos] != "\n":
                    self.pos += 1
            else:
                break

    def next(self):
        """Returns (kind, value, line); kinds: id, num, str, dir, code, punct, eof."""
        self._skip()
        t = self.text
        n = len(t)
        line = self.line
        if self.pos >= n:
            return ("eof", None, line)
        c = t[self.pos]
        if c == '"':
            self.pos += 1
            out = []
            while True:
                if self.pos >= n or t[self.pos] == "\n":
                    self.error("unterminated name", line)
                ch = t[self.pos]
                if ch == "\\" and self.pos + 1 < n:
                    out.append(t[self.pos + 1])
                    self.pos += 2
                    continue
                self.pos += 1
                if ch == '"':
                    break
                out.append(ch)
            return ("str", "".join(out), line)
        if c == "{":
            return ("code", self._code_block(), line)
        if c == "%":
            start = self.pos
            self.pos += 1
            while self.pos < n and (t[self.pos].isalnum() or t[self.pos] == "_"):
                self.pos += 1
            return ("dir", t[start:self.pos], line)
        if c.isdigit() or (c == "-" and self.pos + 1 < n and t[self.pos + 1].isdigit()):
            start = self.pos
            self.pos += 1
            while self.pos < n and t[self.pos].isdigit():
                self.pos += 1
            return ("num", int(t[start:self.pos]), line)
        if c.isalpha() or c == "_":
            start = self.pos
            while self.pos < n and (t[self.pos].isalnum() or t[self.pos] in "_."):
                self.pos += 1
            return ("id", t[start:self.pos], line)
        if c in ":|;":
            self.pos += 1
            return ("punct", c, line)
        self.error("unexpected character %r" % c)

    def rest_of_line(self):
        t = self.text
        start = self.pos
        while self.pos < len(t) and t[self.pos] != "\n":
            self.pos += 1
        return t[start:self.pos].split("#")[0].strip()

    def _code_block(self):
        """A brace-balanced block; braces in strings, characters and comments do not count."""
        t = self.text
        n = len(t)
        start_line = self.line
        assert t[self.pos] == "{"
        self.pos += 1
        start = self.pos
        depth = 1
        while True:
            if self.pos >= n:
                self.error("unterminated action block", start_line)
            c = t[self.pos]
            if c == "\n":
                self.line += 1
                self.pos += 1
            elif c in "\"'":
                q = c
                self.pos += 1
                while self.pos < n and t[self.pos] != q:
                    if t[self.pos] == "\\":
                        self.pos += 1
                    elif t[self.pos] == "\n":
                        self.error("unterminated literal in action", start_line)
                    self.pos += 1
                self.pos += 1
            elif t.startswith("//", self.pos):
                while self.pos < n and t[self.pos] != "\n":
                    self.pos += 1
            elif t.startswith("/*", self.pos):
                end = t.find("*/", self.pos + 2)
                if end < 0:
                    self.error("unterminated comment in action", start_line)
                self.line += t.count("\n", self.pos, end)
                self.pos = end + 2
            elif c == "{":
                depth += 1
                self.pos += 1
            elif c == "}":
                depth -= 1
                self.pos += 1
                if depth == 0:
                    return (t[start:self.pos - 1], start_line)
            else:
                self.pos += 1


class Production:
    __slots__ = ("index", "lhs", "rhs", "action", "line", "prec")

    def __init__(self, index, lhs, rhs, action, line, prec):
        self.index = index
        self.lhs = lhs
        self.rhs = rhs
        self.action = action  # (text, line) or None
        self.line = line
        self.prec = prec  # (level, assoc) or None


class Grammar:
    """Symbols are ints: terminals their codes, nonterminals first_nt and up."""

    def __init__(self):
        self.path = ""
        self.term_name = {}  # code -> printable name
        self.term_by_name = {}  # printable name or alias -> code
        self.alias = {}  # code -> alias identifier
        self.prec_of = {}  # terminal code or pseudo name -> (level, assoc)
        self.start_name = None
        self.attribute = None
        self.context = None
        self.header_code = []
        self.source_code = []
        self.nt_names = []  # index -> name
        self.nt_index = {}
        self.productions = []
        self.first_nt = 0
        self.last_terminal = 0

    # names
    def name(self, sym):
        if sym < self.first_nt:
            return '"%s"' % self.term_name.get(sym, "?%d" % sym)
        return self.nt_names[sym - self.first_nt]

    def is_terminal(self, sym):
        return sym < self.first_nt

    def prod_text(self, p, dot=None):
        parts = [self.name(s) for s in p.rhs]
        if dot is not None:
            parts.insert(dot, ".")
        return "%s -> %s" % (self.name(p.lhs), " ".join(parts) if parts else "")


class IncludingLexer:
    """The lexers of a grammar file and the files it includes, innermost last.

    Tokens are (kind, value, line); `path` and `included` describe the file
    the last token came from.
    """

    def __init__(self, path):
        self.stack = []
        self.sources = []
        self.push(path)

    def push(self, path, line=None):
        if any(os.path.abspath(lx.path) == os.path.abspath(path) for lx in self.stack):
            self.error("%s includes itself" % path, line)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            if not self.stack:
                raise
            self.error("cannot read %s: %s" % (path, e.strerror), line)
        self.stack.append(Lexer(text, path))
        self.sources.append(path)

    @property
    def path(self):
        return self.stack[-1].path

    @property
    def included(self):
        return len(self.stack) > 1

    def error(self, msg, line=None):
        self.stack[-1].error(msg, line)

    def rest_of_line(self):
        return self.stack[-1].rest_of_line()

    def next(self):
        while True:
            tok = self.stack[-1].next()
            if tok[0] == "dir" and tok[1] == "%include":
                name = self.stack[-1].next()
                if name[0] != "str":
                    self.error("%include needs a quoted file name", tok[2])
                base = os.path.dirname(self.stack[-1].path)
                self.push(os.path.join(base, name[1]), tok[2])
                continue
            if tok[0] == "eof" and len(self.stack) > 1:
                self.stack.pop()
                continue
            return tok


def read_grammar(path, drop_included_actions=False):
    g = Grammar()
    g.path = path
    lx = IncludingLexer(path)
    level = 0
    raw_rules = []  # (lhs_name, [ (symbols, prec_name, action, line, path) ], line, path)
    tok = lx.next()

    def expect(kind, what):
        nonlocal tok
        if tok[0] != kind:
            lx.error("expected %s" % what, tok[2])
        v = tok
        tok = lx.next()
        return v

    while tok[0] != "eof":
        kind, val, line = tok
        if kind == "dir":
            if val == "%token":
                tok = lx.next()
                code = expect("num", "a terminal code")[1]
                name = expect("str", "the terminal's printable name")[1]
                if code < 0 or code > 65000:
                    lx.error("terminal code %d out of range" % code, line)
                if code in g.term_name:
                    lx.error("terminal code %d declared twice" % code, line)
                if name in g.term_by_name:
                    lx.error('terminal name "%s" declared twice' % name, line)
                g.term_name[code] = name
                g.term_by_name[name] = code
                if tok[0] == "id" and tok[2] == line:
                    alias = tok[1]
                    if alias in g.term_by_name and g.term_by_name[alias] != code:
                        lx.error("terminal alias %s declared twice" % alias, line)
                    g.term_by_name[alias] = code
                    g.alias[code] = alias
                    tok = lx.next()
            elif val in ("%left", "%right", "%nonassoc"):
                level += 1
                assoc = val[1:]
                tok = lx.next()
                while tok[0] in ("str", "id") and tok[2] == line:
                    g.prec_of[tok[1]] = (level, assoc)
                    tok = lx.next()
            elif val == "%start":
                tok = lx.next()
                g.start_name = expect("id", "the start symbol")[1]
            elif val in ("%attribute", "%context"):
                v = lx.rest_of_line()
                if not v:
                    lx.error("%s needs a type" % val, line)
                if val == "%attribute":
                    g.attribute = v
                else:
                    g.context = v
                tok = lx.next()
            elif val in ("%header", "%code"):
                keep = not (drop_included_actions and lx.included)
                code_path = lx.path
                tok = lx.next()
                code = expect("code", "a { } block")[1]
                if keep:
                    (g.header_code if val == "%header" else g.source_code).append(code + (code_path,))
            else:
                lx.error("unknown directive %s" % val, line)
        elif kind == "id":
            lhs = val
            rule_path = lx.path
            drop = drop_included_actions and lx.included
            tok = lx.next()
            if tok[0] != "punct" or tok[1] != ":":
                lx.error("expected ':' after %s" % lhs, tok[2])
            tok = lx.next()
            alts = []
            syms, prec, action, aline = [], None, None, tok[2]
            while True:
                k, v, l = tok
                if k in ("id", "str"):
                    if action is not None:
                        lx.error("symbols after an action (actions end their alternative)", l)
                    syms.append((k, v, l, rule_path))
                    tok = lx.next()
                elif k == "dir" and v == "%prec":
                    tok = lx.next()
                    if tok[0] not in ("id", "str"):
                        lx.error("%prec needs a symbol", l)
                    prec = tok[1]
                    tok = lx.next()
                elif k == "dir" and v == "%empty":
                    tok = lx.next()
                elif k == "code":
                    if action is not None:
                        lx.error("two actions for one alternative", l)
                    # A dropped action still ends its alternative.
                    action = "dropped" if drop else v + (rule_path,)
                    tok = lx.next()
                elif k == "punct" and v in "|;":
                    alts.append((syms, prec, None if action == "dropped" else action, aline, rule_path))
                    tok = lx.next()
                    syms, prec, action, aline = [], None, None, tok[2]
                    if v == ";":
                        break
                else:
                    lx.error("unexpected %s in the rules of %s" % (v if v is not None else k, lhs), l)
            raw_rules.append((lhs, alts, line, rule_path))
        else:
            lx.error("unexpected %s" % (val,), line)

    if 0 not in g.term_name:
        raise GrammarError('%s: no terminal of code 0 (the end of the input)' % path)
    if not raw_rules:
        raise GrammarError("%s: no productions" % path)
    g.sources = list(lx.sources)
    g.last_terminal = max(g.term_name)
    g.first_nt = g.last_terminal + 1

    for lhs, _, line, lpath in raw_rules:
        if lhs in g.term_by_name:
            code = g.term_by_name[lhs]
            role = "name" if g.term_name[code] == lhs else "alias"
            raise GrammarError('%s:%d: `%s` is the %s of terminal "%s"' % (lpath, line, lhs, role, g.term_name[code]))
        if lhs not in g.nt_index:
            g.nt_index[lhs] = len(g.nt_names)
            g.nt_names.append(lhs)
    start = g.start_name or raw_rules[0][0]
    if start not in g.nt_index:
        raise GrammarError("%s: start symbol %s has no productions" % (path, start))
    aug_name = "$start"
    g.nt_index[aug_name] = len(g.nt_names)
    g.nt_names.append(aug_name)

    def sym_of(k, v, l, spath):
        if k == "str":
            if v not in g.term_by_name:
                raise GrammarError('%s:%d: undeclared terminal "%s"' % (spath, l, v))
            return g.term_by_name[v]
        if v in g.term_by_name:
            return g.term_by_name[v]
        if v not in g.nt_index:
            raise GrammarError("%s:%d: %s is neither a terminal nor a nonterminal with productions" % (spath, l, v))
        return g.first_nt + g.nt_index[v]

    def prec_lookup(name):
        if name in g.prec_of:
            return g.prec_of[name]
        if name in g.term_by_name:
            code = g.term_by_name[name]
            return g.prec_of.get(g.term_name[code]) or g.prec_of.get(g.alias.get(code))
        return None

    # terminal precedence by code
    g.term_prec = {}
    for code in g.term_name:
        pr = g.prec_of.get(g.term_name[code])
        if pr is None and code in g.alias:
            pr = g.prec_of.get(g.alias[code])
        if pr is not None:
            g.term_prec[code] = pr
    for name in g.prec_of:
        if name not in g.term_by_name and (name in g.nt_index):
            raise GrammarError("%s: precedence given to the nonterminal %s" % (path, name))

    aug = g.first_nt + g.nt_index[aug_name]
    g.start = g.first_nt + g.nt_index[start]
    g.augmented = aug
    g.productions.append(Production(0, aug, [g.start, 0], None, 0, None))
    for lhs, alts, line, _ in raw_rules:
        lsym = g.first_nt + g.nt_index[lhs]
        for syms, prec, action, aline, apath in alts:
            rhs = [sym_of(*s) for s in syms]
            if len(rhs) > 255:
                raise GrammarError("%s:%d: a right-hand side longer than 255 symbols" % (apath, aline))
            if prec is not None:
                pr = prec_lookup(prec)
                if pr is None:
                    raise GrammarError("%s:%d: %%prec %s has no precedence" % (apath, aline, prec))
            else:
                pr = None
                for s in reversed(rhs):
                    if s < g.first_nt:
                        pr = g.term_prec.get(s)
                        break
            g.productions.append(Production(len(g.productions), lsym, rhs, action, aline, pr))
    if action_needs_types(g) and (g.attribute is None or g.context is None):
        raise GrammarError("%s: actions need %%attribute and %%context" % path)
    return g


def action_needs_types(g):
    return any(p.action is not None for p in g.productions)


# ---------------------------------------------------------------------------
# Grammar analysis


def analyse(g):
    nts = range(g.first_nt, g.first_nt + len(g.nt_names))
    g.prods_of = {a: [] for a in nts}
    for p in g.productions:
        g.prods_of[p.lhs].append(p)
    # nullable
    nullable = set()
    changed = True
    while changed:
        changed = False
        for p in g.productions:
            if p.lhs not in nullable and all(s in nullable for s in p.rhs):
                nullable.add(p.lhs)
                changed = True
    g.nullable = nullable
    # shortest terminal derivation: length and the production reaching it
    INF = float("inf")
    mlen = {a: INF for a in nts}
    best = {}
    changed = True
    while changed:
        changed = False
        for p in g.productions:
            total = 0
            for s in p.rhs:
                total += 1 if s < g.first_nt else mlen[s]
            if total < mlen[p.lhs]:
                mlen[p.lhs] = total
                best[p.lhs] = p
                changed = True
    unproductive = [g.name(a) for a in nts if mlen[a] == INF]
    if unproductive:
        raise GrammarError("%s: nonterminals that derive no terminal string: %s" % (g.path, ", ".join(unproductive)))
    g.mlen = mlen
    g.best = best
    # reachability
    seen = {g.augmented}
    work = [g.augmented]
    while work:
        a = work.pop()
        for p in g.prods_of[a]:
            for s in p.rhs:
                if s >= g.first_nt and s not in seen:
                    seen.add(s)
                    work.append(s)
    unreachable = [g.name(a) for a in nts if a not in seen]
    g.warnings = []
    if unreachable:
        g.warnings.append("unreachable nonterminals: " + ", ".join(unreachable))
    # left-corner closure: nonterminal -> productions of its closure
    g.closure_prods = {}
    g.left_corners = {}  # nonterminal -> nonterminals it derives in first place (itself included)
    for a in nts:
        seen_nt = {a}
        stack = [a]
        prods = []
        while stack:
            b = stack.pop()
            for p in g.prods_of[b]:
                prods.append(p.index)
                if p.rhs and p.rhs[0] >= g.first_nt and p.rhs[0] not in seen_nt:
                    seen_nt.add(p.rhs[0])
                    stack.append(p.rhs[0])
        g.closure_prods[a] = prods
        g.left_corners[a] = seen_nt
    g._sc = {}


def shortest(g, sym):
    """A shortest terminal string derived from a symbol."""
    if sym < g.first_nt:
        return [sym]
    if sym in g._sc:
        return g._sc[sym]
    out = []
    # iterative expansion to avoid deep recursion
    stack = [sym]
    while stack:
        s = stack.pop()
        if s < g.first_nt:
            out.append(s)
        elif s in g._sc:
            out.extend(g._sc[s])
        else:
            stack.extend(reversed(g.best[s].rhs))
    g._sc[sym] = out
    return out


def shortest_seq(g, syms):
    out = []
    for s in syms:
        out.extend(shortest(g, s))
    return out


def first_terminal_of(g, syms):
    for s in syms:
        if s < g.first_nt:
            return s
        if g.mlen[s] > 0:
            return shortest(g, s)[0]
    return None


# ---------------------------------------------------------------------------
# LR(0) automaton and LALR(1) look-ahead (DeRemer and Pennello)


class State:
    __slots__ = ("index", "kernel", "items", "trans", "access", "pred")

    def __init__(self, index, kernel, access, pred):
        self.index = index
        self.kernel = kernel  # tuple of (prod, dot)
        self.items = None
        self.trans = {}  # symbol -> state index
        self.access = access  # accessing symbol
        self.pred = pred  # a predecessor on a shortest path (for examples)


def build_lr0(g):
    prods = g.productions
    states = []
    index = {}

    def closure(kernel):
        items = list(kernel)
        seen = set(kernel)
        added_nt = set()
        for (p, d) in kernel:
            rhs = prods[p].rhs
            if d < len(rhs) and rhs[d] >= g.first_nt and rhs[d] not in added_nt:
                added_nt.add(rhs[d])
                for q in g.closure_prods[rhs[d]]:
                    it = (q, 0)
                    if it not in seen:
                        seen.add(it)
                        items.append(it)
        return items

    start_kernel = ((0, 0),)
    s0 = State(0, start_kernel, None, None)
    states.append(s0)
    index[start_kernel] = 0
    work = deque([s0])
    while work:
        st = work.popleft()
        st.items = closure(st.kernel)
        groups = {}
        for (p, d) in st.items:
            rhs = prods[p].rhs
            if d < len(rhs):
                sym = rhs[d]
                if p == 0 and sym == 0:
                    continue  # the end of the input leads to the stop state, not to a shift
                groups.setdefault(sym, []).append((p, d + 1))
        for sym in sorted(groups):
            k = tuple(sorted(groups[sym]))
            t = index.get(k)
            if t is None:
                t = len(states)
                ns = State(t, k, sym, st.index)
                states.append(ns)
                index[k] = t
                work.append(ns)
            st.trans[sym] = t
    return states


def digraph(nodes, edges, init):
    """Least sets F with F(x) >= init(x) and F(x) >= F(y) for every edge x -> y.

    Sets are ints used as bit masks. Iterative form of the DeRemer-Pennello
    traversal, so that long chains do not hit recursion limits.
    """
    F = dict(init)
    for x in nodes:
        F.setdefault(x, 0)
    N = {x: 0 for x in nodes}
    stack = []
    INF = 1 << 60
    for x0 in nodes:
        if N[x0] != 0:
            continue
        stack.append(x0)
        N[x0] = len(stack)
        call = [(x0, len(stack), iter(edges.get(x0, ())))]
        while call:
            x, d, it = call[-1]
            pushed = False
            for y in it:
                if N[y] == 0:
                    stack.append(y)
                    N[y] = len(stack)
                    call.append((y, len(stack), iter(edges.get(y, ()))))
                    pushed = True
                    break
                if N[y] < N[x]:
                    N[x] = N[y]
                F[x] |= F[y]
            if pushed:
                continue
            call.pop()
            if N[x] == d:
                while True:
                    top = stack.pop()
                    N[top] = INF
                    F[top] = F[x]
                    if top == x:
                        break
            if call:
                px = call[-1][0]
                if N[x] < N[px]:
                    N[px] = N[x]
                F[px] |= F[x]
    return F


def compute_lalr(g, states):
    prods = g.productions
    first_nt = g.first_nt
    nullable = g.nullable
    # nonterminal transitions
    ntrans = []
    nt_id = {}
    for st in states:
        for sym, t in st.trans.items():
            if sym >= first_nt:
                nt_id[(st.index, sym)] = len(ntrans)
                ntrans.append((st.index, sym))
    # direct reads
    DR = {}
    reads = {}
    for i, (p, a) in enumerate(ntrans):
        r = states[p].trans[a]
        mask = 0
        rs = []
        for sym, t in states[r].trans.items():
            if sym < first_nt:
                mask |= 1 << sym
            elif sym in nullable:
                rs.append(nt_id[(r, sym)])
        if r_accepts_end(g, states[r]):
            mask |= 1 << 0
        DR[i] = mask
        if rs:
            reads[i] = rs
    nodes = list(range(len(ntrans)))
    Read = digraph(nodes, reads, DR)
    # includes and lookback
    includes = {}
    lookback = {}  # (state, prod) -> [ntrans ids]
    for i, (p, b) in enumerate(ntrans):
        for prod in g.prods_of[b]:
            q = p
            rhs = prod.rhs
            for k, sym in enumerate(rhs):
                if sym >= first_nt:
                    # (q, sym) includes (p, b) when the rest is nullable
                    rest_nullable = all(s in nullable for s in rhs[k + 1:])
                    if rest_nullable:
                        includes.setdefault(nt_id[(q, sym)], []).append(i)
                q = states[q].trans.get(sym)
                if q is None:
                    break
            else:
                lookback.setdefault((q, prod.index), []).append(i)
    Follow = digraph(nodes, includes, Read)
    LA = {}
    for key, lst in lookback.items():
        m = 0
        for i in lst:
            m |= Follow[i]
        LA[key] = m
    return LA


def r_accepts_end(g, st):
    return any(p == 0 and d == 1 for (p, d) in st.kernel)


# ---------------------------------------------------------------------------
# Actions, conflicts, state numbering


SHIFT, REDUCE, ACCEPT = "s", "r", "a"


def bits(mask):
    out = []
    while mask:
        low = mask & -mask
        out.append(low.bit_length() - 1)
        mask ^= low
    return out


def example_for(g, states, s):
    path = []
    while states[s].pred is not None:
        path.append(states[s].access)
        s = states[s].pred
    path.reverse()
    return path


def build_actions(g, states, LA):
    prods = g.productions
    conflicts = []
    actions = []  # per LR state: terminal -> (kind, arg)
    for st in states:
        act = {}
        for sym, t in st.trans.items():
            if sym < g.first_nt:
                act[sym] = (SHIFT, t)
        if r_accepts_end(g, st):
            act[0] = (ACCEPT, 0)
        reduces = {}
        for (p, d) in st.items:
            if d == len(prods[p].rhs) and p != 0:
                for t in bits(LA.get((st.index, p), 0)):
                    reduces.setdefault(t, []).append(p)
        for t, plist in sorted(reduces.items()):
            if len(plist) > 1:
                conflicts.append((st.index, t, "reduce/reduce", plist))
                continue
            p = plist[0]
            if t not in act:
                act[t] = (REDUCE, p)
                continue
            # shift (or accept) against reduce
            tp = g.term_prec.get(t)
            pp = prods[p].prec
            if tp is None or pp is None:
                conflicts.append((st.index, t, "shift/reduce", [p]))
                continue
            if pp[0] > tp[0]:
                act[t] = (REDUCE, p)
            elif pp[0] < tp[0]:
                pass
            else:
                assoc = tp[1]
                if assoc == "left":
                    act[t] = (REDUCE, p)
                elif assoc == "right":
                    pass
                else:
                    del act[t]  # non-associative: an error
        actions.append(act)
    return actions, conflicts


def report_conflicts(g, states, LA, conflicts, out):
    for (s, t, kind, plist) in conflicts:
        st = states[s]
        out.write("%s: %s conflict in state %d on %s\n" % (g.path, kind, s, g.name(t)))
        # The kernel, the reductions in conflict and the items that shift the terminal.
        kernel = set(st.kernel)
        shown = [(p, d) for (p, d) in st.items
                 if (p, d) in kernel or (p in plist and d == len(g.productions[p].rhs))
                 or (d < len(g.productions[p].rhs) and g.productions[p].rhs[d] == t)]
        for (p, d) in shown:
            prod = g.productions[p]
            la = ""
            if d == len(prod.rhs) and p != 0:
                la = "   [look-ahead: %s]" % " ".join(g.name(x) for x in bits(LA.get((s, p), 0)))
            out.write("    %s%s\n" % (g.prod_text(prod, d), la))
        path = example_for(g, states, s)
        example = shortest_seq(g, path) + [t]
        out.write("  example input: %s\n" % " ".join(g.name(x) for x in example))
        out.write("  (symbols: %s . %s)\n" % (" ".join(g.name(x) for x in path), g.name(t)))


class Tables:
    pass


def number_states(g, states, actions):
    prods = g.productions
    pure = {}
    for st in states:
        if st.index != 0 and len(st.items) == 1:
            (p, d), = st.items
            if d == len(prods[p].rhs):
                pure[st.index] = p
    T = Tables()
    read = [st.index for st in states if st.index not in pure]
    T.lr_of = {}
    num = {}
    for i, s in enumerate(read):
        num[s] = i + 1
        T.lr_of[i + 1] = s
    T.last_read = len(read)
    rrt_prods, rrn_prods = set(), set()
    for st in states:
        if st.index in pure:
            if st.access < g.first_nt:
                rrt_prods.add(pure[st.index])
            else:
                rrn_prods.add(pure[st.index])
    T.rrt = {}
    n = T.last_read
    for p in sorted(rrt_prods):
        n += 1
        T.rrt[p] = n
    T.last_rrt = n
    T.rrn = {}
    for p in sorted(rrn_prods):
        n += 1
        T.rrn[p] = n
    T.last_rrn = n
    T.stop = n + 1
    T.last_state = T.stop + len(prods) - 1
    if T.last_state > 65535:
        raise GrammarError("%s: %d states do not fit 16 bits" % (g.path, T.last_state))
    T.final_to_prod = {}
    for p, s in T.rrt.items():
        T.final_to_prod[s] = T.stop + p
    for p, s in T.rrn.items():
        T.final_to_prod[s] = T.stop + p

    def target(lr):
        if lr in pure:
            p = pure[lr]
            return T.rrt[p] if states[lr].access < g.first_nt else T.rrn[p]
        return num[lr]

    T.trow = {}  # read state -> {terminal: state}
    T.nrow = {}  # read state -> {nonterminal: state}
    for lr in read:
        s = num[lr]
        row = {}
        for t, (kind, arg) in actions[lr].items():
            if kind == SHIFT:
                row[t] = target(arg)
            elif kind == REDUCE:
                row[t] = T.stop + arg
            else:
                row[t] = T.stop
        T.trow[s] = row
        nrow = {}
        for sym, lr2 in states[lr].trans.items():
            if sym >= g.first_nt:
                nrow[sym] = target(lr2)
        T.nrow[s] = nrow
    T.lhs = [p.lhs for p in prods]
    T.length = [len(p.rhs) for p in prods]
    return T


# ---------------------------------------------------------------------------
# Continuation terminals and their proof


class ContinuationProof:
    """Proves that following the continuation terminals ends in the stop state.

    The run from a configuration depends only on the states above a stack
    position, so two facts suffice for every stack:
      run(s)      from read state s on top, the walk pops s after finitely
                  many steps (or stops), for every read state s;
      frame(s, A) after a reduction returns to s with nonterminal A, the
                  walk again pops s or stops, for every goto of every s.
    Both are computed with memoisation; a repetition is a loop.
    """

    def __init__(self, g, T, cont):
        self.g = g
        self.T = T
        self.cont = cont
        self.run_memo = {}
        self.frame_memo = {}
        self.active_runs = []
        self.active_set = set()
        self.touched = []  # read states whose run was asked for, in order

    def after(self, s, n):
        T = self.T
        if n == 0:
            return ("fail", "no transition from state %d" % s, [s])
        if n <= T.last_read:
            r = self.run(n)
            if r[0] != "pop":
                return r
            _, a, k = r
            return ("goto", a) if k == 0 else ("pop", a, k - 1)
        if n <= T.last_rrn:
            p = T.final_to_prod[n] - T.stop
            length = T.length[p]
            return ("goto", T.lhs[p]) if length == 1 else ("pop", T.lhs[p], length - 2)
        p = n - T.stop
        if p == 0:
            return ("stop",)
        length = T.length[p]
        return ("goto", T.lhs[p]) if length == 0 else ("pop", T.lhs[p], length - 1)

    def run(self, s):
        self.touched.append(s)
        r = self.run_memo.get(s)
        if r is not None:
            return r
        if s in self.active_set:
            i = self.active_runs.index(s)
            return ("fail", "the continuation shifts forever", self.active_runs[i:])
        self.active_runs.append(s)
        self.active_set.add(s)
        r = self.after(s, self.T.trow[s].get(self.cont[s], 0))
        if r[0] == "goto":
            r = self.frame(s, r[1])
        self.active_runs.pop()
        self.active_set.discard(s)
        self.run_memo[s] = r
        return r

    def frame(self, s, a):
        key = (s, a)
        r = self.frame_memo.get(key)
        if r is not None:
            return r
        seen = []
        cur = a
        mark = len(self.touched)
        while True:
            if cur in seen:
                involved = [s] + list(dict.fromkeys(self.touched[mark:]))
                r = ("fail", "the continuation returns to state %d with %s forever"
                     % (s, " ".join(self.g.name(x) for x in seen[seen.index(cur):])), involved)
                break
            seen.append(cur)
            memo = self.frame_memo.get((s, cur))
            if memo is not None:
                r = memo
                break
            r = self.after(s, self.T.nrow[s].get(cur, 0))
            if r[0] != "goto":
                break
            cur = r[1]
        for x in seen:
            self.frame_memo[(s, x)] = r
        return r

    def prove(self):
        T = self.T
        bad = []
        for s in range(1, T.last_read + 1):
            r = self.run(s)
            if r[0] == "fail":
                bad.append((s, None, r))
            elif r[0] == "pop" and s == 1:
                bad.append((s, None, ("fail", "the continuation pops the start state", [s])))
            for a in T.nrow[s]:
                r = self.frame(s, a)
                if r[0] == "fail":
                    bad.append((s, a, r))
                elif s == 1 and r[0] == "pop":
                    bad.append((s, a, ("fail", "the continuation pops the start state", [s])))
        return bad


def item_order(g, lr_state):
    """Items of a state in the order in which they are tried for the continuation."""
    prods = g.productions
    kernel = list(lr_state.kernel)
    closure_items = [it for it in lr_state.items if it not in set(kernel)]

    def key(it):
        p, d = it
        rhs = prods[p].rhs
        rest = rhs[d:]
        cost = sum(1 if s < g.first_nt else g.mlen[s] for s in rest)
        # Completing a left-recursive item (A -> X ... with A a left corner of
        # X) leads back to where X began: a way round, not a way out.
        left_recursive = d > 0 and rhs[0] >= g.first_nt and prods[p].lhs in g.left_corners[rhs[0]]
        return (left_recursive, -d, cost, p)

    return sorted(kernel, key=key) + sorted(closure_items, key=key)


def candidate_terminals(g, T, states, s):
    """Terminals of a read state in order of preference for its continuation."""
    row = T.trow[s]
    lr = states[T.lr_of[s]]
    out = []
    seen = set()

    def add(t):
        if t is not None and t in row and t not in seen:
            seen.add(t)
            out.append(t)

    for (p, d) in item_order(g, lr):
        rest = g.productions[p].rhs[d:]
        if p == 0 and d == 1:
            add(0)
            continue
        t = first_terminal_of(g, rest)
        if t is not None:
            add(t)
        else:
            # the item completes by reductions: any terminal that reduces
            for x in sorted(row):
                if row[x] > T.last_rrn:
                    add(x)
    for x in sorted(row):
        add(x)
    return out


class _Unsettled(Exception):
    pass


class _PartialProof(ContinuationProof):
    """A proof over the settled states only; touching another one aborts."""

    def run(self, s):
        if s not in self.cont:
            raise _Unsettled()
        return ContinuationProof.run(self, s)


def _closes_a_loop(T, preds, memo, n, r):
    """True when n's walk result r would make some state below n loop.

    After a goto from p to n, a walk that pops only n comes back to p with a
    nonterminal; following the settled results from there must not return to
    the same nonterminal.
    """
    if r[0] != "pop" or r[2] != 0:
        return False
    for (p, a) in preds.get(n, ()):
        seen = {a}
        cur = r[1]
        while True:
            if cur in seen:
                return True
            seen.add(cur)
            nxt = T.nrow[p].get(cur, 0)
            if nxt == 0 or nxt > T.last_read:
                break  # a read-reduce goto: its production pops p or leaves the frame
            rr = r if nxt == n else memo.get(nxt)
            if rr is None or rr[0] != "pop" or rr[2] != 0:
                break
            cur = rr[1]
    return False


def resolve_bottom_up(g, T, cands):
    settled = {}
    memo = {}
    unsettled = list(range(1, T.last_read + 1))
    preds = {}
    for p in range(1, T.last_read + 1):
        for a, n in T.nrow[p].items():
            preds.setdefault(n, []).append((p, a))
    limit = 1
    longest = max(len(c) for c in cands.values())
    while unsettled and limit <= longest:
        progress = False
        for s in list(unsettled):
            for c in cands[s][:limit]:
                trial = dict(settled)
                trial[s] = c
                proof = _PartialProof(g, T, trial)
                proof.run_memo.update(memo)
                try:
                    r = proof.run(s)
                except _Unsettled:
                    continue
                if r[0] == "fail" or _closes_a_loop(T, preds, memo, s, r):
                    continue
                settled[s] = c
                memo[s] = r
                unsettled.remove(s)
                progress = True
                break
        limit = 1 if progress else limit + 1
    return settled


def choose_continuations(g, T, states, out):
    cands = {s: candidate_terminals(g, T, states, s) for s in range(1, T.last_read + 1)}
    for s, c in cands.items():
        if not c:
            raise GrammarError("%s: state %d has no terminal transition" % (g.path, s))
    choice = {s: 0 for s in cands}

    def cont_map():
        return {s: cands[s][choice[s]] for s in cands}

    proof = ContinuationProof(g, T, cont_map())
    bad = proof.prove()
    if not bad:
        return proof.cont
    # Build the choice up from states whose walk provably ends: a state is
    # settled with its most preferred terminal whose walk touches only
    # settled states and ends; a less preferred terminal is tried only when
    # no state can be settled otherwise.
    resolved = resolve_bottom_up(g, T, cands)
    for s, c in resolved.items():
        choice[s] = cands[s].index(c)
    proof = ContinuationProof(g, T, cont_map())
    bad = proof.prove()
    # Local repair: try other terminals for the states caught in a loop.
    tried = 0
    while bad and tried < 400:
        involved = []
        for (_, _, r) in bad:
            for x in r[2]:
                if x not in involved and 1 <= x <= T.last_read:
                    involved.append(x)
        improved = False
        for s in involved:
            best_i, best_bad = None, len(bad)
            for i in range(len(cands[s])):
                if i == choice[s]:
                    continue
                old = choice[s]
                choice[s] = i
                tried += 1
                nb = ContinuationProof(g, T, cont_map()).prove()
                choice[s] = old
                if len(nb) < best_bad:
                    best_i, best_bad = i, len(nb)
                    if best_bad == 0:
                        break
            if best_i is not None:
                choice[s] = best_i
                improved = True
                break
        proof = ContinuationProof(g, T, cont_map())
        bad = proof.prove()
        if not improved:
            break
    if bad:
        for (s, a, r) in bad[:20]:
            lr = states[T.lr_of[s]]
            where = "state %d" % s if a is None else "state %d after a reduction to %s" % (s, g.name(a))
            out.write("%s: no continuation reaches the stop state from %s: %s (states %s)\n"
                      % (g.path, where, r[1], " ".join(str(x) for x in r[2])))
            for (p, d) in lr.kernel:
                out.write("    %s\n" % g.prod_text(g.productions[p], d))
        raise GrammarError("%s: continuation terminals could not be chosen" % g.path)
    return proof.cont


# ---------------------------------------------------------------------------
# Table compression


def _comb_claim(occupied, keys, low_free, vectors):
    """Places a row with the sorted offsets keys in a comb vector.

    Takes the lowest base from low_free - keys[0] on at which every offset
    falls on a free slot, grows occupied and each of vectors to hold the row,
    and marks its slots. Returns the base and the new lowest free slot.
    """
    b = max(0, low_free - keys[0])
    while any(b + k < len(occupied) and occupied[b + k] for k in keys):
        b += 1
    top = b + keys[-1] + 1
    if top > len(occupied):
        grow = top - len(occupied)
        occupied.extend(b"\0" * grow)
        for v in vectors:
            v.extend([0] * grow)
    for k in keys:
        occupied[b + k] = 1
    while low_free < len(occupied) and occupied[low_free]:
        low_free += 1
    return b, low_free


def compress_terminals(g, T):
    """Default chains and a checked comb vector for the terminal rows."""
    nstates = T.last_read
    full = {s: T.trow[s] for s in range(1, nstates + 1)}
    dom = {s: sum(1 << t for t in full[s]) for s in full}
    items = {s: frozenset(full[s].items()) for s in full}
    depth = {}
    default = {}
    own = {}
    done = []
    for s in range(1, nstates + 1):
        dx = dom[s]
        best, best_score = 0, 0
        if len(full[s]) >= 2:
            ix = items[s]
            for y in done:
                if depth[y] >= 3 or (dom[y] & ~dx):
                    continue
                score = len(ix & items[y])
                if score > best_score:
                    best, best_score = y, score
        if best and best_score >= 2:
            default[s] = best
            depth[s] = depth[best] + 1
            by = full[best]
            own[s] = {t: n for t, n in full[s].items() if by.get(t) != n}
        else:
            default[s] = 0
            depth[s] = 0
            own[s] = dict(full[s])
        done.append(s)
    # comb packing, largest rows first
    nterm = g.last_terminal + 1
    check = []
    nxt = []
    base = {}
    occupied = bytearray()
    order = sorted(range(1, nstates + 1), key=lambda s: (-len(own[s]), s))
    low_free = 0
    for s in order:
        row = own[s]
        if not row:
            base[s] = 0
            continue
        keys = sorted(row)
        b, low_free = _comb_claim(occupied, keys, low_free, (check, nxt))
        for t in keys:
            check[b + t] = s
            nxt[b + t] = row[t]
        base[s] = b
    # every base + terminal must stay inside the vector
    need = max([base[s] for s in base] + [0]) + nterm
    if need > len(check):
        check.extend([0] * (need - len(check)))
        nxt.extend([0] * (need - len(nxt)))
    T.tbase = base
    T.default = default
    T.check = check
    T.next = nxt


def compress_nonterminals(g, T):
    """Unchecked comb vector for the goto rows; equal rows share one base."""
    nstates = T.last_read
    first = g.first_nt
    vec = []
    occupied = bytearray()
    base = {}
    shared = {}
    order = sorted(range(1, nstates + 1), key=lambda s: (-len(T.nrow[s]), s))
    low_free = 0
    for s in order:
        row = T.nrow[s]
        if not row:
            base[s] = -first
            continue
        key = tuple(sorted(row.items()))
        if key in shared:
            base[s] = shared[key]
            continue
        keys = [a - first for a, _ in key]
        b, low_free = _comb_claim(occupied, keys, low_free, (vec,))
        for (a, n), k in zip(key, keys):
            vec[b + k] = n
        base[s] = b - first
        shared[key] = b - first
    if not vec:
        vec = [0]
    T.nbase = base
    T.nnext = vec


def self_check(g, T):
    """The compressed tables give back every transition and no other."""
    nterm = g.last_terminal + 1
    for s in range(1, T.last_read + 1):
        row = T.trow[s]
        for t in range(nterm):
            x = s
            got = 0
            while x:
                i = T.tbase[x] + t
                if T.check[i] == x:
                    got = T.next[i]
                    break
                x = T.default[x]
            if got != row.get(t, 0):
                raise GrammarError("internal error: compressed row of state %d, terminal %d" % (s, t))
        for a, n in T.nrow[s].items():
            if T.nnext[T.nbase[s] + a] != n:
                raise GrammarError("internal error: goto row of state %d, nonterminal %d" % (s, a))


# ---------------------------------------------------------------------------
# Output


def c_string(s):
    out = []
    for ch in s:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append("\\%03o" % (ord(ch) & 0xFF))
    return '"' + "".join(out) + '"'


def c_array(ctype, name, values, per_line=12):
    lines = ["const %s %s[%d] = {" % (ctype, name, max(1, len(values)))]
    vals = list(values) or [0]
    for i in range(0, len(vals), per_line):
        lines.append("  " + ", ".join(str(v) for v in vals[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def substitute_action(text, nrhs, path, line):
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        # Comments are copied as they are: an apostrophe in one ("the
        # token's value") is no character literal.
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(text[i:j])
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(text[i:j])
            i = j
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                j += 1
            out.append(text[i:j + 1])
            i = j + 1
            continue
        if c == "$":
            if i + 1 < n and text[i + 1] == "$":
                out.append("(lhs)")
                i += 2
                continue
            j = i + 1
            while j < n and text[j].isdigit():
                j += 1
            if j > i + 1:
                k = int(text[i + 1:j])
                if k < 1 or k > nrhs:
                    raise GrammarError("%s:%d: $%d outside the right-hand side (%d symbols)" % (path, line, k, nrhs))
                out.append("(rhs[%d])" % (k - 1))
                i = j
                continue
        out.append(c)
        i += 1
    return "".join(out)


def ident_ok(s):
    return s.replace("_", "a").isalnum() and not s[0].isdigit()


LINE_RESET = "// @lalrgen-line-reset@"


def write_output(g, T, cont, name, outdir, grammar_path, production_texts=False):
    os.makedirs(outdir, exist_ok=True)
    h = []
    h.append("// Generated by lalrgen from %s; do not edit." % os.path.basename(grammar_path))
    h.append("#pragma once")
    h.append('#include "kit/lalr_engine.h"')
    for code, line, _ in g.header_code:
        h.append(code)
    h.append("namespace %s {" % name)
    h.append("extern const kit::LalrTables kTables;")
    h.append("constexpr int kLastTerminal = %d;" % g.last_terminal)
    h.append("constexpr int kFirstNonterminal = %d;" % g.first_nt)
    h.append("constexpr int kStopState = %d;" % T.stop)
    h.append("constexpr int kProductionCount = %d;" % len(g.productions))
    aliases = [(c, a) for c, a in sorted(g.alias.items()) if ident_ok(a)]
    if aliases:
        h.append("enum Terminal : int {")
        for c, a in aliases:
            h.append("  %s = %d," % (a, c))
        h.append("};")
    h.append("enum Nonterminal : int {")
    for i, nm in enumerate(g.nt_names):
        if ident_ok(nm):
            h.append("  NT_%s = %d," % (nm, g.first_nt + i))
    h.append("};")
    if g.attribute is not None and g.context is not None:
        h.append("// The semantic actions: production number, its right-hand side's records")
        h.append("// (first symbol first) and the synthesized record. Non-zero ends the parse.")
        h.append("int Reduce(int production, %s* rhs, %s& lhs, %s& ctx);" % (g.attribute, g.attribute, g.context))
    if production_texts:
        h.append("// The production as written (\"lhs -> rhs\"), for traces; in %s_texts.cpp." % name)
        h.append("const char* ProductionText(int production);")
    h.append("}  // namespace %s" % name)
    h.append("")

    c = []
    c.append("// Generated by lalrgen from %s; do not edit." % os.path.basename(grammar_path))
    c.append('#include "%s.h"' % name)
    c.append("#include <cstdint>")
    for code, line, code_path in g.source_code:
        c.append('#line %d "%s"' % (line, os.path.abspath(code_path)))
        c.append(code)
        c.append(LINE_RESET)
    c.append("namespace %s {" % name)
    c.append("namespace {")
    nstates = T.last_state + 1
    tbase = [0] * (T.last_read + 1)
    dflt = [0] * (T.last_read + 1)
    nbase = [0] * (T.last_read + 1)
    contv = [0] * (T.last_read + 1)
    for s in range(1, T.last_read + 1):
        tbase[s] = T.tbase[s]
        dflt[s] = T.default[s]
        nbase[s] = T.nbase[s]
        contv[s] = cont[s]
    c.append(c_array("int32_t", "TBase", tbase))
    c.append(c_array("uint16_t", "Default", dflt))
    comb = ["{%d, %d}" % (a, b) for a, b in zip(T.check, T.next)]
    c.append(c_array("kit::LalrCombEntry", "TComb", comb, per_line=8))
    c.append(c_array("int32_t", "NBase", nbase))
    c.append(c_array("uint16_t", "NNext", T.nnext))
    c.append(c_array("uint16_t", "Continuation", contv))
    ftp = [0] * (T.last_rrn + 1)
    for s, r in T.final_to_prod.items():
        ftp[s] = r
    c.append(c_array("uint16_t", "FinalToProd", ftp))
    lhs = [0] * nstates
    length = [0] * nstates
    for p in range(len(g.productions)):
        lhs[T.stop + p] = T.lhs[p]
        length[T.stop + p] = T.length[p]
    acts = [0] * nstates
    for p in g.productions:
        if p.action is not None:
            acts[T.stop + p.index] = 1
    c.append(c_array("uint16_t", "LeftHandSide", lhs))
    c.append(c_array("uint8_t", "Length", length))
    c.append(c_array("uint8_t", "Acts", acts))
    names = [c_string(g.term_name.get(t, "")) for t in range(g.last_terminal + 1)]
    c.append(c_array("char* const", "TokenName", names, per_line=8))
    c.append("}  // namespace")
    c.append("")
    c.append("const kit::LalrTables kTables = {")
    c.append("  %s, %d, %d, %d," % (c_string(name), g.last_terminal, g.first_nt, g.first_nt + len(g.nt_names) - 1))
    c.append("  %d, %d, %d, %d, %d," % (T.last_read, T.last_rrt, T.last_rrn, T.stop, T.last_state))
    c.append("  TBase, Default, TComb, %d, NBase, NNext, %d, Continuation, FinalToProd, LeftHandSide, Length, TokenName,"
             % (len(T.check), len(T.nnext)))
    c.append("  Acts,")
    c.append("};")
    if g.attribute is not None and g.context is not None:
        c.append("")
        c.append("int Reduce(int production, %s* rhs, %s& lhs, %s& ctx) {" % (g.attribute, g.attribute, g.context))
        c.append("  (void)rhs; (void)lhs; (void)ctx;")
        c.append("  switch (production) {")
        for p in g.productions:
            if p.action is None:
                continue
            text, line, action_path = p.action
            body = substitute_action(text, len(p.rhs), action_path, line)
            c.append("    case %d: {  // %s" % (p.index, g.prod_text(p).replace("\n", " ")))
            c.append('#line %d "%s"' % (line, os.path.abspath(action_path)))
            c.append(body)
            c.append(LINE_RESET)
            c.append("    } break;")
        c.append("    default: break;")
        c.append("  }")
        c.append("  return 0;")
        c.append("}")
    c.append("}  // namespace %s" % name)
    c.append("")
    write_if_changed(os.path.join(outdir, name + ".h"), "\n".join(h))
    if production_texts:
        t = ["// Generated by lalrgen from %s; do not edit." % os.path.basename(grammar_path),
             '#include "%s.h"' % name, "namespace %s {" % name, "namespace {"]
        t.append(c_array("char* const", "kText", [c_string(g.prod_text(p).replace("\n", " "))
                                                    for p in g.productions], per_line=1))
        t.append("}  // namespace")
        t.append("const char* ProductionText(int production) {")
        t.append("  return production >= 0 && production < kProductionCount ? kText[production] : \"?\";")
        t.append("}")
        t.append("}  // namespace %s" % name)
        t.append("")
        write_if_changed(os.path.join(outdir, name + "_texts.cpp"), "\n".join(t))
    cpp_path = os.path.join(outdir, name + ".cpp")
    # Back to the generated file's own line numbers after copied code.
    text = "\n".join(c).split("\n")
    for i, line in enumerate(text):
        if line == LINE_RESET:
            text[i] = '#line %d "%s"' % (i + 2, os.path.abspath(cpp_path))
    write_if_changed(cpp_path, "\n".join(text))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                os.utime(path, None)
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def write_report(g, states, T, LA, cont, path):
    if os.path.dirname(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("terminals 0..%d, nonterminals %d..%d, %d productions\n"
                % (g.last_terminal, g.first_nt, g.first_nt + len(g.nt_names) - 1, len(g.productions)))
        f.write("read states 1..%d, read-reduce after a terminal ..%d, after a nonterminal ..%d, "
                "reduce states %d..%d (stop %d)\n" % (T.last_read, T.last_rrt, T.last_rrn, T.stop, T.last_state, T.stop))
        f.write("terminal comb %d entries, goto comb %d entries\n\n" % (len(T.check), len(T.nnext)))
        for p in g.productions:
            f.write("production %d (state %d): %s\n" % (p.index, T.stop + p.index, g.prod_text(p)))
        f.write("\n")
        for s in range(1, T.last_read + 1):
            lr = states[T.lr_of[s]]
            f.write("state %d (default %d, continuation %s)\n" % (s, T.default[s], g.name(cont[s])))
            for (p, d) in lr.items:
                f.write("    %s\n" % g.prod_text(g.productions[p], d))
            for t, n in sorted(T.trow[s].items()):
                f.write("    %s -> %d\n" % (g.name(t), n))
            for a, n in sorted(T.nrow[s].items()):
                f.write("    %s => %d\n" % (g.name(a), n))
            f.write("\n")


def build_tables(g, err=sys.stderr):
    """Analyses a grammar read by read_grammar and builds its compressed tables.

    Returns (LR(0) states, tables, continuation map); raises GrammarError on
    unresolved conflicts or an unprovable continuation.
    """
    analyse(g)
    for w in g.warnings:
        err.write("%s: warning: %s\n" % (g.path, w))
    states = build_lr0(g)
    LA = compute_lalr(g, states)
    actions, conflicts = build_actions(g, states, LA)
    if conflicts:
        report_conflicts(g, states, LA, conflicts, err)
        raise GrammarError("%s: %d unresolved conflict(s)" % (g.path, len(conflicts)))
    T = number_states(g, states, actions)
    cont = choose_continuations(g, T, states, err)
    compress_terminals(g, T)
    compress_nonterminals(g, T)
    self_check(g, T)
    T.LA = LA
    return states, T, cont


def write_depfile(g, args):
    """A make-style dependency file: the outputs depend on every grammar file read."""
    out = os.path.abspath(os.path.join(args.output_dir, args.name + ".cpp"))
    deps = [os.path.abspath(p).replace(" ", "\\ ") for p in g.sources]
    text = "%s: %s\n" % (out.replace(" ", "\\ "), " ".join(deps))
    if os.path.dirname(args.depfile):
        os.makedirs(os.path.dirname(args.depfile), exist_ok=True)
    write_if_changed(args.depfile, text)


def generate(args):
    g = read_grammar(args.grammar, drop_included_actions=args.drop_included_actions)
    states, T, cont = build_tables(g)
    if args.report:
        write_report(g, states, T, T.LA, cont, args.report)
    if args.output_dir:
        write_output(g, T, cont, args.name, args.output_dir, os.path.abspath(args.grammar),
                     production_texts=args.production_texts)
    if args.depfile and args.output_dir:
        write_depfile(g, args)
    if args.stats:
        sys.stdout.write("productions %d, read states %d, states %d, terminal comb %d, goto comb %d\n"
                         % (len(g.productions), T.last_read, T.last_state, len(T.check), len(T.nnext)))


def main(argv=None):
    ap = argparse.ArgumentParser(description="LALR(1) table generator")
    ap.add_argument("grammar")
    ap.add_argument("--name", default=None, help="C++ namespace and output file base name")
    ap.add_argument("--output-dir", default=None)
    ap.add_argument("--report", default=None, help="write a readable listing of the automaton")
    ap.add_argument("--stats", action="store_true")
    ap.add_argument("--drop-included-actions", action="store_true",
                    help="leave out the actions, %%code and %%header blocks of included files")
    ap.add_argument("--production-texts", action="store_true",
                    help="also write NAME_texts.cpp with ProductionText, the productions as written")
    ap.add_argument("--depfile", default=None, help="write the grammar files read as a make dependency file")
    args = ap.parse_args(argv)
    if args.name is None:
        args.name = os.path.splitext(os.path.basename(args.grammar))[0]
    result = {}

    def body():
        try:
            generate(args)
            result["rc"] = 0
        except GrammarError as e:
            sys.stderr.write("lalrgen: %s\n" % e)
            result["rc"] = 1
        except OSError as e:
            sys.stderr.write("lalrgen: %s\n" % e)
            result["rc"] = 1

    # The continuation proof recurses along the continuation; give it room.
    sys.setrecursionlimit(100000)
    threading.stack_size(512 * 1024 * 1024)
    t = threading.Thread(target=body)
    t.start()
    t.join()
    return result.get("rc", 1)


if __name__ == "__main__":
    sys.exit(main())
