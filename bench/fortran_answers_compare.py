#!/usr/bin/env python3
"""Tells what changed between two answer directories of
bench/fortran_same_answers.sh (not part of the test run).

  usage: bench/fortran_answers_compare.py QUARNCLIENT DIR_BEFORE DIR_AFTER [-v]

Record lines and messages are compared per file; cross-reference files
that differ are decoded with the protocol client (quarnclient --ref) and
their member references paired by function entry and offset. Each change
is counted under a pattern in which names stand as N and numbers as #, for
example
  member: instvar N class=N -> variable "lv N"
  member: vis=1 -> vis=2 (variable)
  record removed: function
so that the counts of one kind of change can be read off; -v lists every
change with its file. The lines on standard error are counted too."""

import collections
import re
import subprocess
import sys


def blocks(path):
    """The answer lines of each file, in order."""
    out, current = [], None
    with open(path, encoding='utf-8', errors='replace') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('file '):
                current = []
                out.append((line[5:], current))
            elif current is not None:
                current.append(line)
    return out


def server_errors(path):
    counts = collections.Counter()
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            if not line.startswith('file '):
                counts[re.sub(r'\[.*', '', line.strip())] += 1
    return counts


def decode(client, path):
    result = subprocess.run([client, '--ref', path], capture_output=True, text=True, errors='replace')
    return result.stdout.splitlines()


MEMBER = re.compile(r'member (\w+) name="([^"]*)" begin=(-?\d+) vis=(\d+)(?: class="([^"]*)")?$')


def members(lines):
    """(entry, begin) -> [(kind, name, vis, class)] of the decoded file."""
    out = collections.defaultdict(list)
    entry = None
    for line in lines:
        if line.startswith('entry '):
            entry = re.sub(r' begin=\d+.*', '', line)
        m = MEMBER.match(line)
        if m:
            kind, name, begin, vis, cls = m.groups()
            out[(entry, int(begin))].append((kind, name, vis, cls or ''))
    return out


def shape(text):
    """The pattern of a line: quoted names as N, numbers as #."""
    text = re.sub(r'"(?:lv|da|pa|rv|if) [^"]*"', lambda m: '"' + m.group(0)[1:3] + ' N"', text)
    text = re.sub(r'"[^"]*"', 'N', text)
    return re.sub(r'-?\d+', '#', text)


def describe(before, after):
    kind_b, name_b, vis_b, cls_b = before
    kind_a, name_a, vis_a, cls_a = after
    if (kind_b, name_b, cls_b) == (kind_a, name_a, cls_a):
        return 'member: vis=%s -> vis=%s (%s)' % (vis_b, vis_a, kind_b)
    def one(kind, name, vis, cls):
        prefix = name.split(' ', 1)[0] + ' N' if ' ' in name else 'N'
        return '%s "%s" vis=%s%s' % (kind, prefix, vis, ' class=N' if cls else '')
    return 'member: %s -> %s' % (one(*before), one(*after))


def compare_members(old, new, changes, file):
    entries_old = set(k[0] for k in old)
    entries_new = set(k[0] for k in new)
    for key in sorted(set(old) | set(new), key=lambda k: (str(k[0]), k[1])):
        a, b = old.get(key, []), new.get(key, [])
        # The members of an entry (a function) that went away or came.
        if key[0] not in entries_new or key[0] not in entries_old:
            gone = key[0] not in entries_new
            for m in a or b:
                changes['member %s with its function: %s%s' % ('removed' if gone else 'added', m[0],
                        ' "%s N"' % m[1].split(' ')[0] if ' ' in m[1] else '')].append(file)
            continue
        common = collections.Counter(a) & collections.Counter(b)
        a = list((collections.Counter(a) - common).elements())
        b = list((collections.Counter(b) - common).elements())
        while a and b:
            changes[describe(a.pop(0), b.pop(0))].append(file)
        for m in a:
            changes['member removed: %s%s' % (m[0], ' "%s N"' % m[1].split(' ')[0] if ' ' in m[1] else '')].append(file)
        for m in b:
            changes['member added: %s%s' % (m[0], ' "%s N"' % m[1].split(' ')[0] if ' ' in m[1] else '')].append(file)


def compare_records(old, new, changes, file):
    a = collections.Counter(l for l in old if not l.startswith('message "I   0,  0:'))
    b = collections.Counter(l for l in new if not l.startswith('message "I   0,  0:'))
    common = a & b
    removed = list((a - common).elements())
    added = list((b - common).elements())
    # A record whose kind, name and position stay is a changed record.
    def key(line):
        m = re.match(r'(\w[\w-]*) name="([^"]*)" pos=(\d+)', line)
        return m.groups() if m else None
    by_key = {}
    for line in added:
        if key(line):
            by_key.setdefault(key(line), []).append(line)
    for line in removed:
        k = key(line)
        if k and by_key.get(k):
            other = by_key[k].pop(0)
            added.remove(other)
            changes['record changed: %s -> %s' % (shape(line), shape(other))].append(file)
        elif line.startswith('message '):
            changes['message removed: %s' % shape(line)].append(file)
        elif not line.startswith('messages count='):
            changes['record removed: %s' % line.split(' ')[0]].append(file)
    for line in added:
        if line.startswith('message '):
            changes['message added: %s' % shape(line)].append(file)
        elif not line.startswith('messages count='):
            changes['record added: %s' % line.split(' ')[0]].append(file)


def main():
    args = [a for a in sys.argv[1:] if a != '-v']
    verbose = '-v' in sys.argv[1:]
    if len(args) != 3:
        sys.exit(__doc__)
    client, before, after = args
    old, new = blocks(before + '/answers'), blocks(after + '/answers')
    if [f for f, _ in old] != [f for f, _ in new]:
        sys.exit('the two directories answer different file lists')
    changes = collections.defaultdict(list)
    changed_files = set()
    for index, ((file, a), (_, b)) in enumerate(zip(old, new), 1):
        if a != b:
            compare_records(a, b, changes, file)
            changed_files.add(file)
        ref_a, ref_b = '%s/ref/%d.ref' % (before, index), '%s/ref/%d.ref' % (after, index)
        try:
            same = open(ref_a, 'rb').read() == open(ref_b, 'rb').read()
        except FileNotFoundError:
            same = False
        if not same:
            compare_members(members(decode(client, ref_a)), members(decode(client, ref_b)), changes, file)
            changed_files.add(file)
    packages = sum(1 for f in changed_files if not f.startswith('<gcc>'))
    print('files changed: %d (%d in the packages, %d in the GCC test suites) of %d'
          % (len(changed_files), packages, len(changed_files) - packages, len(old)))
    for pattern, files in sorted(changes.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        in_packages = sum(1 for f in files if not f.startswith('<gcc>'))
        print('%6d  (%d packages, %d gcc, %d files)  %s'
              % (len(files), in_packages, len(files) - in_packages, len(set(files)), pattern))
        if verbose:
            for f, n in sorted(collections.Counter(files).items()):
                print('          %4d  %s' % (n, f))
    errors_before = server_errors(before + '/server-errors')
    errors_after = server_errors(after + '/server-errors')
    for text in sorted(set(errors_before) | set(errors_after)):
        print('standard error: %d -> %d  %s' % (errors_before[text], errors_after[text], text))


if __name__ == '__main__':
    main()
