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
                '--abbreviations', os.path.join(DATA, 'en_GB.dic')]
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
