"""Tests of the LALR(1) table generator (Tools/lalrgen/lalrgen.py).

The generated tables are checked by an interpreter of their own here: random
sentences must parse, and every prefix of a sentence, completed with the
continuation terminals, must end in the stop state as a sentence.
"""

import importlib.util
import io
import os
import random
import subprocess
import sys
import tempfile
import unittest

from sentences import random_sentence

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.environ.get("LALRGEN") or os.path.join(HERE, "..", "..", "Tools", "lalrgen", "lalrgen.py")

found = importlib.util.spec_from_file_location("lalrgen", SCRIPT)
lalrgen = importlib.util.module_from_spec(found)
found.loader.exec_module(lalrgen)
sys.setrecursionlimit(100000)


def write_grammar(text):
    fd, path = tempfile.mkstemp(suffix=".grammar")
    with os.fdopen(fd, "w") as f:
        f.write(text)
    return path


def build_with_states(text):
    path = write_grammar(text)
    try:
        g = lalrgen.read_grammar(path)
        states, T, cont = lalrgen.build_tables(g, io.StringIO())
        return g, states, T, cont
    finally:
        os.unlink(path)


def build(text):
    g, _, T, cont = build_with_states(text)
    return g, T, cont


def run_script(text, *extra):
    path = write_grammar(text)
    outdir = tempfile.mkdtemp()
    try:
        return subprocess.run([sys.executable, SCRIPT, path, "--name", "g", "--output-dir", outdir] + list(extra),
                              capture_output=True, text=True), path, outdir
    finally:
        os.unlink(path)


# ---------------------------------------------------------------------------
# An interpreter of the compressed tables


def next_state(g, T, s, sym):
    if sym >= g.first_nt:
        return T.nnext[T.nbase[s] + sym]
    while s:
        i = T.tbase[s] + sym
        if T.check[i] == s:
            return T.next[i]
        s = T.default[s]
    return 0


def run(g, T, cont, tokens, limit=200000, on_reduce=None):
    """Parses tokens; when they run out, reads continuation terminals instead.

    Returns ("error", position) or ("stop", inserted terminals). on_reduce, if
    given, is called with each production's index as it is reduced.
    """
    stack = [1]
    i = 0
    inserted = []
    for _ in range(limit):
        if i < len(tokens):
            tok, real = tokens[i], True
        else:
            tok, real = cont[stack[-1]], False
        n = next_state(g, T, stack[-1], tok)
        if n == 0:
            return ("error", i)
        if n <= T.last_rrt:
            stack.append(n)
            if real:
                i += 1
            else:
                inserted.append(tok)
            if n <= T.last_read:
                continue
            r = T.final_to_prod[n]
        else:
            r = n
        while True:
            if r == T.stop:
                return ("stop", inserted)
            p = r - T.stop
            if on_reduce:
                on_reduce(p)
            if T.length[p]:
                del stack[-T.length[p]:]
            n = next_state(g, T, stack[-1], T.lhs[p])
            stack.append(n)
            if n <= T.last_read:
                break
            r = T.final_to_prod[n]
    raise AssertionError("no stop state after %d steps" % limit)


def check_tables(test, text, rounds=300, seed=1):
    # A non-associative chain derives from the rules but its declaration
    # rejects it; random sentences may hold one.
    g, T, cont = build(text.replace("%nonassoc", "%left"))
    rng = random.Random(seed)
    for _ in range(rounds):
        sentence = random_sentence(g, rng)
        test.assertEqual(run(g, T, cont, sentence + [0]), ("stop", []), sentence)
        cut = rng.randint(0, len(sentence))
        kind, inserted = run(g, T, cont, sentence[:cut])
        test.assertEqual(kind, "stop", sentence[:cut])
        # The completion is a sentence of its own.
        test.assertEqual(run(g, T, cont, sentence[:cut] + inserted + [0]), ("stop", []))
    return g, T, cont


TOKENS = """
%token 0 "_EndOfFile"
%token 1 "id"
%token 2 "num"
%token 3 "+"
%token 4 "*"
%token 5 "("
%token 6 ")"
%token 7 "="
%token 8 ";"
%token 9 ","
%token 10 "-"
"""

GRAMMARS = {
    # LALR(1) but not SLR(1): "=" is in FOLLOW(R), yet state "L ." must shift it.
    "not_slr": TOKENS + """
        s : l "=" r | r ;
        l : "*" r | "id" ;
        r : l ;
    """,
    "precedence": TOKENS + """
        %left "+" "-"
        %left "*"
        %right "="
        %left NEG
        prog : stmts ;
        stmts : stmts stmt | %empty ;
        stmt : e ";" ;
        e : e "+" e | e "-" e | e "*" e | "id" "=" e | "-" e %prec NEG | "(" e ")" | "id" | "num" ;
    """,
    # Nullable symbols everywhere: look-aheads come through the reads and
    # includes relations.
    "nullable": TOKENS + """
        prog : a b c ";" ;
        a : %empty | a "id" ;
        b : %empty | "(" list ")" ;
        c : %empty | "=" "num" opt ;
        opt : %empty | "," ;
        list : %empty | items ;
        items : item | items "," item ;
        item : a "num" b ;
    """,
    # Left and right recursion together, the left-recursive list of the
    # continuation trap included.
    "recursion": TOKENS + """
        s : "(" l ")" r ";" ;
        l : l "id" | "id" ;
        r : "num" r | "num" ;
    """,
}


class TablesAgreeWithTheGrammar(unittest.TestCase):
    def test_sentences_parse_and_prefixes_complete(self):
        for name, text in GRAMMARS.items():
            with self.subTest(grammar=name):
                check_tables(self, text)

    def test_toy_grammars_of_the_engine_tests(self):
        for name in ("calc", "stmt", "loop", "trial", "longnames"):
            with self.subTest(grammar=name):
                with open(os.path.join(HERE, name + ".grammar")) as f:
                    check_tables(self, f.read(), rounds=200)

    def test_synthetic_bench_grammar(self):
        bench = os.path.join(HERE, "..", "..", "bench", "lalr", "make_grammar.py")
        if not os.path.exists(bench):
            self.skipTest("no bench grammar maker")
        out = subprocess.run([sys.executable, bench, "--groups", "8"], capture_output=True, text=True, check=True)
        check_tables(self, out.stdout, rounds=100)

    def test_wrong_input_is_an_error(self):
        g, T, cont = build(GRAMMARS["precedence"])
        code = {g.term_name[c]: c for c in g.term_name}
        for bad in (["id", "id"], [";"], ["(", "id", ";"], ["id", "=", "=", "num"], ["num", "+", "*", "num"]):
            tokens = [code[x] for x in bad] + [0]
            self.assertEqual(run(g, T, cont, tokens)[0], "error", bad)

    def test_precedence_builds_the_expected_trees(self):
        # Reductions in the order the tables make them tell the tree.
        g, T, cont = build(GRAMMARS["precedence"])
        code = {g.term_name[c]: c for c in g.term_name}

        def reductions(words):
            tokens = [code[w] for w in words.split()] + [code[";"], 0]
            out = []

            def note(index):
                p = g.productions[index]
                ops = [g.term_name[s] for s in p.rhs if s < g.first_nt and g.term_name[s] in "+-*="]
                if ops and len(p.rhs) >= 2:
                    out.append(ops[0] if len(p.rhs) == 3 else "neg")

            self.assertEqual(run(g, T, cont, tokens, on_reduce=note), ("stop", []), words)
            return out

        cases = [
            ("id + id * id", ["*", "+"]),
            ("id * id + id", ["*", "+"]),
            ("id + id + id", ["+", "+"]),
            ("id = id = num", ["=", "="]),
            ("- id * id", ["neg", "*"]),
            ("id - - id", ["neg", "-"]),
        ]
        for words, expect in cases:
            self.assertEqual(reductions(words), expect, words)


class Conflicts(unittest.TestCase):
    def test_unresolved_conflicts_fail_with_states_items_and_example(self):
        cases = [
            ("shift/reduce", TOKENS + 'e : e "+" e | "id" ;', ['"id" "+" "id" "+"', 'symbols: e "+" e . "+"', 'e -> e "+" e .']),
            # LR(1) but not LALR(1): merging the two "num ." states mixes their look-aheads.
            ("reduce/reduce", TOKENS + """
                s : "(" e ")" | "(" f ";" | "=" f ")" | "=" e ";" ;
                e : "num" ;
                f : "num" ;
             """, ['e -> "num" .', 'f -> "num" .', "example input:"]),
            ("shift/reduce", TOKENS + """
                s : "if" s | "if" s "else" s | "id" ;
             """.replace('"if"', '"("').replace('"else"', '")"'), ["example input:"]),
        ]
        for kind, text, needles in cases:
            with self.subTest(kind=kind):
                res, path, _ = run_script(text)
                self.assertEqual(res.returncode, 1)
                self.assertIn("%s conflict in state" % kind, res.stderr)
                for needle in needles:
                    self.assertIn(needle, res.stderr)
                self.assertIn("unresolved conflict", res.stderr)

    def test_declarations_resolve_the_same_grammar(self):
        res, _, outdir = run_script(TOKENS + '%left "+"\ne : e "+" e | "id" ;')
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertTrue(os.path.exists(os.path.join(outdir, "g.cpp")))
        self.assertTrue(os.path.exists(os.path.join(outdir, "g.h")))


class ContinuationProof(unittest.TestCase):
    def state_with(self, g, T, states_items, text):
        for s in range(1, T.last_read + 1):
            kernel = states_items[T.lr_of[s]].kernel
            if any(g.prod_text(g.productions[p], d) == text for (p, d) in kernel):
                return s
        raise AssertionError("no state with " + text)

    def test_left_recursive_list_takes_the_way_out(self):
        g, states, T, cont = build_with_states(open(os.path.join(HERE, "loop.grammar")).read())
        s = self.state_with(g, T, states, 'l -> l . "x"')
        self.assertEqual(g.term_name[cont[s]], "b")
        self.assertEqual(lalrgen.ContinuationProof(g, T, cont).prove(), [])

    def test_a_looping_choice_is_refuted(self):
        g, states, T, cont = build_with_states(open(os.path.join(HERE, "loop.grammar")).read())
        s = self.state_with(g, T, states, 'l -> l . "x"')
        bad = dict(cont)
        bad[s] = g.term_by_name["x"]
        failures = lalrgen.ContinuationProof(g, T, bad).prove()
        self.assertTrue(failures)
        self.assertTrue(any("forever" in f[2][1] for f in failures))

    def test_an_endless_right_recursion_is_refuted(self):
        g, states, T, cont = build_with_states(TOKENS + 's : l ";" ;\nl : "id" l | "id" ;')
        s = self.state_with(g, T, states, 'l -> "id" . l')
        bad = dict(cont)
        bad[s] = g.term_by_name["id"]
        failures = lalrgen.ContinuationProof(g, T, bad).prove()
        self.assertTrue(any("shifts forever" in f[2][1] for f in failures))

    def test_the_generator_repairs_a_looping_first_choice(self):
        # Make "id" (l -> l . id, back to the same state) every state's first
        # preference: the search must move off it where it loops.
        text = TOKENS + 's : "(" l ")" ")" ")" ;\nl : l "id" | "id" ;'
        original = lalrgen.candidate_terminals

        def id_first(g, T, states, s):
            c = original(g, T, states, s)
            ident = g.term_by_name["id"]
            return [ident] + [t for t in c if t != ident] if ident in c else c

        lalrgen.candidate_terminals = id_first
        try:
            g, states, T, cont = build_with_states(text)
        finally:
            lalrgen.candidate_terminals = original
        s = self.state_with(g, T, states, 'l -> l . "id"')
        self.assertEqual(g.term_name[cont[s]], ")")
        self.assertEqual(lalrgen.ContinuationProof(g, T, cont).prove(), [])


    def test_naive_shortest_completion_order_is_mended(self):
        # Taking each state's cheapest completion first loops on the synthetic
        # grammar's statement lists and designators; the generator must still
        # find terminals whose walk ends everywhere.
        bench = os.path.join(HERE, "..", "..", "bench", "lalr", "make_grammar.py")
        if not os.path.exists(bench):
            self.skipTest("no bench grammar maker")
        text = subprocess.run([sys.executable, bench, "--groups", "6", "--no-nonassoc"],
                              capture_output=True, text=True, check=True).stdout

        def cheapest_first(g, lr):
            def key(it):
                p, d = it
                rest = g.productions[p].rhs[d:]
                return (sum(1 if x < g.first_nt else g.mlen[x] for x in rest), p)
            return sorted(lr.items, key=key)

        original = lalrgen.item_order
        lalrgen.item_order = cheapest_first
        try:
            g, T, cont = check_tables(self, text, rounds=100)
        finally:
            lalrgen.item_order = original
        self.assertEqual(lalrgen.ContinuationProof(g, T, cont).prove(), [])


class GrammarFiles(unittest.TestCase):
    def test_errors_name_the_file_and_line(self):
        cases = [
            ('%token 0 "_EndOfFile"\ns : "x" ;', 'undeclared terminal "x"', 2),
            ('%token 1 "a"\ns : "a" ;', "no terminal of code 0", None),
            ('%token 0 "_EndOfFile"\n%token 0 "b"\ns : ;', "declared twice", 2),
            ('%token 0 "_EndOfFile"\ns : t ;', "neither a terminal nor a nonterminal", 2),
            ('%token 0 "_EndOfFile"\n%attribute A\n%context C\ns : { x = 1; ;', "unterminated action", 4),
            ('%token 0 "_EndOfFile"\n%token 1 "a"\n%attribute A\n%context C\ns : "a" { $$ = $2; } ;',
             "$2 outside the right-hand side", 5),
            ('%token 0 "_EndOfFile"\n%token 1 "a"\ns : "a" %prec "a" ;', "has no precedence", 3),
            ('%token 0 "_EndOfFile"\n%token 1 "a"\ns : "a" { f(); } ;', "need %attribute and %context", None),
            ('%token 0 "_EndOfFile"\n%token 1 "a"\ns : "a" u ;\nu : u "a" ;', "derive no terminal string", None),
        ]
        for text, needle, line in cases:
            with self.subTest(needle=needle):
                res, path, _ = run_script(text)
                self.assertEqual(res.returncode, 1)
                self.assertIn(needle, res.stderr)
                if line is not None:
                    self.assertIn("%s:%d:" % (path, line), res.stderr)

    def test_bare_identifier_with_a_terminals_name_is_that_terminal(self):
        # In a rule it stands for the terminal (a nonterminal of that name would
        # have no productions and be refused)...
        res, _, outdir = run_script('%token 0 "_EndOfFile"\n%token 1 "decl"\ns : decl "decl" ;\n')
        self.assertEqual(res.returncode, 0, res.stderr)
        with open(os.path.join(outdir, "g.h")) as f:
            self.assertNotIn("NT_decl", f.read())
        # ... so it cannot have productions of its own; the message says why.
        cases = [
            ('%token 0 "_EndOfFile"\n%token 1 "decl"\ns : decl ;\ndecl : ;\n',
             '`decl` is the name of terminal "decl"', 4),
            ('%token 0 "_EndOfFile"\n%token 1 "name" NAME\ns : NAME ;\nNAME : ;\n',
             '`NAME` is the alias of terminal "name"', 4),
        ]
        for text, message, line in cases:
            with self.subTest(message=message):
                res, path, _ = run_script(text)
                self.assertEqual(res.returncode, 1)
                self.assertEqual(res.stderr, "lalrgen: %s:%d: %s\n" % (path, line, message))

    def test_actions_are_copied_with_their_attributes_named(self):
        text = ('%token 0 "_EndOfFile"\n%token 1 "a"\n%attribute A\n%context C\n'
                's : "a" "a" { $$.v = $1.v + $2.v; f("$1 {"); /* } */ } ;\n')
        res, _, outdir = run_script(text)
        self.assertEqual(res.returncode, 0, res.stderr)
        with open(os.path.join(outdir, "g.cpp")) as f:
            src = f.read()
        self.assertIn('(lhs).v = (rhs[0]).v + (rhs[1]).v; f("$1 {");', src)

    def test_production_texts_are_written_only_when_asked(self):
        text = ('%token 0 "_EndOfFile"\n%token 1 "a"\n%token 2 "b"\n'
                's : l "b" ;\nl : %empty | l "a" ;\n')
        res, _, outdir = run_script(text, "--production-texts")
        self.assertEqual(res.returncode, 0, res.stderr)
        with open(os.path.join(outdir, "g_texts.cpp")) as f:
            src = f.read()
        with open(os.path.join(outdir, "g.h")) as f:
            header = f.read()
        self.assertIn("const char* ProductionText(int production);", header)
        for production in ['"s -> l \\"b\\""', '"l -> "', '"l -> l \\"a\\""']:
            self.assertIn(production, src)
        res, _, outdir = run_script(text)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertFalse(os.path.exists(os.path.join(outdir, "g_texts.cpp")))

    def test_apostrophes_in_action_comments_do_not_hide_attributes(self):
        # An apostrophe in a comment once started a character literal that
        # swallowed the rest of the action, leaving $$ and $n unreplaced.
        cases = [
            "{ // the token's value\n $$.v = $1.v; }",
            "{ /* the token's value */ $$.v = $1.v; }",
            "{ $$.v = 0; // don't\n $$.v = $1.v; }",
        ]
        for action in cases:
            with self.subTest(action=action):
                text = ('%token 0 "_EndOfFile"\n%token 1 "a"\n%attribute A\n%context C\n'
                        's : "a" ' + action + ' ;\n')
                res, _, outdir = run_script(text)
                self.assertEqual(res.returncode, 0, res.stderr)
                with open(os.path.join(outdir, "g.cpp")) as f:
                    src = f.read()
                self.assertIn("(lhs).v = (rhs[0]).v;", src)
                self.assertNotIn("$$", src)
        self.assertIn("int Reduce(int production, A* rhs, A& lhs, C& ctx)", src)



class IncludedGrammars(unittest.TestCase):
    """Rules shared by two grammars: one runs their actions, one drops them."""

    SHARED = ('%left "+"\n'
              '%code { static int Shared(int v) { return v; } }\n'
              'expr : expr "+" expr { $$.v = Shared($1.v) + $3.v; }\n'
              '     | "n" { $$.v = 1; }\n'
              '     ;\n')
    TOP = ('%token 0 "_EndOfFile"\n%token 1 "n"\n%token 2 "+"\n%token 3 ";"\n'
           '%attribute A\n%context C\n'
           's : expr accept ";" ;\n'
           'accept : %empty { return 1; } ;\n'
           '%include "shared.grammar"\n')

    def generate(self, *extra, shared=SHARED, top=TOP):
        d = tempfile.mkdtemp()
        with open(os.path.join(d, "shared.grammar"), "w") as f:
            f.write(shared)
        with open(os.path.join(d, "top.grammar"), "w") as f:
            f.write(top)
        res = subprocess.run([sys.executable, SCRIPT, os.path.join(d, "top.grammar"), "--name", "g",
                              "--output-dir", d, "--depfile", os.path.join(d, "g.d")] + list(extra),
                             capture_output=True, text=True)
        src = ""
        if res.returncode == 0:
            with open(os.path.join(d, "g.cpp")) as f:
                src = f.read()
        return res, src, d

    def test_included_rules_and_actions_are_read_or_dropped(self):
        res, src, d = self.generate()
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertIn("Shared((rhs[0]).v) + (rhs[2]).v;", src)
        self.assertIn("static int Shared", src)
        self.assertIn('#line 3 "%s"' % os.path.join(d, "shared.grammar"), src)
        with open(os.path.join(d, "g.d")) as f:
            dep = f.read()
        self.assertIn(os.path.join(d, "shared.grammar"), dep)
        self.assertIn(os.path.join(d, "top.grammar"), dep)

        res, dropped, _ = self.generate("--drop-included-actions")
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertNotIn("Shared", dropped)
        self.assertIn("return 1;", dropped)  # the including file keeps its own
        # The same automaton either way: only the actions differ (the switch,
        # and the table of the productions that have one).
        def tables(text):
            text = text[text.index("namespace g {"):text.index("int Reduce(")]
            acts = text.index("const uint8_t Acts[")
            return text[:acts] + text[text.index("};", acts) + 2:]
        self.assertEqual(tables(src), tables(dropped))

    def test_errors_in_included_files_name_that_file(self):
        cases = [
            ('expr : "m" ;\n', '"m"', "shared.grammar:1:"),
            ('%include "shared.grammar"\nexpr : "n" ;\n', "includes itself", "shared.grammar:1:"),
            ('%include "missing.grammar"\nexpr : "n" ;\n', "cannot read", "shared.grammar:1:"),
        ]
        for shared, needle, where in cases:
            with self.subTest(needle=needle):
                res, _, _ = self.generate(shared=shared)
                self.assertEqual(res.returncode, 1)
                self.assertIn(needle, res.stderr)
                self.assertIn(where, res.stderr)


if __name__ == "__main__":
    unittest.main()
