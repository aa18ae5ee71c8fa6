#!/usr/bin/env python3
"""Generates the sources of the English lexicons ("UK Lexique", "US Lexique") from Debian data:
hunspell-en-us (stems with affix classes), wordnet-base (parts of speech, irregular forms),
wamerican and wbritish (the two dialects' spellings), wamerican-small and wbritish-small (their
common words), hunspell-en-gb (abbreviations written with their full stops, elided words, contractions,
accented loanwords, British spellings). Standard library
only; the output depends on nothing but the input files, so two runs give identical bytes.

    python3 scripts/gen_english_lexicon.py --out DIR [--size large|huge|insane]
                                            [--wider huge|insane] [--marks DIR]
                                            [--aff F --dic F --wordnet DIR
                                            --american F --british F --abbreviations F]

--size takes the larger word lists (wamerican-large ...) instead of wamerican and wbritish;
--wider adds the names and the regular inflections of a still larger size's lists; --marks
takes the dialect forms from SCOWL's lists of each spelling's own words (Debian's scowl,
/usr/share/dict/scowl) up to those sizes, instead of the difference of the two lists, and
leaves out the uncommon variants SCOWL marks. The larger lists' words past the default lists'
(--american-default, --british-default) that are a usual slip for one of their words (stoped,
hights) are left out, but for the forms the affix rules make of their words (tiered) and each
dialect's own spellings (--british-aff, --british-dic: pernickety, untravelled).

For each dialect (DIR/uk, DIR/us) it writes, in Windows-1252:
    alphabet.txt     the characters of node codes 1.. in order (one line)
    codeflags.txt    per-code flags of the lexicon, "CC FF" in hexadecimal per line
    endings.term     the terminations file (ending of each stripped-stem code)
    main.lex         main list source (BUILD line, then one line per lemma or irregular form)
    alternative.lex  lines of the alternative list only (abbreviations and fragments)
    termination.lex  termination list source (endings of each code, form numbers as /Fx)
    reference.lex    reference list source (code key + ending, for base forms)
    ending.lex       ending list source (code + form number + ending)
    variant.lex      variant list source (the other dialect's spellings)
    case.txt         the main list's case list (capitalised words as written)
    reference_forms.txt  forms whose lemma the reference list gives (went, better): form, lemma
                     and code-1 selector, TAB-separated; the builder writes their entries
The code assignment is described in modules/english/lexicon/README.md.
"""
import argparse
import os
import re
import sys
from collections import Counter

BUILD_NUMBER = 0x0001

# Node codes: space, apostrophe, hyphen, backslash (digit escape), full stop, a-z, A-Z, and
# the six accented letters the word lists use most. Words with other characters are left out.
ALPHABET = " '-\\." + 'abcdefghijklmnopqrstuvwxyz' + 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' + 'éèöüáó'

# Form numbers (the flag nibble of termination-list entries, written as /Fx with the code
# list "+FA+FB..." so that form n gives flag byte n * 16).
FORM_BASE, FORM_THIRD, FORM_PAST, FORM_PARTICIPLE, FORM_ING = 1, 2, 3, 4, 5
FORM_PLURAL, FORM_POSSESSIVE, FORM_COMPARATIVE, FORM_SUPERLATIVE = 6, 7, 8, 9
CODE_LIST = "'" + ''.join('+F' + chr(ord('A') + n - 1) for n in range(1, 10)) + "'"

# The longest ending a termination holds (MAXTERM).
MAXTERM = 6

# Stripped-stem code (/r01, code 0x21): a stem stored without its last letter, e or y, restricted
# (never a word alone) and sub-coded (its second byte is the class code of the lemma). The
# class code says which letter: each class code is used with one of them only, and the
# code's sub-table gives the letter by class code.
STRIP_CODE = 1
STRIP_LETTERS = ('e', 'y')
# Irregular forms (WordNet's .exc forms that the rules do not give: ran, mice, children) reach
# their lemma through a paradigm: the stem the forms share with the lemma, the lemma's ending
# after that stem, and the ending of each form (r + an, r + un; m + ice, m + ouse; child + ren).
# A paradigm is a sub-code of a restricted irregular code (r16..r19), as a stripped stem's class
# code is: its stem is no word alone, its forms are the stem and their endings, and the code's
# sub-table gives the lemma's ending, which the base form puts back. The lemma keeps its own
# line. A form that shares no letter with its lemma (went, better) is stored whole with a code
# of its own (r20..r23), not restricted, its lemma the form itself.
IRREGULAR_STEM = {'v': 16, 'n': 17, 'a': 18, 'b': 19}
IRREGULAR_WHOLE = {'v': 20, 'n': 21, 'a': 22, 'b': 23}

# Class numbers in the order they are handed out (most frequent pattern first). Verbs and
# nouns take three digits, adjectives two; none of them needs an extra byte.
VERB_NUMBERS = ['002', '003', '004', '005', '006', '007', '008', '009', '010', '011', '012',
                '013', '014', '015', '016', '017', '018', '019', '021', '022', '023', '024',
                '025', '026', '027', '028', '029', '030', '031', '034', '035', '036', '037',
                '038', '039', '040', '041', '042', '043', '044', '045', '046', '047', '049']
NOUN_NUMBERS = ['002', '003', '004', '005', '006', '007', '009', '011', '013', '015', '016',
                '017', '019', '021', '023', '024', '026', '027', '031', '035', '036', '039']
ADJECTIVE_NUMBERS = ['00', '01', '02', '03', '06', '07', '08', '09', '97', '98', '99']

# Affix flags of en_US.aff that give inflections, and the form each gives per class.
VERB_FORMS = [('S', FORM_THIRD), ('D', FORM_PAST), ('D', FORM_PARTICIPLE), ('G', FORM_ING)]
NOUN_FORMS = [('S', FORM_PLURAL), ('M', FORM_POSSESSIVE)]
ADJECTIVE_FORMS = [('R', FORM_COMPARATIVE), ('T', FORM_SUPERLATIVE)]


def read_lines(path, encoding='utf-8'):
    with open(path, encoding=encoding, errors='replace') as f:
        return f.read().splitlines()


def parse_aff(path):
    """Suffix rules: flag -> [(strip, add, condition)]."""
    return parse_affixes(path)[0]


def parse_affixes(path):
    """Suffix rules, prefix rules (flag -> [(strip, add, condition)]) and the suffix flags that
    combine with a prefix."""
    rules, prefixes, cross = {}, {}, set()
    for line in read_lines(path):
        parts = line.split()
        if len(parts) == 4 and parts[0] == 'SFX' and parts[2] == 'Y':
            cross.add(parts[1])
        if len(parts) >= 5 and parts[0] in ('SFX', 'PFX'):
            flag, strip, add, cond = parts[1], parts[2], parts[3], parts[4]
            table = rules if parts[0] == 'SFX' else prefixes
            table.setdefault(flag, []).append(('' if strip == '0' else strip,
                                               '' if add == '0' else add, cond))
    return rules, prefixes, cross


_CONDITIONS = {}


def condition_matches(word, cond):
    """Hunspell conditions (letters, '.', [..] and [^..] groups) matched at the word's end:
    the same syntax as a regular expression."""
    pattern = _CONDITIONS.get(cond)
    if pattern is None:
        pattern = _CONDITIONS[cond] = re.compile('(?:%s)$' % cond)
    return pattern.search(word) is not None


def apply_flag(rules, word, flag):
    """(strip, add) of the first rule of the flag that fits the word, or None."""
    for strip, add, cond in rules.get(flag, []):
        if condition_matches(word, cond) and word.endswith(strip):
            return strip, add
    return None


# Derivational suffix flags: the flag of the derived word, the flags the derived word takes
# (the plural when its plural flag is there too) and its class when WordNet has none.
# -ion (N, plural X), agent -er (R, plural Z, only with Z), -ing noun (G, plural J, only with
# J), -ness (P), -ment (L), -ly (Y), -able (B), -ive (V), -th (H).
DERIVATIONS = [('N', 'X', 'n', False), ('R', 'Z', 'n', True), ('G', 'J', 'n', True),
               ('P', None, 'n', False), ('L', None, 'n', False), ('Y', None, 'b', False),
               ('B', None, 'a', False), ('V', None, 'a', False), ('H', None, 'n', False)]


def apply_prefix(prefixes, word, flag):
    for strip, add, cond in prefixes.get(flag, []):
        if (cond == '.' or re.match(cond, word)) and word.startswith(strip):
            return add + word[len(strip):]
    return None


def expand_derivations(entries, rules, prefixes, cross, refused):
    """The dictionary's entries with the words its prefix and derivational suffix flags make as
    entries of their own (re-walk, walk-er-s, quick-ly, abbreviat-ion-s), so that each derived
    word takes its own inflections. A derived word that is already an entry adds the flags it
    takes to the entry's. Words in `refused` are left out. Answers (entries, classes of the new
    words)."""
    flags_of, order, hints = {}, [], {}

    def add(word, flags, hint):
        if word in refused or not usable(word):
            return
        if word in flags_of:
            flags_of[word] += ''.join(f for f in flags if f not in flags_of[word])
            return
        flags_of[word] = flags
        order.append(word)
        if hint:
            hints[word] = hint

    for word, flags in entries:
        add(word, flags, None)
    for word, flags in entries:
        stems = [(word, flags)]
        for p in flags:
            prefixed = apply_prefix(prefixes, word, p) if p in prefixes else None
            if prefixed is not None:
                stems.append((prefixed, ''.join(f for f in flags if f in cross)))
        for stem, stem_flags in stems[1:]:
            add(stem, stem_flags, None)
        for stem, stem_flags in stems:
            for flag, plural, cls, needs_plural in DERIVATIONS:
                if needs_plural and plural not in stem_flags:
                    continue
                if not needs_plural and flag not in stem_flags:
                    continue
                rule = apply_flag(rules, stem, flag)
                if rule is None:
                    continue
                derived = stem[:len(stem) - len(rule[0])] + rule[1]
                has_plural = plural is not None and plural in stem_flags
                takes = ('M' if cls == 'n' else '') + ('S' if has_plural else '')
                add(derived, takes, cls)
    return [(w, flags_of[w]) for w in order], hints


def parse_dic(path):
    entries = []
    for line in read_lines(path)[1:]:
        if not line:
            continue
        word, _, flags = line.partition('/')
        entries.append((word, flags))
    return entries


def wordnet(path):
    pos = {}
    for part, letter in (('noun', 'n'), ('verb', 'v'), ('adj', 'a'), ('adv', 'b')):
        for line in read_lines(os.path.join(path, 'index.' + part)):
            if line.startswith(' ') or not line:
                continue
            lemma = line.split(' ', 1)[0]
            if '_' not in lemma:
                pos.setdefault(lemma, set()).add(letter)
    irregular = {}
    for part, letter in (('noun', 'n'), ('verb', 'v'), ('adj', 'a'), ('adv', 'b')):
        for line in read_lines(os.path.join(path, part + '.exc')):
            parts = line.split()
            if len(parts) >= 2 and '_' not in parts[0]:
                irregular.setdefault(parts[0], set()).update((letter, base) for base in parts[1:])
    return pos, irregular


SPELLINGS = [('isation', 'ization'), ('ising', 'izing'), ('ised', 'ized'), ('ise', 'ize'),
             ('yse', 'yze'), ('our', 'or'), ('tre', 'ter'), ('ogue', 'og'), ('lled', 'led'),
             ('lling', 'ling'), ('ae', 'e'), ('oe', 'e'), ('ence', 'ense')]


def counterparts(word):
    """Spellings of the other dialect a word may stand for, one change at a time."""
    out = []
    for a, b in SPELLINGS + [(b, a) for a, b in SPELLINGS]:
        at = word.find(a)
        while at >= 0:
            out.append(word[:at] + b + word[at + len(a):])
            at = word.find(a, at + 1)
    return out


def name_styled(word):
    """Whether a name has the capitals the proper-name code expects: a capital at the start of
    each hyphenated part and no other (Paris, Jean-Paul), or capitals only (NASA)."""
    letters = [c for c in word if c.isalpha()]
    if letters and all(c.isupper() for c in letters):
        return True
    return all(part and part[0].isupper() and all(c.islower() for c in part[1:])
               for part in word.split('-'))

_USABLE = re.compile("[%s][%s]*$" % (re.escape(ALPHABET[5:]), re.escape(ALPHABET[5:] + "'-")))


def usable(word):
    return _USABLE.match(word) is not None


# Accented small letters the alphabet has no room for (naïve, façade, château, déjà): the
# alternative list, whose own tables give capitals the codes of their small letters, gives these
# the capitals' codes. At most 26.
EXTRA_LETTERS = '\xef\xe7\xe2\xe0\xea\xf4\xf1\xe4\xfb\xeb\xee\xed\xfa\xe5\xe3\xf8'
_LOANWORD = re.compile("[%s][%s]*$" % (re.escape(ALPHABET[5:] + EXTRA_LETTERS),
                                       re.escape(ALPHABET[5:] + EXTRA_LETTERS + "'-")))


def loanword(word):
    """Whether a word in small letters needs one of the extra letters (and no other
    character the alphabet lacks)."""
    return word == word.lower() and not usable(word) and _LOANWORD.match(word) is not None


_FORMS = {}


def forms_of(rules, word, flags, table):
    """The inflections a stem's flags give: [(form, strip, add)]."""
    key = (word, flags, id(table))
    cached = _FORMS.get(key)
    if cached is not None:
        return cached
    out = _FORMS[key] = []
    for flag, form in table:
        if flag in flags:
            rule = apply_flag(rules, word, flag)
            if rule is not None:
                out.append((form, rule[0], rule[1]))
    return out


def pattern_of(forms):
    """(stripped letters, ((form, ending after the stripped stem), ...)) or None when the
    rules strip different letters."""
    strips = {s for _, s, _ in forms if s}
    if len(strips) > 1:
        return None
    s = strips.pop() if strips else ''
    endings = []
    for form, strip, add in forms:
        endings.append((form, (s if not strip else '') + add))
    return s, tuple(sorted(set(endings)))


def key_letters(value):
    """Two letters for a byte: 'a'..'j' stand for the hexadecimal digits 0-9, 'k'..'p' A-F."""
    return ''.join(chr(ord('a') + int(d, 16)) for d in '%02X' % value)


class Lemma:
    def __init__(self, word, cls, strip, endings):
        self.word, self.cls, self.strip, self.endings = word, cls, strip, endings


def classify(entries, rules, pos, irregular, hints=None, name_plurals=None):
    """Lemmas [(word, class letter, strip, endings)], irregular forms [(word, class letter)] and
    proper names (with their inflections), over every usable entry of the dictionary. `hints`
    gives the class of a derived word that WordNet lacks; the plurals given to names go to
    `name_plurals` too."""
    hints = hints or {}
    lemmas, forms, names = [], [], []
    seen_forms = set()
    generated = set()
    for word, flags in entries:
        for table in (VERB_FORMS, NOUN_FORMS, ADJECTIVE_FORMS):
            for _, strip, add in forms_of(rules, word, flags, table):
                generated.add(word[:len(word) - len(strip)] + add)
    for word, flags in entries:
        if not usable(word):
            continue
        if word[0].isupper():
            names.append(word)
            inflected = forms_of(rules, word, flags, VERB_FORMS + NOUN_FORMS)
            for _, strip, add in inflected:
                form = word[:len(word) - len(strip)] + add
                if not form.endswith("'s") and usable(form):
                    names.append(form)
            plural = name_plural(word, inflected)
            if plural is not None:
                names.append(plural)
                if name_plurals is not None:
                    name_plurals.add(plural)
            continue
        classes = set(pos.get(word, ()))
        if not classes and word in hints:
            classes = {hints[word]}
        for letter, _ in irregular.get(word, ()):
            if word not in generated and (word, letter) not in seen_forms:
                seen_forms.add((word, letter))
                forms.append((word, letter))
        if (word, 'v') in seen_forms or (word, 'n') in seen_forms or (word, 'a') in seen_forms:
            if not classes and 'M' not in flags:
                continue
        if not classes:
            if 'D' in flags or 'G' in flags:
                classes = {'v'}
            elif 'R' in flags or 'T' in flags:
                classes = {'a'}
            else:
                classes = {'n'}
        if 'M' in flags:
            classes.add('n')  # the dictionary gives it a possessive: a noun too
        if word in POSSESSIVE_DETERMINERS:
            classes = {'a'}
        elif word in INDEFINITE_PRONOUNS:
            classes.add('n')
        for cls in sorted(classes):
            table = {'v': VERB_FORMS, 'n': NOUN_FORMS, 'a': ADJECTIVE_FORMS}.get(cls)
            pattern = pattern_of(forms_of(rules, word, flags, table)) if table else ('', ())
            if pattern is None:
                pattern = ('', ())
            strip, endings = pattern
            if strip and strip not in STRIP_LETTERS:
                strip, endings = '', ()
            if cls == 'n' and strip:
                endings = with_plural_possessives(endings)
            lemmas.append(Lemma(word, cls, strip, endings))
            if cls == 'a' and 'Y' in flags and not strip and not word.endswith('y'):
                lemmas[-1].adverb = True
    return lemmas, forms, names


# The possessive determiners are possessives already: no "'s" follows them (her's, their's are
# wrong). The dictionary gives some of them a plural (their/S for theirs), which made them nouns by
# default, and "her" comes out of the agent -er of the letter h; they are classed with the
# adjectives, which take no possessive.
POSSESSIVE_DETERMINERS = ('her', 'his', 'its', 'my', 'our', 'their', 'your')


# The indefinite pronouns take a possessive (another's, everybody's, one's) as nouns do, though
# WordNet classes some of them as adjectives (another) or knows them not at all: nouns too.
INDEFINITE_PRONOUNS = ('another', 'anybody', 'anyone', 'everybody', 'everyone', 'nobody', 'one',
                       'other', 'somebody', 'someone')


def irregular_forms_of_dialect(words, irregular, forms, lemmas):
    """The irregular forms [(word, class letter)] with those of the dialect's words that the
    dictionary's entries did not give. A form that shares no first letter with its lemma is an
    irregular form even when the dictionary lacks it (is) or its rules happen to make it from
    another word (best, be + st). So is a noun's irregular plural that the rules make from a
    verb only (wives, thieves, lives: wive, thieve, live): its noun needs it as its plural, else
    the possessive of the plural (wives') is no noun's. Not a spelling the rules make as a
    noun's plural too (soles: sole's, no plural of sol)."""
    out = list(forms)
    verbs_only = rule_forms(lemmas, 'v', FORM_THIRD) - rule_forms(lemmas, 'n', FORM_PLURAL)
    for w in sorted(words):
        for letter, base in sorted(irregular.get(w, ())):
            if (w, letter) not in out and \
                    (base[0] != w[0] or letter == 'n' and w in verbs_only):
                out.append((w, letter))
    return out


def rule_forms(lemmas, cls, form):
    """The spellings the rules make as one form of the lemmas of a class (the verbs' third
    persons, the nouns' plurals)."""
    out = set()
    for l in lemmas:
        if l.cls == cls:
            stem = l.word[:len(l.word) - len(l.strip)]
            out.update(stem + text for number, text in l.endings if number == form)
    return out


def plural_possessive(plural):
    """The possessive of a plural: an apostrophe after the s (ladies', wolves'), else "'s"
    (mice's, children's)."""
    return plural + "'" if plural.endswith('s') else plural + "'s"


def with_plural_possessives(endings):
    """A stripped noun stem's endings with the possessive of its plural (lad + ies'). Its records
    carry the stripped-stem code, which is no noun code: the apostrophe step of the analysis
    refuses "ladies'" through them, so the possessive is a form of its own, as "lady's" is."""
    extra = {(FORM_POSSESSIVE, plural_possessive(text)) for form, text in endings
             if form == FORM_PLURAL and len(plural_possessive(text)) <= MAXTERM}
    return tuple(sorted(set(endings) | extra)) if extra else endings


# A name's plural ending: es after a sibilant (Lucases, Joneses), else s (Eltons, Kennedys).
_SIBILANT = re.compile('(s|x|z|ch|sh)$')


def name_plural(name, inflected):
    """The plural of a name when the dictionary's flags give it none (the Eltons, the Lucases,
    and through it the Eltons'), or None: not for names in capitals (NASA), of one letter, or
    ending in other than a small letter."""
    if any(form == FORM_PLURAL for form, _, _ in inflected) or not name_styled(name) or \
            name.isupper() or len(name) < 2 or not name[-1].islower():
        return None
    plural = name + ('es' if _SIBILANT.search(name) else 's')
    return plural if usable(plural) else None


def assign_codes(lemmas):
    """Class number per (class, endings) pattern, most frequent first."""
    counts = Counter((l.cls, l.endings) for l in lemmas if l.endings)
    numbers = {'v': VERB_NUMBERS, 'n': NOUN_NUMBERS, 'a': ADJECTIVE_NUMBERS}
    used = {'v': 0, 'n': 0, 'a': 0}
    codes = {}
    for (cls, endings), _ in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0])):
        if used[cls] < len(numbers[cls]):
            codes[(cls, endings)] = cls + numbers[cls][used[cls]]
            used[cls] += 1
    return codes


def number_pattern(codes, cls, endings):
    """Gives a (class, endings) pattern that has no number the first free one; false when the
    class has none left."""
    if (cls, endings) in codes:
        return True
    numbers = {'v': VERB_NUMBERS, 'n': NOUN_NUMBERS, 'a': ADJECTIVE_NUMBERS}.get(cls, [])
    used = {c[1:] for (k, _), c in codes.items() if k == cls}
    free = [n for n in numbers if n not in used]
    if not free:
        return False
    codes[(cls, endings)] = cls + free[0]
    return True


def own_spellings(lemmas, own_words, other_only, codes):
    """Inflections the shared rules give in the other dialect's spelling (canceled, crueler in
    the British lexicon) take this dialect's (cancelled, crueller) when its list has one on
    the same stem, else are left out; the changed pattern gets a number of its own."""
    for l in lemmas:
        stem = l.word[:len(l.word) - len(l.strip)]
        if not any(stem + text in other_only for _, text in l.endings):
            continue
        endings = set()
        for form, text in l.endings:
            if stem + text not in other_only:
                endings.add((form, text))
                continue
            own = sorted(c for c in counterparts(stem + text)
                         if c in own_words and c.startswith(stem))
            if own:
                endings.add((form, own[0][len(stem):]))
        endings = tuple(sorted(endings))
        if not endings or not number_pattern(codes, l.cls, endings):
            l.strip, endings = '', ()
        l.endings = endings


def code_text(lemma, codes):
    """The class code of a lemma ("v002", or the bare letter when its pattern has no number)."""
    if lemma.cls == 'b':
        return 'b'
    return codes.get((lemma.cls, lemma.endings), lemma.cls)


# Code bytes, as the coder gives them, of the codes this generator writes.
def code_byte(text):
    from_verb = {'002': 0x82, '003': 0x94, '004': 0x95, '005': 0xA0, '006': 0x83, '007': 0x96,
                 '008': 0x84, '009': 0xA1, '010': 0x85, '011': 0x97, '012': 0x86, '013': 0x98,
                 '014': 0xA2, '015': 0xA3, '016': 0xA4, '017': 0xA5, '018': 0x99, '019': 0xA6,
                 '021': 0xA7, '022': 0xA8, '023': 0xA9, '024': 0x9A, '025': 0xAA, '026': 0xAB,
                 '027': 0xAC, '028': 0xAD, '029': 0xAE, '030': 0x87, '031': 0x88, '034': 0xAF,
                 '035': 0xB0, '036': 0x89, '037': 0xB1, '038': 0x8A, '039': 0xB2, '040': 0xB3,
                 '041': 0xB4, '042': 0xB5, '043': 0xC3, '044': 0x9B, '045': 0xB6, '046': 0x9C,
                 '047': 0xB7, '049': 0xB8}
    from_noun = {'002': 0x61, '003': 0x60, '004': 0x66, '005': 0x6B, '006': 0x63, '007': 0x6F,
                 '009': 0x6C, '011': 0x68, '013': 0x62, '015': 0x75, '016': 0x73, '017': 0x7A,
                 '019': 0x76, '021': 0x7B, '023': 0x6D, '024': 0x7C, '026': 0x6A, '027': 0x77,
                 '031': 0x79, '035': 0x70, '036': 0x65, '039': 0x71}
    from_adjective = {'00': 0x10, '01': 0x11, '02': 0x12, '03': 0x13, '06': 0x19, '07': 0x15,
                      '08': 0x1A, '09': 0x18, '97': 0x16, '98': 0x14, '99': 0x17}
    letter, number = text[0], text[1:]
    if letter == 'v':
        return from_verb[number]
    if letter == 'n':
        return from_noun[number]
    if letter == 'a':
        return from_adjective[number]
    raise ValueError(text)


def main_line(lemma, codes):
    code = code_text(lemma, codes)
    if lemma.strip:
        return '%s /r%02d\t/%s' % (lemma.word, STRIP_CODE, code)
    if getattr(lemma, 'adverb', False) and len(code) == 3 and code[0] == 'a':
        return '%s /%s /r01' % (lemma.word, code)
    return '%s /%s' % (lemma.word, code)


# Codes the coder gives as a second code of one byte, whatever follows them on the line (the
# termination list's lines end with their form, "/FA"): the adverb, numbered adjectives, nouns
# and verbs. The sub-codes of the irregular paradigms.
SECOND_CODES = sorted(
    [(0x08, 'b'), (0x5F, 'ns')] +
    [(b, 'a' + n) for n, b in {'00': 0x10, '01': 0x11, '02': 0x12, '03': 0x13, '06': 0x19,
                               '07': 0x15, '08': 0x1A, '09': 0x18, '97': 0x16, '98': 0x14,
                               '99': 0x17}.items()] +
    [(b, 'n' + n) for n, b in {
        '002': 0x61, '003': 0x60, '004': 0x66, '005': 0x6B, '006': 0x63, '007': 0x6F,
        '009': 0x6C, '011': 0x68, '013': 0x62, '015': 0x75, '016': 0x73, '017': 0x7A,
        '019': 0x76, '021': 0x7B, '023': 0x6D, '024': 0x7C, '026': 0x6A, '027': 0x77,
        '031': 0x79, '035': 0x70, '036': 0x65, '039': 0x71, '040': 0x7D, '043': 0x72,
        '047': 0x69, '048': 0x6E, '055': 0x7E, '059': 0x78, '098': 0x67, '099': 0x64,
        '168': 0x74}.items()] +
    [(b, 'v%03d' % n) for n, b in {
        2: 0x82, 3: 0x94, 4: 0x95, 5: 0xA0, 6: 0x83, 7: 0x96, 8: 0x84, 9: 0xA1, 10: 0x85,
        11: 0x97, 12: 0x86, 13: 0x98, 14: 0xA2, 15: 0xA3, 16: 0xA4, 17: 0xA5, 18: 0x99,
        19: 0xA6, 21: 0xA7, 22: 0xA8, 23: 0xA9, 24: 0x9A, 25: 0xAA, 26: 0xAB, 27: 0xAC,
        28: 0xAD, 29: 0xAE, 30: 0x87, 31: 0x88, 34: 0xAF, 35: 0xB0, 36: 0x89, 37: 0xB1,
        38: 0x8A, 39: 0xB2, 40: 0xB3, 41: 0xB4, 42: 0xB5, 43: 0xC3, 44: 0x9B, 45: 0xB6,
        46: 0x9C, 47: 0xB7, 49: 0xB8, 50: 0xB9, 51: 0xBA, 53: 0xBB, 54: 0x8B, 55: 0xBC,
        56: 0xBD, 57: 0xBE, 59: 0x8C, 61: 0xBF, 62: 0xC0, 63: 0xC1, 64: 0xC2, 66: 0x8D,
        68: 0x8E, 74: 0xF0, 75: 0xC4, 76: 0xC5, 77: 0xC6, 78: 0xEE, 79: 0xC7, 80: 0x9D,
        81: 0xCA, 82: 0xC8, 83: 0xC9, 85: 0xCB, 86: 0xCC, 87: 0xCD, 88: 0xCE, 89: 0xCF,
        91: 0xD0, 92: 0xD1, 93: 0x9E, 95: 0xD2, 97: 0xD3, 98: 0xD4, 99: 0x8F, 101: 0x90,
        102: 0x91, 103: 0xD5, 105: 0xD6, 108: 0xD7, 109: 0xD8, 110: 0xD9, 111: 0xEF,
        114: 0xDA, 118: 0xDB, 119: 0xDC, 120: 0xE9, 122: 0xDD, 126: 0xDE, 130: 0xED,
        132: 0xDF, 133: 0x9F, 135: 0xE0, 137: 0xE2, 138: 0xE3, 139: 0xE4, 140: 0xEC,
        141: 0x92, 146: 0xE8, 148: 0xE1, 149: 0xE5, 163: 0x93, 167: 0xE6, 168: 0xE7}.items()])


class Paradigm:
    """The irregular forms of a lemma: the stem they share with it, the lemma's ending after the
    stem and the (form, ending) of each form; or a form alone (its own lemma, whole)."""
    def __init__(self, lemma, cls, stem, endings, alone=False):
        self.lemma, self.cls, self.stem, self.endings = lemma, cls, stem, endings
        self.tail = lemma[len(stem):]
        self.alone = alone

    def code(self):
        return (IRREGULAR_WHOLE if self.alone else IRREGULAR_STEM)[self.cls]

    def key(self):
        return (self.code(), self.tail, self.endings)


def common_prefix(words):
    p = words[0]
    for w in words[1:]:
        i = 0
        while i < min(len(p), len(w)) and p[i] == w[i]:
            i += 1
        p = p[:i]
    return p


def irregular_form_numbers(cls, form, others):
    """Form numbers of an irregular form (WordNet does not tell them): -ing and -s forms of
    verbs by their ending; one other verb form is both past and participle, of two the one in
    n or with a u (gone, sung) is the participle; nouns plural (possessive after 's);
    adjectives and adverbs comparative, superlative in -st."""
    if cls == 'v':
        if form.endswith('ing'):
            return (FORM_ING,)
        if form.endswith('s') and not form.endswith('ss'):
            return (FORM_THIRD,)
        past = [o for o in others if not o.endswith('ing') and
                not (o.endswith('s') and not o.endswith('ss'))]
        if len(past) <= 1:
            return (FORM_PAST, FORM_PARTICIPLE)
        if form.endswith('n') or form.endswith('ne'):
            return (FORM_PARTICIPLE,)
        if 'u' in form and not all('u' in o for o in past):
            return (FORM_PARTICIPLE,)
        return (FORM_PAST,)
    if cls == 'n':
        return (FORM_POSSESSIVE,) if form.endswith("'s") else (FORM_PLURAL,)
    return (FORM_SUPERLATIVE,) if form.endswith('st') else (FORM_COMPARATIVE,)


def reference_lines(endings):
    """The reference list's lines of a code key, in list order ('.' for no ending)."""
    return sorted({text if text else '.' for _, text in endings})


def base_form(word, endings, tail):
    """The base form the module makes of a word from its code key's reference lines and the
    code's termination (its lemma ending): the check that a paradigm gives every form its
    lemma."""
    lines = reference_lines(endings)
    if len(lines) == 1 and not lines[0].startswith('.'):
        cut = word[:len(word) - len(lines[0])] if len(lines[0]) <= len(word) else word
    else:
        cut = word
        for line in lines:
            if word.endswith(line):
                cut = word[:len(word) - len(line)]
                break
    return cut + tail


# Code-1 selectors of the forms whose lemma the reference list gives (the describers' inflected
# form, participle, -ing form, comparative, superlative, plural and possessive), by form number.
REFERENCE_SELECTORS = {FORM_PARTICIPLE: 32, FORM_ING: 34, FORM_COMPARATIVE: 45,
                       FORM_SUPERLATIVE: 48, FORM_PLURAL: 56, FORM_POSSESSIVE: 80}
REFERENCE_SELECTOR_OTHER = 16
# The reference list names at most this many lemmas: one sub-code byte each, 0 never used.
MAX_REFERENCE_FORMS = 255


def reference_selector(numbers):
    """The code-1 selector of a form by its form numbers (a form that is past and participle,
    went, is an inflected form)."""
    if len(numbers) == 1 and numbers[0] in REFERENCE_SELECTORS:
        return REFERENCE_SELECTORS[numbers[0]]
    return REFERENCE_SELECTOR_OTHER


def irregular_possessive(plural):
    """Whether an irregular plural takes a possessive of its own (mice's, wolves', heroes',
    jinn's): every plural does, and its records carry an irregular code, which is no noun code,
    so the apostrophe step of the analysis would refuse it."""
    return not plural.endswith("'s") and usable(plural_possessive(plural))


def irregular_paradigms(lemmas, forms, irregular, possessives, referenced=None):
    """The paradigms of the irregular forms: one per lemma of each class that has a line of its
    own, for the forms that share a first letter with it; every other form alone. A lemma whose
    paradigm would not give every form back leaves its forms alone.

    A form that no paradigm can give (went, was, better, hid) reaches its lemma through the
    reference list instead, when its lemma has a line of its own and the form either shares no
    first letter with it or has no line of its own: it is appended to `referenced` as (form,
    lemma, selector) and not stored alone. A form that is a lemma too (feed, bit) keeps its own
    lemma first, unless no paradigm could take it only because its lemma ends in a doubled
    letter (smelt, smell)."""
    regular = {(l.word, l.cls) for l in lemmas}
    with_lines = {l.word for l in lemmas}
    by_lemma = {}
    for word, letter in forms:
        for cls, base in irregular.get(word, ()):
            if cls == letter:
                by_lemma.setdefault((base, letter), set()).add(word)
    paradigms, alone = [], set()
    sure = set()  # forms whose lemma is certain although they have lines of their own
    for (lemma, cls), irregular_forms in sorted(by_lemma.items()):
        kept = sorted(f for f in irregular_forms if common_prefix([f, lemma]))
        if (lemma, cls) not in regular:
            kept = []
        alone.update((f, cls) for f in irregular_forms if f not in kept)
        if not kept:
            continue
        texts = set()
        for f in kept:
            texts.update((n, f) for n in irregular_form_numbers(cls, f, kept))
            if cls == 'n' and irregular_possessive(f):
                texts.add((FORM_POSSESSIVE, plural_possessive(f)))
        stem = common_prefix([lemma] + sorted(t for _, t in texts))
        # A termination holds at most MAXTERM characters: a longer possessive that the list
        # does not give is left out.
        endings = tuple(sorted({(n, t[len(stem):]) for n, t in texts
                                if n != FORM_POSSESSIVE or t in possessives or
                                len(t) - len(stem) <= MAXTERM}))
        p = Paradigm(lemma, cls, stem, endings)
        # The stem of a lemma with an ending is no word alone (hid of hide, hidden): a form
        # that is the stem itself could never be known through it. A listing writes a lemma
        # ending of at most 6 characters (MAXTERM) after the stem.
        bare = p.tail and any(not text for _, text in endings)
        # A lemma that ends in a doubled letter (dwell: the stem dwel and the ending l) would
        # leave its stem in the list with restricted entries only: tolerant matching finds the
        # stem node where a misspelling lacks the doubled letter (dwel) and refuses it, instead
        # of going on to the lemma. Its forms take the reference list.
        doubled = len(p.tail) == 1 and p.stem.endswith(p.tail)
        if bare or doubled or len(p.tail) > MAXTERM or \
                any(base_form(t, endings, p.tail) != lemma for _, t in texts):
            alone.update((f, cls) for f in kept)
            if doubled:
                sure.update(kept)
            continue
        paradigms.append(p)
    by_form = {}
    for word, cls in sorted(alone):
        bases = sorted(base for c, base in irregular.get(word, ()) if c == cls and base != word and
                       (base, cls) in regular and
                       (word[0] != base[0] or word not in with_lines or word in sure))
        if referenced is not None and bases:
            others = sorted(by_lemma.get((bases[0], cls), {word}))
            selector = reference_selector(irregular_form_numbers(cls, word, others))
            for base in bases:
                by_form.setdefault((word, base), selector)
        else:
            numbers = irregular_form_numbers(cls, word, [word])
            paradigms.append(Paradigm(word, cls, word, tuple((n, '') for n in numbers), True))
        # The possessive of a plural alone (jinn's): the analysis takes "'s" only after a noun's
        # own code, so it is stored whole too.
        if cls == 'n' and irregular_possessive(word):
            own = plural_possessive(word)
            paradigms.append(Paradigm(own, cls, own, ((FORM_POSSESSIVE, ''),), True))
    if referenced is not None:
        referenced.extend((w, b, s) for (w, b), s in sorted(by_form.items()))
    return paradigms


def paradigm_sub_codes(paradigms):
    """A sub-code (a second code of the coder: its byte and text) for each paradigm shape of
    each code, the commonest first; shapes past the last sub-code get none."""
    counts = Counter(p.key() for p in paradigms)
    sub = {}
    for code in sorted({k[0] for k in counts}):
        shapes = sorted((k for k in counts if k[0] == code), key=lambda k: (-counts[k], k))
        for k, second in zip(shapes, SECOND_CODES):
            sub[k] = second
    return sub


def ending_line(code, form, text, sub_code=0):
    """An ending-list line: key(code) key(form) ending. The entry of a sub-coded code's line
    ends with the sub-code (the builder's "/=" gives the bytes as they stand), as the forms of
    a word are looked up by its sub-code; the other lines are adverbs, ending with 0."""
    key = key_letters(code) + key_letters(form) + text
    return '%s /=08%02X' % (key, sub_code) if sub_code else key + ' /b'


def write(path, lines):
    with open(path, 'w', encoding='cp1252', newline='\n') as f:
        for line in lines:
            f.write(line + '\n')


# Words of this length or shorter that the list of common words lacks are fragments.
FRAGMENT_LENGTH = 3


def common_words(path):
    """The dialect's list of common words (wamerican-small, wbritish-small), or None when it
    is not installed."""
    return set(read_lines(path)) if os.path.exists(path) else None


def dialect_words(path):
    return {w for w in read_lines(path) if usable(w) and not w.endswith("'s")}


def dialect_possessives(path):
    return {w for w in read_lines(path) if usable(w) and w.endswith("'s")}


# An abbreviation written with its full stops: letters, with full stops between them or a hyphen
# (Sub-Lt.), ending in a full stop.
_LETTERS = re.escape(ALPHABET[5:])
_WITH_STOPS = re.compile(r"[%s]+([.-][%s]+)*\.$" % (_LETTERS, _LETTERS))


def abbreviations_with_stops(path):
    """Abbreviations written with their full stops (e.g., i.e., p.m., Capt.) from a Hunspell
    dictionary that lists them (en_GB's has them; the word lists and en_US's have none), or
    nothing when it is not installed. Each gives a line of the main list: the text check looks
    a word followed by a full stop up with it."""
    if path is None or not os.path.exists(path):
        return []
    found = set()
    for line in read_lines(path)[1:]:
        word = line.split('\t', 1)[0].split('/', 1)[0].strip()
        if _WITH_STOPS.match(word):
            found.add(word)
    return sorted(found)


# Words written with an apostrophe for the letters they leave out, at their start or end, that
# the dictionaries lack: older prose and verse write them ('twill, 'em, o' the), and so does
# speech written down ('cause, 'til, 'round, rock 'n' roll). Their first or last letter is the
# apostrophe, which the text check would otherwise take for a quotation mark.
ELISIONS = ("'bout", "'cause", "'cept", "'cos", "'course", "'em", "'fraid", "'n'", "'neath",
            "'nuff", "'round", "'til", "'tis", "'tween", "'twas", "'twere", "'twill", "'twixt",
            "'twould", "o'")
_ELIDED = re.compile("'[%s][%s]*$" % (_LETTERS, re.escape(ALPHABET[5:] + "'-")))


def elided_words(path):
    """The elided words of ELISIONS and those a Hunspell dictionary lists with an apostrophe
    for their first letters ('gainst, 'mongst in en_GB's), in small letters."""
    found = {w for w in ELISIONS}
    if path is not None and os.path.exists(path):
        for line in read_lines(path)[1:]:
            word = line.split('\t', 1)[0].split('/', 1)[0].strip()
            if _ELIDED.match(word) and word == word.lower():
                found.add(word)
    return sorted(found)


# A contraction: a word in small letters with an apostrophe between two of its letters for
# the letters it leaves out (there'll, mightn't've, e'er, o'clock, ha'penny).
_CONTRACTION = re.compile("[%s]'[%s]" % (_LETTERS, _LETTERS))
# The endings a contraction adds to a word for the word after it (there'll, this'd, that've,
# where're, daren't), and the forms an abbreviation or a word ending in a vowel may take so
# (cc'd, cc'ing, ski'd).
_CLITIC = re.compile("(?:'d|'ll|'m|'re|'ve|n't|'ing)$")
# A French article or pronoun cut before a vowel at a word's start (d'etat, j'adoube, l'oeil):
# a piece of a phrase English borrows (coup d'etat, hors d'oeuvre), no English word alone.
_FRENCH_ELISION = re.compile("(?:[cdjlmns]|qu)'[aeiouh]")
# A possessive, or "is", in a part of a hyphenated word (bull's-eye, what's-her-name).
_PART_WITH_S = re.compile("'s-")


def contractions(words, known=frozenset()):
    """The contractions among a dictionary's words that are words of English on their own, for
    both lexicons (en_GB.dic lists many the word lists lack: there'll, there'd, this'll): a word
    of `known` (the word lists', the dictionaries' and WordNet's) with a contraction's endings
    (there'll, can't've, daren't, ski'd); else a word `known` has, or its singular (sou'westers),
    or two of them joined (whoe'er: who, e'er). Not a hyphenated word with a possessive or "is"
    in a part (bull's-eye, what's-her-name): the check takes it part by part, the parts being
    the lexicon's own forms. Not a French elision (d'etat), nor a word only en_GB.dic writes
    with letters left out (off'nce, offt'ns, b'day)."""
    def on_its_own(w):
        if _FRENCH_ELISION.match(w) or _PART_WITH_S.search(w):
            return False
        base = w
        while base not in known and _CLITIC.search(base):
            base = base[:_CLITIC.search(base).start()]
        if base != w and base in known:
            return True
        singular = re.sub('s(?=-|$)', '', w, count=1)
        return w in known or singular in known or \
            any(w[:i] in known and w[i:] in known for i in range(1, len(w)))
    return sorted(w for w in words if w == w.lower() and _CONTRACTION.search(w) and usable(w) and
                  on_its_own(w))


def abbreviation_line(word):
    """An abbreviation's main-list line: an adverb (no inflections) in small letters, else a
    name when its capitals are those of one (U.S., Capt.), else a noun kept by the case list."""
    if word == word.lower():
        return '%s /b' % word
    return '%s /%s' % (word, 'np' if name_styled(word.replace('.', '')) else 'n')


def spelled_as(word, foreign, names=frozenset()):
    """Whether a capitalised word is one of the other dialect's spellings with its first letter
    a capital (Coloured in the American dictionary), and no name of this dialect's own list
    (Grey, Matt): not a name of this lexicon, or the check would find the word as a name
    written in lower case before it finds the other spelling."""
    return foreign is not None and word[:1].isupper() and word[1:].islower() and \
        word.lower() in foreign and word not in names


def generate(args, dialect, own_words, other_words, entries, rules, pos, irregular, codes_all,
             own_possessives, common=None, foreign=None, loanwords=None, spelled=None):
    out = os.path.join(args.out, dialect)
    os.makedirs(out, exist_ok=True)
    # Stems of the other dialect only are left out; words of this dialect only that the
    # dictionary lacks become lemmas of their own. The other dialect's words are the ones the
    # marks give (a general list holds some of the other spelling: travelling in American),
    # else those of its list that this one lacks.
    if foreign is not None:
        own_words = own_words - foreign
        other_only = set(foreign)
        own_possessives = {p for p in own_possessives if p[:-2] not in foreign}
    else:
        other_only = other_words - own_words
    names_kept = getattr(args, 'own_names', {}).get(dialect, frozenset())
    kept = [(w, f) for w, f in entries
            if w not in other_only and not spelled_as(w, foreign, names_kept)]
    # A spelling of this dialect only takes the affix classes of its counterpart in the
    # dictionary (colour as color, realise as realize).
    flags_of = {w: f for w, f in entries}
    present = {w for w, _ in kept}
    for w in sorted(own_words - other_words):
        if w in present or not w[0].islower():
            continue
        for c in counterparts(w):
            if c in flags_of:
                kept.append((w, flags_of[c]))
                present.add(w)
                break
    kept, hints = expand_derivations(kept, rules, args.prefixes, args.cross, other_only)
    name_plurals = set()
    lemmas, forms, names = classify(kept, rules, pos, irregular, hints, name_plurals)
    name_plurals -= {w for w, _ in kept}
    codes = codes_all
    own_spellings(lemmas, own_words, other_only, codes)
    # A stripped stem needs a numbered class code that stands for its letter alone: the
    # stripped-stem code's sub-table gives the letter by class code.
    letter_of = {}
    for l in lemmas:
        if not l.strip:
            continue
        code = code_text(l, codes)
        if len(code) == 1 or letter_of.setdefault(code, l.strip) != l.strip:
            l.strip, l.endings = '', ()
    # Words of this dialect's list that no line gives (alternative spellings the dictionary
    # lacks, inflections its flags miss) become lines of their own: proper names when
    # capitalised, else bare nouns (adverbs for -ly).
    known = {w for w, _ in forms} | set(names)
    for l in lemmas:
        known.add(l.word)
        stem = l.word[:len(l.word) - len(l.strip)]
        known.update(stem + text for _, text in l.endings)
        if getattr(l, 'adverb', False) and len(code_text(l, codes)) == 3:
            known.add(l.word + 'ly')
    missing = sorted(w for w in own_words if w not in known)
    names += [w for w in missing if w[0].isupper() and not spelled_as(w, foreign, names_kept)]
    lemmas += [Lemma(w, 'b' if w.endswith('ly') else 'a' if w in POSSESSIVE_DETERMINERS else 'n',
                     '', ()) for w in missing if w[0].islower()]
    # A possessive of the list whose word is no noun here (bussing's, wooly's): the word is a
    # noun too. After s the analysis refuses "'s" anyway.
    nouns = {l.word for l in lemmas if l.cls == 'n'} | {w for w, c in forms if c == 'n'}
    for p in sorted(own_possessives):
        w = p[:-2]
        if w in own_words and w[0].islower() and not w.endswith('s') and w not in nouns and \
                w not in POSSESSIVE_DETERMINERS:
            lemmas.append(Lemma(w, 'n', '', ()))

    forms = irregular_forms_of_dialect(own_words | {w for w, _ in kept}, irregular, forms, lemmas)
    referenced = []
    paradigms = irregular_paradigms(lemmas, forms, irregular, own_possessives, referenced)
    if len(referenced) > MAX_REFERENCE_FORMS:
        print('%s: %d forms for the reference list, %d kept' %
              (dialect, len(referenced), MAX_REFERENCE_FORMS), file=sys.stderr)
        del referenced[MAX_REFERENCE_FORMS:]
    # Forms whose lemma the reference list gives: the builder stores each with code 1 in the main
    # list, its entry (selector, sub-code) and its key line in the reference list, and its
    # lemma as the sub-code's text of code 1 (the sub-code is the line number).
    write(os.path.join(out, 'reference_forms.txt'),
          ['%s\t%s\t%d' % r for r in referenced])
    sub_codes = paradigm_sub_codes(paradigms)
    for p in paradigms:
        if p.key() not in sub_codes:
            print('%s: no sub-code left for the forms of %s' % (dialect, p.lemma), file=sys.stderr)
    derived = {l.word + 'ly' for l in lemmas if getattr(l, 'adverb', False) and
               len(code_text(l, codes)) == 3}
    main = ['BUILD:%X' % BUILD_NUMBER]
    lines, alternative = set(), set()
    for l in lemmas:
        if l.cls == 'b' and l.word in derived:
            continue
        # Abbreviations and fragments (cm, ea, si, wk: short words of the full word list that the
        # list of common words lacks) are no words a writer meant when misspelling another:
        # only the alternative list holds them, so the check still knows them and the
        # correction candidates reach them after the words of the main list.
        fragment = common is not None and l.word.islower() and len(l.word) <= FRAGMENT_LENGTH \
            and l.word not in common
        (alternative if fragment else lines).add(main_line(l, codes))
    # A paradigm's line is its lemma: the compiler strips the lemma's ending (the code's
    # termination for the sub-code), leaving the stem.
    for p in paradigms:
        if p.key() in sub_codes:
            lines.add('%s /r%02d\t/%s' % (p.lemma, p.code(), sub_codes[p.key()][1]))
    for word in names:
        # The proper-name code is marked: its records expect the capitals of a name (one at the
        # start of each part, or all). Any other spelling (McDonald, I'm) would be found in the
        # wrong capitals: it is a plain noun, its spelling kept by the case list.
        line = '%s /%s' % (word, 'np' if name_styled(word) else 'n')
        # Short abbreviations in capitals that the list of common words lacks (CA, CFO) are
        # fragments too: the alternative list alone holds them. Not names (Ann, Asa) nor words
        # the list gives a possessive (AOL's): the check takes a possessive's word from the main
        # list only.
        fragment = common is not None and len(word) <= FRAGMENT_LENGTH and \
            word not in common and word.isupper() and word + "'s" not in own_possessives
        (alternative if fragment else lines).add(line)
    abbreviations = abbreviations_with_stops(args.abbreviations)
    lines.update(abbreviation_line(w) for w in abbreviations)
    # Elided words take no inflections: adverbs, as abbreviations in small letters are.
    lines.update('%s /b' % w for w in elided_words(args.abbreviations))
    # So do the contractions the lists lack (there'll).
    lines.update('%s /b' % w for w in getattr(args, 'contractions', ()) if w not in known)
    main += sorted(lines)
    write(os.path.join(out, 'main.lex'), main)
    write(os.path.join(out, 'alternative.lex'), sorted(alternative - lines))
    # The case list: every word with a capital as written (iPhone too), its apostrophes written
    # as the right quote, as the check looks its words up.
    # The plurals given to names are left out: their capitals are a name's, which their code
    # checks, and the list would grow by a half.
    cased = (set(names) - name_plurals) | {l.word for l in lemmas if l.word != l.word.lower()} | \
        {w for w in abbreviations if w != w.lower()}
    write(os.path.join(out, 'case.txt'), sorted({n.replace("'", '\u2019') for n in cased}))

    # Every pattern in use: (code text of the entry, endings). Stripped stems carry the lemma's
    # class code after the stripped-stem code.
    patterns = set()
    for l in lemmas:
        code = code_text(l, codes)
        entry = ('r%02d\t/%s' % (STRIP_CODE, code)) if l.strip else code
        patterns.add((entry, l.strip, l.endings, code))
    termination, reference, ending = [], set(), set()
    for entry, strip, endings, code in sorted(patterns):
        if not endings and not strip:
            continue
        base = strip if strip else '.'
        termination.append('%s /%s/FA' % (base, entry))
        for form, text in endings:
            termination.append('%s /%s/F%s' % (text, entry, chr(ord('A') + form - 1)))
        first = 0x20 + STRIP_CODE if strip else code_byte(code)
        second = code_byte(code) if strip and len(code) > 1 else 0
        if strip and len(code) == 1:
            continue
        key = key_letters(first) + key_letters(second)
        # The bare form too ('.', or the letter a stripped stem lacks): with a single inflection
        # line, the base form of the bare word would lose that inflection's length.
        reference.add('%s%s /b' % (key, base))
        for form, text in endings:
            reference.add('%s%s /b' % (key, text))
        ending.add(ending_line(first, FORM_BASE, base, second))
        for form, text in endings:
            ending.add(ending_line(first, form, text, second))
    for key, (byte, second) in sorted(sub_codes.items()):
        code, tail, endings = key
        entry = 'r%02d\t/%s' % (code, second)
        for form, text in endings:
            termination.append('%s /%s/F%s' % (text or '.', entry, chr(ord('A') + form - 1)))
            ending.add(ending_line(0x20 + code, form, text or '.', byte))
        for line in reference_lines(endings):
            reference.add('%s%s%s /b' % (key_letters(0x20 + code), key_letters(byte), line))
    write(os.path.join(out, 'termination.lex'), sorted(set(termination)))
    write(os.path.join(out, 'reference.lex'), sorted(reference))
    write(os.path.join(out, 'ending.lex'), sorted(ending))

    # The stripped-stem code's ending by class code ("$": a sub-coded code, its endings kept in
    # one sub-table of the code text). The sub-table is also the list of class codes for
    # which the stem alone is no word: all of them, so that "mak" and "happ" are never
    # accepted.
    stripped = sorted({(code_text(l, codes), l.strip) for l in lemmas if l.strip})
    endings_term = ['%s$ /r%02d\t/%s' % (strip, STRIP_CODE, code) for code, strip in stripped]
    # The irregular stems' lemma endings, by paradigm: likewise the list of their sub-codes.
    endings_term += ['%s$ /r%02d\t/%s' % (tail, code, sub_codes[(code, tail, e)][1])
                     for code, tail, e in sorted(sub_codes) if code in IRREGULAR_STEM.values()]
    write(os.path.join(out, 'endings.term'), endings_term)

    flags = {0x20 + STRIP_CODE: 0x03}
    flags.update({0x20 + n: 0x03 for n in IRREGULAR_STEM.values()})
    flags.update({0x20 + n: 0x02 for n in IRREGULAR_WHOLE.values()})
    flags[0x5F] = 0x08
    write(os.path.join(out, 'codeflags.txt'), ['%02X %02X' % kv for kv in sorted(flags.items())])
    write(os.path.join(out, 'alphabet.txt'), [ALPHABET, EXTRA_LETTERS])
    # Loanwords with the extra letters: the alternative list alone holds them.
    write(os.path.join(out, 'accented.lex'),
          ['%s /%s' % (w, 'b' if w.endswith('ly') else 'n') for w in sorted(loanwords or ())])

    # The variant list explains a word as the other dialect's spelling: only those that are one
    # (`spelled`, when the marks tell); the other dialect's other words are no words here.
    variants = sorted(w for w in other_only if w[0].islower() and w not in known and
                      (spelled is None or w in spelled))
    write(os.path.join(out, 'variant.lex'),
          ['%s /%s' % (w, 'b' if w.endswith('ly') else 'n') for w in variants])
    return len(main) - 1


# Debian's word lists by SCOWL size: the default lists (wamerican, wbritish) hold sizes up to 50,
# the larger ones up to 70 (-large), 80 (-huge) and 95 (-insane).
LIST_SIZES = {'': 50, 'large': 70, 'huge': 80, 'insane': 95}


def marked_words(folder, name, size, above=0, kind='words'):
    """The words SCOWL marks as one spelling's own (american-words.N, british-words.N,
    british_z-words.N for every N up to size and above `above`; with `kind` another of its
    lists: english-contractions.N), possessives left out."""
    out = set()
    if not os.path.isdir(folder):
        return out
    for f in sorted(os.listdir(folder)):
        base, _, n = f.rpartition('.')
        if base == name + '-' + kind and n.isdigit() and above < int(n) <= size:
            out |= {w for w in read_lines(os.path.join(folder, f), 'latin-1')
                    if usable(w) and not w.endswith("'s")}
    return out


def dialect_forms(dictionaries, folder, size):
    """The other dialect's spellings for each lexicon, from SCOWL's marks: for the US lexicon
    the British ones (british and british_z lists) that American does not share (realize);
    for the UK lexicon the American ones and the -ize spellings that the -ise British lacks.
    A marked word that the dialect's own Hunspell dictionary has (`dictionaries`) is a word of
    both: SCOWL marks some words as one dialect's only for want of them in the other's lists
    (borage, glebe), or for a sense the other writes otherwise (prized, the past of prize, to
    value; British prise, to lever). Not one SCOWL calls an uncommon variant of the dialect
    (grovelled, eviller in en_US.dic beside groveled, eviler): the dictionary holds it as a rare
    spelling of a word the dialect writes otherwise. Nor the -ize spellings, though en_GB.dic
    has them too: the UK lexicon writes -ise. A word of the -ize list whose z is a word's that
    every spelling writes with z (seizer, seizable of seize) is no -ize spelling.
    None when the marks are not installed."""
    american = marked_words(folder, 'american', size)
    british = marked_words(folder, 'british', size)
    british_z = marked_words(folder, 'british_z', size)
    if not american or not british:
        return None
    foreign = {'us': (british | british_z) - american,
               'uk': (american | british_z) - british}
    uncommon = {d: set().union(*(marked_words(folder, n, size) for n in names))
                for d, (names, _) in UNCOMMON_VARIANTS.items()}
    ize = ize_spellings(british_z - british, marked_words(folder, 'english', LIST_SIZES['']))
    shared = {'us': dictionaries['us'] - uncommon['us'],
              'uk': dictionaries['uk'] - uncommon['uk'] - ize}
    return {d: foreign[d] - shared[d] for d in foreign}


def ize_spellings(words, common):
    """The words of SCOWL's -ize list (`words`) that are -ize spellings, with an -ise form:
    not those whose every z after an i or a y ends a common word that every spelling writes
    so (`common`: seize, of seizer, seizers and seizable; SCOWL pairs seizer with seiser, a
    word of the law's seise)."""
    out = set()
    for w in words:
        ends = [w[:i + 1] + 'e' for i in range(1, len(w)) if w[i] == 'z' and w[i - 1] in 'iy']
        if not ends or not all(e in common for e in ends):
            out.add(w)
    return out


# Each dialect's spellings in SCOWL's marks, its variants of every level included.
OWN_SPELLING_MARKS = {'us': ('american', 'variant_1', 'variant_2', 'variant_3'),
                      'uk': ('british', 'british_z', 'british_variant_1', 'british_variant_2')}
# Two spellings of one word differ in one or two places, by a few letters each way (colour,
# color; travelled, traveled; fibre, fiber; ageing, aging; sceptic, skeptic; aeon, eon;
# manoeuvre, maneuver) and are alike in at least a few letters around them.
SPELLING_CHANGE = 3
SPELLING_ALIKE = 3
# The ways the two dialects spell one word apart, in one place: the British letters, the
# American ones, and the letters that must stand before and after them (regular expressions of
# one character before; "$" the word's end). Either side may be the other dialect's (the US
# lexicon also meets British absinth, American absinthe).
_CONSONANT = '[b-df-hj-np-tv-z]'  # y too
_NOT_Y = '[b-df-hj-np-tv-xz]'
DIALECT_CHANGES = [
    ('re', 'er', _CONSONANT, '(?:s?$)'),          # micrometre, micrometer; centres, centers
    ('our', 'or', '[a-z]', ''),                   # colour, color; harbouring, harboring
    ('nce', 'nse', '[aeiou]', '(?:[sd]?$)'),      # defence, defense; licenced, licensed
    ('is', 'iz', '[a-z]', '[aei]'),               # realise, realize; realisation
    ('ys', 'yz', '[a-z]', '[aei]'),               # analyse, analyze
    ('ll', 'l', '[aeiou]', ''),                   # travelled, traveled; fulfil, fulfill
    ('ae', 'e', '', ''),                          # archaeology, archeology; aesthete, esthete
    ('oe', 'e', '', ''),                          # oesophagus, esophagus
    ('ogue', 'og', '[a-z]', '(?:s?$)'),           # catalogue, catalog; dialogues, dialogs
    ('que', 'ck', '[a-z]', '(?:s?$)'),            # cheque, check
    ('qu', 'ck', '[a-z]', 'e'),                   # chequed, checked; chequer, checker
    ('ough', 'ow', '[a-z]', ''),                  # plough, plow
    ('ough', 'o', '[a-z]', ''),                   # doughnut, donut; although, altho
    ('ough', 'u', '[a-z]', ''),                   # throughway, thruway
    ('augh', 'af', '[a-z]', ''),                  # draught, draft
    ('oul', 'ol', '[a-z]', ''),                   # mould, mold; smoulder, smolder
    ('mme', 'm', '[a-z]', '(?:s?$)'),             # programme, program
    ('tte', 't', '[a-z]', '(?:s?$)'),             # cigarette, cigaret; omelette, omelet
    ('y', 'i', _NOT_Y, _NOT_Y),                   # tyre, tire; syphon, siphon
    ('ph', 'f', '[a-z]', ''),                     # sulphur, sulfur
    ('e', '', '[a-z]' + _NOT_Y, '$'),             # axe, ax; adze, adz; erne, ern
]
# The changes but the final e part no two words shorter than this (jor, jour; fe, foe).
CHANGE_LENGTH = 4
_DIALECT_CHANGES = []
for _british, _american, _before, _after in DIALECT_CHANGES:
    for _a, _b in ((_british, _american), (_american, _british)):
        _DIALECT_CHANGES.append((re.compile('(?<=%s)%s(?=%s)' % (_before, _a, _after)
                                            if _before else '%s(?=%s)' % (_a, _after)) if _a
                                 else re.compile('(?<=%s)(?=%s)' % (_before, _after)), _b,
                                 bool(_a and _b)))


def spelling_changes(a, b, places=2):
    """Whether two words differ in at most `places` places, by at most SPELLING_CHANGE letters
    each way in each, with at least SPELLING_ALIKE letters alike (at least two between two
    places)."""
    n = min(len(a), len(b))
    head = 0
    while head < n and a[head] == b[head]:
        head += 1
    tail = 0
    while tail < n - head and a[-1 - tail] == b[-1 - tail]:
        tail += 1
    if head + tail < SPELLING_ALIKE and places == 2:
        return False
    x, y = a[head:len(a) - tail], b[head:len(b) - tail]
    if len(x) <= SPELLING_CHANGE and len(y) <= SPELLING_CHANGE:
        return True
    if places < 2:
        return False
    # A second place: the letters both middles share, two at least, part the two changes.
    for i in range(1, len(x)):
        for j in range(1, len(y)):
            if x[i:i + 2] == y[j:j + 2] and i <= SPELLING_CHANGE and j <= SPELLING_CHANGE and \
                    spelling_changes(x[i:], y[j:], 1):
                return True
    return False


def dialect_respellings(word):
    """The spellings one of DIALECT_CHANGES makes of a word, in one place, either way."""
    out = []
    for pattern, other, inside in _DIALECT_CHANGES:
        if inside and len(word) < CHANGE_LENGTH:
            continue
        for m in pattern.finditer(word):
            out.append(word[:m.start()] + other + word[m.end():])
    return out


def respelled(foreign, words):
    """The words of `foreign` that one of the changes parting the dialects makes a word of
    `words` (micrometre: micrometer; chequed: checked; donut: doughnut; ax: axe)."""
    return {w for w in foreign if any(c in words for c in dialect_respellings(w))}


def spelled_otherwise(foreign, folder, size, dialect, words=frozenset()):
    """The words of `foreign` (the other dialect's spellings for a dialect's lexicon) that are
    one spelling of a word the dialect spells otherwise: one or two spelling changes from one of
    the dialect's own spellings in SCOWL's marks (fiber: fibre; practiced: practised), or one
    of the changes that part the dialects from any word of the dialect (`words`, its lexicon's
    words), marked or not (micrometre: micrometer; chequed: checked; ax: axe). The rest are no
    spelling of a word of this dialect: not to be explained as one."""
    own = set().union(*(marked_words(folder, n, size) for n in OWN_SPELLING_MARKS[dialect]))
    own -= foreign
    by_start, by_end = {}, {}
    for w in own:
        by_start.setdefault(w[:1], []).append(w)
        by_end.setdefault(w[-SPELLING_ALIKE:], []).append(w)
    out = respelled(foreign, set(words) - foreign)
    for w in foreign - out:
        for c in by_start.get(w[:1], []) + by_end.get(w[-SPELLING_ALIKE:], []):
            if c != w and abs(len(c) - len(w)) <= 2 * SPELLING_CHANGE and spelling_changes(w, c):
                out.add(w)
                break
    return out


# SCOWL's variants of levels 2 and 3, for each dialect: spellings its notes call uncommon or
# seldom used (accidently, idealogy, dependancy, surprize, altho). A checker that knows them
# takes common misspellings for words. American: all of them. British: only those of the sizes
# past the default list's, as SCOWL ranks common British forms with them at the smaller sizes
# (enquiry, misspelt). Never a word that is also marked as the dialect's own (dreamt).
UNCOMMON_VARIANTS = {'us': (('variant_2', 'variant_3'), 0),
                     'uk': (('british_variant_2',), 50)}
OWN_MARKS = {'us': ('american',), 'uk': ('british', 'british_z')}


# SCOWL's lists of each dialect's variant spellings, of every level.
VARIANT_MARKS = {'us': ('variant_1', 'variant_2', 'variant_3'),
                 'uk': ('british_variant_1', 'british_variant_2')}


def variant_words(folder, size, dialect):
    """The words SCOWL marks as variant spellings of the dialect, up to the size."""
    return set().union(*(marked_words(folder, n, size) for n in VARIANT_MARKS[dialect]))


def own_marked_words(folder, size, dialect):
    """The spellings SCOWL marks as the dialect's own, up to the size."""
    return set().union(*(marked_words(folder, n, size) for n in OWN_MARKS[dialect]))


def without_uncommon(words, uncommon, dictionaries, dialect, pos, rules, irregular, flags_of):
    """The words less the uncommon variants, but for the dialect's own spellings (the words of
    its dictionary: pernickety, untravelled in British) and the forms the affix rules make of
    a word that stays (rainforests of rainforest), so that related words stay together.
    `dictionaries` gives each dialect's dictionary words, 'us' the one the lexicon's affix
    flags come from."""
    cut = uncommon - dictionaries[dialect]
    kept = words - cut
    return kept | (inflections_of(kept, words, pos, rules, irregular, flags_of,
                                  dictionaries['us']) & cut)


def uncommon_variants(folder, size):
    out = {}
    for d, (names, above) in UNCOMMON_VARIANTS.items():
        uncommon = set().union(*(marked_words(folder, n, size, above) for n in names))
        out[d] = uncommon - own_marked_words(folder, size, d)
    return out


# Words shorter than this are left alone by the slip rule: most short words are one slip from
# some common word, which says nothing of them.
SLIP_LENGTH = 5
VOWELS = 'aeiou'


class SlipIndex:
    """The words a rarer word may be a usual slip for: a letter left out or added (stoped,
    hights), two letters swapped (entires) or one vowel written for another
    (cheeper, miniscule), never in the first letter, which writers seldom get wrong, nor a
    hyphen or apostrophe (warm-hearted, warmhearted: two ways of writing one word). A word
    that only adds an ending to the other or lacks one of its (mortifications, informations;
    accoutrement) is an inflection of one of them, no slip."""
    def __init__(self, words):
        self.words = set(words)
        self.dropped = {}
        for w in self.words:
            for i in range(1, len(w)):
                if w[i].isalpha():
                    self.dropped.setdefault(w[:i] + w[i + 1:], []).append(w)

    def slip_for(self, word):
        """A word of the index that `word` may be a slip for, or None."""
        if len(word) < SLIP_LENGTH or word in self.words:
            return None
        found = []
        for i in range(1, len(word)):
            if not word[i].isalpha():
                continue  # a hyphen or apostrophe more or less is a way of writing the word
            found.append(word[:i] + word[i + 1:])
            if i + 1 < len(word) and word[i + 1].isalpha():
                found.append(word[:i] + word[i + 1] + word[i] + word[i + 2:])
            if word[i] in VOWELS:
                found += [word[:i] + v + word[i + 1:] for v in VOWELS if v != word[i]]
        # Every word it may be missing a letter of: keeping one of them would make the answer
        # depend on the order of a set, and so two runs differ.
        found += self.dropped.get(word, [])
        for other in found:
            if other in self.words and not word.startswith(other) and \
                    not other.startswith(word):
                return other
        return None


def without_slips(words, default, own_marked, kept=frozenset()):
    """The words of a larger list less those past the default list's that are a usual slip for
    one of its words (stoped, formated, hights, entires): a rare word or rare inflection that
    a common word's slip happens to spell is far more often that slip than itself. The
    dialect's own spellings stay (`own_marked`: SCOWL's marks, the spellings of the dialect's
    dictionary that the other's writes otherwise), and so do the words in `kept` (the forms
    the affix rules make of the default
    list's words: tiered of tier, though a slip for tired), names (names differ from names by
    a letter: Georgiana, Georgina) and the last parts of compounds (hearted, though a slip for
    heated)."""
    index = SlipIndex(default)
    parts = compound_parts(default)
    return {w for w in words
            if w in default or w in own_marked or w in kept or w[:1].isupper() or
            w in parts or index.slip_for(w) is None}


def dialect_spellings(own, other):
    """The words of a dialect's dictionary that the other dialect's spells otherwise, a slip
    apart (pernickety in British, persnickety in American; untravelled, untraveled), each
    dictionary lacking the other's spelling: the dialect's spellings of one word, though they
    look like slips. Not the words both have or one alone has (homogenous beside
    homogeneous)."""
    theirs = SlipIndex(other - own)
    return {w for w in own - other if w[:1].islower() and theirs.slip_for(w) is not None}


def compound_parts(words):
    """The words that end two or more compounds of the list made on a word of at least three
    letters (hearted: kindhearted, warmhearted; witted: quickwitted, halfwitted): a part that
    the same compounds take written open or hyphenated (kind-hearted), so a word in its own
    right."""
    ends = Counter(w[i:] for w in words for i in range(3, len(w) - SLIP_LENGTH + 1)
                   if w[:i] in words)
    return {part for part, n in ends.items() if n >= 2}


# The affix flags of a regular inflection, by the WordNet class of the word it is made on.
REGULAR_FLAGS = {'n': 'S', 'v': 'SDG'}
# The flags of every inflection, by class: the forms the lexicon's own rules make of a word.
INFLECTION_FLAGS = {'n': 'S', 'v': 'SDG', 'a': 'RT'}


def doubled(stem, form, add):
    """The form with the stem's last letter doubled (stopped for stoped), or None when the
    ending does not start with a vowel."""
    if not add or add[0] not in 'aeiy' or not form.endswith(add) or \
            len(form) - len(add) != len(stem):
        return None
    return stem + stem[-1] + add


def inflections_of(stems, words, pos, rules, irregular, flags_of, dictionary=frozenset()):
    """The words of `words` that the affix rules make of a word of `stems`: by its flags when
    the dictionary has it (tiered of tier/D, rostering of roster/G); a word the dictionary
    neither has nor makes (`dictionary`: its words) by its WordNet class, a verb also by two
    of its verb forms in `words` (superadds, superadded), a noun when it has no class
    (rainforests). Not an -ed, -ing, -er or -est made on the stem as it stands when `words`
    holds it with the stem's last letter doubled (stoped beside stopped), nor the class's forms
    of a word with irregular forms (builded, embargos)."""
    irregular_stems = {base for pairs in irregular.values() for _, base in pairs}
    out = set()
    for stem in stems:
        if not stem[:1].islower():
            continue
        made = []
        if stem in flags_of:
            for table in (VERB_FORMS, NOUN_FORMS, ADJECTIVE_FORMS):
                made += [(strip, add) for _, strip, add in
                         forms_of(rules, stem, flags_of[stem], table)]
        elif stem not in dictionary and stem not in irregular_stems:
            for cls in pos.get(stem) or verb_by_forms(stem, words, rules) or ('n',):
                for flag in INFLECTION_FLAGS.get(cls, ''):
                    rule = apply_flag(rules, stem, flag)
                    if rule is not None:
                        made.append(rule)
        for strip, add in made:
            form = stem[:len(stem) - len(strip)] + add
            twice = doubled(stem, form, add)
            if form in words and form != stem and twice not in words and twice not in stems:
                out.add(form)
    return out


def hunspell_words(aff, dic, keep=usable):
    """Every word a Hunspell dictionary accepts, as far as its stems and their affix flags go:
    each stem and the forms of its suffix and prefix flags, a prefix with the suffixes that
    combine with it. Not the stems that are only parts of compounds. Empty when the dictionary
    is not installed."""
    if not (aff and dic and os.path.exists(aff) and os.path.exists(dic)):
        return set()
    rules, prefixes, cross = parse_affixes(aff)
    compound_only = {l.split()[1] for l in read_lines(aff)
                     if l.startswith('ONLYINCOMPOUND ') and len(l.split()) > 1}
    out = set()
    for line in read_lines(dic)[1:]:
        word, _, flags = line.split('\t', 1)[0].strip().partition('/')
        if not word or any(f in flags for f in compound_only):
            continue
        stems = [(word, flags)]
        for p in flags:
            for strip, add, cond in prefixes.get(p, []):
                if (cond == '.' or re.match(cond, word)) and word.startswith(strip):
                    stems.append((add + word[len(strip):], ''.join(f for f in flags
                                                                  if f in cross)))
        for stem, stem_flags in stems:
            out.add(stem)
            for f in stem_flags:
                for strip, add, cond in rules.get(f, []):
                    if condition_matches(stem, cond) and stem.endswith(strip):
                        out.add(stem[:len(stem) - len(strip)] + add)
    return {w for w in out if keep(w) and not w.endswith("'s")}


def verb_by_forms(stem, wider, rules):
    """A word WordNet lacks (superadd) is a verb when the list holds two of its regular verb
    forms or more (superadds, superadded)."""
    made = [apply_flag(rules, stem, f) for f in 'SDG']
    found = sum(1 for r in made if r is not None and
                stem[:len(stem) - len(r[0])] + r[1] in wider)
    return ('v',) if found >= 2 else ()


def widened(words, wider, pos, rules, irregular):
    """The words of a larger list that may join a list: names (capitalised: no lower-case
    misspelling is taken for one), and regular inflections of the list's own words by their
    WordNet class, as the affix rules make them (gaieties of gaiety, superadded of superadd,
    a verb by the forms the larger list holds).
    Not the inflections of a word with irregular forms (builded, catched, halfs) nor the -ed and
    -ing of a verb that may double its last letter (stoped, quiting). The larger list's other
    words are mostly rare words that common misspellings happen to spell (leat, suttle)."""
    irregular_bases = {(base, letter) for pairs in irregular.values() for letter, base in pairs}
    out = set()
    for w in wider - words:
        if w[0].isupper():
            out.add(w)
            continue
        for n in range(3, len(w)):
            stem_start = w[:n]
            for stem in (stem_start, stem_start + 'e', stem_start + 'y'):
                if stem not in words or stem == w:
                    continue
                for cls in pos.get(stem) or verb_by_forms(stem, wider, rules):
                    if (stem, cls) in irregular_bases:
                        continue
                    doubles = re.search('[^aeiou][aeiou][^aeiouwxy]$', stem) is not None
                    for flag in REGULAR_FLAGS.get(cls, ''):
                        if doubles and flag in 'DG':
                            continue
                        rule = apply_flag(rules, stem, flag)
                        if rule is not None and stem[:len(stem) - len(rule[0])] + rule[1] == w:
                            out.add(w)
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--out', required=True)
    p.add_argument('--aff', default='/usr/share/hunspell/en_US.aff')
    p.add_argument('--dic', default='/usr/share/hunspell/en_US.dic')
    p.add_argument('--wordnet', default='/usr/share/wordnet')
    p.add_argument('--size', default='', choices=sorted(LIST_SIZES),
                   help='the word lists: wamerican/wbritish (default), or their -large, -huge '
                        'or -insane lists')
    p.add_argument('--wider', default='', choices=sorted(LIST_SIZES),
                   help='a larger size whose lists add their names and the regular '
                        'inflections of the lists\' words')
    p.add_argument('--american')
    p.add_argument('--british')
    p.add_argument('--american-names', default='/usr/share/dict/american-english',
                   help="the list whose names stay names though they spell the other "
                        "dialect's word with a capital (Grey)")
    p.add_argument('--british-names', default='/usr/share/dict/british-english')
    p.add_argument('--american-default', default='/usr/share/dict/american-english',
                   help='the list at its default size: the larger lists\' words past it that '
                        'are a usual slip for one of its words are left out')
    p.add_argument('--british-default', default='/usr/share/dict/british-english')
    p.add_argument('--american-common', default='/usr/share/dict/american-english-small')
    p.add_argument('--british-common', default='/usr/share/dict/british-english-small')
    p.add_argument('--british-aff', default='/usr/share/hunspell/en_GB.aff',
                   help="the British dictionary, whose words are British spellings")
    p.add_argument('--british-dic', default='/usr/share/hunspell/en_GB.dic')
    p.add_argument('--abbreviations', default='/usr/share/hunspell/en_GB.dic',
                   help='a Hunspell dictionary listing abbreviations with their full stops')
    p.add_argument('--marks', help="SCOWL's word lists by spelling (Debian's scowl: "
                   '/usr/share/dict/scowl): the dialect forms are the words they mark, not '
                   'the difference of the two lists')
    args = p.parse_args()
    suffix = '-' + args.size if args.size else ''
    args.american = args.american or '/usr/share/dict/american-english' + suffix
    args.british = args.british or '/usr/share/dict/british-english' + suffix

    rules, args.prefixes, args.cross = parse_affixes(args.aff)
    entries = parse_dic(args.dic)
    pos, irregular = wordnet(args.wordnet)
    american, british = dialect_words(args.american), dialect_words(args.british)
    # The names of each dialect's own list at its default size.
    args.own_names = {d: {w for w in dialect_words(path) if w[0].isupper()}
                      for d, path in (('us', args.american_names), ('uk', args.british_names))
                      if os.path.exists(path)}
    for d, words in (('us', american), ('uk', british)):
        args.own_names.setdefault(d, {w for w in words if w[0].isupper()})
    if args.wider:
        american |= widened(american, dialect_words(
            '/usr/share/dict/american-english-' + args.wider), pos, rules, irregular)
        british |= widened(british, dialect_words(
            '/usr/share/dict/british-english-' + args.wider), pos, rules, irregular)
    # The marks cover every word the lists may hold.
    marks_size = max(LIST_SIZES[args.size], LIST_SIZES[args.wider or ''])
    # Each dialect's own dictionary: the uncommon-variant cut leaves its words (pernickety,
    # untravelled in en_GB), the slip rule those it spells otherwise than the other's.
    flags_of = {}
    for word, flags in entries:
        flags_of[word] = flags_of.get(word, '') + flags
    dictionaries = {'us': hunspell_words(args.aff, args.dic),
                    'uk': hunspell_words(args.british_aff, args.british_dic)}
    if args.size or args.wider:
        lists = {'us': american, 'uk': british}
        for d, default in (('us', args.american_default), ('uk', args.british_default)):
            if os.path.exists(default):
                own = own_marked_words(args.marks, marks_size, d) if args.marks else set()
                default_words = dialect_words(default)
                kept = inflections_of(default_words, lists[d], pos, rules, irregular, flags_of,
                                      dictionaries['us'])
                # The dictionaries differ by more than spellings (rare words one of them
                # has): only the pairs SCOWL marks as the dialect's variants.
                if args.marks:
                    other = dictionaries['uk' if d == 'us' else 'us']
                    own |= dialect_spellings(dictionaries[d], other) & \
                        variant_words(args.marks, marks_size, d)
                lists[d] = without_slips(lists[d], default_words, own, kept)
        american, british = lists['us'], lists['uk']
    # The contractions of en_GB.dic that are words of English on their own, by what the other
    # sources know: the lists, en_US.dic, WordNet and SCOWL's lists of contractions.
    listed_contractions = marked_words(args.marks, 'english', marks_size,
                                       kind='contractions') if args.marks else set()
    args.contractions = contractions(dictionaries['uk'], american | british | dictionaries['us'] |
                                     set(pos) | listed_contractions)
    # Loanwords written with their accents (résumé, crème) that the word lists lack: both
    # dialects write them so, as the British dictionary lists them.
    accented = {w for w in dictionaries['uk'] if any(ord(c) > 0x7F for c in w)}
    american, british = american | accented, british | accented
    # Those with a letter the alphabet lacks (naïve, façade), and the word lists' (château).
    loanwords = hunspell_words(args.british_aff, args.british_dic, loanword)
    for path in (args.american, args.british):
        loanwords |= {w for w in read_lines(path) if loanword(w)}
    possessives = {'us': dialect_possessives(args.american),
                   'uk': dialect_possessives(args.british)}
    marks = dialect_forms(dictionaries, args.marks, marks_size) if args.marks else None
    if args.marks and marks is None:
        print('no dialect marks in %s' % args.marks, file=sys.stderr)
        return 1
    # One code assignment for both dialects, from the whole dictionary.
    all_lemmas, _, _ = classify(entries, rules, pos, irregular)
    codes = assign_codes(all_lemmas)
    common = {'us': args.american_common, 'uk': args.british_common}
    uncommon = uncommon_variants(args.marks, marks_size) if marks else None
    defaults = {'us': args.american_default, 'uk': args.british_default}
    for dialect, own, other, theirs in (('uk', british, american, 'us'),
                                        ('us', american, british, 'uk')):
        listed = own
        if uncommon is not None:
            own = without_uncommon(own, uncommon[dialect], dictionaries, dialect, pos, rules,
                                   irregular, flags_of)
        foreign = spelled = None
        if marks:
            # The other dialect's common words (its default list) that this dialect's list,
            # dictionary and marks lack are its spellings too, when one of the changes that
            # part the dialects makes them a word of this dialect (donut in wamerican:
            # doughnut): SCOWL marks some as variants only.
            words = own | dictionaries[dialect]
            listed_only = respelled(
                {w for w in dialect_words(defaults[theirs]) if w[:1].islower()} - listed -
                dictionaries[dialect] - own_marked_words(args.marks, marks_size, dialect) -
                variant_words(args.marks, marks_size, dialect) - marks[dialect],
                words - marks[dialect]) if os.path.exists(defaults[theirs]) else set()
            foreign = marks[dialect] | listed_only
            spelled = spelled_otherwise(marks[dialect], args.marks, marks_size, dialect,
                                        words) | listed_only
        n = generate(args, dialect, own, other, entries, rules, pos, irregular, codes,
                     possessives[dialect], common_words(common[dialect]), foreign, loanwords,
                     spelled)
        print('%s: %d main lines' % (dialect, n))
    return 0


if __name__ == '__main__':
    sys.exit(main())
