#!/usr/bin/env python3
"""What changed between two runs of bench/ada_same_answers.sh save.

usage: ada_answers_changes.py QUARNCLIENT DIR_BEFORE DIR_AFTER [-v]

Records: per file, the record lines only one run has (as multisets), counted
by record kind, with the kind pairs of records that changed in place (same
name and position, another kind or text). Cross-reference files, decoded with
QUARNCLIENT --ref: entries (keyed by name and begin) only one run has, with
their members ("~" marks those named as a unit's initialisation code);
entries whose kind changed; members that one run files under an entry the
other has too, counted by member kind and qualifier (a member that changed
counts on both sides). -v prints every changed file's
differences.
"""
import subprocess
import sys
from collections import Counter, defaultdict


def read_answers(path):
    files, current = {}, None
    for line in open(path, encoding='utf-8', errors='replace'):
        line = line.rstrip('\n')
        if line.startswith('file '):
            current = line[5:]
            files[current] = []
        elif current is not None and not line.startswith('query ') and line not in ('end',):
            files[current].append(line)
    return files


def decode(client, path):
    out = subprocess.run([client, '--ref', path], capture_output=True, text=True, errors='replace').stdout
    entries, current = [], None
    for line in out.splitlines():
        if line.startswith('entry '):
            current = (line, [])
            entries.append(current)
        elif line.startswith('member ') or line.startswith('param'):
            if current is not None:
                current[1].append(line)
    return entries


def field(line, name):
    at = line.find(' %s=' % name)
    if at < 0:
        return ''
    rest = line[at + len(name) + 2:]
    if rest.startswith('"'):
        end = 1
        while end < len(rest) and rest[end] != '"':
            end += 2 if rest[end] == '\\' else 1
        return rest[:end + 1]
    return rest.split(' ', 1)[0]


def key_of_record(line):
    return (field(line, 'name'), field(line, 'pos'))


def member_kind(line):
    parts = line.split(' ')
    return parts[1] if len(parts) > 1 else line


def main(argv):
    verbose = '-v' in argv
    argv = [a for a in argv if a != '-v']
    client, before_dir, after_dir = argv[1], argv[2], argv[3]
    before, after = read_answers(before_dir + '/answers'), read_answers(after_dir + '/answers')

    removed, added, changed = Counter(), Counter(), Counter()
    files_changed = 0
    for path in sorted(set(before) | set(after)):
        b, a = Counter(before.get(path, [])), Counter(after.get(path, []))
        only_b, only_a = b - a, a - b
        if not only_b and not only_a:
            continue
        files_changed += 1
        by_key_b = defaultdict(list)
        for line in only_b.elements():
            by_key_b[key_of_record(line)].append(line)
        for line in only_a.elements():
            k = key_of_record(line)
            if k[1] and by_key_b.get(k):
                old = by_key_b[k].pop()
                changed['%s -> %s' % (old.split(' ')[0], line.split(' ')[0])] += 1
            else:
                added[line.split(' ')[0]] += 1
        for lines in by_key_b.values():
            for line in lines:
                removed[line.split(' ')[0]] += 1
        if verbose:
            print('records of %s:' % path)
            for line in only_b.elements():
                print('  - ' + line)
            for line in only_a.elements():
                print('  + ' + line)
    print('records: %d files changed' % files_changed)
    print('  changed in place: %s' % (', '.join('%s %d' % kv for kv in changed.most_common()) or 'none'))
    print('  only before: %s' % (', '.join('%s %d' % kv for kv in removed.most_common()) or 'none'))
    print('  only after: %s' % (', '.join('%s %d' % kv for kv in added.most_common()) or 'none'))

    import filecmp
    import os
    names = sorted(set(os.listdir(before_dir + '/ref')) | set(os.listdir(after_dir + '/ref')))
    new_entries, gone_entries = Counter(), Counter()
    new_entry_members, gone_entry_members = Counter(), Counter()
    members_added, members_removed = Counter(), Counter()
    entry_kinds = Counter()
    ref_files_changed = 0
    for name in names:
        pb, pa = before_dir + '/ref/' + name, after_dir + '/ref/' + name
        if os.path.exists(pb) and os.path.exists(pa) and filecmp.cmp(pb, pa, shallow=False):
            continue
        ref_files_changed += 1
        eb = decode(client, pb) if os.path.exists(pb) else []
        ea = decode(client, pa) if os.path.exists(pa) else []

        def keyed(entries):
            d, kinds = defaultdict(list), {}
            for entry, members in entries:
                k = (field(entry, 'name'), field(entry, 'begin'))
                d[k].extend(members)
                kinds[k] = entry.split(' ')[1]
            return d, kinds
        (kb, kinds_b), (ka, kinds_a) = keyed(eb), keyed(ea)
        for k in set(kb) | set(ka):
            mb, ma = Counter(kb.get(k, [])), Counter(ka.get(k, []))
            if k in kb and k in ka and kinds_b[k] != kinds_a[k]:
                entry_kinds['%s -> %s' % (kinds_b[k], kinds_a[k])] += 1
            if k not in kb:
                new_entries[kinds_a[k] + (' ~' if k[0].startswith('"~') else '')] += 1
                for m in ma.elements():
                    new_entry_members[member_kind(m)] += 1
                continue
            if k not in ka:
                gone_entries[kinds_b[k]] += 1
                for m in mb.elements():
                    gone_entry_members[member_kind(m)] += 1
                continue
            for m in (ma - mb).elements():
                members_added['%s %s' % (member_kind(m), field(m, 'class') or '-')] += 1
            for m in (mb - ma).elements():
                members_removed['%s %s' % (member_kind(m), field(m, 'class') or '-')] += 1
        if verbose:
            print('cross-references of %s:' % name)
            for k in sorted(set(kb) | set(ka)):
                mb, ma = Counter(kb.get(k, [])), Counter(ka.get(k, []))
                for m in (mb - ma).elements():
                    print('  - %s %s' % (k, m))
                for m in (ma - mb).elements():
                    print('  + %s %s' % (k, m))
    print('cross-reference files: %d changed' % ref_files_changed)
    print('  entries only after: %d (%s) with %d members (%s)' % (
        sum(new_entries.values()), ', '.join('%s %d' % kv for kv in new_entries.most_common()),
        sum(new_entry_members.values()), ', '.join('%s %d' % kv for kv in new_entry_members.most_common())))
    print('  entries of another kind: %s' % (', '.join('%s %d' % kv for kv in entry_kinds.most_common()) or 'none'))
    print('  entries only before: %d (%s) with %d members' % (
        sum(gone_entries.values()), ', '.join('%s %d' % kv for kv in gone_entries.most_common()),
        sum(gone_entry_members.values())))
    print('  members added to entries both have: %d; most frequent: %s' % (
        sum(members_added.values()), ', '.join('%s %d' % kv for kv in members_added.most_common(8))))
    print('  members gone from entries both have: %d; most frequent: %s' % (
        sum(members_removed.values()), ', '.join('%s %d' % kv for kv in members_removed.most_common(8))))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
