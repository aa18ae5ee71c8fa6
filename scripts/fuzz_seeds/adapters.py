"""Seeds of the adapters' fuzz targets: the standard adapter's document requests, EM blocks and
find; the framework's error texts and styled find; the mail adapters' masking, clipboard
fingerprints, HTML view, menus and installer files."""
from fuzz_seeds.formats import be32, html_format, le16, le32
from fuzz_seeds.registry import dictionary, seeds

STANDARD = 'adapters/standard'
FRAMEWORK = 'adapters/framework'
OUTLOOK = 'adapters/outlook'
THUNDERBIRD = 'adapters/thunderbird'

# Document requests (interfaces/standard_adapter.h).
WHOLE_TEXT, RELEASE_TEXT, STORY_LENGTH, READ_RANGE = 2, 3, 4, 5
SET_SELECTION, REPLACE_RANGE, SET_WINDOW_RECT, UNDO_POINT = 7, 8, 9, 10
SELECTION, NOTIFY, WINDOW_OF_DOCUMENT = 17, 18, 30


class HostileScript:
    """The doc_requests harness's input: a setup byte (bit 0 overrides, bit 1 bracketing,
    bits 2-3 line ends + 1), two override bytes, then rounds of an opcode, a document and the
    callback's answers, each answer led by a byte whose high nibble picks the status (0 served)
    and whose low bits shape it. Numbers are big-endian."""

    def __init__(self, setup, overrides=b'\0\0'):
        self.out = bytes([setup]) + overrides

    def round(self, opcode, document=1, extra=b''):
        self.out += bytes([opcode]) + be32(document) + extra
        return self

    def answer(self, how, tail=b''):
        self.out += bytes([how]) + tail
        return self

    def whole_text(self, text, document=1, claim=None):
        # Served by the caller: its buffer, then its release.
        claim = len(text) if claim is None else claim
        return (self.round(WHOLE_TEXT, document)
                .answer(0x01, be32(claim) + text).answer(0x00))

    def whole_text_by_selection(self, text, start=0, story=0, document=1):
        self.round(WHOLE_TEXT, document).answer(0x00)  # not handed: the selection is asked
        self.answer(0x00, be32(story) + be32(start) + bytes([len(text)]))
        return self.answer(0x00, text)

    def read_range(self, text, document=1):
        return self.round(READ_RANGE, document, bytes([len(text)])).answer(0x00, text)

    def replace(self, text, status=0x00):
        text = text.ljust(63, b'\x01')[:63]
        return self.round(REPLACE_RANGE, 1, text).answer(status, be32(0))

    def simple(self, opcode, status=0x00, sub=0):
        return self.round(opcode, 1).answer(status, be32(sub))


@seeds(STANDARD, 'std_doc_requests_fuzzer')
def doc_requests():
    line_ends = {'none': 0, 'detect': 1, 'cr': 2, 'lf': 3}
    out = {}
    for name, kind in line_ends.items():
        s = HostileScript(kind << 2 | 0x2)
        s.whole_text(b'Le chat\r\nnoir.\n\x90\x8f')
        s.whole_text_by_selection(b'une\rligne\n', start=3)
        s.read_range(b'abc\n\x90def')
        s.replace(b'corrig\xe9\n')
        out[f'lines-{name}'] = s.out
    s = HostileScript(0x01, b'\x9c\x8c')
    s.whole_text(b'\x9c\x8c\x90\x8f oe')
    s.read_range(b'\x9c\x8c')
    s.replace(b'\x90\x8f')
    out['overrides'] = s.out
    s = HostileScript(0x00)
    s.round(WHOLE_TEXT).answer(0x03, be32(0x7FFFFFFF) + b'abcdefgh')  # a claim past the text
    s.answer(0x00)
    s.round(WHOLE_TEXT).answer(0x00)
    s.answer(0x02, be32(0) + be32(0) + be32(0x10) + b'\x03')  # a length that cannot be one
    s.round(WHOLE_TEXT).answer(0x00).answer(0x90, b'')  # the selection refused
    out['odd-lengths'] = s.out
    s = HostileScript(1 << 2)  # line ends detected: a text with line feeds only
    s.whole_text(b'une\nligne\n')
    s.round(WHOLE_TEXT).answer(0x00).answer(0x00, be32(0) + be32(0) + b'\x05')
    s.answer(0x90, b'abcde')  # the read of the selection refused
    out['read-refused'] = s.out
    s = HostileScript(0x00)
    s.round(READ_RANGE, 1, b'\x08').answer(0x0C, b'12345678' + be32(0x7FFFFFFF))
    s.round(READ_RANGE, 1, b'\x04').answer(0x90, b'wxyz')
    for opcode in (STORY_LENGTH, SET_SELECTION, SET_WINDOW_RECT, UNDO_POINT, NOTIFY,
                   WINDOW_OF_DOCUMENT, 21):
        s.simple(opcode, 0x00, 2)
    out['other-requests'] = s.out
    return out


@seeds(STANDARD, 'std_em_fields_fuzzer')
def em_fields():
    # Harness: version (LE16), options (LE32), shape (bit 0: the block points at the tail),
    # then the tail: a pair text, or an extension's leading fields whose text follows.
    def block(version, options, tail, shape=1):
        return le16(version) + le32(options) + bytes([shape]) + tail

    pairs = b'a<b<c<\xe9<==>>??\xfe\xfe'
    extension = lambda kind: le16(0) + le16(kind) + le32(0) + le32(0) + le32(7) + le32(9)
    return {
        'old-pairs': block(500, 0x100, pairs),
        'old-0x200': block(520, 0x200 | 0x20000, pairs),
        'old-0x300': block(540, 0x300 | 0x80000000, pairs),
        'menu-answer': block(573, 0x400 | 0x10000, pairs),
        'result-area': block(574, 0x1000, pairs),
        'options-kept': block(576, 0x300, b'x<y'),
        'options-0x100': block(600, 0x100 | 0x1000, b'x<y'),
        'char-record': block(577, 0x8 | 0x800, b'<<abc'),
        'char-record-767': block(767, 0x80000, b'abc\0'),
        'extension': block(768, 0x20000, extension(0) + b'\xab\xbb'),
        'host-kind': block(820, 0x40000, extension(3) + b'x'),
        'host-kind-out': block(822, 0x40000, extension(9) + b'y'),
        'no-extension': block(822, 0, b'\0', shape=0),
        'pair-cut': block(500, 0, b'a<b'),
    }


@seeds(STANDARD, 'std_doc_find_fuzzer')
def doc_find():
    # Harness: flags (LE16), expected position + 256 (LE16), text length (% 16), refusals
    # (bit 0 the story length, bit 1 every fifth read), repeats of the story piece (% 64), a
    # spare byte, the text, then the story piece.
    SCAN, SELECT, INVERSE, NO_BOUNDARY = 0x1, 0x2, 0x8, 0x10

    def find(flags, expected, text, piece, repeats=0, refuse=0):
        return (le16(flags) + le16(expected + 256) + bytes([len(text), refuse, repeats, 0]) +
                text + piece)

    story = b'Le chat dort. Un chaton, des chats; chat!\n'
    return {
        'in-place': find(0, 3, b'chat', story),
        'moved': find(SCAN, 20, b'chat', story, repeats=2),
        'select': find(SCAN | SELECT, 0, b'dort', story),
        'inverse': find(INVERSE, 17, b'chat', story),
        'no-boundary': find(NO_BOUNDARY, 17, b'chat', story),
        'far': find(SCAN, 10, b'fin', b'x' * 60 + b' fin ', repeats=40),
        'refused-length': find(SCAN, 5, b'chat', story, refuse=1),
        'refused-reads': find(SCAN, 5, b'zzz', b'a' * 50, repeats=63, refuse=2),
        'zero-bytes': find(0, 2, b'a\0b', b'xxa\0b a\x01b'),
        'absent': find(SCAN, 0, b'absent', story, repeats=5),
    }


@seeds(FRAMEWORK, 'adapter_boot_errors_fuzzer')
def boot_errors():
    # Harness: the message number (% 20), then BootErrors.INI; the language is French.
    texts = (b'[UK]\r\ntitle=Boot ^0\r\n1=No engine for ^0|%s %d\r\n'
             b'[FR]\r\ntitle=Erreur de ^0\r\n1=Pas de moteur pour ^0|%s (%d)\r\n'
             b'2=Fichier %s introuvable ; code %u ; 100%%\r\n3=^1 ^0 ^^ %x %n %\r\n'
             b'4=\r\n5=' + b'long ' * 60 + b'\r\n')
    return {
        f'message-{n}': bytes([n]) + texts for n in (1, 2, 3, 4, 5, 6)
    } | {'only-uk': b'\x01' + texts[:texts.index(b'[FR]')]}


@dictionary(FRAMEWORK, 'adapter_boot_errors_fuzzer')
def boot_errors_words():
    return ['[FR]', '[UK]', '[DE]', 'title=', '^0', '%s', '%d', '%u', '%%', '|', '\r\n']


def styled_find_input(flags, expected, text, story, scan=0, verdicts=0xFFFFFFFF, convert=0,
                      report=(), doc_runs=(), doc_answer=0):
    """The styled find harness's input (little-endian words): flags, expected position, scan,
    text length, the engine's verdicts, the conversion's answer and report runs, the document's
    style runs and answer, the class table's bytes, the text, the story."""
    out = le16(flags) + le32(expected << 8) + bytes([scan, len(text)]) + le32(verdicts)
    out += bytes([convert % 256, len(report)])
    for start, length, style in report:
        out += bytes([start + 2, length]) + le16(style)
    out += bytes([len(doc_runs)])
    for start, length, style in doc_runs:
        out += le32(start) + bytes([length]) + le32(style)
    out += bytes([doc_answer + 1])
    # Letters are word characters (class 1), the rest are not (0).
    for c in range(256):
        wanted = 1 if chr(c).isalpha() and c < 128 else 0
        out += bytes([(wanted + 1 - c * 37) % 3])
    return out + text + story


@seeds(FRAMEWORK, 'adapter_styled_find_fuzzer')
def styled_find():
    CONVERT, LINE_MODE, SCAN = 0x20, 0x4, 0x1
    story = b'Un coeur, des oeufs. Le coeur bat.\rFin du texte.\r'
    return {
        'plain': styled_find_input(0, 3, b'coeur', story),
        'converted': styled_find_input(CONVERT, 3, b'coeur', story.replace(b'oe', b'\x9c'),
                                       convert=1, report=((0, 3, 5),)),
        'styled-runs': styled_find_input(0, 3, b'coeur', story, doc_runs=((0, 8, 1), (9, 4, 2)),
                                         doc_answer=2),
        'line-mode': styled_find_input(LINE_MODE, 30, b'coeur', story, verdicts=0b10),
        'scan': styled_find_input(SCAN, 0, b'texte', story * 3, scan=1),
        'refused-by-engine': styled_find_input(SCAN, 3, b'coeur', story, verdicts=0),
    }


@seeds(OUTLOOK, 'net_masking_fuzzer')
def masking():
    # The first line is the smiley table (tab separated), the rest is the mail's text.
    table = b':-)\t:)\t;-)\t:-(\t:-D\t<3\t^^\t:\'('
    return {
        'smileys': table + b'\nBonjour :-) et ;-) mais :-( <3 ^^ :)\r\nfin',
        'quotes': table + b'\n> cit\xe9\r\n> encore\r\n\r\nr\xe9ponse\n>x',
        'addresses': table + b'\nvoir http://exemple.fr/a?b=c et ftp://f.fr, www.site.com, '
                             b'moi@exemple.fr ou a.b@c.d.\r\n',
        'no-table': b'\ntexte :// http: www @',
    }


@dictionary(OUTLOOK, 'net_masking_fuzzer')
def masking_words():
    return ['http://', 'ftp://', 'www.', '@', '\r\n>', ':-)', '\t', '.fr']


@seeds(OUTLOOK, 'net_fingerprint_fuzzer')
def fingerprint():
    # The first byte splits the rest between the text block and the HTML block.
    def split(text, markup):
        return bytes([len(text) + 1]) + text + markup
    return {
        'both': split(b'Bonjour\0', html_format(b'<p>Bonjour</p>')),
        'unterminated-block': split(b'sans fin', html_format(b'<b>x</b>')[:-3]),
        'empty-text': split(b'', html_format(b'')),
    }


@seeds(OUTLOOK, 'net_html_alignment_fuzzer')
def html_alignment():
    # Three bytes pick the span and the replacement, the rest is the HTML.
    pages = {
        'paragraphs': b'<p>Bonjour <b>le</b> monde</p><p>deux<br>lignes</p>',
        'lists': b'<ul><li>un</li><li>deux</li></ul><ol><li>trois</li></ol>',
        'table': b'<table><tr><td>a</td><td>b</td></tr></table>fin',
        'entities': b'caf&eacute; &amp; &lt;x&gt; &nbsp;&#233;t&#xE9;',
        'blocks': b'<div>a<div>b</div>c</div><blockquote>d</blockquote><pre>e\nf</pre>',
        'images': b'<p>a<img src=x>b<hr>c<span>d</span></p>',
    }
    return {name: bytes([2 + i, 9 + 2 * i, i % 3]) + page
            for i, (name, page) in enumerate(pages.items())}


@dictionary(OUTLOOK, 'net_html_alignment_fuzzer')
def html_alignment_words():
    return html_words()


def html_words():
    tags = ['p', 'br', 'b', 'i', 'u', 'div', 'span', 'img', 'hr', 'ul', 'ol', 'li', 'table', 'tr',
            'td', 'pre', 'blockquote', 'html', 'body', 'head', 'title', 'script', 'style', 'a']
    words = [f'<{t}>' for t in tags] + [f'</{t}>' for t in tags]
    return words + ['&amp;', '&lt;', '&gt;', '&nbsp;', '&eacute;', '&#233;', '&#xE9;', '<!--',
                    '-->', ' src=', ' href=', ' style=', '<!DOCTYPE html>']


@seeds(OUTLOOK, 'net_menu_band_fuzzer')
def menu_band():
    # Per band: a style byte (bit 0 list, bit 1 adjustable, bit 2 no area), a button count
    # byte, then per button its style, text kind (0 string index, 1 index out of range,
    # 2 pointer), text length and text.
    def band(style, buttons):
        out = bytes([style, len(buttons)])
        for button_style, kind, text in buttons:
            out += bytes([button_style, kind, len(text)]) + text
        return out
    menu = [(0, 0, b'&Fichier'), (0, 0, b'&Edition'), (0x10, 2, b'&Outils'), (0, 1, b'?')]
    return {
        'menu-band': band(1, menu),
        'toolbar-then-menu': band(0, [(0, 0, b'Envoyer')]) + band(1, menu),
        'adjustable': band(3, menu) + band(5, menu) + band(1, menu[:2]),
        'empty-bands': band(1, []) + band(0, []),
    }


@seeds(OUTLOOK, 'net_menu_parameter_fuzzer')
def menu_parameter():
    # Operations: 0 a n text (set a Parameter), 1 a b (copy), 2 a b (another sink's address),
    # 3 a (click), 4 n text (a stranger's button).
    return {
        'clicks': bytes([3, 0, 3, 1, 3, 2, 3, 3]),
        'copies-then-clicks': bytes([1, 0, 1, 3, 1, 0, 3, 1, 2, 0, 2, 3, 2]),
        'texts': bytes([0, 1, 5]) + b'12345' + bytes([3, 1, 0, 2, 8]) + b'0x7fffff' +
                 bytes([3, 2]),
        'strangers': bytes([4, 4]) + b'abcd' + bytes([1, 4, 0, 3, 4, 3, 0, 2, 4, 0, 3, 4]),
    }


@seeds(THUNDERBIRD, 'mail_installer_fuzzer')
def mail_installer():
    rdf = (b'<?xml version="1.0"?>\n<RDF xmlns="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
           b'xmlns:em="http://www.mozilla.org/2004/em-rdf#">\n<Description about="urn:mozilla:'
           b'install-manifest">\n<em:targetApplication><Description>\n'
           b'<em:minVersion>1.5</em:minVersion>\n<em:maxVersion>2.0.*</em:maxVersion>\n'
           b'</Description></em:targetApplication>\n</Description>\n</RDF>\n')
    profiles = (b'[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile1]\r\nName=autre\r\n'
                b'IsRelative=0\r\nPath=/home/u/profil\r\n\r\n[Profile0]\r\nName=default\r\n'
                b'IsRelative=1\r\nPath=Profiles/abc.default\r\nDefault=1\r\n')
    return {
        'install.rdf': rdf,
        'profiles.ini': profiles,
        'versions-only': b'<em:minVersion> 3.0a1 </em:minVersion><em:maxVersion>*</em:maxVersion>',
    }


@dictionary(THUNDERBIRD, 'mail_installer_fuzzer')
def mail_installer_words():
    return ['<em:minVersion>', '</em:minVersion>', '<em:maxVersion>', '</em:maxVersion>',
            '[General]', '[Profile0]', '[Profile]', 'IsRelative=', 'Path=', 'Default=1',
            'Name=', '.*']
