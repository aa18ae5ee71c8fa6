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
