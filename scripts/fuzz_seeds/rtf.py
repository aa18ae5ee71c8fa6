"""RTF texts for the readers of rich text (the rich edit control's reader, the editor's
stream-in): the control words the reader knows, and small documents that use them."""

# Control words and destinations the reader gives a meaning to (standins/richedit/rtf.cpp).
WORDS = [
    'annotation', 'ansi', 'ansicpg1252', 'atnauthor', 'atnid', 'b', 'b0', 'bin', 'bkmkend',
    'bkmkstart', 'blue', 'bullet', 'cell', 'cf', 'colorschememapping', 'colortbl', 'comment',
    'datastore', 'deff', 'dn', 'docvar', 'emdash', 'emspace', 'endash', 'enspace', 'f', 'falt',
    'fcharset', 'fdecor', 'field', 'filetbl', 'fldinst', 'fldrslt', 'fmodern', 'fnil', 'fonttbl',
    'footer', 'footerf', 'footerl', 'footerr', 'footnote', 'fprq', 'froman', 'fs', 'fscript',
    'fswiss', 'ftech', 'generator', 'green', 'header', 'headerf', 'headerl', 'headerr', 'i',
    'info', 'latentstyles', 'ldblquote', 'line', 'listoverridetable', 'listtable', 'lquote',
    'nonshppict', 'object', 'operator', 'panose', 'par', 'pard', 'pgdsctbl', 'pict', 'plain',
    'private', 'protect', 'rdblquote', 'red', 'revtbl', 'row', 'rquote', 'rsidtbl', 'rtf1', 'shp',
    'shpinst', 'strike', 'stylesheet', 'tab', 'template', 'themedata', 'u', 'uc', 'ud', 'ul',
    'uld', 'uldash', 'uldb', 'ulnone', 'ulth', 'ulw', 'ulwave', 'up', 'upr', 'userprops',
    'xmlnstbl',
]


def dictionary():
    tokens = ['\\' + w for w in WORDS]
    tokens += ['{\\*\\', '{\\rtf1', "\\'e9", '\\u8217?', '\\~', '\\\\', '\\{', '\\}', '\\-',
               '\\_', '\\bin4 ', '\\uc2', '\\*']
    return tokens


HEAD = (b'{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New '
        b'Roman;}{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}\n'
        b'{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\n')

DOCUMENTS = {
    'plain.rtf': b'{\\rtf1\\ansi Bonjour\\par le monde\\par}',
    'formats.rtf': HEAD + b'\\pard\\plain\\f0\\fs24 Caf\\\'e9 \\b gras\\b0  \\i ital\\i0 '
                          b'\\ul soul\\ulnone \\uldb double\\ulnone \\strike barre\\strike0 '
                          b'\\cf1 rouge\\cf0  \\up6 haut\\up0 \\dn4 bas\\dn0\\par}',
    'unicode.rtf': HEAD + b'\\uc1 l\\u8217?ami \\uc2\\u8364\\\'80\\\'80 \\u-3913 ? '
                          b'{\\upr{\\f1 x}{\\*\\ud{y\\u233?}}}\\par}',
    'specials.rtf': HEAD + b'a\\~b\\\\~c\\tab d\\line e\\emdash\\endash\\lquote q\\rquote '
                           b'\\ldblquote qq\\rdblquote \\bullet\\emspace\\enspace\\-\\_z\\par}',
    'groups.rtf': HEAD + b'{\\info{\\title Essai}{\\author A}}{\\*\\generator Hand 1.0;}'
                         b'{\\stylesheet{\\s0 Normal;}}{\\header en-t\\\'eate}{\\footer pied}'
                         b'{\\footnote note}{\\*\\unknowndest secret}'
                         b'{\\field{\\*\\fldinst HYPERLINK "x"}{\\fldrslt lien}}'
                         b'{\\*\\bkmkstart m}marque{\\*\\bkmkend m}'
                         b'{\\*\\annotation{\\*\\atnid A}{\\*\\atnauthor B} texte}\\par}',
    'tables.rtf': HEAD + b'\\trowd\\cellx1000\\cellx2000 A1\\cell B1\\cell\\row'
                         b'\\trowd\\cellx1000 C1\\cell\\row\\pard fin\\par}',
    'pictures.rtf': HEAD + b'{\\pict\\wmetafile8\\picw10\\pich10 0123456789abcdef}'
                           b'{\\*\\shpinst{\\sp{\\sn x}}}{\\nonshppict{\\pict 00}}'
                           b'{\\object{\\*\\objdata 01}}\\bin3 abc apr\\\'e8s\\par}',
    'nested.rtf': b'{\\rtf1{{{{{{{{{{a}}}}}}}}}}\\b{\\i{\\ul b}c}d\\plain e}',
    'nbsp-cut.rtf': b'{\\rtf1 un\\~deux\\\\~trois\\~\\~quatre\\\\\\~cinq}',
}
