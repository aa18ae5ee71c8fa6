<?xml version="1.0" encoding="UTF-8"?>
<!-- Link parameters: a text percent-encoded as the Windows-1252 bytes the module decodes.
     Letters, digits and "-._~" stay; every other character that Windows-1252 holds becomes
     %XX of its byte; a character outside it is left out. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <!-- The characters of bytes 0x20 to 0xFF, in byte order (the five bytes Windows-1252 leaves
       undefined stand for the control characters of the same numbers). -->
  <xsl:variable name="enc.bytes"><xsl:text> !"#$%&amp;'()*+,-./0123456789:;&lt;=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuvwxyz{|}~&#x7F;€&#x81;‚ƒ„…†‡ˆ‰Š‹Œ&#x8D;Ž&#x8F;&#x90;‘’“”•–—˜™š›œ&#x9D;žŸ&#xA0;¡¢£¤¥¦§¨©ª«¬&#xAD;®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ</xsl:text></xsl:variable>
  <xsl:variable name="enc.plain"
                select="'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~'"/>
  <xsl:variable name="enc.hex" select="'0123456789ABCDEF'"/>

  <!-- Halves the text until one character is left, so that the depth of the calls grows with
       the logarithm of the length, not with the length. -->
  <xsl:template name="percent-encode">
    <xsl:param name="text"/>
    <xsl:variable name="n" select="string-length($text)"/>
    <xsl:choose>
      <xsl:when test="$n &gt; 1">
        <xsl:variable name="half" select="floor($n div 2)"/>
        <xsl:call-template name="percent-encode">
          <xsl:with-param name="text" select="substring($text, 1, $half)"/>
        </xsl:call-template>
        <xsl:call-template name="percent-encode">
          <xsl:with-param name="text" select="substring($text, $half + 1)"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$n = 1 and contains($enc.plain, $text)">
        <xsl:value-of select="$text"/>
      </xsl:when>
      <xsl:when test="$n = 1 and contains($enc.bytes, $text)">
        <xsl:variable name="byte"
                      select="32 + string-length(substring-before($enc.bytes, $text))"/>
        <xsl:value-of select="concat('%', substring($enc.hex, floor($byte div 16) + 1, 1),
                                     substring($enc.hex, $byte mod 16 + 1, 1))"/>
      </xsl:when>
    </xsl:choose>
  </xsl:template>

</xsl:stylesheet>
