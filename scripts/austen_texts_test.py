#!/usr/bin/env python3
"""Tests of scripts/austen_texts.py: the R serialisation reader on hand-made data (both header
versions, a missing string, a named list, a reference to a symbol), and the novels of the
installed r-cran-janeaustenr when it is there.

    austen_texts_test.py <scripts folder>
"""
import gzip
import os
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

austen = None


def i32(*values):
    return b''.join(struct.pack('>i', v) for v in values)


def charsxp(text):
    if text is None:
        return i32(9, -1)
    data = text.encode('utf-8')
    return i32(0x40009, len(data)) + data


def strsxp(*texts):
    return i32(16, len(texts)) + b''.join(charsxp(t) for t in texts)


def header(version):
    out = b'X\n' + i32(version, 0x40201, 0x30500 if version == 3 else 0x20300)
    if version == 3:
        out += i32(5) + b'UTF-8'
    return out


def named_list(items):
    """A VECSXP with a names attribute: a pairlist whose tag is the symbol "names"."""
    body = i32(19 | (1 << 9), len(items)) + b''.join(v for _, v in items)
    names = strsxp(*[n for n, _ in items])
    attr = i32(2 | (1 << 10)) + i32(1) + charsxp('names') + names + i32(254)
    return body + attr


class ReaderTest(unittest.TestCase):
    def test_character_vectors_in_both_versions(self):
        for version in (2, 3):
            value = austen.Reader(header(version) + strsxp('It is a truth', None, 'é')).item()
            self.assertEqual(value, ['It is a truth', None, 'é'], version)

    def test_named_list_and_symbol_reference(self):
        # Two attributes pairlists, the second naming "names" through a reference to the
        # symbol the first one made.
        first = named_list([('a', strsxp('x'))])
        data = header(3) + i32(19, 2) + first + (
            i32(19 | (1 << 9), 1) + strsxp('y') +
            i32(2 | (1 << 10)) + i32(255 | (1 << 8)) + strsxp('b') + i32(254))
        value = austen.Reader(data).item()
        self.assertEqual(value[0].get('a'), ['x'])
        self.assertEqual(value[1].get('b'), ['y'])

    def test_damaged_data_is_refused(self):
        with self.assertRaises(ValueError):
            austen.Reader(b'A\n' + i32(3)).item()
        with self.assertRaises(ValueError):
            austen.Reader(header(2) + i32(16, 1) + i32(9, 50) + b'short').item()
        with self.assertRaises(ValueError):
            austen.Reader(header(2) + i32(25)).item()  # a type this reader does not know

    def test_lazy_load_database(self):
        # An index naming one object, and the object: its length, then a zlib block.
        folder = tempfile.mkdtemp(prefix='austen-')
        self.addCleanup(shutil.rmtree, folder, True)
        obj = header(2) + strsxp('CHAPTER 1', '', 'It is a truth universally acknowledged')
        block = struct.pack('>I', len(obj)) + zlib.compress(obj)
        with open(os.path.join(folder, 'Rdata.rdb'), 'wb') as f:
            f.write(b'\0' * 7 + block)
        index = header(2) + named_list([
            ('variables', named_list([('novel', i32(13, 2, 7, len(block)))]))])
        with open(os.path.join(folder, 'Rdata.rdx'), 'wb') as f:
            f.write(gzip.compress(index))
        texts = austen.novels(['novel'], os.path.join(folder, 'Rdata'))
        self.assertEqual(texts['novel'][2], 'It is a truth universally acknowledged')
        with self.assertRaises(KeyError):
            austen.novels(['missing'], os.path.join(folder, 'Rdata'))


@unittest.skipUnless(os.path.exists('/usr/lib/R/site-library/janeaustenr/data/Rdata.rdx'),
                     'r-cran-janeaustenr is not installed (scripts/setup.sh)')
class InstalledNovelsTest(unittest.TestCase):
    def test_the_two_novels_read_whole(self):
        texts = austen.novels(['prideprejudice', 'sensesensibility'])
        pride, sense = texts['prideprejudice'], texts['sensesensibility']
        self.assertEqual(pride[0], 'PRIDE AND PREJUDICE')
        self.assertEqual(sense[0], 'SENSE AND SENSIBILITY')
        self.assertGreater(len(pride), 12000)
        self.assertGreater(len(sense), 12000)
        self.assertIn('It is a truth universally acknowledged, that a single man in possession',
                      pride)


if __name__ == '__main__':
    sys.path.insert(0, sys.argv[1])
    import austen_texts as austen  # noqa: E402
    unittest.main(argv=sys.argv[:1])
