"""Random sentences of a grammar read by lalrgen, for the generator's tests
and the engine's damaged-input streams."""


def random_sentence(g, rng, depth_limit=8):
    """Terminal codes of a random derivation from the start symbol.

    Below depth_limit each nonterminal takes a random production; deeper, its
    shortest one, so that the derivation ends.
    """
    out = []
    stack = [(g.start, 0)]
    while stack:
        sym, depth = stack.pop()
        if sym < g.first_nt:
            out.append(sym)
            continue
        p = g.best[sym] if depth > depth_limit else rng.choice(g.prods_of[sym])
        for s in reversed(p.rhs):
            stack.append((s, depth + 1))
    return out
