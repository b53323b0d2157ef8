<?xml version="1.0" encoding="UTF-8"?>
<!-- Day results: one row per entry, best points first. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>
  <xsl:template match="/contest_day">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title><xsl:call-template name="joined"><xsl:with-param name="parts" select="contest_name | gliderclass | number_str"/></xsl:call-template></title>
        <style>
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; }
          th, td { border: 1px solid #999; padding: 2px 6px; }
          th { background: #dde4ee; }
          td.n { text-align: right; }
          p.note { font-style: italic; }
          p.info { color: #555; font-size: 8pt; margin: 2px 0; }
        </style>
      </head>
      <body>
        <h2><img src="qz-logo16.gif" alt=""/><xsl:text> </xsl:text><xsl:value-of select="contest_name"/></h2>
        <p><xsl:value-of select="contest_site"/><xsl:text> </xsl:text><xsl:value-of select="contest_period/desc"/></p>
        <h3><xsl:call-template name="joined"><xsl:with-param name="parts" select="gliderclass | number_str | date"/></xsl:call-template></h3>
        <p><b><xsl:value-of select="result_type"/></b></p>
        <p><xsl:value-of select="task/desc_task"/><xsl:text> </xsl:text><xsl:value-of select="task/desc_dis"/></p>
        <table>
          <tr><th>#</th><th>CN</th><th>Pilot</th><th>Glider</th><th>Start</th><th>Finish</th><th>Time</th>
            <th>km/h</th><th>km</th><th>Points</th><th>Total</th></tr>
          <xsl:for-each select="entries/entry">
            <xsl:sort select="points" data-type="number" order="descending"/>
            <tr>
              <td class="n"><xsl:value-of select="str_rank"/></td>
              <td><xsl:value-of select="contestant/glider/compid"/></td>
              <td><xsl:for-each select="contestant/pilot"><xsl:if test="position() &gt; 1"> &amp; </xsl:if>
                <xsl:value-of select="givenname"/><xsl:text> </xsl:text><xsl:value-of select="lastname"/></xsl:for-each></td>
              <td><xsl:value-of select="contestant/glider/modeltype"/></td>
              <td><xsl:value-of select="scored_start"/></td>
              <td><xsl:value-of select="scored_finish"/></td>
              <td><xsl:value-of select="scored_duration"/></td>
              <td class="n"><xsl:if test="scored_speed"><xsl:value-of select="format-number(scored_speed * 3.6, '0.00')"/></xsl:if></td>
              <td class="n"><xsl:if test="scored_distance"><xsl:value-of select="format-number(scored_distance div 1000, '0.0')"/></xsl:if></td>
              <td class="n"><xsl:value-of select="str_points"/></td>
              <td class="n"><xsl:value-of select="str_total"/></td>
            </tr>
          </xsl:for-each>
        </table>
        <xsl:for-each select="info/item"><p class="info"><xsl:value-of select="."/></p></xsl:for-each>
        <xsl:for-each select="notes/item"><p class="note"><xsl:value-of select="."/></p></xsl:for-each>
        <xsl:if test="footnote"><p class="note"><xsl:value-of select="footnote"/></p></xsl:if>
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
