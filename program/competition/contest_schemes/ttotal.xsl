<?xml version="1.0" encoding="UTF-8"?>
<!-- Class totals: one row per contestant with the points of every day and
     the total after the last day. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>
  <xsl:key name="entry" match="contest_days/contest_day/entries/entry" use="concat(../../@did, '/', @contestant)"/>
  <xsl:template match="/contest">
    <xsl:variable name="days" select="contest_days/contest_day"/>
    <xsl:variable name="last" select="$days[last()]/@did"/>
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title><xsl:call-template name="joined"><xsl:with-param name="parts" select="name | gliderclass"/></xsl:call-template></title>
        <style>
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; }
          th, td { border: 1px solid #999; padding: 2px 6px; }
          th { background: #dde4ee; }
          td.n { text-align: right; }
        </style>
      </head>
      <body>
        <h2><img src="qz-logo16.gif" alt=""/><xsl:text> </xsl:text><xsl:value-of select="name"/></h2>
        <p><xsl:value-of select="site"/><xsl:text> </xsl:text><xsl:value-of select="period/desc"/></p>
        <h3><xsl:if test="normalize-space(gliderclass)"><xsl:value-of select="gliderclass"/> - </xsl:if>Total results</h3>
        <table>
          <tr><th>#</th><th>CN</th><th>Pilot</th><th>Glider</th>
            <xsl:for-each select="$days"><th><xsl:value-of select="number_str"/><br/><xsl:value-of select="date"/></th></xsl:for-each>
            <th>Total</th></tr>
          <xsl:for-each select="contestants/contestant">
            <xsl:sort select="key('entry', concat($last, '/', @cid))/total" data-type="number" order="descending"/>
            <xsl:variable name="cid" select="@cid"/>
            <xsl:variable name="final" select="key('entry', concat($last, '/', $cid))"/>
            <tr>
              <td class="n"><xsl:if test="$final/rank_total &gt; 0"><xsl:value-of select="$final/rank_total"/></xsl:if></td>
              <td><xsl:value-of select="glider/compid"/></td>
              <td><xsl:for-each select="pilot"><xsl:if test="position() &gt; 1"> &amp; </xsl:if>
                <xsl:value-of select="givenname"/><xsl:text> </xsl:text><xsl:value-of select="lastname"/></xsl:for-each></td>
              <td><xsl:value-of select="glider/modeltype"/></td>
              <xsl:for-each select="$days">
                <td class="n"><xsl:value-of select="key('entry', concat(@did, '/', $cid))/str_points"/></td>
              </xsl:for-each>
              <td class="n"><xsl:value-of select="$final/str_total"/></td>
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
