"""Seeds of the language modules' fuzz targets: the dictionary module's result documents,
queries, records and window input; the word games; the topics; the proper-name forms; the
English module's texts."""
from fuzz_seeds.registry import dictionary, seeds

DICTIONARY = 'modules/dictionary'

# Elements and group ids of a result document as the page stylesheet reads them
# (modules/dictionary/res/main.xsl).
RESULT_ELEMENTS = [
    'result', 'title', 'term', 'nature', 'group', 'entry', 'what', 'def', 'complement', 'ex',
    'example', 'label', 'note', 'or', 'ref', 'refs', 'sense', 'syn', 'tense', 'variant', 'br',
    'hyphen-spot', 'hyphenation', 'auxiliary', 'usage', 'mode', 'freq', 'flexion', 'value',
    'total', 'see', 'form', 'gender', 'ms', 'mp', 'fs', 'fp', 'present', 'past',
]
GROUP_IDS = ['defs', 'locs', 'misc', 'comp-words', 'gram-infos', 'inflection', 'synos',
             'hyphenation', 'frequ-infos']
ATTRIBUTES = ['code', 'def', 'field', 'gender', 'id', 'mood', 'number', 'register']


def result(title, *groups):
    return ('<result>\n<title>' + title + '</title>\n' + ''.join(
        f'<group id="{gid}">{body}</group>\n' for gid, body in groups) + '</result>\n')


@seeds(DICTIONARY, 'dictionary_stylesheet_fuzz')
def result_documents():
    title = '<term>maison</term><nature code="n">nom féminin</nature>'
    docs = {
        'definitions.xml': result(
            title,
            ('defs', '<entry><what>maison</what><sense><def field="a" register="b">Bâtiment '
                     'd\'<complement>habitation</complement>.</def><ex>Une maison neuve.</ex>'
                     '<example>La maison <or>ou</or> le logis.</example><note>rare</note>'
                     '</sense><label><term>maison</term><nature>nom</nature></label></entry>'),
            ('locs', '<entry><what>maison <or>de</or> campagne</what><def>Résidence.</def>'
                     '</entry>'),
            ('misc', '<entry><refs><ref>maisonnée</ref><ref>mère</ref></refs></entry>')),
        'grammar.xml': result(
            '<term>aimer</term><nature code="v">verbe</nature>',
            ('gram-infos', '<nature>verbe</nature><auxiliary>avoir</auxiliary>'
                           '<usage>transitif<br/>pronominal</usage><mode>1er groupe</mode>'),
            ('inflection', '<variant><label><term>aimer</term><nature>forme active</nature>'
                           '</label><tense id="pre" mood="ind">aime, aimes</tense>'
                           '<tense id="imp" mood="ind">aimais</tense><tense id="pre" '
                           'mood="sub">aime</tense><tense id="pre" mood="imp">aime</tense>'
                           '<tense id="par" mood="pre">aimant</tense></variant>'),
            ('comp-words', '<entry><what>bien-aimer</what></entry>')),
        'synonyms.xml': result(
            title,
            ('synos', '<entry><sense><what>logis</what><syn>demeure</syn><syn>foyer</syn>'
                      '</sense></entry><entry><syn>habitation</syn></entry>')),
        'forms.xml': result(
            '<term>beau</term><nature code="a">adjectif</nature>',
            ('gram-infos', '<form gender="masculine" number="singular">beau</form>'
                           '<form gender="feminine" number="plural">belles</form>'
                           '<ms>beau</ms><mp>beaux</mp><fs>belle</fs><fp>belles</fp>'),
            ('hyphenation', '<hyphenation>mai<hyphen-spot/>son</hyphenation>'),
            ('frequ-infos', '<total>12</total><freq><flexion>beau</flexion><value>8</value>'
                            '</freq><freq><flexion>belle</flexion><value>4</value></freq>')),
        'unknown.xml': result('<term>x</term>', ('autre', '<entry><zz>texte</zz></entry>'),
                              ('defs', '')),
        'empty.xml': '<result/>',
        'escaped.xml': result('<term>&lt;b&gt; &amp; "q"</term>',
                              ('defs', '<entry><what>a&#x3c;b</what><def><![CDATA[<i>x</i>]]>'
                                       '</def></entry>')),
    }
    return {name: text.encode('utf-8') for name, text in docs.items()}


@dictionary(DICTIONARY, 'dictionary_stylesheet_fuzz')
def result_words():
    words = [f'<{e}>' for e in RESULT_ELEMENTS] + [f'</{e}>' for e in RESULT_ELEMENTS]
    words += [f' {a}="' for a in ATTRIBUTES] + [f'"{g}"' for g in GROUP_IDS]
    words += ['<br/>', '&amp;', '&lt;', '<![CDATA[', ']]>', '<?xml version="1.0"?>',
              '"ind"', '"sub"', '"pre"', '"masculine"', '"plural"']
    return words


@seeds(DICTIONARY, 'dictionary_query_fuzz')
def queries():
    # The option bits, then the word field's text.
    WHOLE, BASE, MULTI, FIRST, FORMS = 1, 2, 4, 8, 16
    texts = {
        'whole': (WHOLE, 'maison'),
        'base-forms': (BASE, 'chevaux mangeaient'),
        'multi-word': (MULTI | WHOLE, 'pomme de terre'),
        'first-run': (FIRST, '  -- \u00e9t\u00e9 2024, l\u2019ami'.replace('\u2019', "'")),
        'forms': (FORMS, 'aimerions'),
        'everything': (31, "L'ann\u00e9e derni\u00e8re, aujourd'hui"),
        'runs': (17, ' '.join('mot%d' % i for i in range(20))),
        'empty': (31, ''),
    }
    return {name: bytes([options]) + text.encode('cp1252') for name, (options, text) in
            texts.items()}


@dictionary(DICTIONARY, 'dictionary_query_fuzz')
def query_words():
    return [' ', "'", '-', ' de ', '\xe9'.encode('cp1252'), 'aux', 'ons']


@seeds(DICTIONARY, 'dictionary_record_fuzz')
def records():
    # Records as the data module hands them: UTF-16LE XML.
    docs = {
        'definition': '<def><what>aimer (qqn) / adorer {fort}</what><label><term>aimer</term>'
                      '<nature>verbe</nature></label><complement>qqch</complement></def>',
        'references': '<prop><what>Paris</what><see ref="12"/><see ref="0"/><see ref="-1"/>'
                      '<see ref="99999999999"/><see/></prop>',
        'or-parts': '<d><what>a <or>ou</or> b {x} (qqch) (qqn)</what><what>{</what></d>',
        'broken': '<d><what>a<what>b</d>',
        'entities': '<d><what>&amp;&#233;&lt;</what><!-- c --><![CDATA[x]]></d>',
    }
    return {name: text.encode('utf-16-le') for name, text in docs.items()}


@dictionary(DICTIONARY, 'dictionary_record_fuzz')
def record_words():
    words = ['<what>', '</what>', '<def>', '</def>', '<prop>', '</prop>', '<see ref="1"/>',
             '<or>', '</or>', '<label>', '<term>', '<nature>', '<complement>', '(qqn)',
             '(qqch)', '{', '}']
    return [w.encode('utf-16-le') for w in words]


@seeds(DICTIONARY, 'dictionary_window_input_fuzz')
def window_input():
    # The first byte picks: odd, a link address; even, an options record (bits 1-2 choose the
    # byte-order conversion's index).
    links = {
        'navigate': 'scribane:navigate?word=%C3%A9t%C3%A9&x=1#group.defs',
        'replace': 'scribane:replaceSyno?word=demeure',
        'other-scheme': 'http://exemple.fr/page?word=x',
        'percent': 'scribane:navigate?word=%zz%4%%41+b',
        'no-path': 'scribane:?word=',
    }
    out = {'link-' + name: b'\x01' + text.encode() for name, text in links.items()}
    record = bytes([0, 3, 0, 1, 0, 0, 0, 7]) + b'\0' * 16
    out['options-v3'] = b'\x00' + record
    out['options-swapped'] = b'\x02' + bytes(reversed(record[:8])) + record[8:]
    out['options-older'] = b'\x04' + b'\x01' + record[1:12]
    return out


@dictionary(DICTIONARY, 'dictionary_window_input_fuzz')
def window_input_words():
    return ['scribane:', 'navigate', 'replaceSyno', '?word=', '&word=', '%C3%A9', '%', '#',
            'http:']


TOPICS = 'modules/topics'


@seeds(TOPICS, 'topics_fuzzer')
def topics():
    # The bytes are the map (the index topic) and every topic it names, after a first line
    # the target adds; they are also rendered as one topic.
    docs = {
        'map.xml': '<?xml version="1.0"?>\n<entry><topichead title="V\u00e9rifier">'
                   '<topicref ref="verifier"/><topicref ref="corrections"><topicref ref="x"/>'
                   '</topicref></topichead><topicref ref="jeux"/><other/></entry>',
        'topic.xml': '<topic><title>V\u00e9rifier un texte</title><keywords><keyword>v\u00e9rifi'
                     'cation</keyword><keyword>texte</keyword></keywords><body><p>Choisissez '
                     '<key>V\u00e9rifier</key> ; voir <link ref="raccourcis">les raccourcis'
                     '</link>.</p><ul><li>un</li><li></li></ul><note>Note</note><p/>'
                     '<link>sans r\u00e9f\u00e9rence</link></body></topic>',
        'both.xml': '<entry><title>Aide</title><keyword>e</keyword><keyword>' + 'k' * 40 +
                    '</keyword><topichead title="e"><topicref ref="e"/></topichead></entry>',
    }
    return {name: text.encode('cp1252') for name, text in docs.items()}


@dictionary(TOPICS, 'topics_fuzzer')
def topic_words():
    elements = ['entry', 'topichead', 'topicref', 'topic', 'title', 'keywords', 'keyword', 'body',
                'p', 'ul', 'li', 'key', 'note', 'link']
    return ([f'<{e}>' for e in elements] + [f'</{e}>' for e in elements] +
            [' ref="', ' title="', '"/>', '<?xml version="1.0"?>'])


PROPERNAMES = 'modules/propernames'


@dictionary(PROPERNAMES, 'propernames_forms_fuzz')
def name_form_words():
    return ['durand', 'Durand', ' (', ')', '\n', '\t', '-', "'", ' de ', ' Jean']


ENGLISH = 'modules/english'


@dictionary(ENGLISH, 'english_compile_fuzz')
def compile_words():
    options = ['-#', '-*', '-.', '-8', '-A', '-C', '-D', '-E', '-T', '-F', '-G', '-I', '-J', '-L',
               '-M', '-N', '-O', '-P', '-R1', '-R2', '-S0', '-S1', '-U']
    return options + ['\0', ' /n', ' /v', ' /a', ' /r', '/AB', "'+AB", '+', '\t', '\n', '\\']


@dictionary(ENGLISH, 'english_terminations_fuzz')
def termination_words():
    return ['//', ' /r', ' /n', ' /v', '$', '[', ']', '\n', '+AB', '-CD', '(q)']


@dictionary(ENGLISH, 'english_search_fuzz')
def search_words():
    return ['*1', '*6', '*8', '*9', '*<', '*>', '/:', '/<', '/+', '/=', '?', '@', '0x41', ' 00']


@dictionary(ENGLISH, 'english_check_fuzz')
def check_words():
    return ['http://', 'www.', '.com', '.fr', '@', ':', '.', ' ', 'mailto:']


@dictionary(ENGLISH, 'english_teve_fuzz')
def text_check_words():
    return ['. ', ', ', '; ', '? ', '! ', "'s", 'U.S.', 'www.', '-', '"', '(', ')', 'the ',
            ' cat', ' walks', '12e', 'Mr.', '...', '`', '/', 'J.R.R. ', 'Ph.D.', "'74", '24-']
