<?xml version="1.0" encoding="UTF-8"?>
<!-- The day's task: its points with leg distances, and the task picture. -->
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
        </style>
      </head>
      <body>
        <h2><img src="qz-logo16.gif" alt=""/><xsl:text> </xsl:text><xsl:value-of select="contest_name"/></h2>
        <h3><xsl:call-template name="joined"><xsl:with-param name="parts" select="gliderclass | number_str | date"/></xsl:call-template></h3>
        <p><xsl:value-of select="task/desc_task"/><xsl:text> </xsl:text><xsl:value-of select="task/desc_dis"/></p>
        <table>
          <tr><th>#</th><th>Point</th><th>Latitude</th><th>Longitude</th><th>Leg km</th></tr>
          <xsl:for-each select="task/points/point">
            <tr>
              <td class="n"><xsl:value-of select="position() - 1"/></td>
              <td><xsl:value-of select="name"/></td>
              <td class="n"><xsl:value-of select="format-number(lat, '0.0000')"/></td>
              <td class="n"><xsl:value-of select="format-number(lon, '0.0000')"/></td>
              <td class="n"><xsl:if test="position() &gt; 1"><xsl:value-of select="format-number(distance div 1000, '0.0')"/></xsl:if></td>
            </tr>
          </xsl:for-each>
        </table>
        <xsl:if test="screenshot/@md5"><p><img src="{screenshot}" alt=""/></p></xsl:if>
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
