"""Seeds of the XML layer's fuzz target: documents with every kind of node the walk meets,
in UTF-8 and some in UTF-16 (the target reads each input both ways), and a stylesheet."""
from fuzz_seeds.formats import utf16
from fuzz_seeds.registry import dictionary, seeds

FOLDER = 'modsupport'

DOCUMENTS = {
    'nodes': '<?xml version="1.0" encoding="UTF-8"?>\n<!-- avant -->\n<?pi donnée?>\n'
             '<r a="1" b=\'deux\'><w k="x">texte</w><!--c--><![CDATA[<z>]]><?tri x?>'
             '<vide/><n xml:lang="fr">caf\u00e9 &amp; &lt;th\u00e9&gt; &#233;&#x20AC;</n></r>\n',
    'entities': '<?xml version="1.0"?>\n<!DOCTYPE r [\n<!ENTITY e "valeur">\n'
                '<!ENTITY f "<g>x</g>">\n<!ATTLIST r d CDATA "d\u00e9faut">\n]>\n'
                '<r>&e; et &f; <s a="&e;">&e;</s></r>',
    'namespaces': '<a:r xmlns:a="urn:a" xmlns="urn:d" a:x="1"><a:s/><t xmlns:b="urn:b" '
                  'b:y="2">u</t></a:r>',
    'deep': '<d>' + '<e i="1">' * 40 + 'fond' + '</e>' * 40 + '</d>',
    'attributes': '<r ' + ' '.join(f'a{i}="{"v" * i}"' for i in range(12)) + '>' +
                  '<s x="" y="&quot;&apos;"/></r>',
    'result': '<result><title><term>maison</term><nature code="n">nom</nature></title>'
              '<group id="defs"><entry><what>maison</what><def>B\u00e2timent.</def></entry>'
              '</group></result>',
    'long-names': '<' + 'n' * 40 + ' ' + 'a' * 20 + '="1">' + 't' * 100 + '</' + 'n' * 40 + '>',
    'stylesheet': '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">'
                  '<xsl:output method="html" encoding="UTF-8"/><xsl:param name="p" select="1"/>'
                  '<xsl:variable name="v" select="count(//*)"/><xsl:template match="/">'
                  '<html><xsl:apply-templates select="*" mode="m"/></html></xsl:template>'
                  '<xsl:template match="group[@id = \'defs\']//what" mode="m"><b><xsl:value-of '
                  'select="."/></b></xsl:template><xsl:template match="*" mode="m"><xsl:for-each '
                  'select="@*"><xsl:if test="string-length(.) &gt; $p"><xsl:copy/></xsl:if>'
                  '</xsl:for-each><xsl:choose><xsl:when test="$v"><xsl:call-template name="t">'
                  '<xsl:with-param name="n" select="2"/></xsl:call-template></xsl:when>'
                  '<xsl:otherwise/></xsl:choose></xsl:template><xsl:template name="t">'
                  '<xsl:param name="n"/><xsl:text>fin</xsl:text></xsl:template></xsl:stylesheet>',
    'latin1': None,  # written below: a declared encoding other than UTF-8
}


@seeds(FOLDER, 'modsupport_xml_fuzzer')
def xml_documents():
    out = {}
    for name, text in DOCUMENTS.items():
        if text is None:
            continue
        out[name + '.xml'] = text.encode('utf-8')
        if name in ('nodes', 'entities', 'namespaces'):
            out[name + '.utf16.xml'] = utf16(text)
    out['latin1.xml'] = ('<?xml version="1.0" encoding="ISO-8859-1"?><r a="\u00e9">\u00e7a</r>'
                         .encode('latin-1'))
    out['bom.utf16.xml'] = b'\xff\xfe' + utf16('<r>avec marque</r>')
    return out


@dictionary(FOLDER, 'modsupport_xml_fuzzer')
def xml_words():
    words = ['<?xml version="1.0"?>', 'encoding="UTF-16"', 'encoding="ISO-8859-1"',
             '<!DOCTYPE r [', ']>', '<!ENTITY e "v">', '<!ATTLIST r a CDATA "d">', '&e;',
             '<![CDATA[', ']]>', '<!--', '-->', '<?', '?>', '&amp;', '&lt;', '&#233;', '&#x20AC;',
             'xmlns:a="urn:a"', 'xmlns="urn:d"', 'xml:lang="fr"', '="1"', '/>', '</',
             'xmlns:xsl="http://www.w3.org/1999/XSL/Transform"', '<xsl:stylesheet version="1.0" ',
             '<xsl:template match="', '<xsl:value-of select="', '<xsl:apply-templates',
             '<xsl:for-each select="', '<xsl:if test="', '<xsl:call-template name="',
             '<xsl:variable name="', '<xsl:param name="', '<xsl:copy/>', ' mode="']
    return words + [utf16(w) for w in ('<r>', '</r>', '<?xml version="1.0"?>', '<!--', '="')]
