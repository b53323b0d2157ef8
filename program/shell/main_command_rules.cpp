/*
 * Pure helpers behind the main window's commands: the options dialog's page and map scale, a save
 * filter's default extension, and the zoom box's item texts. None of them keeps state.
 */
#include "shell/main_command_rules.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace {
// The view numbers of a map window's pages, as compared against the view argument.
constexpr uint8_t kMapPage = 4, kGraphPage = 5, kStatPage = 6, k3DPage = 7;
// The earth radius in inches: pixels per inch over pixels per radian gives
// the scale number.
constexpr double kEarthRadiusInches = 250817914.16689513152;

}  // namespace

int OptionsPageFor(TChildKind kind, uint8_t view, bool taskPage) noexcept {
  if (kind == TChildKind::WpTask && taskPage) return 12;
  if (kind != TChildKind::Map && kind != TChildKind::Flight && kind != TChildKind::WpTask) return 0;
  switch (view) {
    case kMapPage: return 1;
    case kGraphPage: return 3;
    case kStatPage: return 4;
    case k3DPage: return 2;
    default: return 0;
  }
}

// For example, 96 ppi with 48157 pixels per radian gives 96 × 250817914.17 / 48157, rounded to
// 500000. The sign of the vertical scale is dropped.
int OptionsScale(int ppi, double kyPixelsPerRad) noexcept {
  if (kyPixelsPerRad == 0 || !std::isfinite(kyPixelsPerRad)) return 0;
  return static_cast<int>(std::nearbyint(ppi * kEarthRadiusInches / std::fabs(kyPixelsPerRad)));
}

QString SaveFilterExtension(const QString& filter, int index) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Descriptions sit at even positions and patterns at odd ones, so index 1 reads part 1 and index
  // 2 reads part 3.
  const qsizetype at = 2 * static_cast<qsizetype>(index) - 1;
  if (index < 1 || at >= parts.size()) return {};
  const QString pattern = parts[at];
  const qsizetype dot = pattern.lastIndexOf(QLatin1Char('.'));
  const QString ext = (dot >= 0 ? pattern.mid(dot, 5) : pattern.left(3)).trimmed();
  return ext == QLatin1String("*") ? QString() : ext;
}

QStringList ZoomBoxItems(uint8_t view, bool flightWindow, bool hasCurrentFlight, int flightCount,
                         const QString& distanceUnit) {
  // The fit texts are looked up through the translator at each call, so the list must be rebuilt
  // after a language change. Distances join the unit directly: "500" and "km" give "500km".
  QStringList items;
  if (view == kMapPage) {
    if (flightWindow && hasCurrentFlight) items << QCoreApplication::translate("TMainForm", "Fit Flight");
    if (flightWindow && flightCount > 1) items << QCoreApplication::translate("TMainForm", "Fit Flights");
    items << QCoreApplication::translate("TMainForm", "Fit Task");
    for (const char* d : {"500", "200", "100", "50", "20", "10"}) items << QString::fromLatin1(d) + distanceUnit;
    items << QStringLiteral("1:500000") << QStringLiteral("1:200000");
  } else if (view == kGraphPage) {
    for (const char* t : {"100%", "50%", "25%", "10%", "5%", "1%", "1h", "30min"}) items << QString::fromLatin1(t);
  }
  return items;
}

