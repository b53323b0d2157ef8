// The texts a map window shows in the main window's status bar, numbers
// with the user's decimal separator.
#pragma once

#include <QString>

#include "core/unit_settings.h"

// "Dis.: <distance with unit> Brg.: <whole degrees>° ", the distance with
// one decimal above 10 units, two above 1, else three.
QString MeasureStatusText(double distM, double courseRad, const TUnitSettings& units = UnitSettings());
// Latitude, two blanks, longitude, then " <elevation><unit>" when the
// elevation (m) is known.
QString PositionStatusText(double latRad, double lonRad, double elevationM,
                           const TUnitSettings& units = UnitSettings());
