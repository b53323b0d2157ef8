#include "planning/qzp_json.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <numbers>

#include "core/app_paths.h"
#include "core/json_utils.h"
#include "core/log_writer.h"
#include "core/units.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wp_container.h"
#include "planning/wp_file_io.h"

namespace {

constexpr double RadToDeg = 57.295779513082320877;
constexpr double DegToRad = 0.017453292519943295769;
constexpr int Decimals = 10;

const char* const kStyleNames[] = {
    "",           "waypoint", "airport_with_grass_runway", "outlanding", "glider_site",  "airport_with_solid_runway",
    "mountain_pass", "mountain_top", "sender", "vor", "ndb", "cool_tower", "dam", "tunnel", "bridge", "power_plant",
    "castle", "intersection",
};
const char* const kZoneNames[] = {"fixed", "symmetric", "next", "previous", "start"};

QString StyleName(int style) {
  return style >= 1 && style < 18 ? QLatin1String(kStyleNames[style]) : QString();
}
int StyleOfName(const QString& name) {
  for (int i = 1; i < 18; ++i)
    if (name == QLatin1String(kStyleNames[i])) return i;
  return 0;
}

bool GetS(const TJSONObject* o, const char* key, QString& v);
bool GetO(const TJSONObject* o, const char* key, const TJSONObject*& v);
bool GetA(const TJSONObject* o, const char* key, const TJSONArray*& v);

bool Is(const TJSONObject* o, const char* key, const char* value) {
  QString v;
  return GetS(o, key, v) && v.compare(QLatin1String(value), Qt::CaseInsensitive) == 0;
}

// The first two numbers of a coordinate array: longitude and latitude (rad).
bool LonLat(const TJSONArray* a, double& lon, double& lat) {
  return JsonItemDouble(a, 0, lon) && JsonItemDouble(a, 1, lat) && ((lon *= DegToRad), (lat *= DegToRad), true);
}

bool GeometryOf(const TJSONObject* f, const char* type, const TJSONArray*& coords) {
  const TJSONObject* g = nullptr;
  if (!GetO(f, "geometry", g) || !Is(g, "type", type)) return false;
  return GetA(g, "coordinates", coords) && coords->Count() >= 2;
}

// Getters by a single key (a direct look-up: keys are plain names, not paths).
const TJSONValue* ValueOf(const TJSONObject* o, const char* key) { return o ? o->Value(QLatin1String(key)) : nullptr; }
bool GetD(const TJSONObject* o, const char* key, double& v) {
  const TJSONValue* x = ValueOf(o, key);
  if (!x || x->Kind() != TJSONKind::Number) return false;
  v = static_cast<const TJSONNumber*>(x)->Value();
  return true;
}
bool GetF(const TJSONObject* o, const char* key, float& v) {
  double d = 0;
  if (!GetD(o, key, d)) return false;
  v = static_cast<float>(d);
  return true;
}
bool GetI(const TJSONObject* o, const char* key, int32_t& v) {
  double d = 0;
  if (!GetD(o, key, d) || !(d > -2147483649.0 && d < 2147483648.0)) return false;
  v = static_cast<int32_t>(d);
  return true;
}
bool GetB(const TJSONObject* o, const char* key, bool& v) {
  const TJSONValue* x = ValueOf(o, key);
  if (!x || (x->Kind() != TJSONKind::True && x->Kind() != TJSONKind::False)) return false;
  v = x->Kind() == TJSONKind::True;
  return true;
}
bool GetS(const TJSONObject* o, const char* key, QString& v) {
  const TJSONValue* x = ValueOf(o, key);
  if (!x || x->Kind() != TJSONKind::String) return false;
  v = static_cast<const TJSONString*>(x)->Value();
  return true;
}
bool GetO(const TJSONObject* o, const char* key, const TJSONObject*& v) {
  const TJSONValue* x = ValueOf(o, key);
  v = x && x->Kind() == TJSONKind::Object ? static_cast<const TJSONObject*>(x) : nullptr;
  return v != nullptr;
}
bool GetA(const TJSONObject* o, const char* key, const TJSONArray*& v) {
  const TJSONValue* x = ValueOf(o, key);
  v = x && x->Kind() == TJSONKind::Array ? static_cast<const TJSONArray*>(x) : nullptr;
  return v != nullptr;
}

bool ReadWaypoint(TWpContainer& wps, const TJSONObject* f) {
  const TJSONArray* coords = nullptr;
  if (!Is(f, "class", "Waypoint") || !Is(f, "type", "Feature") || !GeometryOf(f, "Point", coords)) return false;
  double lon = 0, lat = 0;
  if (!LonLat(coords, lon, lat)) return false;
  auto wp = std::make_unique<TWp>();
  wp->Lon = lon;
  wp->Lat = lat;
  const TJSONObject* p = nullptr;
  if (GetO(f, "properties", p)) {
    GetS(p, "id", wp->Id);
    GetS(p, "name", wp->Name);
    GetS(p, "code", wp->Code);
    GetS(p, "country", wp->Country);
    GetD(p, "elevation", wp->Elev);
    QString style;
    if (GetS(p, "type", style)) wp->Style = static_cast<uint8_t>(StyleOfName(style));
    if (GetD(p, "runway_direction", wp->RwDir)) wp->RwDir *= DegToRad;
    GetD(p, "runway_length", wp->RwLen);
    GetD(p, "runway_width", wp->RwWidth);
    GetS(p, "frequency", wp->Freq);
    GetS(p, "description", wp->Description);
    GetS(p, "user_data", wp->UserData);
    const TJSONArray* pics = nullptr;
    if (GetA(p, "pictures", pics)) {
      QStringList names;
      for (int i = 0; i < pics->Count(); ++i) {
        QString s;
        if (JsonItemString(pics, i, s)) names << s;
      }
      wp->Pics = names.join(QLatin1Char(';'));
    }
  }
  wp->TaskPointMarker = false;
  TDuplicateMode mode = dmAddAll;
  wps.AddWp(std::move(wp), mode);
  return true;
}

bool ReadTask(TWpContainer& wps, const TJSONObject* f) {
  const TJSONArray* coords = nullptr;
  if (!Is(f, "class", "Task") || !Is(f, "type", "Feature") || !GeometryOf(f, "LineString", coords)) return false;
  TRteContainer* rtes = wps.RteContainer();
  if (!rtes) return true;
  TTask task;
  const TJSONObject* p = nullptr;
  QString takeoff, landing;
  if (GetO(f, "properties", p)) {
    GetS(p, "name", task.Name);
    GetS(p, "id", task.StrId);
    TTaskSetting& o = task.Setting;
    GetI(p, "task_time", o.TaskTime);
    QString gate;
    if (GetS(p, "gate_time", gate)) o.NoStart = TQzpJSON::GateTimeToSec(gate);
    GetI(p, "gate_count", o.GateCount);
    GetI(p, "gate_interval", o.GateInterval);
    GetB(p, "start_on_entry", o.StartOnEntry);
    GetB(p, "multi_start", o.MultiStart);
    GetB(p, "random_order", o.RandomOrder);
    GetB(p, "waypoint_distance", o.WpDis);
    GetB(p, "min_distance", o.MinDis);
    GetB(p, "shortest_path", o.Short);
    GetI(p, "max_points", o.MaxPts);
    GetI(p, "start_points", o.BeforePts);
    GetI(p, "end_points", o.AfterPts);
    GetF(p, "bonus", o.Bonus);
    GetF(p, "distance_tolerance", o.NearDis);
    GetF(p, "altitude_tolerance", o.NearAlt);
    GetF(p, "min_finish_altitude", o.MinFinAlt);
    GetS(p, "takeoff", takeoff);
    GetS(p, "landing", landing);
  }
  const TJSONArray* points = nullptr;
  if (GetA(f, "task_points", points)) {
    for (int i = 0; i < points->Count(); ++i) {
      const TJSONObject* tp = nullptr;
      const TJSONArray* c = nullptr;
      if (!JsonItemObject(points, i, tp) || !JsonItemArray(coords, i, c)) continue;
      auto point = std::make_unique<TTaskPoint>();
      if (!LonLat(c, point->Lon, point->Lat)) continue;
      GetS(tp, "name", point->Name);
      GetD(tp, "elevation", point->Elev);
      GetD(tp, "distance", point->LegDis);
      if (GetD(tp, "course_in", point->CrsIn)) point->CrsIn *= DegToRad;
      if (GetD(tp, "course_out", point->CrsOut)) point->CrsOut *= DegToRad;
      const TJSONObject* z = nullptr;
      if (GetO(tp, "observation_zone", z)) {
        TObsZone& zone = point->Zone;
        QString s;
        if (GetS(z, "type", s)) {
          zone.Style = ozUnknown;
          for (int k = 0; k < 5; ++k)
            if (s == QLatin1String(kZoneNames[k])) zone.Style = static_cast<TObsZoneStyle>(k);
        }
        if (GetS(z, "speed_section_type", s))
          zone.SpeedStyle = s == QLatin1String("start") ? ssStart : s == QLatin1String("finish") ? ssFinish : ssPoint;
        GetF(z, "max_altitude", zone.MaxAlt);
        GetI(z, "radius1", zone.r1);
        GetI(z, "radius2", zone.r2);
        if (GetD(z, "angle1", zone.a1)) zone.a1 *= DegToRad;
        if (GetD(z, "angle2", zone.a2)) zone.a2 *= DegToRad;
        if (GetD(z, "angle12", zone.a12)) zone.a12 *= DegToRad;
        GetB(z, "move", zone.MovePnt);
        GetB(z, "line", zone.LineOnly);
        GetB(z, "reduce", zone.ReduceDist);
      }
      task.AddPoint(std::move(point));
    }
  }
  task.Recalc(TTaskContext::Current());
  const int index = rtes->Add(std::make_unique<TRte>(rtes, task.Count() + 2));
  rtes->SetTask(index, &task, true);
  TRte* r = rtes->GetRte(index);
  for (int k = 1; k <= r->Count() - 2; ++k)
    if (TWp* wp = r->GetPts(k)) {
      wp->TaskPointMarker = true;
      if (const TTaskPoint* tp = task.Point(k - 1)) wp->Name = tp->Name;
    }
  if (!takeoff.isEmpty()) r->PutPts(0, wps.FindByName(takeoff));
  if (!landing.isEmpty()) r->PutPts(r->Count() - 1, wps.FindByName(landing));
  return true;
}

QString RandomGroup() {
  return QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(32767), 4, 16, QLatin1Char('0')).toUpper();
}

void AddPoint(TJSONArray& coords, double lonRad, double latRad) {
  TJSONArray& c = JsonArrayAddArray(coords);
  JsonArrayAddDouble(c, lonRad * RadToDeg, Decimals);
  JsonArrayAddDouble(c, latRad * RadToDeg, Decimals);
}

}  // namespace

bool TQzpJSON::IsGeneratedName(const QString& name) {
  if (!name.startsWith(QLatin1Char('_'))) return false;
  const qsizetype second = name.indexOf(QLatin1Char('_'), 1);
  if (second < 2 || name.indexOf(QLatin1Char('_'), second + 1) >= 0) return false;
  int64_t n = 0;
  return TryTextToInt(QStringView(name).mid(second + 1), n);
}

int TQzpJSON::GateTimeToSec(const QString& text) noexcept {
  const QString t = text.trimmed();
  const QStringList parts = t.split(QLatin1Char(':'));
  int64_t v[3] = {0, 0, 0};
  if (parts.size() == 1 && t.size() == 6) {
    for (int i = 0; i < 3; ++i)
      if (!TryTextToInt(QStringView(t).mid(2 * i, 2), v[i])) return 0;
    return static_cast<int>(v[0] * 3600 + v[1] * 60 + v[2]);
  }
  if (parts.size() == 3) {
    for (int i = 0; i < 3; ++i)
      if (!TryTextToInt(QStringView(parts[i]).trimmed(), v[i]) || v[i] < 0 || v[i] > 1000000) return 0;
    return static_cast<int>(v[0] * 3600 + v[1] * 60 + v[2]);
  }
  return HhMmToSec(t);
}

namespace {

QSet<QString> TakenIds(TWpContainer& wps, bool forTask) {
  QSet<QString> ids;
  if (forTask) {
    if (TRteContainer* r = wps.RteContainer())
      for (int i = 0; i < r->Count(); ++i) ids.insert(r->GetRte(i)->TaskId);
  } else {
    for (int i = 0; i < wps.Count(); ++i) ids.insert(wps.GetWp(i)->Id);
  }
  return ids;
}

// A new id not among the taken ones (and then taken); empty after ten taken tries.
QString NewIdIn(QSet<QString>& taken) {
  for (int attempt = 0; attempt < 11; ++attempt) {
    const QString id = QStringLiteral("7FFF") + RandomGroup() + u'-' + RandomGroup() + u'-' + RandomGroup() + u'-' +
                       RandomGroup() + u'-' + RandomGroup() + RandomGroup() + RandomGroup();
    if (!taken.contains(id)) {
      if (attempt >= 10) return QString();
      taken.insert(id);
      return id;
    }
  }
  return QString();
}

}  // namespace

QString TQzpJSON::NewId(TWpContainer& wps, bool forTask) {
  QSet<QString> taken = TakenIds(wps, forTask);
  return NewIdIn(taken);
}

bool TQzpJSON::LoadFromData(TWpContainer& wps, const QByteArray& bytes) {
  const std::unique_ptr<TJSONObject> root = JsonParseObject(bytes);
  const TJSONArray* features = nullptr;
  if (!root || !Is(root.get(), "class", "QzpJSON") || !Is(root.get(), "type", "FeatureCollection") ||
      !GetA(root.get(), "features", features))
    return false;
  const int before = wps.AddedCount();
  for (int i = 0; i < features->Count(); ++i) {
    const TJSONObject* f = nullptr;
    if (!JsonItemObject(features, i, f)) continue;
    if (!ReadWaypoint(wps, f)) ReadTask(wps, f);
  }
  return wps.AddedCount() > before;
}

bool TQzpJSON::LoadFromFile(TWpContainer& wps, const QString& fileName) {
  try {
    return LoadFromData(wps, ReadWpFileBytes(fileName));
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("error.log"), QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what())));
    return false;
  }
}

QByteArray TQzpJSON::SaveToData(TWpContainer& wps) {
  TRteContainer* rtes = wps.RteContainer();
  const bool anyWp = wps.SelectedCount() > 0;
  const bool anyRte = rtes && rtes->SelectedCount() > 0;
  std::vector<TWp*> written;
  for (int i = 0; i < wps.Count(); ++i)
    if (!anyWp || wps.GetWp(i)->Selected) written.push_back(wps.GetWp(i));
  std::vector<int> routes;
  if (rtes)
    for (int i = 0; i < rtes->Count(); ++i) {
      const TRte* r = rtes->GetRte(i);
      if (r->Count() > 3 && (r->Selected() || (!anyWp && !anyRte))) routes.push_back(i);
    }
  QSet<QString> wpIds = TakenIds(wps, false);
  QSet<QString> taskIds = TakenIds(wps, true);
  for (TWp* wp : written)
    if (wp->Id.isEmpty()) wp->Id = NewIdIn(wpIds);
  for (int i : routes) {
    TRte* r = rtes->GetRte(i);
    for (int k = 0; k < r->Count(); ++k)
      if (TWp* wp = r->GetPts(k); wp && IsGeneratedName(wp->Name)) wp->TaskPointMarker = true;
    if (r->TaskId.isEmpty()) r->TaskId = NewIdIn(taskIds);
  }

  TJSONObject root;
  JsonAddString(root, QStringLiteral("class"), QStringLiteral("QzpJSON"));
  JsonAddString(root, QStringLiteral("type"), QStringLiteral("FeatureCollection"));
  TJSONArray& features = JsonAddArray(root, QStringLiteral("features"));
  for (const TWp* wp : written) {
    if (wp->Id.isEmpty()) return QByteArray();
    if (wp->TaskPointMarker && IsGeneratedName(wp->Name)) continue;
    TJSONObject& f = JsonArrayAddObject(features);
    JsonAddString(f, QStringLiteral("class"), QStringLiteral("Waypoint"));
    JsonAddString(f, QStringLiteral("type"), QStringLiteral("Feature"));
    TJSONObject& g = JsonAddObject(f, QStringLiteral("geometry"));
    JsonAddString(g, QStringLiteral("type"), QStringLiteral("Point"));
    TJSONArray& c = JsonAddArray(g, QStringLiteral("coordinates"));
    JsonArrayAddDouble(c, wp->Lon * RadToDeg, Decimals);
    JsonArrayAddDouble(c, wp->Lat * RadToDeg, Decimals);
    TJSONObject& p = JsonAddObject(f, QStringLiteral("properties"));
    JsonAddString(p, QStringLiteral("id"), wp->Id);
    JsonAddString(p, QStringLiteral("name"), wp->Name);
    JsonAddString(p, QStringLiteral("code"), wp->Code);
    JsonAddString(p, QStringLiteral("country"), wp->Country);
    JsonAddDouble(p, QStringLiteral("elevation"), wp->Elev, Decimals);
    JsonAddString(p, QStringLiteral("type"), StyleName(wp->Style));
    JsonAddDouble(p, QStringLiteral("runway_direction"), wp->RwDir * RadToDeg, Decimals);
    JsonAddDouble(p, QStringLiteral("runway_length"), wp->RwLen, Decimals);
    JsonAddDouble(p, QStringLiteral("runway_width"), wp->RwWidth, Decimals);
    JsonAddString(p, QStringLiteral("frequency"), wp->Freq);
    JsonAddString(p, QStringLiteral("description"), wp->Description);
    JsonAddString(p, QStringLiteral("user_data"), wp->UserData);
    TJSONArray& pics = JsonAddArray(p, QStringLiteral("pictures"));
    for (const QString& name : wp->Pics.split(QLatin1Char(';'))) JsonArrayAddString(pics, name);
  }
  TTask task;
  for (int i : routes) {
    rtes->GetTask(i, &task, false);
    const TRte* r = rtes->GetRte(i);
    TJSONObject& f = JsonArrayAddObject(features);
    JsonAddString(f, QStringLiteral("class"), QStringLiteral("Task"));
    JsonAddString(f, QStringLiteral("type"), QStringLiteral("Feature"));
    TJSONObject& g = JsonAddObject(f, QStringLiteral("geometry"));
    JsonAddString(g, QStringLiteral("type"), QStringLiteral("LineString"));
    TJSONArray& c = JsonAddArray(g, QStringLiteral("coordinates"));
    for (int k = 0; k < task.Count(); ++k) AddPoint(c, task.Point(k)->Lon, task.Point(k)->Lat);
    TJSONObject& p = JsonAddObject(f, QStringLiteral("properties"));
    const TTaskSetting& o = task.Setting;
    JsonAddString(p, QStringLiteral("id"), r->TaskId);
    JsonAddString(p, QStringLiteral("name"), r->Name);
    JsonAddString(p, QStringLiteral("distance"), r->DistanceText);
    JsonAddInteger(p, QStringLiteral("task_time"), o.TaskTime);
    if (o.NoStart >= 1) {
      JsonAddString(p, QStringLiteral("gate_time"), SecToHHMMSSText(o.NoStart));
      JsonAddInteger(p, QStringLiteral("gate_count"), o.GateCount);
      JsonAddInteger(p, QStringLiteral("gate_interval"), o.GateInterval);
    } else {
      JsonAddNull(p, QStringLiteral("gate_time"));
      JsonAddNull(p, QStringLiteral("gate_count"));
      JsonAddNull(p, QStringLiteral("gate_interval"));
    }
    JsonAddBool(p, QStringLiteral("start_on_entry"), o.StartOnEntry);
    JsonAddBool(p, QStringLiteral("multi_start"), o.MultiStart);
    JsonAddBool(p, QStringLiteral("random_order"), o.RandomOrder);
    JsonAddBool(p, QStringLiteral("waypoint_distance"), o.WpDis);
    JsonAddBool(p, QStringLiteral("min_distance"), o.MinDis);
    JsonAddBool(p, QStringLiteral("shortest_path"), o.Short);
    JsonAddInteger(p, QStringLiteral("max_points"), o.MaxPts);
    JsonAddInteger(p, QStringLiteral("start_points"), o.BeforePts);
    JsonAddInteger(p, QStringLiteral("end_points"), o.AfterPts);
    JsonAddDouble(p, QStringLiteral("bonus"), o.Bonus, Decimals);
    JsonAddDouble(p, QStringLiteral("distance_tolerance"), o.NearDis, Decimals);
    JsonAddDouble(p, QStringLiteral("altitude_tolerance"), o.NearAlt, Decimals);
    JsonAddDouble(p, QStringLiteral("min_finish_altitude"), o.MinFinAlt, Decimals);
    JsonAddBool(p, QStringLiteral("assigned_area_task"), false);
    if (const TWp* t = r->GetPts(0)) JsonAddString(p, QStringLiteral("takeoff"), t->Name);
    if (const TWp* l = r->GetPts(r->Count() - 1)) JsonAddString(p, QStringLiteral("landing"), l->Name);
    TJSONArray& points = JsonAddArray(f, QStringLiteral("task_points"));
    for (int k = 0; k < task.Count(); ++k) {
      const TTaskPoint& tp = *task.Point(k);
      TJSONObject& o2 = JsonArrayAddObject(points);
      JsonAddString(o2, QStringLiteral("name"), tp.Name);
      JsonAddDouble(o2, QStringLiteral("elevation"), tp.Elev, Decimals);
      JsonAddDouble(o2, QStringLiteral("distance"), tp.LegDis, Decimals);
      JsonAddDouble(o2, QStringLiteral("course_in"), tp.CrsIn * RadToDeg, Decimals);
      JsonAddDouble(o2, QStringLiteral("course_out"), tp.CrsOut * RadToDeg, Decimals);
      JsonAddDouble(o2, QStringLiteral("shortest_route_longitude"), tp.FixedLon * RadToDeg, Decimals);
      JsonAddDouble(o2, QStringLiteral("shortest_route_latitude"), tp.FixedLat * RadToDeg, Decimals);
      JsonAddDouble(o2, QStringLiteral("longest_route_longitude"), 0, Decimals);
      JsonAddDouble(o2, QStringLiteral("longest_route_latitude"), 0, Decimals);
      const TObsZone& z = tp.Zone;
      TJSONObject& oz = JsonAddObject(o2, QStringLiteral("observation_zone"));
      JsonAddString(oz, QStringLiteral("type"),
                    z.Style < 5 ? QLatin1String(kZoneNames[z.Style]) : QStringLiteral("unknown"));
      JsonAddString(oz, QStringLiteral("speed_section_type"),
                    z.SpeedStyle == ssStart ? QStringLiteral("start")
                    : z.SpeedStyle == ssFinish ? QStringLiteral("finish")
                                               : QStringLiteral("point"));
      JsonAddDouble(oz, QStringLiteral("max_altitude"), z.MaxAlt, Decimals);
      JsonAddInteger(oz, QStringLiteral("radius1"), z.r1);
      JsonAddInteger(oz, QStringLiteral("radius2"), z.r2);
      JsonAddDouble(oz, QStringLiteral("angle1"), z.a1 * RadToDeg, Decimals);
      JsonAddDouble(oz, QStringLiteral("angle2"), z.a2 * RadToDeg, Decimals);
      JsonAddDouble(oz, QStringLiteral("angle12"), z.a12 * RadToDeg, Decimals);
      JsonAddBool(oz, QStringLiteral("move"), z.MovePnt);
      JsonAddBool(oz, QStringLiteral("line"), z.LineOnly);
      JsonAddBool(oz, QStringLiteral("reduce"), z.ReduceDist);
      JsonAddDouble(oz, QStringLiteral("assigned_area_task_longitude"), z.AATLon * RadToDeg, Decimals);
      JsonAddDouble(oz, QStringLiteral("assigned_area_task_latitude"), z.AATLat * RadToDeg, Decimals);
      JsonAddArray(o2, QStringLiteral("navigation_points"));
    }
  }
  return root.ToJSON();
}

bool TQzpJSON::SaveToFile(TWpContainer& wps, const QString& fileName) {
  try {
    const QByteArray bytes = SaveToData(wps);
    if (bytes.isEmpty()) return false;
    WriteWpFileBytes(fileName, bytes);
    return true;
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("error.log"), QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what())));
    return false;
  }
}

void TQzpJSON::ConvertWpFile() {
  const QString json = GetPointsJsonPath();
  if (QFileInfo::exists(json)) return;
  const QString qzp = GetPointsQzpPath();
  if (!QFileInfo::exists(qzp)) return;
  const QString backup = qzp + QStringLiteral(".backup");
  QFile::remove(backup);
  QFile::copy(qzp, backup);
  TWpContainer wps;
  TRteContainer rtes(&wps);
  try {
    if (wps.LoadFromFile(qzp, dmAddAll)) SaveToFile(wps, json);
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("error.log"), QStringLiteral("%1: %2").arg(qzp, QString::fromUtf8(e.what())));
  }
}
