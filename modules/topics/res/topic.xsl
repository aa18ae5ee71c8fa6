<?xml version="1.0" encoding="UTF-8"?>
<!-- A help topic as an HTML page: its title, then its body (paragraphs, lists, notes, links
     to other topics, and the names of what the suite shows: menu items, hot keys, windows and
     their buttons). No empty non-void element is written. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes"/>
  <xsl:template match="/topic">
    <html>
      <head>
        <meta http-equiv="content-type" content="text/html; charset=UTF-8"/>
        <link rel="stylesheet" href="topic.css"/>
        <title><xsl:value-of select="title"/><xsl:if test="not(normalize-space(title))">Aide</xsl:if></title>
      </head>
      <body>
        <xsl:if test="normalize-space(title)"><h1><xsl:value-of select="title"/></h1></xsl:if>
        <xsl:apply-templates select="body/*"/>
      </body>
    </html>
  </xsl:template>
  <xsl:template match="p[node()]"><p><xsl:apply-templates/></p></xsl:template>
  <xsl:template match="ul[li[node()]]"><ul><xsl:apply-templates select="li"/></ul></xsl:template>
  <xsl:template match="li[node()]"><li><xsl:apply-templates/></li></xsl:template>
  <xsl:template match="note[node()]"><p class="note"><xsl:apply-templates/></p></xsl:template>
  <xsl:template match="key[node()]"><kbd><xsl:value-of select="."/></kbd></xsl:template>
  <xsl:template match="hotkey[node()]"><kbd><xsl:value-of select="."/></kbd></xsl:template>
  <xsl:template match="menu[node()]"><span class="menu"><xsl:value-of select="."/></span></xsl:template>
  <xsl:template match="window[node()]"><span class="window"><xsl:value-of select="."/></span></xsl:template>
  <xsl:template match="button[node()]"><span class="button"><xsl:value-of select="."/></span></xsl:template>
  <xsl:template match="link[@ref and node()]">
    <a href="scribane:{@ref}"><xsl:value-of select="."/></a>
  </xsl:template>
  <xsl:template match="*"/>
</xsl:stylesheet>
