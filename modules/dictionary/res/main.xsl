<?xml version="1.0" encoding="UTF-8"?>
<!-- The dictionary's page: a result document (result, title, groups of records and computed
     groups) as one HTML page.

     The page is serialised as XML by the module, not by xsl:output: it writes its own
     <meta charset>, and it never makes an element that HTML must close (div, span, a, td ...)
     without content, since "<div/>" stays open in an HTML parser. Record texts are only ever
     written as text or as percent-encoded link parameters: never as markup, attributes,
     styles or script. Each group is found by the anchor "group." + its id.

     Records of the data module are read by these elements (others show their text):
       what       the entry's words (complement and or inside, from the module)
       sense      one sense: @field and @register name entries of fields.xml and registers.xml
       def        a definition        ex, example   an example      note   a remark
       ref        a cross-reference to another entry (its text is the word looked up);
                  @kind="antonym": a word of opposite meaning, shown under its label
       syn        a synonym (its text replaces the word in the document, or is looked up); in
                  the synonyms group, each alternative of a what is a synonym too
       label      the module's label of a record (term, nature)
       refs       the records a record refers to -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:include href="parts/encode.xsl"/>

  <xsl:output method="html" encoding="UTF-8"/>

  <!-- The kind of view that shows the page. -->
  <xsl:param name="browser" select="'ie'"/>

  <xsl:variable name="fields" select="document('fields.xml')/*/field"/>
  <xsl:variable name="registers" select="document('registers.xml')/*/register"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta charset="utf-8"/>
        <title>
          <xsl:choose>
            <xsl:when test="normalize-space(result/title/term) != ''">
              <xsl:value-of select="normalize-space(result/title/term)"/>
            </xsl:when>
            <xsl:otherwise>Verbomage</xsl:otherwise>
          </xsl:choose>
        </title>
        <link rel="stylesheet" type="text/css" href="verbomage.css"/>
      </head>
      <body class="browser-{translate($browser, translate($browser, 'abcdefghijklmnopqrstuvwxyz', ''), '')}">
        <xsl:apply-templates select="result/title"/>
        <xsl:apply-templates select="result/group"/>
        <xsl:if test="not(result/title[normalize-space(term) != '' or normalize-space(nature) != ''])
                      and not(result/group[normalize-space(.) != ''])">
          <p class="empty">Aucun article.</p>
        </xsl:if>
      </body>
    </html>
  </xsl:template>

  <!-- Title: the head word and its nature. -->
  <xsl:template match="title">
    <xsl:if test="normalize-space(term) != '' or normalize-space(nature) != ''">
      <div class="title">
        <xsl:if test="normalize-space(term) != ''">
          <h1 class="term"><xsl:value-of select="term"/></h1>
        </xsl:if>
        <xsl:if test="normalize-space(nature) != ''">
          <p class="nature"><xsl:value-of select="nature"/></p>
        </xsl:if>
      </div>
    </xsl:if>
  </xsl:template>

  <!-- A group with something to show: its heading and its content, under its anchor. -->
  <xsl:template match="group">
    <xsl:if test="normalize-space(.) != ''">
      <div class="group {translate(@id, translate(@id, 'abcdefghijklmnopqrstuvwxyz-', ''), '')}"
           id="group.{@id}">
        <h2>
          <xsl:call-template name="group-title">
            <xsl:with-param name="id" select="string(@id)"/>
          </xsl:call-template>
        </h2>
        <xsl:choose>
          <xsl:when test="@id = 'gram-infos'"><xsl:call-template name="gram-infos"/></xsl:when>
          <xsl:when test="@id = 'hyphenation'"><xsl:call-template name="hyphenation"/></xsl:when>
          <xsl:when test="@id = 'frequ-infos'"><xsl:call-template name="frequ-infos"/></xsl:when>
          <xsl:when test="@id = 'inflection'"><xsl:apply-templates select="variant"/></xsl:when>
          <xsl:otherwise>
            <xsl:apply-templates select="*" mode="record"/>
          </xsl:otherwise>
        </xsl:choose>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template name="group-title">
    <xsl:param name="id"/>
    <xsl:choose>
      <xsl:when test="$id = 'defs'">Définitions</xsl:when>
      <xsl:when test="$id = 'locs'">Locutions</xsl:when>
      <xsl:when test="$id = 'misc'">Divers</xsl:when>
      <xsl:when test="$id = 'comp-words'">Mots composés</xsl:when>
      <xsl:when test="$id = 'synos'">Synonymes</xsl:when>
      <xsl:when test="$id = 'gram-infos'">Grammaire</xsl:when>
      <xsl:when test="$id = 'hyphenation'">Césure</xsl:when>
      <xsl:when test="$id = 'frequ-infos'">Fréquence</xsl:when>
      <xsl:when test="$id = 'inflection'">Conjugaison</xsl:when>
      <xsl:otherwise>Autres</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- ===== Records ===== -->

  <!-- A record's what that only repeats its label's term is not shown twice. -->
  <xsl:template match="*" mode="record">
    <xsl:if test="normalize-space(.) != ''">
      <xsl:variable name="term" select="normalize-space(label/term)"/>
      <div class="entry">
        <xsl:apply-templates select="label" mode="label"/>
        <xsl:apply-templates select="node()[not(self::label) and not(self::refs) and
                                            not(self::what and $term != '' and
                                                normalize-space(.) = $term)]"/>
        <xsl:apply-templates select="refs"/>
      </div>
    </xsl:if>
  </xsl:template>

  <!-- The referenced records that follow a record of proper names. -->
  <xsl:template match="refs" mode="record">
    <xsl:apply-templates select="."/>
  </xsl:template>

  <!-- Only a term or a nature is shown: a label of other text would give an empty paragraph,
       which the page, serialised as XML, would write as a self-closed p. -->
  <xsl:template match="label" mode="label">
    <xsl:if test="normalize-space(term) != '' or normalize-space(nature) != ''">
      <p class="label">
        <xsl:if test="normalize-space(term) != ''">
          <b><xsl:value-of select="term"/></b>
        </xsl:if>
        <xsl:if test="normalize-space(term) != '' and normalize-space(nature) != ''">
          <xsl:text> </xsl:text>
        </xsl:if>
        <xsl:if test="normalize-space(nature) != ''">
          <i><xsl:value-of select="nature"/></i>
        </xsl:if>
      </p>
    </xsl:if>
  </xsl:template>

  <xsl:template match="refs">
    <xsl:if test="normalize-space(.) != ''">
      <div class="refs">
        <xsl:apply-templates select="*" mode="record"/>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template match="what">
    <xsl:if test="normalize-space(.) != ''">
      <p class="what"><xsl:apply-templates/></p>
    </xsl:if>
  </xsl:template>

  <xsl:template match="what//or">
    <xsl:text>/</xsl:text>
  </xsl:template>

  <xsl:template match="or">
    <xsl:text>ou</xsl:text>
  </xsl:template>

  <xsl:template match="complement">
    <xsl:if test="normalize-space(.) != ''">
      <span class="complement"><xsl:value-of select="."/></span>
    </xsl:if>
  </xsl:template>

  <xsl:template match="br">
    <br/>
  </xsl:template>

  <xsl:template match="sense">
    <xsl:if test="normalize-space(.) != ''">
      <div class="sense">
        <xsl:if test="count(../sense) &gt; 1">
          <span class="number"><xsl:value-of select="count(preceding-sibling::sense) + 1"/>.</span>
          <xsl:text> </xsl:text>
        </xsl:if>
        <xsl:call-template name="marks"/>
        <xsl:apply-templates/>
        <xsl:call-template name="antonyms">
          <xsl:with-param name="antonyms" select="ref[@kind = 'antonym'][normalize-space(.) != '']"/>
        </xsl:call-template>
      </div>
    </xsl:if>
  </xsl:template>

  <!-- The field and register of a sense or definition, by their descriptions when known. -->
  <xsl:template name="marks">
    <xsl:if test="normalize-space(@field) != ''">
      <xsl:variable name="code" select="string(@field)"/>
      <span class="field">
        <xsl:choose>
          <xsl:when test="normalize-space($fields[@code = $code]) != ''">
            <xsl:value-of select="normalize-space($fields[@code = $code])"/>
          </xsl:when>
          <xsl:otherwise><xsl:value-of select="normalize-space($code)"/></xsl:otherwise>
        </xsl:choose>
      </span>
      <xsl:text> </xsl:text>
    </xsl:if>
    <xsl:if test="normalize-space(@register) != ''">
      <xsl:variable name="code" select="string(@register)"/>
      <span class="register">
        <xsl:choose>
          <xsl:when test="normalize-space($registers[@code = $code]) != ''">
            <xsl:value-of select="normalize-space($registers[@code = $code])"/>
          </xsl:when>
          <xsl:otherwise><xsl:value-of select="normalize-space($code)"/></xsl:otherwise>
        </xsl:choose>
      </span>
      <xsl:text> </xsl:text>
    </xsl:if>
  </xsl:template>

  <xsl:template match="def">
    <xsl:if test="normalize-space(.) != ''">
      <div class="def">
        <xsl:call-template name="marks"/>
        <xsl:apply-templates/>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template match="ex | example">
    <xsl:if test="normalize-space(.) != ''">
      <span class="ex"><xsl:apply-templates/></span>
      <xsl:text> </xsl:text>
    </xsl:if>
  </xsl:template>

  <xsl:template match="note">
    <xsl:if test="normalize-space(.) != ''">
      <span class="note"><xsl:apply-templates/></span>
      <xsl:text> </xsl:text>
    </xsl:if>
  </xsl:template>

  <!-- A cross-reference: the word it names is looked up. -->
  <xsl:template match="ref">
    <xsl:if test="normalize-space(.) != ''">
      <xsl:call-template name="ref-link"/>
      <xsl:text> </xsl:text>
    </xsl:if>
  </xsl:template>

  <!-- Antonyms stand on one labelled line, so that they do not read as the end of an example:
       a sense's after everything else in it, others where the first one stands. -->
  <xsl:template match="ref[@kind = 'antonym']" priority="2">
    <xsl:variable name="antonyms" select="../ref[@kind = 'antonym'][normalize-space(.) != '']"/>
    <xsl:if test="not(parent::sense) and generate-id(.) = generate-id($antonyms[1])">
      <xsl:call-template name="antonyms">
        <xsl:with-param name="antonyms" select="$antonyms"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <xsl:template name="antonyms">
    <xsl:param name="antonyms"/>
    <xsl:if test="$antonyms">
      <div class="antonyms">
        <span class="kind">
          <xsl:choose>
            <xsl:when test="count($antonyms) &gt; 1">Contraires :</xsl:when>
            <xsl:otherwise>Contraire :</xsl:otherwise>
          </xsl:choose>
        </span>
        <xsl:for-each select="$antonyms">
          <xsl:if test="position() &gt; 1">,</xsl:if>
          <xsl:text> </xsl:text>
          <xsl:call-template name="ref-link"/>
        </xsl:for-each>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template name="ref-link">
    <a class="ref">
      <xsl:attribute name="href">
        <xsl:text>scribane:navigate?word=</xsl:text>
        <xsl:call-template name="percent-encode">
          <xsl:with-param name="text" select="normalize-space(.)"/>
        </xsl:call-template>
      </xsl:attribute>
      <xsl:value-of select="normalize-space(.)"/>
    </a>
  </xsl:template>

  <!-- A synonym record's words: its what, whose alternatives the module split at "/", or its
       syn elements. Each word replaces the document's word; the arrow beside it looks it up. -->
  <xsl:template match="group[@id = 'synos']//what" priority="2">
    <xsl:if test="normalize-space(.) != ''">
      <p class="what">
        <xsl:for-each select="node()">
          <xsl:choose>
            <xsl:when test="self::text()">
              <xsl:call-template name="synonym">
                <xsl:with-param name="word" select="normalize-space(.)"/>
              </xsl:call-template>
            </xsl:when>
            <xsl:when test="self::or"><xsl:text> </xsl:text></xsl:when>
            <xsl:otherwise><xsl:apply-templates select="."/></xsl:otherwise>
          </xsl:choose>
        </xsl:for-each>
      </p>
    </xsl:if>
  </xsl:template>

  <xsl:template match="syn">
    <xsl:call-template name="synonym">
      <xsl:with-param name="word" select="normalize-space(.)"/>
    </xsl:call-template>
    <xsl:text> </xsl:text>
  </xsl:template>

  <xsl:template name="synonym">
    <xsl:param name="word"/>
    <xsl:if test="$word != ''">
      <xsl:variable name="encoded">
        <xsl:call-template name="percent-encode">
          <xsl:with-param name="text" select="$word"/>
        </xsl:call-template>
      </xsl:variable>
      <span class="syn">
        <a class="replace" href="scribane:replaceSyno?word={$encoded}">
          <xsl:value-of select="$word"/>
        </a>
        <xsl:text> </xsl:text>
        <a class="navigate" href="scribane:navigate?word={$encoded}">→</a>
      </span>
    </xsl:if>
  </xsl:template>

  <!-- Elements this page does not know: their text. -->
  <xsl:template match="*">
    <xsl:apply-templates/>
  </xsl:template>

  <!-- ===== Grammar ===== -->

  <xsl:template name="gram-infos">
    <xsl:if test="normalize-space(nature) != ''">
      <p class="nature"><xsl:value-of select="nature"/></p>
    </xsl:if>
    <xsl:if test="normalize-space(gender) != ''">
      <p class="gender">Genre : <xsl:value-of select="gender"/></p>
    </xsl:if>
    <xsl:if test="form[normalize-space(.) != '']">
      <table class="forms">
        <xsl:for-each select="form[normalize-space(.) != '']">
          <tr>
            <th>
              <xsl:call-template name="form-name"/>
            </th>
            <td><xsl:apply-templates/></td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>
    <xsl:if test="normalize-space(auxiliary) != ''">
      <p class="auxiliary">Auxiliaire : <xsl:value-of select="auxiliary"/></p>
    </xsl:if>
    <xsl:if test="normalize-space(usage) != ''">
      <p class="usage"><xsl:apply-templates select="usage/node()"/></p>
    </xsl:if>
    <xsl:if test="normalize-space(mode) != ''">
      <p class="mode"><xsl:value-of select="mode"/></p>
    </xsl:if>
  </xsl:template>

  <xsl:template name="form-name">
    <xsl:choose>
      <xsl:when test="@number = 'singular'">Singulier</xsl:when>
      <xsl:when test="@number = 'plural'">Pluriel</xsl:when>
      <xsl:otherwise>Forme</xsl:otherwise>
    </xsl:choose>
    <xsl:choose>
      <xsl:when test="@gender = 'masculine'"> masculin</xsl:when>
      <xsl:when test="@gender = 'feminine'"> féminin</xsl:when>
    </xsl:choose>
    <!-- Definite and indefinite only where the word has both. -->
    <xsl:choose>
      <xsl:when test="@def = 'yes' and ../form[@def = 'no']"> (défini)</xsl:when>
      <xsl:when test="@def = 'no' and ../form[@def = 'yes']"> (indéfini)</xsl:when>
    </xsl:choose>
  </xsl:template>

  <!-- ===== Hyphenation ===== -->

  <xsl:template name="hyphenation">
    <xsl:for-each select="hyphenation[normalize-space(.) != '']">
      <p class="hyphenation"><xsl:apply-templates/></p>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="hyphen-spot">
    <span class="spot">-</span>
  </xsl:template>

  <!-- ===== Frequencies ===== -->

  <xsl:template name="frequ-infos">
    <xsl:if test="string(number(total)) != 'NaN'">
      <p class="total">Fréquence totale : <xsl:value-of select="number(total)"/></p>
    </xsl:if>
    <xsl:if test="string(number(totalIndex)) != 'NaN'">
      <p class="index">Indice : <xsl:value-of select="number(totalIndex)"/> / 100</p>
    </xsl:if>
    <xsl:if test="freq[normalize-space(flexion) != '']">
      <table class="freq">
        <xsl:for-each select="freq[normalize-space(flexion) != '']">
          <tr>
            <td><xsl:value-of select="flexion"/></td>
            <td>
              <xsl:choose>
                <xsl:when test="string(number(value)) != 'NaN'">
                  <xsl:value-of select="number(value)"/>
                </xsl:when>
                <xsl:otherwise>?</xsl:otherwise>
              </xsl:choose>
            </td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>
  </xsl:template>

  <!-- ===== Inflection ===== -->

  <xsl:template match="variant">
    <xsl:if test="normalize-space(label) != '' or tense[normalize-space(.) != ''][@mood = 'ind'
                  or @mood = 'sub' or @mood = 'con' or @mood = 'imp' or @mood = 'par']">
      <div class="variant">
        <xsl:apply-templates select="label" mode="label"/>
        <xsl:call-template name="mood">
          <xsl:with-param name="id" select="'ind'"/>
          <xsl:with-param name="name" select="'Indicatif'"/>
        </xsl:call-template>
        <xsl:call-template name="mood">
          <xsl:with-param name="id" select="'sub'"/>
          <xsl:with-param name="name" select="'Subjonctif'"/>
        </xsl:call-template>
        <xsl:call-template name="mood">
          <xsl:with-param name="id" select="'con'"/>
          <xsl:with-param name="name" select="'Conditionnel'"/>
        </xsl:call-template>
        <xsl:call-template name="mood">
          <xsl:with-param name="id" select="'imp'"/>
          <xsl:with-param name="name" select="'Impératif'"/>
        </xsl:call-template>
        <xsl:call-template name="mood">
          <xsl:with-param name="id" select="'par'"/>
          <xsl:with-param name="name" select="'Participe'"/>
        </xsl:call-template>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template name="mood">
    <xsl:param name="id"/>
    <xsl:param name="name"/>
    <xsl:variable name="tenses" select="tense[@mood = $id and normalize-space(.) != '']"/>
    <xsl:if test="$tenses">
      <div class="mood">
        <h3><xsl:value-of select="$name"/></h3>
        <xsl:apply-templates select="$tenses"/>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template match="tense">
    <div class="tense">
      <h4>
        <xsl:choose>
          <xsl:when test="@id = 'pre'">Présent</xsl:when>
          <xsl:when test="@id = 'imp'">Imparfait</xsl:when>
          <xsl:when test="@id = 'psi'">Passé simple</xsl:when>
          <xsl:when test="@id = 'fut'">Futur simple</xsl:when>
          <xsl:when test="@id = 'pco'">Passé composé</xsl:when>
          <xsl:when test="@id = 'pqp'">Plus-que-parfait</xsl:when>
          <xsl:when test="@id = 'pan'">Passé antérieur</xsl:when>
          <xsl:when test="@id = 'fan'">Futur antérieur</xsl:when>
          <xsl:when test="@id = 'par'">Participes</xsl:when>
          <xsl:otherwise>Temps</xsl:otherwise>
        </xsl:choose>
      </h4>
      <xsl:choose>
        <xsl:when test="present or past">
          <xsl:if test="normalize-space(present) != ''">
            <p class="present">Présent : <xsl:value-of select="present"/></p>
          </xsl:if>
          <xsl:for-each select="past[normalize-space(.) != '']">
            <p class="past">
              <xsl:text>Passé : </xsl:text>
              <xsl:for-each select="(ms | mp | fs | fp)[normalize-space(.) != '']">
                <xsl:if test="position() &gt; 1">, </xsl:if>
                <xsl:value-of select="."/>
              </xsl:for-each>
            </p>
          </xsl:for-each>
        </xsl:when>
        <xsl:when test="form[normalize-space(.) != '']">
          <ul class="forms">
            <xsl:for-each select="form[normalize-space(.) != '']">
              <li><xsl:apply-templates/></li>
            </xsl:for-each>
          </ul>
        </xsl:when>
        <xsl:when test="normalize-space(.) != ''">
          <p><xsl:value-of select="normalize-space(.)"/></p>
        </xsl:when>
      </xsl:choose>
    </div>
  </xsl:template>

</xsl:stylesheet>
