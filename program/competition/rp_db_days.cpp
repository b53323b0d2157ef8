// The day-level tables of the competition database: a day is one task row
// (the day's own columns and its task's), with its change log, task points,
// start points, task images and results with their legs and chosen starts.
#include <cmath>
#include <unordered_map>

#include "binding/sqlite_database.h"
#include "binding/sqlite_statement.h"
#include "competition/cn_warnings.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/rp_db.h"
#include "competition/rp_db_util.h"
#include "competition/rp_rows.h"
#include "competition/rp_schema.h"
#include "planning/task.h"

namespace {

// The marker value used throughout this file for stored times, script ids and QNH. Reads that
// return it are mapped to -1 or left as the marker, depending on the field.
constexpr double NoValue = -16384;

// Seconds of the day as stored: the day's date-time, NULL for none.
TDateTime StoredTime(TDateTime date, double seconds) { return DaySecondsToTime(date, seconds); }

// Returns seconds of the day, or -1 when the stored date-time equals NoValue. Readers then map -1
// to their own "none".
double ReadSeconds(TRPRowReader& r, const char* column) {
  const TDateTime t = r.DateTime(column);
  // Stored in whole seconds: the day fraction's rounding error goes.
  return t == NoValue ? -1.0 : std::round(TimeToDaySeconds(t) * 1000) / 1000;
}

// A leg time is written as the date-time of the number as it stands (a
// NOT NULL column: 0 too is a time).
QString LegTime(float value) { return QString::fromLatin1(FormatServiceDateTime(value)); }

// Pads the day's info lines with empty lines up to four. ["a"] becomes ["a","","",""], and longer
// lists come back unchanged.
QStringList AtLeastFour(QStringList lines) {
  while (lines.size() < 4) lines.append(QString());
  return lines;
}

// Rows of a table that belong to the results of one task, in order.
const QString DayRows = QStringLiteral("SELECT * FROM %1 WHERE ref_result IN (SELECT id_result FROM result WHERE "
                                       "ref_task=?) ORDER BY ref_result, %2");

// Loads every leg of one task's results in a single query, grouped by result id. The ORDER BY on
// ref_result and leg_index makes each vector come out in leg order, so the stored index itself is
// not kept.
bool ReadDayLegs(TCSQLiteDatabase& db, QString& errors, int64_t taskId, bool timed,
                 std::unordered_map<int64_t, std::vector<TcdLeg>>& out) {
  // Plain and timeout legs share one layout and differ only in table name and id column.
  const QString table = timed ? QStringLiteral("leg_timeout") : QStringLiteral("leg");
  auto st = RPSelect(db, DayRows.arg(table, QStringLiteral("leg_index")), {taskId}, errors);
  if (!st) return false;
  for (; st->HasData(); st->Next()) {
    TRPRowReader r(*st, table);
    TcdLeg leg;
    r.Header(leg.Header, timed ? "id_leg_timeout" : "id_leg");
    const int64_t result = r.Int("ref_result");
    r.Skip("leg_index");
    // Leg times are stored as date-times of the number as it stands.
    leg.Start = static_cast<float>(r.DateTime("start"));
    leg.Finish = static_cast<float>(r.DateTime("finish"));
    leg.Course = static_cast<float>(r.Num("course"));
    leg.Distance = static_cast<float>(r.Num("distance"));
    // A row with column errors ends the scan. Legs gathered so far stay in out.
    if (!r.End(errors)) break;
    out[result].push_back(leg);
  }
  return RPStatementOk(*st, errors);
}

// Each chosen start as the index of the day task's start point it names (0
// when it names none).
bool ReadDayStarts(TCSQLiteDatabase& db, QString& errors, int64_t taskId, const TStartPoints& dayStarts,
                   std::unordered_map<int64_t, std::vector<int32_t>>& out) {
  // Ordered by rowid, so chosen starts come back in the order they were inserted.
  auto st = RPSelect(db, DayRows.arg(QStringLiteral("result_start"), QStringLiteral("rowid")), {taskId}, errors);
  if (!st) return false;
  for (; st->HasData(); st->Next()) {
    TRPRowReader r(*st, QStringLiteral("result_start"));
    const int64_t result = r.Int("ref_result");
    const int64_t linkId = r.Int("ref_task_point");
    // Defaults to the first start. A link matching no start and a link to start 0 therefore give
    // the same index.
    int32_t index = 0;
    for (int k = 0; k < dayStarts.Count(); ++k)
      if (dayStarts.GetStart(k)->TaskPointHeader.Id == linkId) {
        index = k;
        break;
      }
    if (!r.End(errors)) break;
    // An entry may receive the same index more than once if several links resolve to 0.
    out[result].push_back(index);
  }
  return RPStatementOk(*st, errors);
}

}  // namespace

// --- Reading

bool TRPDB::ReadChangeLog(TCSQLiteDatabase& db, QString& errors, TContestDay& day, int64_t taskId) {
  // Appends to day.ChangeLog without clearing it first.
  auto st = RPSelect(db, QStringLiteral("SELECT * FROM task_changelog WHERE ref_task=?;"), {taskId}, errors);
  if (!st) return false;
  for (; st->HasData(); st->Next()) {
    TRPRowReader r(*st, QStringLiteral("task_changelog"));
    TChangeLogEntry e;
    e.Id = r.Int("id_task_changelog");
    r.Skip("ref_task");
    // The version is read as stored and kept across saves. WriteChangeLog renews only the ids.
    e.Version = static_cast<int32_t>(r.Int("version"));
    e.Created = r.DateTime("created_at");
    e.Modified = r.DateTime("updated_at");
    e.Notes = r.Text("notes");
    if (!r.End(errors)) break;
    day.ChangeLog.push_back(e);
  }
  return RPStatementOk(*st, errors);
}

// Reads the task columns from the day's task row, then the task points, start points and images
// through further queries, and finally recalculates the task. Derived columns are skipped because
// Recalc rebuilds them.
bool TRPDB::ReadTask(TCSQLiteDatabase& db, QString& errors, TTask& task, int64_t taskId, TCSQLiteStatement& row) {
  TRPRowReader r(row, QStringLiteral("task"));
  TTaskSetting& s = task.Setting;
  r.Skip("task_type");  // recomputed from the points
  r.Skip("task_value");
  task.Name = r.Text("task_name");
  r.Skip("task_distance");
  r.Skip("task_distance_min");
  r.Skip("task_distance_max");
  const int64_t duration = r.Int("task_duration");
  // A negative duration is treated as no time limit, 0.
  s.TaskTime = duration < 0 ? 0 : static_cast<int32_t>(duration);
  const double noStart = ReadSeconds(r, "no_start");
  // ReadSeconds gives -1 for no stored time, and that becomes 0.
  s.NoStart = noStart < 0 ? 0 : static_cast<int32_t>(std::lround(noStart));
  s.GateInterval = static_cast<int32_t>(r.Int("start_time_interval"));
  s.GateCount = static_cast<int32_t>(r.Int("start_time_interval_count"));
  s.StartOnEntry = r.Bool("start_on_entry");
  // Only "waypoints" in any case sets WpDis. Any other word, such as "fixes", clears it. MinDis is
  // read the same way against "minimum".
  s.WpDis = r.Text("distance_calculation").compare(QLatin1String("waypoints"), Qt::CaseInsensitive) == 0;
  s.MinDis = r.Text("uncompleted_calculation").compare(QLatin1String("minimum"), Qt::CaseInsensitive) == 0;
  s.NearDis = static_cast<float>(r.Num("distance_tolerance"));
  s.NearAlt = static_cast<float>(r.Num("altitude_tolerance"));
  s.MinFinAlt = static_cast<float>(r.Num("min_altitude"));
  s.MultiStart = r.Bool("multiple_starts");
  s.RandomOrder = r.Bool("random_waypoints");
  s.MaxPts = static_cast<int32_t>(r.Int("max_points"));
  // These three settings are written as NULL when the order is not random. A read value of -16384
  // falls back to 10 points, 1 start point and 1 end point.
  if (s.MaxPts == -16384) s.MaxPts = 10;
  s.BeforePts = static_cast<int32_t>(r.Int("start_points"));
  if (s.BeforePts == -16384) s.BeforePts = 1;
  s.AfterPts = static_cast<int32_t>(r.Int("end_points"));
  if (s.AfterPts == -16384) s.AfterPts = 1;
  // The bonus defaults to 0.1 when the column holds no number.
  s.Bonus = static_cast<float>(r.NumOr("bonus", 0.1));

  // Task points, then start points: each a task_point row and its point row.
  for (const int multiple : {0, 1}) {
    auto links = RPSelect(
        db, QStringLiteral("SELECT * FROM task_point WHERE ref_task=? AND multiple_start=? ORDER BY point_index"),
        {taskId, multiple}, errors);
    // A failed task-point query is passed over and the start points are still read. A failed
    // start-point query fails the whole read.
    if (!links) {
      if (multiple == 0) continue;
      return false;
    }
    for (; links->HasData(); links->Next()) {
      TRPRowReader rl(*links, QStringLiteral("task_point"));
      const int64_t linkId = rl.Int("id_task_point");
      rl.Skip("ref_task");
      const int64_t pointId = rl.Int("ref_point");
      rl.Skip("point_index");
      rl.Skip("multiple_start");
      auto pointRow = RPSelect(db, QStringLiteral("SELECT * FROM point WHERE id_point=?;"), {pointId}, errors);
      // A task point whose point row is missing is skipped. A missing start point fails the read,
      // as the branch below shows.
      if (pointRow && pointRow->HasData()) {
        auto point = std::make_unique<TTaskPoint>();
        // The link row's id is kept on the point so that ReadDayStarts can match chosen starts
        // against it.
        point->TaskPointHeader.Id = linkId;
        // ReadPoint's own result is not used. The row's health is judged by ending a fresh reader
        // on the point row on the next line.
        ReadPoint(*pointRow, *point);
        if (!TRPRowReader(*pointRow, QStringLiteral("point")).End(errors)) return false;
        // Points with role 5 or 6 are left out of the task's point list. Start points go to Starts
        // whatever their role.
        if (multiple == 1) task.Starts.Add(std::move(point));
        else if (point->Role != 5 && point->Role != 6) task.AddPoint(std::move(point));
      } else if (multiple == 1) {
        return false;  // a start point must exist
      }
      if (!rl.End(errors)) return false;
    }
  }

  // A failed image query is passed over without failing the read. A statement error after rows
  // were read does fail it.
  if (auto images = RPSelect(db, QStringLiteral("SELECT * FROM task_image WHERE ref_task=?;"), {taskId}, errors)) {
    for (; images->HasData(); images->Next()) {
      TRPRowReader ri(*images, QStringLiteral("task_image"));
      TTaskImage image;
      ri.Header(image.Header, "id_task_image");
      image.FileName = ri.Text("name");
      image.Hash = ri.Text("hash");
      ri.Skip("ref_task");
      if (!ri.End(errors)) break;
      task.Images.push_back(image);
    }
    if (!RPStatementOk(*images, errors)) return false;
  }
  // The task row is also read by ReadDay, which ends its own reader after this call.
  if (!RPStatementOk(row, errors)) return false;
  // Recomputes everything the skipped columns held. ReadDay recalculates once more after the
  // results are in.
  task.Recalc(TTaskContext::Current());
  return true;
}

// Builds the day's entries from result rows, attaching legs, timeout legs and chosen starts that
// were gathered in advance by result id.
bool TRPDB::ReadResults(TCSQLiteDatabase& db, QString& errors, TContestDay& day, int64_t taskId) {
  // The legs and chosen starts of the whole day in one pass each (the
  // tables have no index on ref_result), handed to the entries below.
  std::unordered_map<int64_t, std::vector<TcdLeg>> legs, timedLegs;
  std::unordered_map<int64_t, std::vector<int32_t>> starts;
  // Failures here are remembered in ok and returned at the end, but the result rows are still
  // read.
  bool ok = ReadDayLegs(db, errors, taskId, false, legs) && ReadDayLegs(db, errors, taskId, true, timedLegs) &&
            ReadDayStarts(db, errors, taskId, day.GetTask().Starts, starts);
  auto st = RPSelect(db, QStringLiteral("SELECT * FROM result WHERE ref_task=?;"), {taskId}, errors);
  if (!st) return false;
  const TContestantList& contestants = day.GetClass()->Contestants();
  for (; st->HasData(); st->Next()) {
    TRPRowReader r(*st, QStringLiteral("result"));
    auto e = std::make_unique<TcdEntry>();
    r.Header(e->Header, "id_result");
    const int64_t contestantId = r.Int("ref_contestant");
    // The contestant is found by a linear search of the class list. The loop stops at the first
    // match.
    for (int i = 0; i < contestants.Count() && !e->contestant; ++i)
      if (contestants.GetContestant(i)->Header.Id == contestantId) e->contestant = contestants.GetContestant(i);
    // The skip jumps past r.End, so a dropped row's columns are never checked.
    if (!e->contestant) continue;  // not of this class: dropped
    TContestant& c = *e->contestant;
    r.Skip("ref_task");
    e->SetFlightFile(r.Text("igc_file"));
    e->igc_hash = r.Text("igc_hash");
    e->igc_public_show = r.Bool("igc_public_show");
    e->points = r.Num("points");
    // Totals live on the contestant, not on the entry, so each result row read overwrites them.
    // The last result row read for that contestant sets the value.
    c.points_total = r.Num("points_total");
    e->rank = static_cast<int32_t>(r.Int("rank"));
    c.rank_total = static_cast<int32_t>(r.Int("rank_total"));
    e->takeoff = ReadSeconds(r, "takeoff");
    e->landing = ReadSeconds(r, "landing");
    e->calculated_start = ReadSeconds(r, "calculated_start");
    e->calculated_finish = ReadSeconds(r, "calculated_finish");
    e->timeout_start = ReadSeconds(r, "timeout_start");
    e->timeout_finish = ReadSeconds(r, "timeout_finish");
    e->scored_start = ReadSeconds(r, "scored_start");
    e->scored_finish = ReadSeconds(r, "scored_finish");
    // ReadSeconds gives -1 when no time is stored, and lround keeps it -1. Other times keep their
    // millisecond fraction, while these two become whole seconds.
    e->soaring_begin = static_cast<int32_t>(std::lround(ReadSeconds(r, "soaring_begin")));
    e->soaring_end = static_cast<int32_t>(std::lround(ReadSeconds(r, "soaring_end")));
    e->penalty = r.NumOr("penalty", 0);
    e->calculated_distance = r.NumOr("calculated_distance", 0);
    e->calculated_speed = r.NumOr("calculated_speed", 0);
    e->timeout_distance = r.NumOr("timeout_distance", 0);
    e->timeout_speed = r.NumOr("timeout_speed", 0);
    e->scored_distance = r.NumOr("scored_distance", 0);
    e->scored_speed = r.NumOr("scored_speed", 0);
    e->tag = r.Text("tag");
    e->SetExtParams(r.Text("ext_params"));
    const struct {
      const char* column;
      uint8_t bit;
    } bits[] = {{"status_evaluated", TcdEntry::stEvaluated},     {"status_airspace_violation", TcdEntry::stAirspaceViolation},
                {"status_high_enl", TcdEntry::stHighEnl},        {"status_manual", TcdEntry::stManual},
                {"status_turnpoint_missed", TcdEntry::stTurnpointMissed}, {"status_fixed_points", TcdEntry::stFixedPoints}};
    // Each flag column both sets and clears its bit, so stale bits from a default entry never
    // survive the read.
    for (const auto& b : bits) {
      if (r.Bool(b.column)) e->status |= b.bit;
      else e->status &= static_cast<uint8_t>(~b.bit);
    }
    e->integrity = static_cast<uint8_t>(RPValueOf(RPIntegrityWords, r.Text("w_integrity")));
    e->w_high_enl = r.Bool("w_high_enl");
    e->w_no_enl = r.Bool("w_no_enl");
    e->w_gps_fix_rate = r.Bool("w_gps_fix_rate");
    e->w_max_altitude = r.Bool("w_max_altitude");
    e->w_finish_altitude = r.Bool("w_finish_altitude");
    e->w_start_altitude = r.Bool("w_start_altitude");
    e->w_max_ground_speed = r.Bool("w_max_ground_speed");
    e->w_altitude_timeout = r.Bool("w_altitude_timeout");
    e->w_takeoff_altitude = r.Bool("w_takeoff_altitude");
    e->w_finish_altitude_value = r.Num("w_finish_altitude_value");
    e->w_start_altitude_value = r.Num("w_start_altitude_value");
    e->w_max_ground_speed_value = r.Num("w_max_ground_speed_value");
    e->w_altitude_correction = r.Num("w_altitude_correction");
    e->w_waypoint = r.Text("w_waypoint");
    e->w_airspace = r.Text("w_airspace");
    e->w_user = r.Text("w_user");
    e->SetComment(r.Text("comment"));

    // Legs are matched by this entry's own result id. An entry with no stored legs keeps empty
    // lists.
    if (const auto it = legs.find(e->Header.Id); it != legs.end()) e->legs = it->second;
    if (const auto it = timedLegs.find(e->Header.Id); it != timedLegs.end()) e->legs_timeout = it->second;
    if (const auto it = starts.find(e->Header.Id); it != starts.end()) e->chosen_starts = it->second;

    // A row with column errors ends the scan and is not added. Entries already added stay.
    if (!r.End(errors)) break;
    day.AddEntry(std::move(e));
  }
  return RPStatementOk(*st, errors) && ok;
}

// Loads one day: the task row with its warnings, script link and day columns, then the change log,
// the task and the results, in the order the later steps need.
bool TRPDB::ReadDay(TCSQLiteDatabase& db, QString& errors, TContestDay& day, int64_t classId, int taskNumber,
                    std::map<int64_t, TCnWarnings*>& warnings) {
  auto st = RPSelect(db, QStringLiteral("SELECT * FROM task WHERE ref_class=? AND task_number=?"),
                     {classId, taskNumber}, errors);
  // A missing row returns false without adding to errors.
  if (!st || !st->HasData()) return false;
  TContest& contest = *day.GetClass();
  TRPRowReader r(*st, QStringLiteral("task"));
  // Days keep their revision in task_version.
  r.Header(day.Header, "id_task", "task_version");
  r.Skip("ref_class");
  const int64_t warningId = r.Int("ref_warning");
  TCnWarnings& own = day.StoredWarnings();
  // When the set's id was cached by the class or an earlier day, the lookup returns that object.
  // The day takes a copy, header included, so later edits stay per day. On a cache miss the day's
  // own set is cached.
  if (TCnWarnings* set = ReadWarnings(db, errors, &own, warnings, warningId); set && set != &own) {
    // Another day or the class holds that set: this day gets its own copy.
    own.Assign(*set);
    own.Header = set->Header;
  }
  const int64_t scriptId = r.Int("ref_script");
  const TDateTime date = r.Date("task_date");
  day.task_number = static_cast<int>(r.Int("task_number"));
  const int status = RPValueOf(RPResultStatusWords, r.Text("result_status"));
  double takeoff = r.Num("takeoff_altitude");
  // Hang and paraglider classes never keep a stored takeoff altitude. -1 is used for them.
  if (contest.IsHangOrParaglider()) takeoff = -1.0;
  double qnh = r.Num("qnh");
  // Any QNH outside the open range 900..1100, including NaN, is stored as NoValue. For example,
  // 1013.2 is kept and 0 is not.
  if (!(qnh > 900 && qnh < 1100)) qnh = NoValue;
  day.notes = r.Lines("notes");
  day.info = AtLeastFour(r.Lines("info"));
  day.footnote = r.Text("footnote");
  day.AssignTag(r.Text("tag"));
  day.excluded_airspaces = r.Lines("excluded_airspaces");
  if (!ReadChangeLog(db, errors, day, day.Header.Id)) return false;
  day.AssignStored(static_cast<uint8_t>(status), date, takeoff, qnh,
                   scriptId == NoValue ? -1 : contest.Scripts.IndexOfId(scriptId));
  TTask& task = day.StoredTask();
  // Set before reading the task, as WriteDay does before writing it, so the task's date matches
  // the day's.
  task.DeclDate = date;
  if (!ReadTask(db, errors, task, day.Header.Id, *st)) return false;
  // ReadResults must follow ReadTask, because chosen starts are matched against the task's start
  // points read there.
  bool ok = ReadResults(db, errors, day, day.Header.Id);
  r.End(errors);
  ok = RPStatementOk(*st, errors) && ok;
  if (ok) {
    task.Recalc(TTaskContext::Current());
    day.RankEntries();
    // Only a hang or paraglider day that is not final is marked for re-evaluation before scoring.
    day.ReevaluateBeforeScoring = contest.IsHangOrParaglider() && !day.IsFinal();
  }
  return ok;
}

// --- Writing

bool TRPDB::WriteChangeLog(TRPInserter& out, TContestDay& day, int64_t classId, int64_t taskId, int64_t& counter) {
  // Renumbers every entry from the shared counter. For example, with counter 7 and three entries
  // the ids become MakeCompositeId(class, 8..10) and counter becomes 10.
  for (size_t i = 0; i < day.ChangeLog.size(); ++i) {
    TChangeLogEntry& e = day.ChangeLog[i];
    // New ids at every save; the version stays.
    e.Id = MakeCompositeId(classId, counter + static_cast<int64_t>(i) + 1);
    // A zero time is stamped with the current time in memory as well.
    if (e.Created == 0) e.Created = NowSerial();
    if (e.Modified == 0) e.Modified = NowSerial();
    if (!out.Insert(QStringLiteral("task_changelog"), TRPRow()
                                                          .Int("id_task_changelog", e.Id)
                                                          .Int("version", e.Version)
                                                          .DateTime("created_at", e.Created)
                                                          .DateTime("updated_at", e.Modified)
                                                          .Int("ref_task", taskId)
                                                          .BlankText("notes", e.Notes)))
      return false;
  }
  // The counter moves only after every insert succeeded. An early failure leaves it unchanged.
  counter += static_cast<int64_t>(day.ChangeLog.size());
  return true;
}

// Adds the task columns to a row that WriteDay already filled with the day's columns and inserts
// it. Then it writes each point with its task_point link, then the images.
bool TRPDB::WriteTask(TRPInserter& out, TTask& task, int64_t classId, int64_t taskId, TRPRow& row,
                      TRPSaveCounters& counters) {
  const TTaskSetting& s = task.Setting;
  // Recalculated first so the derived columns written next, such as shape, point count and
  // distances, match the current points.
  task.Recalc(TTaskContext::Current());
  row.Text("task_type", RPTextOf(RPTaskTypeWords, task.Shape))
      .Int("task_value", task.GetShapePointCount())
      .Text("task_name", task.Name)
      .Num("task_distance", task.TotDis)
      .Num("task_distance_min", task.AATMinDis)
      .Num("task_distance_max", task.AATMaxDis)
      .Int("task_duration", s.TaskTime)
      .DateTime("no_start", StoredTime(task.DeclDate, s.NoStart))
      .Int("start_time_interval", s.GateInterval)
      .Int("start_time_interval_count", s.GateCount)
      .Bool("start_on_entry", s.StartOnEntry)
      .Text("distance_calculation", s.WpDis ? QStringLiteral("waypoints") : QStringLiteral("fixes"))
      .Text("uncompleted_calculation", s.MinDis ? QStringLiteral("minimum") : QStringLiteral("maximum"))
      .Num("distance_tolerance", s.NearDis)
      .Num("altitude_tolerance", s.NearAlt)
      .Num("min_altitude", s.MinFinAlt)
      .Bool("multiple_starts", s.MultiStart)
      .Bool("random_waypoints", s.RandomOrder);
  // The random-order settings are stored only for random tasks. Otherwise the columns are NULL,
  // and ReadTask then falls back to its defaults.
  if (s.RandomOrder)
    row.Int("max_points", s.MaxPts).Int("start_points", s.BeforePts).Int("end_points", s.AfterPts).Num("bonus", s.Bonus);
  else
    row.Null("max_points").Null("start_points").Null("end_points").Null("bonus");
  if (!out.Insert(QStringLiteral("task"), row)) return false;

  // Task points come first, then start points, from one running counter. With Points = 20, three
  // task points get 21..23 and two starts get 24 and 25.
  for (const int multiple : {0, 1}) {
    const int count = multiple ? task.Starts.Count() : task.Count();
    for (int i = 0; i < count; ++i) {
      TTaskPoint& p = multiple ? *task.Starts.GetStart(i) : *task.Point(i);
      // Unlike contestants and results, point and link ids are reassigned at every save from the
      // class id and counter.
      AssignRecordId(p.PointHeader, classId, counters.Points + i + 1);
      if (!WritePoint(out, p)) return false;
      // ReadDayStarts and WriteDay's result_start rows both match on this link id, so a result's
      // chosen starts follow a start through renumbering.
      AssignRecordId(p.TaskPointHeader, classId, counters.TaskPoints + i + 1);
      if (!out.Insert(QStringLiteral("task_point"), TRPRow()
                                                        .Int("id_task_point", p.TaskPointHeader.Id)
                                                        .Int("ref_task", taskId)
                                                        .Int("ref_point", p.PointHeader.Id)
                                                        .Int("point_index", i)
                                                        .Bool("multiple_start", multiple == 1)))
        return false;
    }
    counters.Points += count;
    counters.TaskPoints += count;
  }

  for (size_t i = 0; i < task.Images.size(); ++i) {
    TTaskImage& image = task.Images[i];
    // An image not made yet keeps its place in the numbering.
    if (image.Hash.isEmpty()) continue;
    AssignRecordId(image.Header, classId, counters.Images + static_cast<int64_t>(i) + 1);
    if (!out.Insert(QStringLiteral("task_image"), TRPRow()
                                                      .Int("id_task_image", image.Header.Id)
                                                      .DateTime("created_at", image.Header.Created)
                                                      .DateTime("updated_at", image.Header.Modified)
                                                      .Int("ref_task", taskId)
                                                      .BlankText("name", image.FileName)
                                                      .Text("hash", image.Hash)))
      return false;
  }
  // Advanced by every image, so the next task's image ids begin after this task's last position.
  counters.Images += static_cast<int64_t>(task.Images.size());
  return true;
}

// Writes one day: the task row built from the day and task, its change log, points and images,
// then each result with its legs and chosen starts. All ids come from the shared save counters.
bool TRPDB::WriteDay(TRPInserter& out, TContestDay& day, int64_t classId, TRPSaveCounters& counters) {
  // Days keep an existing id. A new day takes the next task number from the counter.
  if (day.Header.Id == 0) AssignRecordId(day.Header, 0, ++counters.Tasks);
  const int64_t taskId = day.Header.Id;
  const TDateTime date = day.GetDate();
  TContest& contest = *day.GetClass();
  const int script = day.GetScriptIndex();
  // A negative script index writes NULL. The script's Id is whatever WriteClassScripts last
  // assigned.
  const TScoringScript* s = script >= 0 ? contest.Scripts.GetScript(script) : nullptr;
  TRPRow row;
  row.Int("id_task", taskId)
      .DateTime("created_at", day.Header.Created)
      .DateTime("updated_at", day.Header.Modified)
      .Int("ref_warning", day.GetWarnings().Header.Id)
      .Int("ref_class", classId);
  if (s) row.Int("ref_script", s->Id);
  else row.Null("ref_script");
  row.Date("task_date", date)
      .Int("task_number", day.task_number)
      .Text("result_status", RPTextOf(RPResultStatusWords, day.GetStatus()))
      .Num("takeoff_altitude", day.GetTakeoffAlt())
      .Num("qnh", day.GetQnh())
      .Lines("notes", day.notes)
      .Lines("info", day.info)
      .Text("footnote", day.footnote)
      .Text("tag", day.GetTag())
      .Lines("excluded_airspaces", day.excluded_airspaces)
      .Int("task_version", day.Header.Revision);
  TTask& task = day.StoredTask();
  // WriteTask stores no_start on this date, so it must be set before that call.
  task.DeclDate = date;
  // Change-log rows are inserted before the task row they refer to, because WriteTask inserts the
  // row.
  if (!WriteChangeLog(out, day, classId, taskId, counters.ChangeLog)) return false;
  if (!WriteTask(out, task, classId, taskId, row, counters)) return false;

  for (int i = 0; i < day.Count(); ++i) {
    TcdEntry& e = *day.GetEntry(i);
    // Entries with no contestant are not stored.
    if (!e.contestant) continue;
    // Result ids, like contestant ids, are kept once given. The id of a new result comes from the
    // Results counter.
    if (e.Header.Id == 0) AssignRecordId(e.Header, 0, ++counters.Results);
    const TContestant& c = *e.contestant;
    TRPRow r;
    r.Int("id_result", e.Header.Id)
        .DateTime("created_at", e.Header.Created)
        .DateTime("updated_at", e.Header.Modified)
        .Int("ref_contestant", c.Header.Id)
        .Int("ref_task", taskId)
        .Text("igc_file", e.GetFlightFile())
        .Text("igc_hash", e.igc_hash)
        .Bool("igc_public_show", e.igc_public_show)
        .Num("points", e.points)
        .Num("points_total", c.points_total)
        .Int("rank", e.rank)
        .Int("rank_total", c.rank_total)
        .DateTime("takeoff", StoredTime(date, e.takeoff))
        .DateTime("soaring_begin", StoredTime(date, e.soaring_begin))
        .DateTime("soaring_end", StoredTime(date, e.soaring_end))
        .DateTime("landing", StoredTime(date, e.landing))
        .Num("penalty", e.penalty)
        .DateTime("calculated_finish", StoredTime(date, e.calculated_finish))
        .Num("calculated_distance", e.calculated_distance)
        .Num("calculated_speed", e.calculated_speed)
        .DateTime("calculated_start", StoredTime(date, e.calculated_start))
        .DateTime("timeout_finish", StoredTime(date, e.timeout_finish))
        .Num("timeout_distance", e.timeout_distance)
        .Num("timeout_speed", e.timeout_speed)
        .DateTime("timeout_start", StoredTime(date, e.timeout_start))
        .DateTime("scored_finish", StoredTime(date, e.scored_finish))
        .Num("scored_distance", e.scored_distance)
        .Num("scored_speed", e.scored_speed)
        .DateTime("scored_start", StoredTime(date, e.scored_start))
        .Text("tag", e.tag)
        .Text("ext_params", e.GetExtParams())
        .Bool("status_evaluated", e.status & TcdEntry::stEvaluated)
        .Bool("status_airspace_violation", e.status & TcdEntry::stAirspaceViolation)
        .Bool("status_high_enl", e.status & TcdEntry::stHighEnl)
        .Bool("status_manual", e.status & TcdEntry::stManual)
        .Bool("status_turnpoint_missed", e.status & TcdEntry::stTurnpointMissed)
        .Bool("status_fixed_points", e.status & TcdEntry::stFixedPoints)
        .Text("w_integrity", RPTextOf(RPIntegrityWords, e.integrity))
        .Bool("w_high_enl", e.w_high_enl)
        .Bool("w_no_enl", e.w_no_enl)
        .Bool("w_gps_fix_rate", e.w_gps_fix_rate)
        .Bool("w_max_altitude", e.w_max_altitude)
        .Bool("w_finish_altitude", e.w_finish_altitude)
        .Bool("w_start_altitude", e.w_start_altitude)
        .Bool("w_max_ground_speed", e.w_max_ground_speed)
        .Bool("w_altitude_timeout", e.w_altitude_timeout)
        .Bool("w_takeoff_altitude", e.w_takeoff_altitude)
        .Num("w_finish_altitude_value", e.w_finish_altitude_value)
        .Num("w_start_altitude_value", e.w_start_altitude_value)
        .Num("w_max_ground_speed_value", e.w_max_ground_speed_value)
        .Num("w_altitude_correction", e.w_altitude_correction)
        .Text("w_waypoint", e.w_waypoint)
        .Text("w_airspace", e.w_airspace)
        .Text("w_user", e.w_user)
        .Text("comment", e.GetComment());
    if (!out.Insert(QStringLiteral("result"), r)) return false;

    // Plain and timeout legs share the code and differ in table, id column and counter.
    for (const bool timed : {false, true}) {
      std::vector<TcdLeg>& legs = timed ? e.legs_timeout : e.legs;
      int64_t& counter = timed ? counters.TimedLegs : counters.Legs;
      for (size_t j = 0; j < legs.size(); ++j) {
        TcdLeg& leg = legs[j];
        // Leg ids follow counter + j + 1. The counters advance only after both lists and the
        // chosen starts are written, at the end of the entry.
        AssignRecordId(leg.Header, classId, counter + static_cast<int64_t>(j) + 1);
        TRPRow l;
        l.Int(timed ? "id_leg_timeout" : "id_leg", leg.Header.Id)
            .Int("ref_result", e.Header.Id)
            .Int("leg_index", static_cast<int64_t>(j))
            .Text("start", LegTime(leg.Start))
            .Text("finish", LegTime(leg.Finish))
            .Num("course", leg.Course)
            .Num("distance", leg.Distance)
            .DateTime("created_at", leg.Header.Created)
            .DateTime("updated_at", leg.Header.Modified);
        if (!out.Insert(timed ? QStringLiteral("leg_timeout") : QStringLiteral("leg"), l)) return false;
      }
    }
    // Each chosen start is stored as a link to that start's task_point id, assigned by WriteTask
    // above. An index for which GetStart gives null writes no row.
    for (const int32_t k : e.chosen_starts) {
      const TTaskPoint* start = task.Starts.GetStart(k);
      if (!start) continue;
      if (!out.Insert(QStringLiteral("result_start"), TRPRow()
                                                          .Int("ref_result", e.Header.Id)
                                                          .Int("ref_task_point", start->TaskPointHeader.Id)))
        return false;
    }
    // Advanced by the list sizes, so the next entry's legs begin after this one's.
    counters.Legs += static_cast<int64_t>(e.legs.size());
    counters.TimedLegs += static_cast<int64_t>(e.legs_timeout.size());
  }
  return true;
}
