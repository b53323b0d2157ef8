#include "weather/obs_zone.h"

#include <cmath>
#include <numbers>
#include <string>

#include "core/conversions.h"
#include "weather/qzp_items.h"

namespace cloud {

void CObsZone::SetDefaults() noexcept {
  Style = 5;
  SpeedStyle = 3;
  Line = 0;
  Defaults = 1;
  Aat = 0;
  AutoNext = 1;
  Latitude = -16384.0;
  Longitude = -16384.0;
  Extra1 = -16384.0;
  Extra2 = -16384.0;
  Reduce = 0;
  Move = 0;
  R1 = 10;
  R2 = 0;
  A1 = std::numbers::pi;
  A2 = 0.0;
  A12 = 0.0;
  MaxAltitude = 0.0;
}

void CObsZone::CopyFrom(const CObsZone& o) noexcept {
  Style = o.Style;
  SpeedStyle = o.SpeedStyle;
  Line = o.Line;
  Defaults = o.Defaults;
  Aat = o.Aat;
  AutoNext = o.AutoNext;
  Latitude = o.Latitude;
  Longitude = o.Longitude;
  Extra1 = o.Extra1;
  Extra2 = o.Extra2;
  Reduce = o.Reduce;
  Move = o.Move;
  R1 = o.R1;
  R2 = o.R2;
  A1 = o.A1;
  A2 = o.A2;
  A12 = o.A12;
  MaxAltitude = o.MaxAltitude;
}

int16_t CObsZone::IsEqual(const CObsZone& o) const noexcept {
  if (Defaults && o.Defaults) return 1;
  auto near = [](double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; };
  if (Style != o.Style || SpeedStyle != o.SpeedStyle || Line != o.Line || Aat != o.Aat || AutoNext != o.AutoNext)
    return 0;
  constexpr double kThousandthArcMinute = 2.9088820866572157e-7;
  if (Aat && (!near(Latitude, o.Latitude, kThousandthArcMinute) || !near(Longitude, o.Longitude, kThousandthArcMinute)))
    return 0;
  if (std::abs(R1 - o.R1) > 10 || std::abs(R2 - o.R2) > 10) return 0;
  if (!near(A1, o.A1, 1e-8) || !near(A2, o.A2, 1e-8)) return 0;
  if (Style == 0 && !near(A12, o.A12, 1e-8)) return 0;
  return near(MaxAltitude, o.MaxAltitude, 1e-8) ? 1 : 0;
}

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

bool Contains(const std::string& key, const char* part) { return key.find(part) != std::string::npos; }

}  // namespace

bool CObsZone::ParseZone(const CString& line) {
  int16_t error = 0;
  ForEachKeyValue(line, [&](const std::string& key, const CString& value) {
    Defaults = 0;
    const char* v = value.c_str();
    if (Contains(key, "MAXA")) {
      MaxAltitude = ParseLengthDef(v, MaxAltitude, 1.0);
    } else if (key == "R1") {
      R1 = WholeMetres(v, R1);
    } else if (key == "R2") {
      R2 = WholeMetres(v, R2);
    } else if (key == "A1") {
      A1 = ParseDouble(v, -1, &error, RoundHalfAway(A1 / kDegree)) * kDegree;
    } else if (key == "A2") {
      A2 = ParseDouble(v, -1, &error, RoundHalfAway(A2 / kDegree)) * kDegree;
    } else if (key == "A12") {
      A12 = ParseDouble(v, -1, &error, 0.0) * kDegree;
    } else if (Contains(key, "SPEEDSTYLE")) {
      SpeedStyle = ParseInt(v, 0, -1, &error, SpeedStyle);
    } else if (Contains(key, "STYLE")) {
      Style = ParseInt(v, 0, -1, &error, Style);
    } else if (Contains(key, "LINE")) {
      Line = 1;
    } else if (Contains(key, "AATLAT") || Contains(key, "AATLON")) {
      // Recognised so that LAT and LON below do not take it; the centre
      // comes from LAT and LON alone.
    } else if (Contains(key, "LAT")) {
      Latitude = ParseQzpLatitude(v, &error);
    } else if (Contains(key, "LON")) {
      Longitude = ParseQzpLongitude(v, &error);
    } else if (Contains(key, "AAT")) {
      Aat = 1;
    } else if (Contains(key, "AUTONEXT")) {
      AutoNext = ParseInt(v, 0, -1, &error, AutoNext) > 0 ? 1 : 0;
    } else if (Contains(key, "MOVE")) {
      Move = 1;
    } else if (Contains(key, "REDUCE")) {
      Reduce = 1;
    }
  });
  return error == 0;
}

}  // namespace cloud
