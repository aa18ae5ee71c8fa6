#!/usr/bin/env python3
"""Tests of scripts/gen_english_lexicon.py on small hand-made inputs in the layout of the
Debian packages (testdata/generator: en.aff/en.dic, wordnet/, american, british, en_GB.dic).

    gen_english_lexicon_test.py <generator> <testdata/generator>

The expected output lives in testdata/generator/expected (it is also the lexicon builder's
fixture); to refresh it after a deliberate change, run the generator with
--out testdata/generator/expected and review the difference.
"""
import filecmp
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR = DATA = None


def load_generator():
    spec = importlib.util.spec_from_file_location('gen_english_lexicon', GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# Words of the larger lists that are a usual slip for a word of the default list: a letter left
# out or added, two letters swapped, a vowel for another.
SLIPS = ['stoped', 'hights', 'entires', 'cheeper']
# Words of the larger lists that are none: a hyphen more, an ending more (an inflection), a
# changed first letter, a word too short to tell, a word near no other. Or that are kept all
# the same: a name, the last part of compounds (hearted, heated).
NO_SLIPS = ['warm-hearted', 'mortifications', 'desponding', 'ser', 'superadded', 'Georgiana',
            'hearted']


# Words of the default lists: their dictionary line (None when the dictionary lacks them), the
# word and a default word near its forms; WordNet knows tier, curate and roster as nouns only,
# as it does the real ones, so that only the lists give their verb forms. Words of the larger
# lists made on them or near them: (word, kept in the US lexicon, kept in the UK one). A form the affix rules make of a default
# word stays though it is one slip from another default word (tiered, tired); not the -ed of a
# verb whose doubled form the lists hold (stoped: stopped), nor a form the rules would make of
# a word with irregular forms (embargos: embargoes) or that its flags do not give (entires).
DEFAULT_WORDS = [('tier/D', 'tier', 'tired'), ('curate/GDS', 'curate', 'crated'),
                 ('roster/GS', 'roster', 'roistering'), (None, 'stop', 'stopped'),
                 ('entire', 'entire', 'entries'), (None, 'embargo', 'embargoes')]
LARGER_WORDS = [('tiered', True, True), ('curated', True, True), ('rostering', True, True),
                ('stoped', False, False), ('entires', False, False),
                ('embargos', False, False),
                # The British dictionary's spellings of words the American spells otherwise
                # stay British; a word both dictionaries have beside a like one does not.
                ('pernickety', False, True), ('untravelled', False, True),
                ('homogenous', False, False),
                # The plural of a word that stays (British rainforest) stays with it.
                ('rainforests', False, True)]


def known_words(out, dialect):
    words = set()
    for name in ('main.lex', 'alternative.lex'):
        with open(os.path.join(out, dialect, name), encoding='cp1252') as f:
            words |= {l.split(' ')[0] for l in f.read().splitlines()}
    return words


# Words SCOWL marks as American only, by what the British lexicon makes of them: 'variant', an
# American spelling of a word British spells otherwise (BRITISH_SPELLINGS), whatever its class
# and though the affix rules make it of a word both write alike (fib/R: fiber; age/G: aging;
# practice/D: practiced; travel/R: traveler); 'both', a word the British dictionary has too,
# no other spelling of a British word (borage; naught beside nought); 'none', a word with no
# British spelling that the British dictionary lacks (cyme): neither a word nor a variant.
OTHER_WORDS = [('fiber', 'variant'), ('aging', 'variant'), ('practiced', 'variant'),
               ('traveler', 'variant'), ('naught', 'both'), ('borage', 'both'),
               ('cyme', 'none')]
OTHER_WORD_LINES = ['fib/R', 'age/G', 'practice/D', 'naught', 'borage', 'cyme']
BRITISH_SPELLINGS = ['fibre', 'ageing', 'practised', 'traveller', 'nought']


# Spellings of one word that SCOWL marks on one side only, or as a variant only, and words of
# SCOWL's -ize list. seizer, marked American and -ize (SCOWL pairs it with seiser, a word of the
# law's seise), is made of seize, which every spelling writes with z: no -ize spelling, a word
# of both as en_GB.dic has it. realize is one. The American ax, thruway and groveled, the British
# micrometre, chequed and grovelled have a partner the other dialect writes (axe, throughway,
# grovelled; micrometer, checked, groveled), marked or not; en_US.dic has grovelled, an American
# uncommon variant. donut is no dialect's in the marks, but American's common list has it and
# the British lists have doughnut. jor, in the American common list too, spells no British word
# (jour is none of its spellings).
DIALECT_PAIRS = {
    'en.dic': ['seize/GDS', 'seizer', 'realize/GDS', 'grovel/GDS', 'grovelled', 'groveled',
               'micrometer', 'check/GDS', 'axe', 'doughnut'],
    'en_GB.dic': ['seizer', 'realize', 'realise'],
    'marks/english-words.35': ['seize', 'axe', 'doughnut', 'micrometer', 'check', 'checked'],
    'marks/american-words.10': ['seizer', 'realize', 'groveled', 'ax', 'thruway'],
    'marks/british-words.10': ['seiser', 'realise', 'grovelled', 'micrometre', 'chequed',
                               'throughway'],
    'marks/british_z-words.10': ['seizer', 'realize', 'grovelled', 'micrometre', 'chequed',
                                 'throughway'],
    'marks/variant_2-words.35': ['grovelled'],
    'american': ['seize', 'seizer', 'realize', 'groveled', 'micrometer', 'checked', 'axe', 'ax',
                 'doughnut', 'donut', 'thruway'],
    'british': ['seize', 'seiser', 'realise', 'grovelled', 'micrometre', 'chequed', 'axe',
                'doughnut', 'throughway', 'jour'],
}
AMERICAN_COMMON = ['donut', 'jor']
# What each lexicon makes of these words: 'word', 'variant' (explained as the other dialect's
# spelling) or 'none'.
DIALECT_PAIR_WORDS = [('uk', 'seizer', 'word'), ('uk', 'realize', 'variant'),
                      ('uk', 'ax', 'variant'), ('uk', 'thruway', 'variant'),
                      ('uk', 'groveled', 'variant'), ('uk', 'donut', 'variant'),
                      ('uk', 'jor', 'none'), ('us', 'micrometre', 'variant'),
                      ('us', 'chequed', 'variant'), ('us', 'grovelled', 'variant'),
                      ('us', 'seiser', 'variant'), ('us', 'realise', 'variant'),
                      ('us', 'seizer', 'word'), ('us', 'groveled', 'word')]


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.out = tempfile.mkdtemp(prefix='lexgen-')

    def tearDown(self):
        shutil.rmtree(self.out)

    def run_generator(self, out):
        args = [sys.executable, GENERATOR, '--out', out,
                '--aff', os.path.join(DATA, 'en.aff'), '--dic', os.path.join(DATA, 'en.dic'),
                '--wordnet', os.path.join(DATA, 'wordnet'),
                '--american', os.path.join(DATA, 'american'),
                '--british', os.path.join(DATA, 'british'),
                '--abbreviations', os.path.join(DATA, 'en_GB.dic'),
                '--british-aff', os.path.join(DATA, 'en_GB.aff'),
                '--british-dic', os.path.join(DATA, 'en_GB.dic')]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)

    def lines(self, dialect, name):
        with open(os.path.join(self.out, dialect, name), encoding='cp1252') as f:
            return f.read().splitlines()

    def test_output_is_the_expected_one_and_the_same_every_run(self):
        self.run_generator(self.out)
        again = os.path.join(self.out, 'again')
        self.run_generator(again)
        expected = os.path.join(DATA, 'expected')
        for dialect in ('uk', 'us'):
            names = sorted(os.listdir(os.path.join(expected, dialect)))
            _, mismatch, errors = filecmp.cmpfiles(os.path.join(expected, dialect),
                                                   os.path.join(self.out, dialect), names,
                                                   shallow=False)
            self.assertEqual((mismatch, errors), ([], []), dialect)
            _, mismatch, errors = filecmp.cmpfiles(os.path.join(again, dialect),
                                                   os.path.join(self.out, dialect), names,
                                                   shallow=False)
            self.assertEqual((mismatch, errors), ([], []), dialect)

    def test_lemmas_are_coded_by_their_affix_classes(self):
        self.run_generator(self.out)
        main = self.lines('us', 'main.lex')
        self.assertEqual(main[0], 'BUILD:1')
        cases = [
            'walk /v002',         # -s -ed -ing: the most frequent verb pattern
            'make /r01\t/v003',   # make-s, mak-ing: stored without its "e"
            'carry /r01\t/v004',  # carr-ies, carr-ied, carr-ying: without its "y"
            'city /r01\t/n004',   # cit-ies
            'fox /n003',          # fox-es
            'happy /r01\t/a01',   # happ-ier, happ-iest
            'quick /a00 /r01',    # quick-er, quick-est, and the adverb quickly derived
            # Irregular forms of the exception files: mice through the paradigm of mouse (the
            # stem m, the lemma's ending ouse; the paradigm's sub-code is the second code),
            # sang alone, as its lemma has no line.
            'mouse /r17\t/b',
            'sang /r20\t/b',
            'Paris /np',          # capitalised: a proper name
            'caf\xe9 /n002',      # Windows-1252
        ]
        for line in cases:
            self.assertIn(line, main)
        # quickly comes from quick's derivation, not a second adverb line; words with
        # characters outside the alphabet (digits) are left out.
        self.assertNotIn('quickly /b', main)
        # went shares no letter with go: the reference list gives its lemma (the builder
        # stores it), with the selector of an inflected form.
        self.assertFalse([l for l in main if l.startswith('went ')])
        self.assertEqual(self.lines('us', 'reference_forms.txt'), ['went\tgo\t16'])
        self.assertFalse([l for l in main if l.startswith('x2y')])
        self.assertEqual(self.lines('us', 'case.txt'),
                         ['Capt.', 'Paris', 'Ph.D.', 'Sub-Lt.', 'U.S.'])

    def test_each_dialect_has_the_others_spellings_as_variants(self):
        self.run_generator(self.out)
        uk, us = self.lines('uk', 'main.lex'), self.lines('us', 'main.lex')
        self.assertIn('colour /n002', uk)  # takes color's classes
        self.assertFalse([l for l in uk if l.startswith('color ')])
        self.assertIn('color /v002', us)
        self.assertEqual(self.lines('uk', 'variant.lex'), ['color /n', 'colors /n'])
        self.assertEqual(self.lines('us', 'variant.lex'), ['colour /n', 'colours /n'])

    def run_with_marks(self, hash_seed=None):
        """The generator on a dictionary and lists that meet the dialect marks' cases: the
        general lists hold a spelling of the other dialect (travelling in the American one),
        prized is marked American (prize, to lever: British prise) but is also prize's past,
        the American dictionary has a word spelled as a British word with a capital
        (Coloured) and a name of its default list spelled so (Grey), and both
        lists hold an uncommon variant that SCOWL marks (accidently)."""
        data = os.path.join(self.out, 'data')
        marks = os.path.join(data, 'marks')
        os.makedirs(marks)
        files = {
            'en.dic': ['6', 'color/GDSM', 'prize/GDS', 'travel/GDSR', 'walk/GDS', 'Coloured',
                       'Grey'] + [line for line, _, _ in DEFAULT_WORDS if line] +
                      ['persnickety', 'untraveled', 'homogeneous'] + OTHER_WORD_LINES,
            # The British dictionary: its own spellings of words the American spells otherwise
            # (pernickety, untravelled), and a word both have (homogeneous) beside a rare one.
            'en_GB.aff': ['SET UTF-8'],
            'en_GB.dic': ['4', 'pernickety', 'untravelled', 'homogeneous', 'homogenous',
                          'prized'] + [w for w, kind in OTHER_WORDS if kind == 'both'],
            # The names of the default lists: Grey is one, Coloured is not.
            'names': ['Grey', 'walk'],
            'american': ['color', 'colored', 'prize', 'prized', 'travel', 'traveled',
                         'travelling', 'walk', 'walked', 'Coloured', 'accidently', 'misspelt',
                         'Grey'],
            'british': ['colour', 'coloured', 'prize', 'prise', 'prised', 'travel',
                        'travelled', 'travelling', 'walk', 'walked', 'Coloured', 'accidently',
                        'misspelt', 'dreamt'],
            'marks/american-words.10': ['color', 'colored', 'prized', 'traveled', 'traveling',
                                        'gray', 'dreamed'] + [w for w, _ in OTHER_WORDS],
            'marks/british-words.10': ['colour', 'coloured', 'prised', 'travelled',
                                       'travelling', 'dreamt', 'dreamed', 'grey'] +
            BRITISH_SPELLINGS,
            'marks/british_z-words.10': ['colour', 'coloured', 'travelled', 'travelling'],
            # Uncommon variants; a word marked as the dialect's own stays (dreamt).
            'marks/variant_2-words.70': ['accidently'],
            'marks/british_variant_2-words.70': ['accidently', 'dreamt'],
            'marks/variant_2-words.35': ['misspelt'],
            'marks/british_variant_2-words.35': ['misspelt'],
            # Past the chosen size: not taken.
            'marks/american-words.95': ['walked'],
        }
        # The default lists, and words of the larger lists past them (see
        # test_larger_lists_leave_out_slips_for_common_words).
        files['british-default'] = ['stopped', 'stopedo', 'heights', 'entries', 'cheaper', 'Georgina',
                                    'warmhearted', 'mortification', 'responding', 'seer',
                                    'heated', 'kind', 'kindhearted', 'good', 'goodhearted',
                                    'accessories', 'heroes', 'heros', 'quitted', 'quit']
        files['american-default'] = files['british-default']
        files['british-default'] += [w for _, w, _ in DEFAULT_WORDS] + \
            [near for _, _, near in DEFAULT_WORDS] + \
            ['persnickety', 'unravelled', 'homogeneous', 'rainforest']
        for name in ('american', 'british'):
            files[name] += SLIPS + NO_SLIPS + ['heroes', 'heros', 'quitted', 'quit'] + \
                [w for _, w, _ in DEFAULT_WORDS] + \
                [w for w, _, _ in LARGER_WORDS] + ['rainforest']
        files['british'].append('accessorise')
        files['marks/british-words.70'] = ['accessorise']
        files['american'] += [w for w, _ in OTHER_WORDS] + ['fib', 'age', 'practice']
        files['british'] += BRITISH_SPELLINGS + [w for w, kind in OTHER_WORDS if kind == 'both'] + \
            ['fib', 'age', 'practice']
        files['marks/variant_2-words.35'] += ['heros', 'quitted', 'rainforest']
        files['marks/british_variant_2-words.35'] += ['heros', 'quitted', 'rainforest']
        # Variants of the larger sizes: a dialect's own spellings among them (pernickety,
        # untravelled), a rare word (homogenous) and a plural of a word that stays in British
        # (rainforests).
        files['marks/variant_2-words.55'] = ['pernickety', 'untravelled', 'homogenous',
                                             'rainforests']
        files['marks/british_variant_2-words.55'] = files['marks/variant_2-words.55']
        for name, lines in DIALECT_PAIRS.items():
            files[name] = files.get(name, []) + lines
        files['american-default'] = files['american-default'] + AMERICAN_COMMON
        for name, lines in files.items():
            with open(os.path.join(data, name), 'w', encoding='utf-8') as f:
                f.write('\n'.join(lines) + '\n')
        out = os.path.join(self.out, 'marked')
        subprocess.run([sys.executable, GENERATOR, '--out', out,
                        '--aff', os.path.join(DATA, 'en.aff'),
                        '--dic', os.path.join(data, 'en.dic'),
                        '--wordnet', os.path.join(DATA, 'wordnet'),
                        '--american', os.path.join(data, 'american'),
                        '--british', os.path.join(data, 'british'), '--marks', marks,
                        '--british-aff', os.path.join(data, 'en_GB.aff'),
                        '--british-dic', os.path.join(data, 'en_GB.dic'),
                        '--size', 'large', '--american-names', os.path.join(data, 'names'),
                        '--british-names', os.path.join(data, 'names'),
                        '--american-default', os.path.join(data, 'american-default'),
                        '--british-default', os.path.join(data, 'british-default')],
                       check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, PYTHONHASHSEED=str(hash_seed))
                       if hash_seed is not None else None)
        return out

    def test_dialect_forms_are_the_marked_ones(self):
        out = self.run_with_marks()

        def lines(dialect, name):
            with open(os.path.join(out, dialect, name), encoding='cp1252') as f:
                return f.read().splitlines()

        def words(dialect, name):
            return {l.split(' ')[0] for l in lines(dialect, name)}

        # Each lexicon's variants are the other spelling's marked words; prized, also the past
        # of a word both write alike (the British dictionary has it), is none of them, and
        # walked is marked past the size.
        def pairs(dialect):
            return {w for d, w, kind in DIALECT_PAIR_WORDS if d == dialect and kind == 'variant'}
        self.assertEqual(words('uk', 'variant.lex'),
                         {'color', 'colored', 'traveled', 'traveling', 'gray'} |
                         {w for w, kind in OTHER_WORDS if kind == 'variant'} | pairs('uk'))
        self.assertEqual(words('us', 'variant.lex'),
                         {'colour', 'coloured', 'dreamt', 'grey', 'prised', 'travelled',
                          'travelling', 'nought', 'throughway'} | set(BRITISH_SPELLINGS) |
                         pairs('us'))
        # accessorise, marked British, has no American spelling in the marks: no variant.
        self.assertNotIn('accessorise', known_words(out, 'us'))
        # The US lexicon has travelling only as a variant, though its general list holds it;
        # no name stands for the British coloured.
        us_main = lines('us', 'main.lex')
        self.assertFalse([l for l in us_main if l.split(' ')[0] in ('travelling', 'Coloured')])
        self.assertIn('Coloured', words('uk', 'main.lex'))
        self.assertIn('Grey', words('us', 'main.lex'))  # a name of the American list
        # prize keeps its past in both lexicons: the same line and the same endings.
        prize = [l for l in us_main if l.startswith('prize ')]
        self.assertEqual(len(prize), 1)
        self.assertIn(prize[0], lines('uk', 'main.lex'))
        self.assertEqual([l for l in lines('uk', 'termination.lex') if prize[0].split('/')[-1]
                          in l],
                         [l for l in lines('us', 'termination.lex') if prize[0].split('/')[-1]
                          in l])
        # SCOWL's uncommon variants are no words of either lexicon.
        for dialect in ('uk', 'us'):
            known = words(dialect, 'main.lex') | words(dialect, 'alternative.lex')
            self.assertNotIn('accidently', known)
            # American leaves out every uncommon variant; British only the larger sizes'.
            self.assertEqual('misspelt' in known, dialect == 'uk')
        self.assertIn('dreamt', words('uk', 'main.lex'))
        # travel takes each dialect's past.
        self.assertNotIn('traveled', words('uk', 'main.lex'))

    def test_only_a_spelling_of_a_word_spelled_otherwise_is_the_other_dialects(self):
        out = self.run_with_marks()
        uk = known_words(out, 'uk')
        with open(os.path.join(out, 'uk', 'variant.lex'), encoding='cp1252') as f:
            variants = {l.split(' ')[0] for l in f.read().splitlines()}
        for word, kind in OTHER_WORDS:
            self.assertEqual((word in uk, word in variants),
                             {'variant': (False, True), 'both': (True, False),
                              'none': (False, False)}[kind], word)

    def test_spellings_of_a_word_the_other_dialect_writes_otherwise(self):
        out = self.run_with_marks()
        for dialect, word, kind in DIALECT_PAIR_WORDS:
            with open(os.path.join(out, dialect, 'variant.lex'), encoding='cp1252') as f:
                variants = {l.split(' ')[0] for l in f.read().splitlines()}
            self.assertEqual((word in known_words(out, dialect), word in variants),
                             {'word': (True, False), 'variant': (False, True),
                              'none': (False, False)}[kind], (dialect, word))

    def test_the_module_knows_the_changes_that_part_the_dialects_as_the_generator_does(self):
        # The module suggests the other dialect's word through the same changes as the
        # generator pairs the spellings with: its table (error_explanations.cpp) must say the
        # same in its own notation of the letters around a change.
        gen = load_generator()
        contexts = {gen._CONSONANT: 'C', '[a-z]': 'L', '[aeiou]': 'V', '': '', gen._NOT_Y: 'K',
                    '[a-z]' + gen._NOT_Y: 'LK', '(?:s?$)': 's$', '(?:[sd]?$)': 'sd$',
                    '[aei]': 'aei', 'e': 'e', '$': '$'}
        expected = [(british, american, contexts[before], contexts[after])
                    for british, american, before, after in gen.DIALECT_CHANGES]
        source = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(GENERATOR))),
                              'modules', 'english', 'error_explanations.cpp')
        with open(source, encoding='utf-8') as f:
            text = f.read()
        table = re.search(r'kDialectChanges\[\] = \{(.*?)\n\};', text, re.S)
        self.assertIsNotNone(table, source)
        found = re.findall(r'\{"([^"]*)", "([^"]*)", "([^"]*)", "([^"]*)"\}', table.group(1))
        self.assertEqual(found, expected)
        length = re.search(r'kDialectChangeLength = (\d+);', text)
        self.assertEqual(int(length.group(1)), gen.CHANGE_LENGTH)

    def test_larger_lists_leave_out_slips_for_common_words(self):
        out = self.run_with_marks()
        for dialect in ('uk', 'us'):
            known = known_words(out, dialect)
            for word in SLIPS:
                self.assertNotIn(word, known, dialect)
            for word in NO_SLIPS:
                self.assertIn(word, known, dialect)
            # The uncommon variants of the default list's sizes stay British, though heros is
            # a slip for heroes: the rule is only for the words past the default list.
            for word in ('heros', 'quitted'):
                self.assertEqual(word in known, dialect == 'uk', (dialect, word))
        # A British spelling SCOWL marks stays, though it looks like a slip (accessories).
        self.assertIn('accessorise', known_words(out, 'uk'))

    def test_larger_lists_keep_forms_of_default_words_and_dialect_spellings(self):
        out = self.run_with_marks()
        known = {d: known_words(out, d) for d in ('us', 'uk')}
        for word, us, uk in LARGER_WORDS:
            self.assertEqual((word in known['us'], word in known['uk']), (us, uk), word)
        # Every form the affix rules make of a default word with flags, that the larger lists
        # hold, is kept, unless the lists hold it with the stem's last letter doubled.
        gen = load_generator()
        rules = gen.parse_aff(os.path.join(DATA, 'en.aff'))
        larger = {w for w, _, _ in LARGER_WORDS}
        default = {near for _, _, near in DEFAULT_WORDS}
        checked = set()
        for line, word, _ in DEFAULT_WORDS:
            if not line:
                continue
            for table in (gen.VERB_FORMS, gen.NOUN_FORMS, gen.ADJECTIVE_FORMS):
                for _, strip, add in gen.forms_of(rules, word, line.partition('/')[2], table):
                    form = word[:len(word) - len(strip)] + add
                    if form in larger and gen.doubled(word, form, add) not in default:
                        checked.add(form)
                        for dialect in ('us', 'uk'):
                            self.assertIn(form, known[dialect], dialect)
        self.assertEqual(checked, {'tiered', 'curated', 'rostering'})

    def test_slips_do_not_depend_on_the_order_of_a_set(self):
        # stoped is a letter short of two default words: stopped, which it is a slip for, and
        # stopedo, which it only begins. Whichever comes first, it is left out, and two runs
        # write the same bytes.
        outputs = []
        for seed in range(6):
            out = self.run_with_marks(hash_seed=seed)
            for dialect in ('uk', 'us'):
                self.assertNotIn('stoped', known_words(out, dialect), (seed, dialect))
            with open(os.path.join(out, 'uk', 'main.lex'), 'rb') as f:
                outputs.append(f.read())
            shutil.rmtree(os.path.join(self.out, 'data'))
            shutil.rmtree(out)
        self.assertEqual(len(set(outputs)), 1)

    def test_elided_words_contractions_and_accented_loanwords_of_the_british_dictionary(self):
        self.run_generator(self.out)
        for dialect in ('uk', 'us'):
            main = self.lines(dialect, 'main.lex')
            # The elided words: the British dictionary's ('gainst) and those it lacks ('em,
            # o', and today's 'cause, 'til, 'round, 'n'), written with their apostrophes.
            for word in ("'tis", "'twixt", "'gainst", "'twas", "'twill", "'em", "o'", "'cause",
                         "'til", "'round", "'course", "'bout", "'n'"):
                self.assertIn(word + ' /b', main, dialect)
            # Its contractions, which the word lists lack; not its names (D'Arcy), nor its
            # words that are none of English alone (see test_contractions_are_words_alone).
            for word in ("there'll", "there'd", "mightn't've"):
                self.assertIn(word + ' /b', main, dialect)
            for word in ("D'Arcy", "off'nce", "d'etat", "bull's-eye"):
                self.assertFalse([l for l in main if l.startswith(word + ' ')], (dialect, word))
            # Its accented loanwords and their forms, in both lexicons; those with a letter the
            # alphabet lacks (na\xefve) in accented.lex, for the alternative list, whose tables
            # give the extra letters of the alphabet's second line the capitals' codes.
            words = {l.split(' ')[0] for l in main}
            for word in ('r\xe9sum\xe9', 'r\xe9sum\xe9s', 'cr\xe8me'):
                self.assertIn(word, words, dialect)
            self.assertFalse([w for w in words if w.startswith('na')], dialect)
            self.assertEqual(self.lines(dialect, 'accented.lex'),
                             ['na\xefve /n', 'na\xefvely /b'])
            alphabet = self.lines(dialect, 'alphabet.txt')
            self.assertEqual(len(alphabet[0]), 63)
            self.assertTrue(alphabet[1].startswith('\xef\xe7\xe2\xe0'))
            self.assertLessEqual(len(alphabet[1]), 26)
            self.assertFalse(set(alphabet[0]) & set(alphabet[1]))

    def test_contractions_are_words_alone(self):
        gen = load_generator()
        known = {'there', 'this', 'might', "mightn't", 'can', "can't", 'dare', 'ski', 'cc',
                 'who', "e'er", "sou'wester", "rock'n'roll", 'offence', 'art', 'oeuvre', 'bull',
                 "bull's", 'eye', 'what', "what's", 'her', 'name', 'b', 'day'}
        cases = [
            # a word with a contraction's endings, one after the other
            ("there'll", True), ("this'd", True), ("mightn't've", True), ("can't've", True),
            ("daren't", True), ("ski'd", True), ("cc'ing", True),
            # a word another source knows, its plural, two such words joined
            ("rock'n'roll", True), ("sou'westers", True), ("whoe'er", True),
            # a word with a possessive or "is" in a part: the check takes its parts
            ("bull's-eye", False), ("what's-her-name", False),
            # French elisions, pieces of a phrase English borrows
            ("d'etat", False), ("d'art", False), ("d'oeuvre", False), ("j'adoube", False),
            # letters left out inside a word, that no other source knows
            ("off'nce", False), ("off'ns", False), ("offt'ns", False), ("b'day", False),
            # an ending after no word
            ("offt'll", False),
        ]
        kept = set(gen.contractions([w for w, _ in cases] + ["D'Arcy"], known))
        for word, alone in cases:
            self.assertEqual(word in kept, alone, word)
        self.assertNotIn("D'Arcy", kept)

    def test_termination_reference_and_ending_lists_follow_the_patterns(self):
        self.run_generator(self.out)
        termination = self.lines('us', 'termination.lex')
        # Form numbers: A base, B third person, C past, D participle, E -ing.
        for line in ('. /v002/FA', 's /v002/FB', 'ed /v002/FC', 'ed /v002/FD', 'ing /v002/FE',
                     'e /r01\t/v003/FA', 'ing /r01\t/v003/FE', 'ies /r01\t/n004/FF'):
            self.assertIn(line, termination)
        # Code 0x82 (v002) is "ic", the flag byte 0 "aa"; code 0x21 with v003 (0x94) "cbje".
        self.assertIn('icaaing /b', self.lines('us', 'reference.lex'))
        self.assertIn('cbjeing /b', self.lines('us', 'reference.lex'))
        # The bare form's line keeps a single inflection from shortening the bare word.
        self.assertIn('icaa. /b', self.lines('us', 'reference.lex'))
        self.assertIn('cbjee /b', self.lines('us', 'reference.lex'))
        ending = self.lines('us', 'ending.lex')
        self.assertIn('icab. /b', ending)     # the bare stem is form 1
        self.assertIn('icafing /b', ending)   # -ing is form 5
        # A stripped stem's endings end with its class code (v003, 0x94), by which its forms
        # are looked up: make's -ing apart from carry's (v004, 0x95).
        self.assertIn('cbafing /=0894', ending)
        self.assertIn('cbafying /=0895', ending)
        # The stripped letter by class code ('$': a sub-table of the code text, which also
        # lists the class codes for which the stem alone is no word: all of them).
        # Likewise the lemma ending of each irregular paradigm, mouse's after its stem m.
        self.assertEqual(self.lines('us', 'endings.term'),
                         ['y$ /r01\t/a01', 'y$ /r01\t/n004', 'e$ /r01\t/v003', 'y$ /r01\t/v004',
                          'ouse$ /r17\t/b'])
        self.assertIn('ice /r17\t/b/FF', termination)  # m + ice, the plural
        self.assertIn('. /r20\t/b/FC', termination)    # sang alone, its own past and participle
        # The paradigm's key (r17 = 0x31 "db", sub-code b = 0x08 "ai") and its one ending.
        self.assertIn('dbaiice /b', self.lines('us', 'reference.lex'))
        self.assertIn('21 03', self.lines('us', 'codeflags.txt'))  # restricted, sub-coded
        self.assertIn('31 03', self.lines('us', 'codeflags.txt'))  # irregular paradigms too
        self.assertIn('34 02', self.lines('us', 'codeflags.txt'))  # irregular forms alone
        self.assertIn('5F 08', self.lines('us', 'codeflags.txt'))  # marked

    def test_possessives_of_plurals_and_plurals_of_names(self):
        self.run_generator(self.out)
        for dialect in ('uk', 'us'):
            termination = self.lines(dialect, 'termination.lex')
            # cit-ies' beside cit-ies and cit-y's: the plural's possessive is a form of its own
            # (form G), as its records carry no noun code; m-ice's beside m-ice likewise.
            self.assertIn("ies' /r01\t/n004/FG", termination)
            self.assertIn("ies /r01\t/n004/FF", termination)
            self.assertIn("ice's /r17\t/b/FG", termination)
            # A regular plural needs none: the analysis takes dogs' through dogs' noun code.
            self.assertFalse([l for l in termination if l.startswith("s' ")])
            # Paris takes a plural, es after its s; no one-letter or all-capital names.
            main = self.lines(dialect, 'main.lex')
            self.assertIn('Parises /np', main)
            # Its capitals are a name's, which its code checks: the case list keeps Paris only.
            self.assertNotIn('Parises', self.lines(dialect, 'case.txt'))
            self.assertFalse([l for l in main if l.startswith('Pariss ')])

    def test_possessive_determiners_are_no_nouns(self):
        gen = load_generator()
        self.assertIn('their', gen.POSSESSIVE_DETERMINERS)
        self.assertEqual(gen.plural_possessive('ladies'), "ladies'")
        self.assertEqual(gen.plural_possessive('mice'), "mice's")
        self.assertIsNone(gen.name_plural('NASA', []))
        self.assertIsNone(gen.name_plural('J', []))
        self.assertEqual(gen.name_plural('Elton', []), 'Eltons')
        self.assertEqual(gen.name_plural('Lucas', []), 'Lucases')
        self.assertEqual(gen.name_plural('Kennedy', []), 'Kennedys')
        # A name whose flags give a plural keeps that one.
        self.assertIsNone(gen.name_plural('Smith', [(gen.FORM_PLURAL, '', 's')]))

    def test_abbreviations_with_their_full_stops(self):
        self.run_generator(self.out)
        for dialect in ('uk', 'us'):
            main = self.lines(dialect, 'main.lex')
            # Small letters are adverbs; capitals a name's (U.S., Capt.) or kept by the case
            # list (Ph.D.); a hyphen between parts (Sub-Lt.).
            for line in ('a.m. /b', 'e.g. /b', 'Capt. /np', 'U.S. /np', 'Ph.D. /n',
                         'Sub-Lt. /np'):
                self.assertIn(line, main)
            # Not words with digits or without a closing full stop, nor a line's comment.
            for word in ('e.coli', 'H.264', 'BFI'):
                self.assertFalse([l for l in main if l.startswith(word + ' ')], word)
            self.assertIn('Ph.D.', self.lines(dialect, 'case.txt'))
            self.assertIn('Capt.', self.lines(dialect, 'case.txt'))

    def test_wider_lists_add_names_and_regular_inflections_only(self):
        gen = load_generator()
        rules = gen.parse_aff(os.path.join(DATA, 'en.aff'))
        words = {'gaiety', 'superadd', 'walk', 'kind', 'build', 'stop', 'fox', 'half'}
        pos = {'gaiety': {'n'}, 'walk': {'v'}, 'kind': {'a'}, 'build': {'v'}, 'stop': {'v'},
               'fox': {'n'}, 'half': {'n'}}
        irregular = {'built': {('v', 'build')}, 'halves': {('n', 'half')}}
        wider = words | {'gaieties', 'superadded', 'superadding', 'walked', 'Bingley', 'leat',
                         'suttle', 'kinds', 'builded', 'stoped', 'foxs', 'foxes', 'halfs'}
        # superadd: no WordNet class, a verb by its two forms; kinds: kind is no noun; leat,
        # suttle: rare words of the larger list alone; builded, halfs: words with irregular
        # forms; stoped: stop may double its p; foxs: not as the rules make it.
        self.assertEqual(gen.widened(words, wider, pos, rules, irregular),
                         {'gaieties', 'superadded', 'superadding', 'walked', 'foxes', 'Bingley'})

    def test_irregular_plurals_the_rules_make_from_a_verb(self):
        gen = load_generator()
        L = gen.Lemma
        third, past, ing = gen.FORM_THIRD, gen.FORM_PAST, gen.FORM_ING
        plural, possessive = gen.FORM_PLURAL, gen.FORM_POSSESSIVE
        lemmas = [
            L('wive', 'v', 'e', ((third, 'es'), (past, 'ed'), (ing, 'ing'))),
            L('wife', 'n', '', ((possessive, "'s"),)),
            L('live', 'v', 'e', ((third, 'es'), (past, 'ed'), (ing, 'ing'))),
            L('life', 'n', '', ((possessive, "'s"),)),
            L('sole', 'n', '', ((plural, 's'), (possessive, "'s"))),
            L('sole', 'v', 'e', ((third, 'es'), (past, 'ed'), (ing, 'ing'))),
            L('sol', 'n', '', ((possessive, "'s"),)),
            L('believe', 'v', 'e', ((third, 'es'), (past, 'ed'), (ing, 'ing'))),
            L('belief', 'n', '', ((plural, 's'), (possessive, "'s"))),
            L('mouse', 'n', '', ((possessive, "'s"),)),
            L('be', 'v', '', ()),
        ]
        irregular = {'wives': {('n', 'wife')}, 'lives': {('n', 'life')},
                     'soles': {('n', 'sol'), ('n', 'sole')}, 'is': {('v', 'be')},
                     'mice': {('n', 'mouse')}, 'unknowns': {('n', 'unknown')}}
        words = {'wives', 'lives', 'soles', 'believes', 'is', 'mice', 'unknowns'}
        forms = gen.irregular_forms_of_dialect(words, irregular, [('mice', 'n')], lemmas)
        # (word, a form of the irregular forms as a noun's plural)
        cases = [('wives', True),      # the rules make it as wive's third person only
                 ('lives', True),      # likewise of live
                 ('soles', False),     # the rules make it as sole's plural: sol has none
                 ('believes', False),  # WordNet gives it no noun (beliefs)
                 ('unknowns', False),  # no word's form by the rules
                 ('mice', True)]       # the dictionary's entry, kept once
        for word, expected in cases:
            self.assertEqual(forms.count((word, 'n')), 1 if expected else 0, word)
        # is shares no first letter with be: an irregular form whatever makes it.
        self.assertIn(('is', 'v'), forms)
        # The noun's paradigm gives the plural and its possessive (wi-fe: wi-ves, wi-ves').
        paradigms = {(p.lemma, p.stem): p.endings
                     for p in gen.irregular_paradigms(lemmas, forms, irregular, set())}
        self.assertEqual(paradigms.get(('wife', 'wi')), ((plural, 'ves'), (possessive, "ves'")))
        self.assertEqual(paradigms.get(('life', 'li')), ((plural, 'ves'), (possessive, "ves'")))

    def test_hunspell_conditions(self):
        gen = load_generator()
        self.assertTrue(gen.condition_matches('city', '[^aeiou]y'))
        self.assertFalse(gen.condition_matches('day', '[^aeiou]y'))
        self.assertTrue(gen.condition_matches('fox', '[sxzh]'))
        self.assertTrue(gen.condition_matches('a', '.'))
        self.assertFalse(gen.condition_matches('y', 'ey'))
        self.assertEqual(gen.key_letters(0x82), 'ic')
        self.assertEqual(gen.key_letters(0xAF), 'kp')


if __name__ == '__main__':
    GENERATOR, DATA = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
