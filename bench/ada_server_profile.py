#!/usr/bin/env python3
"""Where quarnada's time goes, from a call-graph profile of the server.

usage: ada_server_profile.py PERF_SCRIPT_OUTPUT [CPU_SECONDS]
PERF_SCRIPT_OUTPUT: `perf script -F ip,sym` of a `perf record --call-graph`
of the running server: one block per sample, its frames leaf first, blocks
separated by empty lines.

Each sample goes to the first share whose functions its call chain holds,
in this order:
  prescan    the unit-name prescan of the files the description lists
  parse      scanning and parsing a unit (the request's file and the files
             it withs), the actions and the model they build
  emission   writing the records, the comment list and the cross-reference
             file, and flushing them to the client
  exchange   accepting, the query, the acknowledgement and the close
  cache      the unit cache's upkeep: withed files checked, units deleted
  registry   the project description read, file options looked up
  other      start-up and the rest
With CPU_SECONDS (the server's CPU time of an unprofiled run) each share is
also given in seconds. The functions that take most samples themselves are
listed for each share, and the parse share is split by the innermost of its
frames that tells: identifiers entered, scanning, name lookup, the grammar's
actions, the parser engine, the rest (memory, the model's own work).
"""
import sys
from collections import Counter, defaultdict

SHARES = (
    ('prescan', ('PrescanFile',)),
    ('parse', ('ParseAda', 'ParseUnitFile', 'NewCache')),
    ('emission', ('Emit', 'pi_send_comments', 'pi_write_ref_file', 'pi_put_')),
    ('exchange', ('pi_begin_request', 'pi_query', 'read_number', '__close', 'sig_')),
    ('cache', ('UnitCache::', 'RefreshWithed', 'ExamineFile')),
    ('registry', ('ReadProjectDescription', 'SetFileFlags', 'FindFileOptions')),
)


PARSE_PARTS = (
    ('identifiers', ('EnterIdent',)),
    ('scanning', ('adascan', 'Scanner_')),
    ('lookup', ('Resolve', 'Lookup', 'Find')),
    ('actions', ('AdaParseContext::',)),
    ('engine', ('LalrParse', 'ParseAda', 'lalr_detail')),
)


def parse_part(frames):
    for frame in frames:
        for name, keys in PARSE_PARTS:
            if any(k in frame for k in keys):
                return name
    return 'rest'


def share_of(frames):
    # The acknowledgement and the close end pi_end_request; the rest of it
    # sends the records.
    for name, keys in SHARES:
        if any(k in f for f in frames for k in keys):
            return name
    if any('pi_end_request' in f for f in frames):
        return 'emission'
    return 'other'


def main(argv):
    samples = Counter()
    leaves = defaultdict(Counter)
    parse_parts = Counter()
    with open(argv[1], encoding='utf-8', errors='replace') as f:
        blocks = f.read().split('\n\n')
    for block in blocks:
        frames = []
        for line in block.strip().split('\n'):
            parts = line.split(None, 1)
            if parts:
                frames.append(parts[1] if len(parts) > 1 else '[unknown]')
        if not frames:
            continue
        share = share_of(frames)
        samples[share] += 1
        leaves[share][frames[0]] += 1
        if share == 'parse':
            parse_parts[parse_part(frames)] += 1
    total = sum(samples.values())
    cpu = float(argv[2]) if len(argv) > 2 else None
    print('server profile: %d samples' % total)
    for name in [s for s, _ in SHARES] + ['other']:
        n = samples[name]
        seconds = ' (%.3f s)' % (cpu * n / total) if cpu is not None and total else ''
        top = ', '.join('%s %d' % (k[:60], v) for k, v in leaves[name].most_common(4))
        print('  %-9s %5.1f%%%s  %s' % (name, 100.0 * n / max(total, 1), seconds, top))
    print('  parse by its innermost telling frame: ' + ', '.join(
        '%s %.1f%%' % (name, 100.0 * parse_parts[name] / max(total, 1)) for name in [p for p, _ in PARSE_PARTS] + ['rest']))


if __name__ == '__main__':
    main(sys.argv)
