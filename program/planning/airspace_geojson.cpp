#include "planning/airspace_geojson.h"

#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <cmath>

#include "core/json_utils.h"
#include "core/text_utils.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "planning/airspace_container.h"

namespace {

constexpr double kRadToDeg = 57.295779513082320877;

QString KindText(uint8_t kind) {
  static const char* const texts[] = {"UNK", "STD", "MSL", "GND", "NOTAM", "UNL"};
  return kind < 6 ? QLatin1String(texts[kind]) : QStringLiteral("unknown");
}

// Labels are in feet whatever the user's altitude unit.
const TUnitSettings& FeetUnits() {
  static const TUnitSettings units = [] {
    TUnitSettings u = UnitSettings();
    u.UnitVal.aa = 3.28084f;
    u.UnitStrAlt = QStringLiteral("ft");
    return u;
  }();
  return units;
}

QString FlightLevel(double m) { return QStringLiteral("FL ") + QString::number(std::round(m * 3.2808399 / 100), 'f', 0); }

QString LimitPart(uint8_t kind, double m) {
  if (kind == lkFlightLevel) return FlightLevel(m);
  return FormatAltitude(QStringLiteral("%.0f"), false, true, static_cast<float>(m), FeetUnits()) + QLatin1Char(' ') +
         KindText(kind);
}

std::unique_ptr<TJSONValue> Str(const QString& s) { return std::make_unique<TJSONString>(s); }
std::unique_ptr<TJSONValue> Num(double v) { return std::make_unique<TJSONNumber>(v); }

struct TStackedLine {
  QString Label;
  int Count = 0;
};

bool SameBox(const TLoLaRect& a, const TLoLaRect& b) {
  TLoLaRect cut;
  return LoLaRectOverlap(a, b, cut) != 0 && std::abs(a.l - b.l) < 1e-7 && std::abs(a.t - b.t) < 1e-7 &&
         std::abs(a.r - b.r) < 1e-7 && std::abs(a.b - b.b) < 1e-7;
}

}  // namespace

QString AirspaceLabel(const TAirspaceContainer& container, int index) {
  static const char* const prefixes[] = {"",   "A",  "B",  "C",  "D",  "E",   "F",    "CTR", "RA",
                                         "PA", "DA", "GS", "AW", "TMZ", "MATZ", "RMZ", ""};
  const TAirspaceItem& item = *container.Item(index);
  const uint8_t style = AirspaceStyleIndex(item.AsType, item.AsClass);
  QString prefix = QLatin1String(prefixes[style]);
  if (!prefix.isEmpty()) prefix += QLatin1Char(' ');
  const QString lower = item.Lower < 1 ? QStringLiteral("GND") : LimitPart(item.LowerKind, item.Lower);
  const QString upper = item.UpperKind == lkUnlimited ? QStringLiteral("UNL") : LimitPart(item.UpperKind, item.Upper);
  return prefix + lower + QStringLiteral(" - ") + upper;
}

bool SavetoGeoJsonStream(const TAirspaceContainer& c, QIODevice& stream) {
  TJSONObject root;
  root.AddPair(QStringLiteral("type"), Str(QStringLiteral("FeatureCollection")));
  auto* features = static_cast<TJSONArray*>(root.AddPair(QStringLiteral("features"), std::make_unique<TJSONArray>()));
  QHash<int, TStackedLine> stacks;
  const TAirspaceStyles& styles = c.Styles;
  for (int p = 0; p < c.Count(); ++p) {
    const TAirspaceItem& item = *c.Item(p);
    if (!stacks.contains(p)) {
      std::vector<int> members{p};
      for (int q = 0; q < c.Count(); ++q)
        if (q != p && c.Item(q)->FileId == item.FileId && SameBox(item.Box, c.Item(q)->Box)) members.push_back(q);
      std::stable_sort(members.begin(), members.end(), [&c](int a, int b) {
        return std::round(c.Item(a)->Lower - c.Item(b)->Lower) < 0;
      });
      if (members.size() >= 2) {
        QStringList labels;
        for (int m : members) labels << AirspaceLabel(c, m);
        const TStackedLine line{labels.join(QStringLiteral("\\n")), static_cast<int>(members.size())};
        for (int m : members) stacks.insert(m, line);
      }
    }
    const auto it = stacks.constFind(p);
    const QString label = it != stacks.cend() ? it->Label : AirspaceLabel(c, p);
    const double offset = it != stacks.cend() ? (it->Count - 1) * 0.5 + 1 : 1;

    auto feature = std::make_unique<TJSONObject>();
    feature->AddPair(QStringLiteral("type"), Str(QStringLiteral("Feature")));
    auto props = std::make_unique<TJSONObject>();
    props->AddPair(QStringLiteral("label"), Str(label));
    QString single = label;
    props->AddPair(QStringLiteral("single_line_label"), Str(single.replace(QStringLiteral("\\n"), QStringLiteral(" | "))));
    props->AddPair(QStringLiteral("offset"), Num(offset));
    const uint8_t style = AirspaceStyleIndex(item.AsType, item.AsClass);
    props->AddPair(QStringLiteral("style"), Str(AirspaceStyleName(style).replace(QLatin1Char(' '), QLatin1Char('_')).toLower()));
    props->AddPair(QStringLiteral("class"), Str(AirspaceClassName(item.AsClass).mid(6)));
    props->AddPair(QStringLiteral("type"), Str(AirspaceTypeName(item.AsType)));
    props->AddPair(QStringLiteral("min_alt"), Num(item.Lower));
    props->AddPair(QStringLiteral("min_alt_style"), Str(KindText(item.LowerKind)));
    props->AddPair(QStringLiteral("max_alt"), Num(item.Upper));
    props->AddPair(QStringLiteral("max_alt_style"), Str(KindText(item.UpperKind)));
    if (item.Frequency != 0) props->AddPair(QStringLiteral("freq"), Num(item.Frequency));
    if (!item.StationName.isEmpty()) props->AddPair(QStringLiteral("freq_name"), Str(item.StationName));
    const uint32_t colour = styles.Entry(style).Color;
    props->AddPair(QStringLiteral("color"), Str(QStringLiteral("rgb(%1,%2,%3)")
                                                    .arg(colour & 0xFF)
                                                    .arg((colour >> 8) & 0xFF)
                                                    .arg((colour >> 16) & 0xFF)));
    feature->AddPair(QStringLiteral("properties"), std::move(props));
    auto geometry = std::make_unique<TJSONObject>();
    geometry->AddPair(QStringLiteral("type"), Str(QStringLiteral("Polygon")));
    auto rings = std::make_unique<TJSONArray>();
    auto ring = std::make_unique<TJSONArray>();
    const auto addPoint = [&ring](const TLoLaPoint& pt) {
      auto pair = std::make_unique<TJSONArray>();
      pair->Add(Num(pt.lo * kRadToDeg));
      pair->Add(Num(pt.la * kRadToDeg));
      ring->Add(std::move(pair));
    };
    for (const TLoLaPoint& pt : item.Points) addPoint(pt);
    if (!item.Points.empty()) addPoint(item.Points.front());
    rings->Add(std::move(ring));
    geometry->AddPair(QStringLiteral("coordinates"), std::move(rings));
    feature->AddPair(QStringLiteral("geometry"), std::move(geometry));
    features->Add(std::move(feature));
  }
  return JsonSaveToStream(root, stream);
}
