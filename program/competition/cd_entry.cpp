#include "competition/cd_entry.h"

#include <QCoreApplication>
#include <cmath>
#include <limits>

#include "competition/list_values.h"
#include "core/json_utils.h"
#include "core/units.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("ContestEntry", text); }

// The value in the pattern with the unit text; a negative value in
// brackets; nothing for 0.
template <class F>
QString SignedValueText(double value, const char* pattern, const F& format) {
  if (value == 0) return {};
  if (value > 0) return format(QLatin1String(pattern), value);
  return format(QLatin1Char('(') + QLatin1String(pattern), -value) + QLatin1Char(')');
}

QString DistanceText(double metres) {
  return SignedValueText(metres, "%6.1f", [](const QString& f, double v) {
    return FormatDistance(f, true, static_cast<float>(v));
  });
}

// A JSON number that is a whole 32-bit value.
bool WholeNumber(const TJSONValue* value, int32_t& out) {
  if (!value || value->Kind() != TJSONKind::Number) return false;
  const double d = static_cast<const TJSONNumber*>(value)->Value();
  if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()) || std::trunc(d) != d)
    return false;
  out = static_cast<int32_t>(d);
  return true;
}

bool TextValue(const TJSONValue* value, QString& out) {
  if (!value || value->Kind() != TJSONKind::String) return false;
  out = static_cast<const TJSONString*>(value)->Value();
  return true;
}

const TJSONArray* AsArray(const TJSONValue* value) {
  return value && value->Kind() == TJSONKind::Array ? static_cast<const TJSONArray*>(value) : nullptr;
}

}  // namespace

TcdEntry::TcdEntry() { ClearResults(); }

TcdEntry::TcdEntry(TContestant* c) : TcdEntry() { contestant = c; }

void TcdEntry::ClearResults() {
  soaring_begin = soaring_end = -1;
  Phototime = -1;
  takeoff = landing = -1;
  calculated_start = calculated_finish = -1;
  calculated_speed = calculated_distance = 0;
  SpeedStart = SpeedFinish = -1;
  SpeedDis = 0;
  timeout_start = timeout_finish = -1;
  timeout_speed = timeout_distance = 0;
  tSpeedStart = tSpeedFinish = -1;
  tSpeedDis = 0;
  DisToGoal = -1;
  w_finish_altitude_value = -1;
  w_start_altitude_value = -1;
  w_max_ground_speed_value = 0;
  w_altitude_correction = -16384;
  tPhototime = -1;
  scored_start = scored_finish = -1;
  scored_speed = scored_distance = 0;
  sSpeedStart = sSpeedFinish = -1;
  sSpeedDis = 0;
  points = 0;
  LeadPoints = 0;
  DayPtsDiscarded = 0;
  integrity = inUnknown;
  w_takeoff_altitude = w_max_altitude = w_high_enl = w_no_enl = w_gps_fix_rate = w_finish_altitude =
      w_start_altitude = w_max_ground_speed = w_altitude_timeout = w_failed_validation = 0;
  w_waypoint.clear();
  w_airspace.clear();
  w_user.clear();
  PointString.clear();
  user_str1.clear();
  user_str2.clear();
  user_str3.clear();
  legs.clear();
  legs_timeout.clear();
  markers.clear();
  potential_starts.clear();
}

void TcdEntry::SetFlightFile(const QString& name) {
  if (name != FIgcFile) integrity = inUnknown;
  FIgcFile = name;
}

void TcdEntry::Assign(const TcdEntry& o) {
  contestant = o.contestant;
  status = o.status;
  chosen_starts = o.chosen_starts;
  FIgcFile = o.FIgcFile;
  igc_hash = o.igc_hash;
  integrity = o.integrity;
  penalty = o.penalty;
  w_takeoff_altitude = o.w_takeoff_altitude;
  w_max_altitude = o.w_max_altitude;
  w_high_enl = o.w_high_enl;
  w_no_enl = o.w_no_enl;
  w_gps_fix_rate = o.w_gps_fix_rate;
  w_finish_altitude = o.w_finish_altitude;
  w_start_altitude = o.w_start_altitude;
  w_max_ground_speed = o.w_max_ground_speed;
  w_altitude_timeout = o.w_altitude_timeout;
  w_failed_validation = o.w_failed_validation;
  w_waypoint = o.w_waypoint;
  w_airspace = o.w_airspace;
  w_user = o.w_user;
  w_altitude_correction = o.w_altitude_correction;
  FComment = o.FComment;
  w_finish_altitude_value = o.w_finish_altitude_value;
  w_start_altitude_value = o.w_start_altitude_value;
  w_max_ground_speed_value = o.w_max_ground_speed_value;
  soaring_begin = o.soaring_begin;
  soaring_end = o.soaring_end;
  takeoff = o.takeoff;
  landing = o.landing;
  calculated_start = o.calculated_start;
  calculated_finish = o.calculated_finish;
  calculated_speed = o.calculated_speed;
  calculated_distance = o.calculated_distance;
  timeout_start = o.timeout_start;
  timeout_finish = o.timeout_finish;
  timeout_speed = o.timeout_speed;
  timeout_distance = o.timeout_distance;
  SpeedStart = o.SpeedStart;
  SpeedFinish = o.SpeedFinish;
  SpeedDis = o.SpeedDis;
  tSpeedStart = o.tSpeedStart;
  tSpeedFinish = o.tSpeedFinish;
  tSpeedDis = o.tSpeedDis;
  scored_start = o.scored_start;
  scored_finish = o.scored_finish;
  scored_speed = o.scored_speed;
  scored_distance = o.scored_distance;
  sSpeedStart = o.sSpeedStart;
  sSpeedFinish = o.sSpeedFinish;
  sSpeedDis = o.sSpeedDis;
  Phototime = o.Phototime;
  tPhototime = o.tPhototime;
  StopAlt = o.StopAlt;
  lc = o.lc;
  tlc = o.tlc;
  points = o.points;
  DayPtsDiscarded = o.DayPtsDiscarded;
  PointString = o.PointString;
  user_str1 = o.user_str1;
  user_str2 = o.user_str2;
  user_str3 = o.user_str3;
}

QString TcdEntry::GetScoredDistanceText() const { return DistanceText(scored_distance); }

QString TcdEntry::GetSpeedSectionDistanceText() const { return DistanceText(sSpeedDis); }

QString TcdEntry::GetScoredSpeedText() const {
  return SignedValueText(scored_speed, "%5.1f", [](const QString& f, double v) {
    return FormatSpeed(f, true, static_cast<float>(v));
  });
}

QString TcdEntry::GetPointsText() const { return PointString.isEmpty() ? PointsText(points) : PointString; }

QString TcdEntry::GetLeadPointsText() const {
  return LeadPointsString.isEmpty() ? PointsText(LeadPoints) : LeadPointsString;
}

QString TcdEntry::GetRankText() const {
  if (takeoff < 0) return Tr("DNF");
  if (scored_start < 0) return Tr("DNS");
  if (rank < 0) return Tr("HC");
  return QString::number(rank);
}

QString TcdEntry::GetExtParams() const {
  TJSONObject root;
  if (!markers.empty()) {
    TJSONArray& list = JsonAddArray(root, QStringLiteral("markers"));
    for (const TMarker& m : markers) {
      auto item = std::make_unique<TJSONObject>();
      JsonAddInteger(*item, QStringLiteral("tsec"), m.time);
      JsonAddString(*item, QStringLiteral("msg"), m.text);
      list.Add(std::move(item));
    }
  }
  if (!potential_starts.empty()) {
    TJSONArray& list = JsonAddArray(root, QStringLiteral("potential_starts"));
    for (int32_t s : potential_starts) JsonArrayAddInteger(list, s);
  }
  if (!user_str1.isEmpty() || !user_str2.isEmpty() || !user_str3.isEmpty()) {
    TJSONArray& list = JsonAddArray(root, QStringLiteral("user_str"));
    for (const QString* s : {&user_str1, &user_str2, &user_str3}) list.Add(std::make_unique<TJSONString>(*s));
  }
  return QString::fromUtf8(root.ToJSON());
}

bool TcdEntry::SetExtParams(const QString& text) {
  const std::unique_ptr<TJSONObject> root = JsonParseObject(text);
  if (!root) return false;
  if (const TJSONValue* value = root->Value(QStringLiteral("markers"))) {
    markers.clear();
    if (const TJSONArray* list = AsArray(value)) {
      for (int i = 0; i < list->Count(); ++i) {
        const TJSONObject* item = nullptr;
        TMarker m;
        if (JsonItemObject(list, i, item) && WholeNumber(item->Value(QStringLiteral("tsec")), m.time) &&
            TextValue(item->Value(QStringLiteral("msg")), m.text))
          markers.push_back(m);
      }
    }
  }
  if (const TJSONValue* value = root->Value(QStringLiteral("potential_starts"))) {
    potential_starts.clear();
    if (const TJSONArray* list = AsArray(value)) {
      for (int i = 0; i < list->Count(); ++i) {
        int32_t start = 0;
        if (WholeNumber(list->Item(i), start)) potential_starts.push_back(start);
      }
    }
  }
  if (const TJSONArray* list = AsArray(root->Value(QStringLiteral("user_str")))) {
    QString* targets[] = {&user_str1, &user_str2, &user_str3};
    for (int i = 0; i < 3; ++i) JsonItemString(list, i, *targets[i]);
  }
  return true;
}
