/*
 * Reads and writes the QzpJSON feature collection of waypoints and tasks. Loading streams the
 * root's "features" array: waypoint features become TWp objects at once, while task features are
 * kept as JSON trees. All of them reach the container only after the whole text has parsed, and
 * the code falls back to a full tree parse when features come before the root's class and type.
 * Each task feature is rebuilt as a TTask and stored in a route through SetTask. Saving first
 * gives missing ids to waypoints and routes, then writes all waypoints and then all tasks. Angles
 * are held in radians and written in degrees.
 */
#include "planning/qzp_json.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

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
// Digits after the point for every number written through num and point in SaveToData.
constexpr int Decimals = 10;

// The index is the waypoint's Style value. Entry 0 is empty, so StyleName and StyleOfName only use
// indices 1 to 17.
const char* const kStyleNames[] = {
    "",           "waypoint", "airport_with_grass_runway", "outlanding", "glider_site",  "airport_with_solid_runway",
    "mountain_pass", "mountain_top", "sender", "vor", "ndb", "cool_tower", "dam", "tunnel", "bridge", "power_plant",
    "castle", "intersection",
};
// The position in this list is the TObsZoneStyle value: ReadTask casts the matching index to the
// style, and SaveToData indexes the list by z.Style when it is below 5.
const char* const kZoneNames[] = {"fixed", "symmetric", "next", "previous", "start"};

// A style outside 1..17 is written as an empty name, and StyleOfName reads that back as 0.
QString StyleName(int style) {
  return style >= 1 && style < 18 ? QLatin1String(kStyleNames[style]) : QString();
}
int StyleOfName(const QString& name) {
  for (int i = 1; i < 18; ++i)
    if (name == QLatin1String(kStyleNames[i])) return i;
  return 0;
}

// Declared here because Is, GeometryOf and the readers below call them before their definitions.
bool GetS(const TJSONObject* o, const char* key, QString& v);
bool GetO(const TJSONObject* o, const char* key, const TJSONObject*& v);
bool GetA(const TJSONObject* o, const char* key, const TJSONArray*& v);

// A missing member or a non-string value gives false. The match ignores case, so "waypoint" also
// matches "Waypoint".
bool Is(const TJSONObject* o, const char* key, const char* value) {
  QString v;
  return GetS(o, key, v) && v.compare(QLatin1String(value), Qt::CaseInsensitive) == 0;
}

// The first two numbers of a coordinate array: longitude and latitude (rad).
bool LonLat(const TJSONArray* a, double& lon, double& lat) {
  // The comma expression converts both values to radians only after both have been read. For
  // example, [13.4, 52.5] becomes about 0.2339 and 0.9163.
  return JsonItemDouble(a, 0, lon) && JsonItemDouble(a, 1, lat) && ((lon *= DegToRad), (lat *= DegToRad), true);
}

// Needs an object "geometry" of the given type whose "coordinates" array has at least two entries:
// lon and lat for a Point, two or more positions for a LineString.
bool GeometryOf(const TJSONObject* f, const char* type, const TJSONArray*& coords) {
  const TJSONObject* g = nullptr;
  if (!GetO(f, "geometry", g) || !Is(g, "type", type)) return false;
  return GetA(g, "coordinates", coords) && coords->Count() >= 2;
}

// Getters by a single key (a direct look-up: keys are plain names, not paths).
const TJSONValue* ValueOf(const TJSONObject* o, const char* key) { return o ? o->Value(QLatin1String(key)) : nullptr; }
// Only a JSON number is accepted; a string such as "12" returns false. The getters leave their
// target unchanged when they fail, so the defaults of TWp, TTask and TObsZone stay in place for
// absent keys.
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
// Values outside the int32 range are rejected (3e9 leaves v unchanged). Fractions are cut toward
// zero, so 2.9 becomes 2 and -2.9 becomes -2.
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
// Unlike the scalar getters, this one sets v to nullptr on failure, so a caller can test either
// the result or the pointer.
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

// The waypoint of a waypoint feature; nullptr for any other feature.
std::unique_ptr<TWp> WaypointOf(const TJSONObject* f) {
  const TJSONArray* coords = nullptr;
  if (!Is(f, "class", "Waypoint") || !Is(f, "type", "Feature") || !GeometryOf(f, "Point", coords)) return nullptr;
  double lon = 0, lat = 0;
  if (!LonLat(coords, lon, lat)) return nullptr;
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
    // An unknown type name gives style 0.
    if (GetS(p, "type", style)) wp->Style = static_cast<uint8_t>(StyleOfName(style));
    // Runway direction is stored in degrees in the file and in radians on the waypoint.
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
      // Non-string items are skipped, so ["a.jpg", 5, "b.jpg"] becomes "a.jpg;b.jpg".
      wp->Pics = names.join(QLatin1Char(';'));
    }
  }
  // Only ReadTask sets this marker, and only for the route slots of a task.
  wp->TaskPointMarker = false;
  return wp;
}

void AddWaypoint(TWpContainer& wps, std::unique_ptr<TWp> wp) {
  TDuplicateMode mode = dmAddAll;
  wps.AddWp(std::move(wp), mode);
}

// Returns false only when the feature is not a task. The task's options come from "properties",
// and each entry of "task_points" is paired by index with the geometry's coordinates. The finished
// task is stored as a new route holding task.Count()+2 slots: takeoff, the task points, then
// landing.
bool ReadTask(TWpContainer& wps, const TJSONObject* f) {
  const TJSONArray* coords = nullptr;
  if (!Is(f, "class", "Task") || !Is(f, "type", "Feature") || !GeometryOf(f, "LineString", coords)) return false;
  TRteContainer* rtes = wps.RteContainer();
  // Without a route container the feature still counts as a task, but nothing is kept.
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
    // For example, "093000" gives 34200 seconds in NoStart.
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
      // Point i takes its position from coordinates[i], so "task_points" and the geometry must be
      // in the same order. A point with no object or no position is skipped, and later points move
      // up one task index.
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
          // A type name not in kZoneNames leaves ozUnknown; without a "type" key, the zone keeps
          // its default style.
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
  // Recalculated before SetTask, which copies the task's type text, distance text, bounds and
  // options into the route.
  task.Recalc(TTaskContext::Current());
  // Two slots more than the task has points: slot 0 is the takeoff and the last slot is the
  // landing.
  const int index = rtes->Add(std::make_unique<TRte>(rtes, task.Count() + 2));
  // With keepNames true, SetTask links each named point to an existing waypoint of that name, or
  // adds a waypoint under the name read from the file.
  rtes->SetTask(index, &task, true);
  TRte* r = rtes->GetRte(index);
  // Only the inner slots hold task points; slot k matches task point k-1, and its waypoint takes
  // that point's name.
  for (int k = 1; k <= r->Count() - 2; ++k)
    if (TWp* wp = r->GetPts(k)) {
      wp->TaskPointMarker = true;
      if (const TTaskPoint* tp = task.Point(k - 1)) wp->Name = tp->Name;
    }
  // A name that FindByName does not find puts nullptr, which leaves the slot empty.
  if (!takeoff.isEmpty()) r->PutPts(0, wps.FindByName(takeoff));
  if (!landing.isEmpty()) r->PutPts(r->Count() - 1, wps.FindByName(landing));
  return true;
}

// Four upper-case hex digits of a random number below 32767.
QString RandomGroup() {
  static const char Hex[] = "0123456789ABCDEF";
  const int v = QRandomGenerator::global()->bounded(32767);
  const QChar digits[4] = {QLatin1Char(Hex[v >> 12 & 15]), QLatin1Char(Hex[v >> 8 & 15]), QLatin1Char(Hex[v >> 4 & 15]),
                           QLatin1Char(Hex[v & 15])};
  return QString(digits, 4);
}

}  // namespace

// Accepts "_X_n": the name starts with "_", has a second "_" at index 2 or later, has no third
// "_", and ends in an integer. "_Point_3" passes; "__3" fails because its second "_" is at index
// 1, and "_a_b_1" fails because it has three.
bool TQzpJSON::IsGeneratedName(const QString& name) {
  if (!name.startsWith(QLatin1Char('_'))) return false;
  const qsizetype second = name.indexOf(QLatin1Char('_'), 1);
  if (second < 2 || name.indexOf(QLatin1Char('_'), second + 1) >= 0) return false;
  int64_t n = 0;
  return TryTextToInt(QStringView(name).mid(second + 1), n);
}

// For example, "093000" (six characters, no colon) gives 9*3600+30*60 = 34200. "1:02:03" gives
// 3723. A three-part text with a part that is not a number, or is outside 0..1000000, gives 0. Any
// other form goes to HhMmToSec.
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

// With forTask, the set holds the TaskId of every route; otherwise it holds the Id of every
// waypoint. Empty ids enter the set as well.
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
  // Up to eleven candidates are drawn, but a free id found on the eleventh (attempt 10) is still
  // refused. A returned id is added to taken, so several calls on one set, as in SaveToData, never
  // hand out the same id twice.
  for (int attempt = 0; attempt < 11; ++attempt) {
    // The layout is "7FFF" and one group (8 hex digits), three 4-digit groups, then 12 digits, all
    // joined by "-".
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

// The taken set is rebuilt from the container on each call and the new id is not stored. It counts
// as taken only once the caller assigns it.
QString TQzpJSON::NewId(TWpContainer& wps, bool forTask) {
  QSet<QString> taken = TakenIds(wps, forTask);
  return NewIdIn(taken);
}

namespace {

// The document as one tree: for files whose features come before their
// class and type.
bool LoadFromTree(TWpContainer& wps, const QByteArray& bytes) {
  // Unlike LoadFromData, this parses the whole document at once and hands each feature to the
  // container as it is read.
  const std::unique_ptr<TJSONObject> root = JsonParseObject(bytes);
  const TJSONArray* features = nullptr;
  if (!root || !Is(root.get(), "class", "QzpJSON") || !Is(root.get(), "type", "FeatureCollection") ||
      !GetA(root.get(), "features", features))
    return false;
  const int before = wps.AddedCount();
  for (int i = 0; i < features->Count(); ++i) {
    const TJSONObject* f = nullptr;
    if (!JsonItemObject(features, i, f)) continue;
    if (auto wp = WaypointOf(f))
      AddWaypoint(wps, std::move(wp));
    else
      ReadTask(wps, f);
  }
  // Waypoints that SetTask creates for a task's unknown point names count too, so a file holding
  // only tasks can still return true.
  return wps.AddedCount() > before;
}

}  // namespace

// Only the first "class" and "type" members of the root count. If an item of "features" arrives
// before both have been seen, nothing more is kept and the bytes are parsed again as one tree. A
// wrong class or type drops every item, so the result is false.
bool TQzpJSON::LoadFromData(TWpContainer& wps, const QByteArray& bytes) {
  // Features are read one at a time and kept as waypoints (tasks, being few,
  // as their text's tree); the container takes them only when the whole file
  // has been read, so a damaged file adds nothing.
  struct TPending {
    std::unique_ptr<TWp> Wp;
    std::unique_ptr<TJSONValue> Task;
  };
  std::vector<TPending> pending;
  bool seenClass = false, seenType = false, classOk = false, typeOk = false, early = false;
  auto onMember = [&](const QString& key, std::unique_ptr<TJSONValue> value) {
    // text stays null for a value that is not a string, and then matches is false.
    const auto* text = value->Kind() == TJSONKind::String ? static_cast<const TJSONString*>(value.get()) : nullptr;
    auto matches = [&](const char* expected) {
      return text && text->Value().compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
    };
    // std::exchange returns the old flag, so a later repeated "class" key cannot override the
    // first one.
    if (key == QLatin1String("class") && !std::exchange(seenClass, true)) classOk = matches("QzpJSON");
    if (key == QLatin1String("type") && !std::exchange(seenType, true)) typeOk = matches("FeatureCollection");
  };
  auto onItem = [&](std::unique_ptr<TJSONValue> item) {
    if (!seenClass || !seenType) early = true;
    // Once early is set it stays set, so all later items are dropped too. Items that are not
    // objects are skipped.
    if (early || !classOk || !typeOk || item->Kind() != TJSONKind::Object) return;
    if (auto wp = WaypointOf(static_cast<const TJSONObject*>(item.get())))
      pending.push_back({std::move(wp), nullptr});
    else
      pending.push_back({nullptr, std::move(item)});
  };
  // When the streaming parse fails, the pending features are discarded and the container is left
  // unchanged.
  if (!JsonStreamRootArray(bytes, QLatin1StringView("features"), onMember, onItem)) return false;
  if (early) return LoadFromTree(wps, bytes);
  const int before = wps.AddedCount();
  for (TPending& p : pending) {
    if (p.Wp)
      AddWaypoint(wps, std::move(p.Wp));
    else
      ReadTask(wps, static_cast<const TJSONObject*>(p.Task.get()));
  }
  return wps.AddedCount() > before;
}

// Any std::exception from reading or parsing is logged to error.log with the file name and turned
// into false.
bool TQzpJSON::LoadFromFile(TWpContainer& wps, const QString& fileName) {
  try {
    return LoadFromData(wps, ReadWpFileBytes(fileName));
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("error.log"), QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what())));
    return false;
  }
}

// If any waypoint is selected, only the selected waypoints are written; otherwise all are. A route
// is written when it has more than three slots and is either selected or nothing at all is
// selected. So when waypoints are selected but no route is, no task is written.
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
      // More than three slots means at least two task points between the takeoff and landing
      // slots.
      if (r->Count() > 3 && (r->Selected() || (!anyWp && !anyRte))) routes.push_back(i);
    }
  // Missing ids are stored on the waypoints and routes themselves, so saving changes the
  // container. One shared set per kind keeps the new ids from repeating.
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

  // Written as it goes: a file of many waypoints is not built as a tree first.
  TJSONWriter w;
  auto key = [&w](const char* k) { w.Key(QLatin1StringView(k)); };
  auto str = [&](const char* k, const QString& v) {
    key(k);
    w.String(v);
  };
  auto num = [&](const char* k, double v) {
    key(k);
    w.Double(v, Decimals);
  };
  auto integer = [&](const char* k, int32_t v) {
    key(k);
    w.Integer(v);
  };
  auto flag = [&](const char* k, bool v) {
    key(k);
    w.Bool(v);
  };
  auto point = [&](double lonRad, double latRad) {
    w.BeginArray();
    w.Double(lonRad * RadToDeg, Decimals);
    w.Double(latRad * RadToDeg, Decimals);
    w.EndArray();
  };
  w.BeginObject();
  str("class", QStringLiteral("QzpJSON"));
  str("type", QStringLiteral("FeatureCollection"));
  key("features");
  w.BeginArray();
  for (const TWp* wp : written) {
    // A waypoint still without an id (NewIdIn gave up) ends the whole save with empty bytes, and
    // SaveToFile reports that as failure.
    if (wp->Id.isEmpty()) return QByteArray();
    if (wp->TaskPointMarker && IsGeneratedName(wp->Name)) continue;
    w.BeginObject();
    str("class", QStringLiteral("Waypoint"));
    str("type", QStringLiteral("Feature"));
    key("geometry");
    w.BeginObject();
    str("type", QStringLiteral("Point"));
    key("coordinates");
    point(wp->Lon, wp->Lat);
    w.EndObject();
    key("properties");
    w.BeginObject();
    str("id", wp->Id);
    str("name", wp->Name);
    str("code", wp->Code);
    str("country", wp->Country);
    num("elevation", wp->Elev);
    str("type", StyleName(wp->Style));
    num("runway_direction", wp->RwDir * RadToDeg);
    num("runway_length", wp->RwLen);
    num("runway_width", wp->RwWidth);
    str("frequency", wp->Freq);
    str("description", wp->Description);
    str("user_data", wp->UserData);
    key("pictures");
    w.BeginArray();
    // An empty Pics splits into one empty string, so the file gets [""]. Reading joins that back
    // to "".
    for (const QString& name : wp->Pics.split(QLatin1Char(';'))) w.String(name);
    w.EndArray();
    w.EndObject();
    w.EndObject();
  }
  TTask task;
  for (int i : routes) {
    // GetTask rebuilds the task from the route and also refreshes the route's TypeText,
    // DistanceText and bounds, so the "distance" written below is current.
    rtes->GetTask(i, &task, false);
    const TRte* r = rtes->GetRte(i);
    w.BeginObject();
    str("class", QStringLiteral("Task"));
    str("type", QStringLiteral("Feature"));
    key("geometry");
    w.BeginObject();
    str("type", QStringLiteral("LineString"));
    key("coordinates");
    w.BeginArray();
    // Coordinates follow the task point order, which is the index pairing that ReadTask relies on.
    for (int k = 0; k < task.Count(); ++k) point(task.Point(k)->Lon, task.Point(k)->Lat);
    w.EndArray();
    w.EndObject();
    key("properties");
    w.BeginObject();
    const TTaskSetting& o = task.Setting;
    str("id", r->TaskId);
    str("name", r->Name);
    str("distance", r->DistanceText);
    integer("task_time", o.TaskTime);
    // A NoStart below 1 writes the three gate keys as null. GetS and GetI skip null on load, so
    // the task keeps its defaults.
    if (o.NoStart >= 1) {
      str("gate_time", SecToHHMMSSText(o.NoStart));
      integer("gate_count", o.GateCount);
      integer("gate_interval", o.GateInterval);
    } else {
      for (const char* k : {"gate_time", "gate_count", "gate_interval"}) {
        key(k);
        w.Null();
      }
    }
    flag("start_on_entry", o.StartOnEntry);
    flag("multi_start", o.MultiStart);
    flag("random_order", o.RandomOrder);
    flag("waypoint_distance", o.WpDis);
    flag("min_distance", o.MinDis);
    flag("shortest_path", o.Short);
    integer("max_points", o.MaxPts);
    integer("start_points", o.BeforePts);
    integer("end_points", o.AfterPts);
    num("bonus", o.Bonus);
    num("distance_tolerance", o.NearDis);
    num("altitude_tolerance", o.NearAlt);
    num("min_finish_altitude", o.MinFinAlt);
    flag("assigned_area_task", false);
    // Takeoff and landing are written by name only; loading looks them up again with FindByName.
    if (const TWp* t = r->GetPts(0)) str("takeoff", t->Name);
    if (const TWp* l = r->GetPts(r->Count() - 1)) str("landing", l->Name);
    w.EndObject();
    key("task_points");
    w.BeginArray();
    for (int k = 0; k < task.Count(); ++k) {
      const TTaskPoint& tp = *task.Point(k);
      w.BeginObject();
      str("name", tp.Name);
      num("elevation", tp.Elev);
      num("distance", tp.LegDis);
      num("course_in", tp.CrsIn * RadToDeg);
      num("course_out", tp.CrsOut * RadToDeg);
      num("shortest_route_longitude", tp.FixedLon * RadToDeg);
      num("shortest_route_latitude", tp.FixedLat * RadToDeg);
      num("longest_route_longitude", 0);
      num("longest_route_latitude", 0);
      const TObsZone& z = tp.Zone;
      key("observation_zone");
      w.BeginObject();
      // A style of 5 or more is written as "unknown", which reads back as ozUnknown.
      str("type", z.Style < 5 ? QLatin1String(kZoneNames[z.Style]) : QStringLiteral("unknown"));
      str("speed_section_type", z.SpeedStyle == ssStart    ? QStringLiteral("start")
                                : z.SpeedStyle == ssFinish ? QStringLiteral("finish")
                                                           : QStringLiteral("point"));
      num("max_altitude", z.MaxAlt);
      integer("radius1", z.r1);
      integer("radius2", z.r2);
      num("angle1", z.a1 * RadToDeg);
      num("angle2", z.a2 * RadToDeg);
      num("angle12", z.a12 * RadToDeg);
      flag("move", z.MovePnt);
      flag("line", z.LineOnly);
      flag("reduce", z.ReduceDist);
      num("assigned_area_task_longitude", z.AATLon * RadToDeg);
      num("assigned_area_task_latitude", z.AATLat * RadToDeg);
      w.EndObject();
      key("navigation_points");
      w.BeginArray();
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Bytes();
}

// Empty bytes mean no file is written at all.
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

// Runs only when points.json is missing and points.qzp exists. Any older backup is replaced by a
// fresh copy first. If loading fails or throws, no points.json is written, so the next call tries
// again.
void TQzpJSON::ConvertWpFile() {
  const QString json = GetPointsJsonPath();
  if (QFileInfo::exists(json)) return;
  const QString qzp = GetPointsQzpPath();
  if (!QFileInfo::exists(qzp)) return;
  const QString backup = qzp + QStringLiteral(".backup");
  QFile::remove(backup);
  QFile::copy(qzp, backup);
  TWpContainer wps;
  // Constructing rtes with &wps registers it as the container's route container, so that
  // SaveToData finds the routes through RteContainer. Because it is declared after wps, it is
  // destroyed first and detaches itself.
  TRteContainer rtes(&wps);
  try {
    if (wps.LoadFromFile(qzp, dmAddAll)) SaveToFile(wps, json);
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("error.log"), QStringLiteral("%1: %2").arg(qzp, QString::fromUtf8(e.what())));
  }
}
