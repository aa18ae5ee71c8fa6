#!/usr/bin/env python3
"""Writes the exception module stand-in's tables of domain names (address_tables.inc).

    python3 address_tables.py --suffixes public_suffix_list.dat --words LIST... --out FILE

From the ICANN section of the public suffix list:
  kTopLevelDomains     every top-level domain (a name without a full stop), ASCII only;
  kWordDomains         those that are also common English words: written in small letters in
                       one of the word lists given (SCOWL's common words, no abbreviations), but
                       for the generic domains of the first registry (com, net, org ...), which
                       bare names mostly end in and no sentence begins with;
  kWordDomainSuffixes  the public suffixes of two labels that end in such a domain ("co.in",
                       "com.my"): a name under one shows that it is a domain.
Each table is sorted, one quoted name a line. The file is rewritten only when it changes, so
that what includes it is not compiled again for nothing.
"""

import argparse
import os
import re
import sys

LABEL = re.compile(r'[a-z0-9-]+\Z')
WORD = re.compile(r'[a-z]+\Z')
# Read as domains whatever they spell ("janedoe.net").
FIRST_GENERIC = {'com', 'edu', 'gov', 'int', 'mil', 'net', 'org'}


def icann_suffixes(path):
    """The ASCII names of the list's ICANN section, wildcards and exceptions left out."""
    names, inside = set(), False
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if '===BEGIN ICANN DOMAINS===' in line:
                inside = True
            elif '===END ICANN DOMAINS===' in line:
                inside = False
            elif inside and line and not line.startswith('//'):
                if all(LABEL.match(label) for label in line.split('.')):
                    names.add(line)
    return names


def small_letter_words(paths):
    words = set()
    for path in paths:
        with open(path, encoding='utf-8', errors='replace') as f:
            words.update(w for w in (line.strip() for line in f) if WORD.match(w))
    return words


def table(name, comment, entries):
    lines = ['// ' + comment, 'constexpr std::string_view %s[] = {' % name]
    lines += ['    "%s",' % e for e in sorted(entries)]
    lines.append('};')
    return '\n'.join(lines)


def render(suffixes, words, source):
    top = {s for s in suffixes if '.' not in s}
    word_domains = (top & words) - FIRST_GENERIC
    second = {s for s in suffixes if s.count('.') == 1 and s.split('.')[1] in word_domains}
    if not top:
        raise ValueError(source + ': no top-level domains in its ICANN section')
    parts = ['// Generated from %s by address_tables.py.' % source,
             table('kTopLevelDomains', 'The top-level domains.', top),
             table('kWordDomains', 'The top-level domains that are common English words.',
                   word_domains),
             table('kWordDomainSuffixes',
                   'The public suffixes of two labels under a top-level domain that is a word.',
                   second)]
    return '\n\n'.join(parts) + '\n'


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--suffixes', required=True, help='the public suffix list')
    p.add_argument('--words', nargs='+', required=True, help='word lists, a word a line')
    p.add_argument('--out', required=True)
    a = p.parse_args(argv)
    try:
        text = render(icann_suffixes(a.suffixes), small_letter_words(a.words), a.suffixes)
    except (OSError, ValueError) as e:
        print('address_tables.py: %s' % e, file=sys.stderr)
        return 1
    try:
        with open(a.out, encoding='utf-8') as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(a.out + '.new', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(a.out + '.new', a.out)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
