#!/usr/bin/env python3
"""Writes the seed corpora and dictionaries of the fuzz targets: for a target registered in
<folder>/CMakeLists.txt, its seeds in <folder>/testdata/fuzz/<target>/ and, where its input has
keywords, its libFuzzer dictionary in <folder>/testdata/fuzz/<target>.dict. The seeds are small
valid inputs, built from the formats the readers document (scripts/fuzz_seeds/, one module per
area), so that a short run starts past the first checks. Run by hand after changing a writer;
the output is committed.

    python3 scripts/gen_fuzz_seeds.py            write every corpus and dictionary
    python3 scripts/gen_fuzz_seeds.py --check    exit non-zero when a written file differs
                                                 from the committed one (a test runs it)

Files in a corpus folder that no writer makes are left alone: seeds of binary formats that
the project's own writers made (word lists, lexicons, resource images) are kept as committed,
rather than written a second time here.
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # the check runs from the source tree: leave no cache there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fuzz_seeds import registry  # noqa: E402
# Each area's module registers its targets when imported.
from fuzz_seeds import (adapters, editor, menuhost, modsupport, modules,  # noqa: E402,F401
                        platform, standins)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def dictionary_text(entries):
    """libFuzzer's dictionary format: one quoted token a line, bytes outside printable ASCII
    (and the quote and backslash) escaped as \\xNN."""
    lines = []
    for token in entries:
        if isinstance(token, str):
            token = token.encode('utf-8')
        quoted = ''.join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C) else f'\\x{b:02X}'
                         for b in token)
        lines.append(f'"{quoted}"\n')
    return ''.join(lines)


def outputs():
    """Every file the writers make: path relative to the root -> bytes."""
    files = {}
    for target in registry.TARGETS.values():
        base = os.path.join(target.folder, 'testdata', 'fuzz')
        seeds = target.seeds() if target.seeds is not None else {}
        for name, data in seeds.items():
            if len(data) > 4096:
                raise SystemExit(f'{target.name}/{name}: {len(data)} bytes, seeds stay small')
            files[os.path.join(base, target.name, name)] = bytes(data)
        if target.dictionary is not None:
            text = dictionary_text(target.dictionary())
            files[os.path.join(base, target.name + '.dict')] = text.encode()
    return files


def main(argv):
    parser = argparse.ArgumentParser(prog=os.path.basename(argv[0]), description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--check', action='store_true',
                        help='write nothing; exit non-zero when a file differs from what is '
                             'committed')
    check = parser.parse_args(argv[1:]).check
    stale = []
    for relative, data in sorted(outputs().items()):
        path = os.path.join(ROOT, relative)
        try:
            with open(path, 'rb') as f:
                current = f.read()
        except FileNotFoundError:
            current = None
        if current == data:
            continue
        if check:
            stale.append(relative)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
    if stale:
        print('not what scripts/gen_fuzz_seeds.py writes:', *stale, sep='\n  ')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
