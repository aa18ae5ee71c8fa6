"""Seeds of the stand-ins' fuzz targets: the clipboard store, the engine's block files and
file headers, and the keywords of the text readers (profiles, RTF, HTML, the dictionary
store, the desktop registry's records)."""
import struct

from fuzz_seeds import rtf
from fuzz_seeds.adapters import html_words
from fuzz_seeds.formats import be32, html_format, utf16
from fuzz_seeds.registry import dictionary, seeds

WINSYS = 'standins/winsys'
ENGINE = 'standins/engine'
KERNEL = 'standins/kernel'
RICHEDIT = 'standins/richedit'
HTMLDOC = 'standins/htmldoc'
RESOURCES = 'standins/resources'


def clipboard_script(*blocks):
    """The clipboard harness's input: per block a format selector (0 text, 1 UTF-16 text,
    else the registered format 0xC000 + selector) and a length byte, then the bytes."""
    out = b''
    for selector, data in blocks:
        out += bytes([selector, len(data)]) + data
    return out


@seeds(WINSYS, 'winsys_clipboard_fuzzer')
def clipboard():
    TEXT, WIDE = 4, 5  # selectors that are 0 and 1 modulo 4
    return {
        'text': clipboard_script((TEXT, b'Caf\xe9 cr\xe8me \x80 \x9c\0')),
        'wide': clipboard_script((WIDE, utf16('Caf\u00e9 \u20ac \U0001F600\0'))),
        'both': clipboard_script((TEXT, b'texte\0'), (WIDE, utf16('texte\0'))),
        'unterminated': clipboard_script((TEXT, b'sans z\xe9ro')),
        'odd-wide': clipboard_script((WIDE, utf16('abc')[:-1])),
        'lone-surrogate': clipboard_script((WIDE, utf16('a') + b'\x00\xd8' + utf16('b\0'))),
        'registered': clipboard_script((0x06, html_format(b'<b>x</b>')[:200]),
                                       (0x07, b'\x01\x02\x03'), (TEXT, b'x\0')),
        'replaced': clipboard_script((TEXT, b'un\0'), (TEXT, b'deux\0'), (WIDE, b''),
                                     (0x0A, b'')),
        'empty': clipboard_script((TEXT, b''), (WIDE, b'')),
    }


def bloc_file(blocks, count=None):
    """An engine block file: "BRBF", version 1, block count, then per block its type,
    number, length and bytes (big-endian)."""
    out = b'BRBF' + be32(1) + be32(len(blocks) if count is None else count)
    for kind, number, data in blocks:
        out += kind + be32(number) + be32(len(data)) + data
    return out


def file_header(version, records, data):
    """An engine file header: "BrvH", its size (16 + 20 per record), version, record count,
    the records, then the file's own data."""
    return (b'BrvH' + be32(16 + 20 * len(records)) + be32(version) + be32(len(records)) +
            b''.join(r.ljust(20, b'\0')[:20] for r in records) + data)


@seeds(ENGINE, 'engine_english_blocs_fuzz')
def engine_blocs():
    prefs = [(b'PrfU', n, struct.pack('>hhi', n, 7, -1) + b'user') for n in range(-1, 8)]
    return {
        'empty': b'',
        'one-block': bloc_file([(b'LEX1', 0, b'\x00\x01\x02\x03walk')]),
        'numbered-blocks': bloc_file(prefs),
        'types': bloc_file([(b'OPTS', 0, b'\x01' * 12), (b'DICT', 1, b'personal.dic\0'),
                            (b'OPTS', 1, b''), (b'\0\0\0\0', 2, b'z')]),
        'count-past-end': bloc_file([(b'LEX1', 0, b'abcd')], count=3),
        'trailing-bytes': bloc_file([(b'LEX1', 0, b'abcd')]) + b'rest',
        'header': file_header(0x10000, [b'rec1', b'rec2'], b'data after the header'),
        'header-only': file_header(1, [], b''),
        'header-past-end': b'BrvH' + be32(16 + 20 * 3) + be32(1) + be32(3) + b'short',
    }


@dictionary(ENGINE, 'engine_english_blocs_fuzz')
def engine_blocs_words():
    return ['BRBF', 'BrvH', b'\x00\x00\x00\x01']


@seeds(ENGINE, 'address_finder_fuzz')
def addresses():
    return {
        'web': b'see https://www.example.org/page?q=a#top. Next',
        'bare': b'Visit example.com, gnome.org and bbc.co.uk or example.it/page now',
        'mail': b'Mail teh@example.org or mailto:anna@example.it',
        'slips': b'I recieve.it was late. It was good.it was bad',
        'end': b'Visit www.example.co.in:8080/a',
        'cut': b'https://user:pw@host.example.com:84',
    }


@dictionary(ENGINE, 'address_finder_fuzz')
def address_words():
    return ['http://', 'https://', 'mailto:', 'www.', '.com', '.org', '.co.uk', '.co.in', '.it',
            '.me', ':8080', '/', '?', '#', '@', '(', ')', '.', ' ']


@dictionary(ENGINE, 'dind_store_fuzz')
def dind_store_words():
    return ['[index ', '[record ', 'defs-fr', 'prop-fr', ']\n', '\th\t', '\tc\t', 'key2=',
            'ref=', '\tn\t0x00\t', 'maison', 'maison.1', '<def>', '</def>', '#', '\r\n']


@dictionary(KERNEL, 'kernel_profile_fuzzer')
def profile_words():
    return ['[FR]', '[UK]', 'title=', '1=', ';', '"', "'", '\r\n', ' = ']


@seeds(KERNEL, 'kernel_profile_fuzzer')
def profiles():
    return {
        'languages.ini': b'[FR]\r\ntitle=Erreur ^0\r\n1 = "Pas de moteur"\r\n; note\r\n'
                         b'[UK]\r\n title = \'Error\'  \r\n1=No engine\r\n',
        'odd-lines.ini': b'\xef\xbb\xbf[fr]\nTITLE=x\n[UK\n=y\nk\n[ FR ]\n1=\n\t2\t=\tz\t\n',
        'duplicates.ini': b'[FR]\n1=a\n1=b\n[FR]\n1=c\n[UK]\n[UK]\ntitle=',
    }


@seeds(RICHEDIT, 'richedit_rtf_fuzzer')
def rtf_documents():
    return dict(rtf.DOCUMENTS)


@dictionary(RICHEDIT, 'richedit_rtf_fuzzer')
def rtf_words():
    return rtf.dictionary()


@seeds(HTMLDOC, 'htmldoc_format_fuzzer')
def html_blocks():
    return {
        'paragraphs-block': html_format(b'<p>Helo <b>world</b></p>'
                                        b'<div>a<br>b<img src=\'x.png\'>c</div>'),
        'entities-block': html_format(b'caf&eacute; &amp; &#233;t&#xE9; &nbsp;'
                                      b'<span>x</span></p>'),
        'lists': html_format(b'<ul><li>un<li>deux</ul><table><tr><td>a<td>b</table>'),
        'comments': html_format(b'<!-- note --><p>a<!--x-->b</p><script>x</script><style>y</style>'),
        'unclosed': html_format(b'<div><p><b>gras<i>ital</div>fin'),
        'bare-html': b'<p>sans en-t\xeate</p><pre>a\r\n b</pre>',
    }


@dictionary(HTMLDOC, 'htmldoc_format_fuzzer')
def html_block_words():
    return html_words() + ['Version:0.9', 'StartHTML:', 'EndHTML:', 'StartFragment:',
                           'EndFragment:', '<!--StartFragment-->', '<!--EndFragment-->',
                           '0000000100']


@dictionary(WINSYS, 'winsys_desktop_format_fuzzer')
def desktop_words():
    return ['WSDQ', 'WSDA', b'\x01\x00\x00\x00', b'\x06\x00\x00\x00', '\n', ' ']


@dictionary(WINSYS, 'winsys_atom_image_fuzzer')
def atom_words():
    return ['BWAT', b'\x01\x00\x00\x00', b'\x00\xc0']


@dictionary(RESOURCES, 'resources_fuzz')
def resource_words():
    words = ['\\StringFileInfo', '\\VarFileInfo', 'Translation', '040C04E4', '040904E4',
             'InternalName', 'ProductName', 'FileVersion', 'VS_VERSION_INFO', 'AdaptRegInfo']
    return words + [utf16(w) for w in words] + [b'\x7fELF', b'\xbd\x04\xef\xfe', '.brevres']
