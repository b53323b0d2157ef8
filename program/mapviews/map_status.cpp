#include "mapviews/map_status.h"

#include <QCoreApplication>
#include <numbers>

#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/units.h"

QString MeasureStatusText(double distM, double courseRad, const TUnitSettings& units) {
  const double inUnit = distM * units.UnitVal.d;
  const QString format = inUnit > 10 ? QStringLiteral("%.1f") : inUnit > 1 ? QStringLiteral("%.2f") : QStringLiteral("%.3f");
  return QCoreApplication::translate("TMapForm", "Dis.") + QStringLiteral(": ") +
         ToDisplayNumber(FormatDistance(format, true, static_cast<float>(distM), units)) + QLatin1Char(' ') +
         QCoreApplication::translate("TMapForm", "Brg.") +
         FormatValue(QStringLiteral(": %.0f"), courseRad * 180 / std::numbers::pi) + QStringLiteral("° ");
}

QString PositionStatusText(double latRad, double lonRad, double elevationM, const TUnitSettings& units) {
  QString text = LatToStr(latRad, units.LatLonFormat) + QStringLiteral("  ") + LonToStr(lonRad, units.LatLonFormat);
  if (!IsNoValue(elevationM)) text += FormatAltitude(QStringLiteral(" %.f"), true, false, static_cast<float>(elevationM), units);
  return ToDisplayNumber(text);
}
