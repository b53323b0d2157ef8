#!/usr/bin/env bash
# Makes program/mapdata/resources/northiso.zip, the land polygons the vector
# map fills north of the world overview's grid: every outer ring of the
# Natural Earth 1:110m countries that reaches 59 degrees north, as ">" lines
# between polygons and "lon<TAB>lat" lines in degrees. Run once; the result
# is committed. Needs the Debian packages r-cran-rnaturalearthdata and
# r-cran-sp (Natural Earth data is in the public domain).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
Rscript --vanilla - "$work/northiso.txt" <<'R'
suppressMessages(library(sp))
data(countries110, package = "rnaturalearthdata")
out <- file(commandArgs(trailingOnly = TRUE)[1], "w")
for (p in countries110@polygons) {
  for (ring in p@Polygons) {
    if (ring@hole) next
    xy <- ring@coords
    if (max(xy[, 2]) < 59) next
    writeLines(">", out)
    writeLines(sprintf("%.4f\t%.4f", xy[, 1], xy[, 2]), out)
  }
}
close(out)
R
( cd "$work" && zip -q -X -9 northiso.zip northiso.txt )
cp "$work/northiso.zip" "$root/program/mapdata/resources/northiso.zip"
echo "northiso.zip: $(grep -c '^>' "$work/northiso.txt") polygons, $(grep -vc '^>' "$work/northiso.txt") points"
