"""Seeds of the platform library's fuzz targets: BSER records, the IPC server's requests,
UTF-8 texts, paths."""
from fuzz_seeds.formats import BSER_BLOCK, bser, bser_entry, le32
from fuzz_seeds.registry import dictionary, seeds

TEXT = 'platform/text'
SYSTEM = 'platform/system'
IPC = 'platform/ipc'

BSER_WORDS = ['BSER', b'\x08\x00\x00\x00', '_msgName', 'blk', 'deep', b'\x03', b'\x04', b'\x0a',
              b'\x0b', b'\x14', b'\xff\xff\xff\x7f', b'\x00\x00\x00\x80']


@seeds(IPC, 'platform_bser_fuzz')
def bser_records():
    # The first byte gives the length of a key of the input's own, which follows; then the
    # record. The target reads "a", "_msgName", "blk.x", "blk.deep.y" and that key.
    def keyed(key, record):
        return bytes([len(key)]) + key + record
    every_kind = bser(('a', 7), ('_msgName', 'getVersion'), ('i64', ('i64', -2)),
                      ('bin', b'\x00\x01\x02'), ('blk', [('x', 1), ('deep', [('y', 'z')])]))
    # Entries whose lengths disagree with their values or with the record.
    short_int = b'BSER' + le32(8) + bser_entry(3, 'a', b'\x01\x02')
    past_end = b'BSER' + le32(8) + b'\x0b' + le32(0x7FFFFFFF) + b'\x01a\0x\0'
    unterminated = b'BSER' + le32(8) + bser_entry(11, 'a', b'no zero')
    block_past = b'BSER' + le32(8) + bser_entry(BSER_BLOCK, 'blk', bser_entry(3, 'x', b'')[:5])
    return {
        'every-kind': keyed(b'i64', every_kind),
        'binary-key': keyed(b'bin', every_kind),
        'long-text': keyed(b'', bser(('a', 'x' * 40), ('_msgName', 'y' * 300))),
        'short-int': keyed(b'', short_int),
        'past-end': keyed(b'', past_end),
        'unterminated': keyed(b'a', unterminated),
        'block-past-end': keyed(b'', block_past),
        'header-long': keyed(b'', b'BSER' + le32(12) + b'\0\0\0\0' + bser_entry(3, 'a', le32(1))),
        'dotted-names': keyed(b'a.b', bser(('a', [('b', [('c', 1)])]), ('', 2))),
    }


@dictionary(IPC, 'platform_bser_fuzz')
def bser_words():
    return BSER_WORDS + ['blk.x', 'blk.deep.y', 'x', 'y', 'a', '.']


@dictionary(IPC, 'platform_ipc_request_fuzz')
def ipc_request_words():
    return BSER_WORDS + ['request', 'ping', 'BrevHost.1', b'\x64\x00\x00\x00', b'\x01\x00\x00\x00',
                         b'\x02\x00\x00\x00']


@dictionary(IPC, 'platform_ipc_reply_fuzz')
def ipc_reply_words():
    return ['BSER', b'\x08\x00\x00\x00', b'\x09\x00\x00\x00', b'\x00\x00\x00\x00',
            b'\xff\xff\xff\xff', b'\xff\xff\xff\x7f']


@seeds(TEXT, 'platform_text_utf8_fuzz')
def utf8_texts():
    return {
        'french': 'Caf\u00e9 cr\u00e8me, \u0153uvre \u00e0 l\u2019\u00e9t\u00e9 \u20ac'.encode(),
        'four-bytes': '\U0001F600 \U00010000 \U0010FFFF'.encode(),
        'overlong': b'\xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf',
        'surrogates': b'\xed\xa0\x80\xed\xbf\xbf',
        'cut': b'abc\xe2\x82',
        'past-range': b'\xf4\x90\x80\x80 \xf5\x80\x80\x80 \xff\xfe',
        'zero-inside': b'a\x00\xc3\xa9',
        'cp1252-only': 'Z\u017e \u0153 \u2030 \u0178 \u00ff'.encode(),
    }


@seeds(SYSTEM, 'sys_path_fuzz')
def paths():
    return {
        'drive': b'C:\\Program Files\\Brevoran\\BrevoranMenu.exe',
        'unc': b'\\\\serveur\\partage\\dossier\\fichier.txt',
        'posix': b'/home/u/Documents/lettre.txt',
        'dots': b'C:\\a\\.\\b\\..\\..\\..\\c\\',
        'relative': b'dossier\\sous\\..\\f',
        'rooted': b'\\un\\deux\\trois\\',
        'long': b'C:\\' + b'x' * 200 + b'\\' + b'y' * 120,
        'user-dirs': b'XDG_DOCUMENTS_DIR="$HOME/Mes documents"\nXDG_DESKTOP_DIR="/abs"',
        'drive-map': b'C=/srv/c;D=/srv/d;\\\\s\\sh=/mnt/sh;c=/again',
        'decorated': b'_FocusDoc0@8',
        'accents': 'C:\\\u00e9t\u00e9\\caf\u00e9.txt'.encode(),
    }


@dictionary(SYSTEM, 'sys_path_fuzz')
def path_words():
    return ['C:', 'Z:\\', '\\\\', '\\..', '\\.', '/..', 'XDG_DOCUMENTS_DIR="', '$HOME/', '";',
            'C=/', ';', '@16', '_', '\\\\?\\', 'UNC\\']
