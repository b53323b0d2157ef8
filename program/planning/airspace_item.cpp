#include "planning/airspace_item.h"

#include <QCoreApplication>
#include <cmath>
#include <cstring>

#include "core/binary_record.h"
#include "core/text_utils.h"
#include "core/units.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Airspace", text); }

constexpr double kFeetFactor = 3.2808398950131235;  // feet per metre

QString TypeText(const TAirspaceItem& item) {
  return item.AsType <= atOther ? item.ClassText : AirspaceTypeName(item.AsType);
}

bool ReadLimit(const QString& text, double& metres) {
  // An empty text before a keyword reads as 0 (the "GND" rule needs it).
  const double v = StrToDistanceDef(text, kFeetFactor, std::nan(""));
  if (std::isnan(v)) return false;
  metres = v;
  return true;
}

}  // namespace

QString TAirspaceItem::GetClassText() const {
  QString s = TypeText(*this);
  if (AsClass != 0) {
    if (!s.isEmpty()) s += QStringLiteral(" | ");
    s += AirspaceClassName(AsClass);
  }
  return s;
}

QString TAirspaceItem::GetClassTextShort() const {
  const QString type = TypeText(*this);
  if (AsClass == 0) return type;
  QString s = AirspaceClassName(AsClass);
  if (!type.isEmpty()) s += QStringLiteral(", ") + type;
  return s;
}

QString TAirspaceItem::GetClassCaption() const {
  QString s = TypeText(*this);
  if (AsClass != 0) {
    if (!s.isEmpty()) s += QLatin1Char('\r');
    s += AirspaceClassName(AsClass);
  }
  return s;
}

QString TAirspaceItem::GetLimitsText() const {
  if (!LimitsText.isEmpty()) return LimitsText;
  return FormatLimit(UpperKind, Upper) + QStringLiteral(" | ") + FormatLimit(LowerKind, Lower);
}

QString TAirspaceItem::GetLimitsRange() const {
  return FormatLimitRounded(LowerKind, Lower) + QStringLiteral(" - ") + FormatLimitRounded(UpperKind, Upper);
}

void TAirspaceItem::SetDefaultClass() noexcept {
  if (AsClass != 0) return;
  switch (AsType) {
    case atCtr: case atRestricted: case atDanger: case atTmz: case atMatz: case atRmz: case atAtz: AsClass = 4; break;
    case atProhibited: AsClass = 1; break;
    case atTraining: case atFir: AsClass = 5; break;
    case atTma: AsClass = 3; break;
    default: break;
  }
}

bool TAirspaceItem::IsInFilter(uint32_t kinds) const noexcept {
  const auto bit = [kinds](int b) { return ((kinds >> b) & 1u) != 0; };
  if (AsClass >= 1 && AsClass <= 6 && bit(AsClass)) return true;
  switch (AsType) {
    case atCtr: return bit(7);
    case atRestricted: return bit(8);
    case atProhibited: return bit(9);
    case atDanger: return bit(10);
    case atAirway: return bit(12);
    case atGliderSector: return bit(11);
    case atTmz: return bit(13);
    case atMatz: return bit(14);
    case atRmz: return bit(15);
    default: return bit(16) && AsClass == 0;
  }
}

int TAirspaceItem::ContainsPoint(double ground, double levelOffset, double altitude, float lon,
                                 float lat) const noexcept {
  if (OpenOutline) return ahOutside;
  int certainty = ahUncertain;
  if (altitude > kAirspaceNoAltitude) {
    certainty = ahInside;
    float u = static_cast<float>(Upper), l = static_cast<float>(Lower);
    const bool noOffset = levelOffset == NoValue, noGround = ground == NoValue;
    if (UpperKind == lkFlightLevel) {
      if (noOffset) certainty = ahUncertain; else u += static_cast<float>(levelOffset);
    }
    if (LowerKind == lkFlightLevel) {
      if (noOffset) certainty = ahUncertain; else l += static_cast<float>(levelOffset);
    }
    if (UpperKind == lkGround) {
      if (u == 0) u = static_cast<float>(altitude + 1);
      else if (noGround) certainty = ahUncertain;
      else u += static_cast<float>(ground);
    }
    if (LowerKind == lkGround) {
      if (l == 0) l = static_cast<float>(altitude - 1);
      else if (noGround) certainty = ahUncertain;
      else l += static_cast<float>(ground);
    }
    if (certainty == ahInside && (altitude > u || altitude < l)) return ahOutside;
    if (UpperKind == lkUnknown || LowerKind == lkUnknown) certainty = ahUncertain;
    else if (UpperKind == lkNotam || LowerKind == lkNotam) certainty = ahNotam;
  }
  bool inside = false;
  const size_t n = Points.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const TLoLaPoint& a = Points[i];
    const TLoLaPoint& b = Points[i + 1];
    if ((lat >= a.la && lat < b.la) || (lat >= b.la && lat < a.la)) {
      if (lon < a.lo + (b.lo - a.lo) / (b.la - a.la) * (lat - a.la)) inside = !inside;
    }
  }
  return inside ? certainty : ahOutside;
}

bool TAirspaceItem::IntersectsRect(const TLoLaRect& rect) const noexcept {
  if (!LoLaRectsOverlap(Box, rect)) return false;
  for (const TLoLaPoint& p : Points)
    if (LoLaPointInRect(rect, p)) return true;
  return false;
}

void TAirspaceItem::UpdateBox() noexcept {
  if (Points.empty()) return;
  Box = {Points[0].lo, Points[0].la, Points[0].lo, Points[0].la};
  for (const TLoLaPoint& p : Points) {
    Box.l = std::min(Box.l, p.lo);
    Box.r = std::max(Box.r, p.lo);
    Box.t = std::max(Box.t, p.la);
    Box.b = std::min(Box.b, p.la);
  }
}

uint8_t AirspaceStyleIndex(uint8_t asType, uint8_t asClass) noexcept {
  switch (asType) {
    case atCtr: return 7;
    case atRestricted: return 8;
    case atProhibited: return 9;
    case atDanger: return 10;
    case atGliderSector: return 11;
    case atAirway: return 12;
    case atTmz: return 13;
    case atMatz: return 14;
    case atRmz: return 15;
    default: break;
  }
  return asClass >= 1 && asClass <= 6 ? asClass : 16;
}

// --- Styles

uint32_t TAirspaceStyles::ShownKinds() const noexcept { return TRecordReader(FRecord).Get<uint32_t>(0); }
void TAirspaceStyles::SetShownKinds(uint32_t kinds) noexcept { TRecordWriter(FRecord).Put<uint32_t>(0, kinds); }
double TAirspaceStyles::HideAbove() const noexcept { return TRecordReader(FRecord).Get<double>(8); }
void TAirspaceStyles::SetHideAbove(double m) noexcept { TRecordWriter(FRecord).Put<double>(8, m); }

TAirspaceStyleEntry TAirspaceStyles::Entry(int k) const noexcept {
  if (k < 1 || k > 16) k = 16;
  const TRecordReader e = TRecordReader(FRecord).Record(16 + 12 * (k - 1), 12);
  TAirspaceStyleEntry r;
  r.Fill = e.U8(0) != 0;
  r.Transparent = e.U8(1) != 0;
  r.Color = e.Get<decltype(r.Color)>(4);
  r.Width = e.Get<decltype(r.Width)>(8);
  r.Band = e.U8(10);
  return r;
}

void TAirspaceStyles::SetEntry(int k, const TAirspaceStyleEntry& s) noexcept {
  if (k < 1 || k > 16) return;
  TRecordWriter w(FRecord);
  const int e = 16 + 12 * (k - 1);
  w.Put<uint8_t>(e, s.Fill ? 1 : 0);
  w.Put<uint8_t>(e + 1, s.Transparent ? 1 : 0);
  w.Put(e + 4, s.Color);
  w.Put(e + 8, s.Width);
  w.Put<uint8_t>(e + 10, s.Band);
}

void InitAirspaceStyles(TAirspaceStyles& styles) noexcept { styles.Record() = DefaultAirspaceStyles(); }

// --- Limits

void ParseAltitudeLimit(const QString& source, uint8_t& kind, double& metres) {
  const QString text = source.toUpper().trimmed();
  const auto before = [&text](const char* key) { return text.left(text.indexOf(QLatin1String(key))); };
  const auto has = [&text](const char* key) { return text.contains(QLatin1String(key)); };
  if (has("UNL")) {
    kind = lkUnlimited;
    return;
  }
  if (has("SFC")) {
    kind = lkGround;
    metres = 0;
    return;
  }
  if (has("FL")) {
    bool ok = false;
    const int level = text.mid(text.indexOf(QLatin1String("FL")) + 2).trimmed().toInt(&ok);
    metres = (ok ? level : 0) * 100 * 0.3048;
    kind = lkFlightLevel;
    return;
  }
  if (has("STD")) {
    metres = StrToDistanceDef(before("STD"), kFeetFactor, metres);
    kind = lkFlightLevel;
    return;
  }
  for (const char* key : {"ALT", "AMSL", "MSL"}) {
    if (has(key)) {
      metres = StrToDistanceDef(before(key), kFeetFactor, metres);
      kind = lkMsl;
      return;
    }
  }
  if (has("AGL")) {
    metres = StrToDistanceDef(before("AGL"), kFeetFactor, metres);
    kind = lkGround;
    return;
  }
  if (has("FT")) {
    metres = StrToDistanceDef(text, kFeetFactor, metres);
    kind = lkMsl;
    return;
  }
  if (has("GND")) {
    metres = StrToDistanceDef(before("GND"), kFeetFactor, metres);
    kind = lkGround;
  } else if (has("NOTAM")) {
    kind = lkNotam;
  } else if (ReadLimit(text, metres)) {
    kind = lkMsl;
  }
  if (metres > 32000) kind = lkUnlimited;
}

namespace {

QString FormatLimitWith(uint8_t kind, double metres, bool rounded) {
  switch (kind % 128) {
    case lkFlightLevel:
      return QStringLiteral("FL") + QString::number(std::round(metres * 3.2808399 / 100), 'f', 0);
    case lkMsl:
      return FormatAltitude(QStringLiteral("%.0f"), true, rounded, static_cast<float>(metres)) + QLatin1Char(' ') +
             Tr("MSL");
    case lkGround:
      if (metres == 0) return Tr("GND");
      return FormatAltitude(QStringLiteral("%.0f"), true, rounded, static_cast<float>(metres)) + QLatin1Char(' ') +
             Tr("AGL");
    case lkNotam: return Tr("NOTAM");
    case lkUnlimited: return Tr("Unlimited");
    default: return Tr("Unknown");
  }
}

}  // namespace

QString FormatLimit(uint8_t kind, double metres) { return FormatLimitWith(kind, metres, false); }
QString FormatLimitRounded(uint8_t kind, double metres) { return FormatLimitWith(kind, metres, true); }
