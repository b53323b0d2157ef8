<?xml version="1.0" encoding="UTF-8"?>
<!-- Total results after the day: one row per contestant, by total rank. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>
  <xsl:template match="/contest_day">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title><xsl:call-template name="joined"><xsl:with-param name="parts" select="contest_name | gliderclass"/></xsl:call-template></title>
        <style>
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; }
          th, td { border: 1px solid #999; padding: 2px 6px; }
          th { background: #dde4ee; }
          td.n { text-align: right; }
        </style>
      </head>
      <body>
        <h2><img src="qz-logo16.gif" alt=""/><xsl:text> </xsl:text><xsl:value-of select="contest_name"/></h2>
        <h3><xsl:call-template name="joined"><xsl:with-param name="parts" select="gliderclass | date"/></xsl:call-template></h3>
        <p>Total results after <xsl:value-of select="number_str"/></p>
        <p><b><xsl:value-of select="result_type"/></b></p>
        <table>
          <tr><th>#</th><th>CN</th><th>Pilot</th><th>Glider</th><th>Day</th><th>Total</th></tr>
          <xsl:for-each select="entries/entry">
            <xsl:sort select="total" data-type="number" order="descending"/>
            <tr>
              <td class="n"><xsl:if test="rank_total &gt; 0"><xsl:value-of select="rank_total"/></xsl:if></td>
              <td><xsl:value-of select="contestant/glider/compid"/></td>
              <td><xsl:for-each select="contestant/pilot"><xsl:if test="position() &gt; 1"> &amp; </xsl:if>
                <xsl:value-of select="givenname"/><xsl:text> </xsl:text><xsl:value-of select="lastname"/></xsl:for-each></td>
              <td><xsl:value-of select="contestant/glider/modeltype"/></td>
              <td class="n"><xsl:value-of select="str_points"/></td>
              <td class="n"><xsl:value-of select="str_total"/></td>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>
  <!-- The non-empty texts of the nodes, joined by " - ". -->
  <xsl:template name="joined">
    <xsl:param name="parts"/>
    <xsl:for-each select="$parts[normalize-space(.) != '']">
      <xsl:if test="position() &gt; 1"> - </xsl:if>
      <xsl:value-of select="."/>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
