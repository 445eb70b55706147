#!/usr/bin/env python3
"""Checks the Ada scanners' dumps (bench/ada_corpus_driver ... dump) against
the files: every identifier token's offsets, applied to the file with its
carriage returns removed, cover exactly its text (case-folded), and the
number of tokens of every file equals that of the small tokenizer below,
written from the language's lexical rules without the scanner's code.

usage: ada_corpus_check.py SCAN_DUMP PRESCAN_DUMP
"""
import re
import sys

NUMERAL = rb'[0-9](?:_?[0-9])*'
EXPONENT = rb'(?:[Ee][+-]?' + NUMERAL + rb')'
EXTENDED = rb'[A-Za-z0-9](?:_?[A-Za-z0-9])*'
IDENT = rb'[A-Za-z](?:_?[A-Za-z0-9])*'

# Python's alternation takes the first alternative that matches, so each
# longer form comes before the forms it extends.
NORMAL = re.compile(b'|'.join([
    rb'(?P<dir>#[ \t]*(?:ifdef[ \t]*(?P<n1>' + IDENT + rb')|ifndef[ \t]*(?P<n2>' + IDENT + rb')|else|endif))',
    rb'(?P<comment>--[^\n]*(?=\n))',
    rb"(?P<tok>'[^\n]'"
    rb'|' + NUMERAL + rb'#' + EXTENDED + rb'(?:\.' + EXTENDED + rb')?#' + EXPONENT + rb'?'
    rb'|' + NUMERAL + rb'(?:\.' + NUMERAL + rb')?' + EXPONENT + rb'?'
    rb'|' + IDENT +
    rb'|"(?:[^"\n]|"")*"'
    rb'|\.\.|<<|<>|<=|\*\*|/=|>>|>=|:=|=>'
    rb"|[&'()*+,\-./:;<=>|])",
    rb'(?P<space>[ \t\v\f\r\n\0]+)',
    rb'(?P<illegal>.)',
]), re.S)

SKIPPING = re.compile(b'|'.join([
    rb'(?P<dir>#[ \t]*(?:ifdef[ \t]*' + IDENT + rb'|ifndef[ \t]*' + IDENT + rb'|else|endif))',
    rb'(?P<comment>--[^\n]*(?=\n))',
    rb'(?P<other>[\n\r#]|[^#\n\r]+)',
]), re.S)


def count_tokens(data):
    """Tokens of a file, no names defined."""
    pos, count, reading, regions = 0, 0, True, []
    while pos < len(data):
        m = (NORMAL if reading else SKIPPING).match(data, pos)
        pos = m.end()
        if m.group('dir') is None:
            if reading and m.group('tok') is not None:
                count += 1
            continue
        word = m.group('dir').lstrip(b'# \t')
        if word.startswith(b'ifdef') or word.startswith(b'ifndef'):
            regions.append(reading if reading else False)
            reading = reading and word.startswith(b'ifndef')
        elif word.startswith(b'else'):
            if regions and regions[-1]:
                reading = not reading
        elif regions:
            saved = regions.pop()
            if saved and not reading:
                reading = True
    return count


def read_dump(path):
    files = {}
    current = None
    with open(path, 'rb') as f:
        for line in f:
            if line.startswith(b'F ') or line.startswith(b'X '):
                current = []
                files[line[2:].rstrip(b'\n').decode()] = (line[:1] == b'F', current)
            else:
                current.append(line.rstrip(b'\n').split(b' ', 3))
    return files


def main():
    scan = read_dump(sys.argv[1])
    prescan = read_dump(sys.argv[2])
    problems = 0
    identifiers = 0
    for path, (begun, tokens) in scan.items():
        if not begun or not prescan[path][0]:
            print('not begun: %s' % path)
            problems += 1
            continue
        with open(path, 'rb') as f:
            data = f.read().replace(b'\r', b'')
        expected = count_tokens(data)
        if len(tokens) != expected or len(prescan[path][1]) != expected:
            print('%s: %d tokens, prescan %d, tokenizer %d' % (path, len(tokens), len(prescan[path][1]), expected))
            problems += 1
        for t in tokens:
            if t[0] != b'338':
                continue
            identifiers += 1
            start, end = int(t[1]), int(t[2])
            if data[start - 1:end - 1].upper() != t[3]:
                print('%s: identifier %s at %d..%d covers %r' % (path, t[3], start, end, data[start - 1:end - 1]))
                problems += 1
                break
    print('checked %d files, %d identifier tokens: %d problems' % (len(scan), identifiers, problems))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
