#include "competition/change_text.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstdio>

#include "competition/cn_warnings.h"
#include "competition/contest.h"
#include "competition/contestant.h"
#include "competition/rp_db.h"
#include "core/ansi_text.h"
#include "core/log_writer.h"
#include "planning/task.h"

namespace {

void Head(const QString& key, int level, QStringList& lines) { AddDumpLine(key, QString(), level, lines); }

void DumpLines(const QString& key, const QStringList& strings, int level, QStringList& lines) {
  Head(key, level, lines);
  for (int i = 0; i < strings.size(); ++i) AddDumpLine(QString::number(i + 1), strings[i], level + 1, lines);
}

void DumpWarnings(const TCnWarnings& w, int level, QStringList& lines) {
  Head(QStringLiteral("warning"), level, lines);
  const int l = level + 1;
  AddDumpFloat(QStringLiteral("min_finish_altitude"), w.MinFinAlt, l, lines);
  AddDumpFloat(QStringLiteral("max_finish_altitude"), w.MaxFinAlt, l, lines);
  AddDumpFloat(QStringLiteral("start_altitude"), w.MaxStartAlt, l, lines);
  AddDumpFloat(QStringLiteral("max_altitude"), w.MaxAlt, l, lines);
  AddDumpFloat(QStringLiteral("start_ground_speed"), w.StartGsp, l, lines);
  AddDumpFloat(QStringLiteral("altitude_correction"), w.MaxAltCorr, l, lines);
  AddDumpBool(QStringLiteral("airspace_violation"), w.AsViolate, l, lines);
  AddDumpInt(QStringLiteral("gps_fix_rate"), w.FixRate, l, lines);
  AddDumpInt(QStringLiteral("high_enl"), w.HighEnl, l, lines);
  AddDumpInt(QStringLiteral("altitude_timeout"), w.AltTimeout, l, lines);
  AddDumpBool(QStringLiteral("failed_validation"), w.ValFailed, l, lines);
}

void DumpPoint(const QString& key, const TTaskPoint& p, int level, QStringList& lines) {
  Head(key, level, lines);
  const int l = level + 1;
  AddDumpLine(QStringLiteral("name"), p.Name, l, lines);
  AddDumpFloat(QStringLiteral("latitude"), p.Lat, l, lines);
  AddDumpFloat(QStringLiteral("longitude"), p.Lon, l, lines);
  AddDumpInt(QStringLiteral("type"), p.Role, l, lines);
  AddDumpFloat(QStringLiteral("elevation"), p.Elev, l, lines);
  AddDumpFloat(QStringLiteral("distance"), p.LegDis, l, lines);
  AddDumpFloat(QStringLiteral("course_in"), p.CrsIn, l, lines);
  AddDumpFloat(QStringLiteral("course_out"), p.CrsOut, l, lines);
  AddDumpInt(QStringLiteral("oz_type"), p.Zone.Style, l, lines);
  AddDumpFloat(QStringLiteral("oz_max_altitude"), p.Zone.MaxAlt, l, lines);
  AddDumpInt(QStringLiteral("oz_radius1"), p.Zone.r1, l, lines);
  AddDumpInt(QStringLiteral("oz_radius2"), p.Zone.r2, l, lines);
  AddDumpFloat(QStringLiteral("oz_angle1"), p.Zone.a1, l, lines);
  AddDumpFloat(QStringLiteral("oz_angle2"), p.Zone.a2, l, lines);
  AddDumpFloat(QStringLiteral("oz_angle12"), p.Zone.a12, l, lines);
  AddDumpBool(QStringLiteral("oz_move"), p.Zone.MovePnt, l, lines);
  AddDumpBool(QStringLiteral("oz_line"), p.Zone.LineOnly, l, lines);
  AddDumpBool(QStringLiteral("oz_reduce"), p.Zone.ReduceDist, l, lines);
}

void DumpTask(const TTask& t, int level, QStringList& lines) {
  Head(QStringLiteral("task"), level, lines);
  const int l = level + 1;
  const TTaskSetting& s = t.Setting;
  AddDumpInt(QStringLiteral("task_type"), t.Shape, l, lines);
  AddDumpLine(QStringLiteral("task_name"), t.Name, l, lines);
  AddDumpFloat(QStringLiteral("task_distance"), t.TotDis, l, lines);
  AddDumpFloat(QStringLiteral("task_distance_min"), t.AATMinDis, l, lines);
  AddDumpFloat(QStringLiteral("task_distance_max"), t.AATMaxDis, l, lines);
  AddDumpInt(QStringLiteral("no_start"), s.NoStart, l, lines);
  AddDumpBool(QStringLiteral("start_on_entry"), s.StartOnEntry, l, lines);
  AddDumpBool(QStringLiteral("waypoints"), s.WpDis, l, lines);
  AddDumpBool(QStringLiteral("minimum"), s.MinDis, l, lines);
  AddDumpFloat(QStringLiteral("distance_tolerance"), s.NearDis, l, lines);
  AddDumpFloat(QStringLiteral("altitude_tolerance"), s.NearAlt, l, lines);
  AddDumpFloat(QStringLiteral("min_altitude"), s.MinFinAlt, l, lines);
  AddDumpBool(QStringLiteral("multiple_starts"), s.MultiStart, l, lines);
  AddDumpBool(QStringLiteral("random_waypoints"), s.RandomOrder, l, lines);
  AddDumpInt(QStringLiteral("max_points"), s.MaxPts, l, lines);
  AddDumpInt(QStringLiteral("start_points"), s.BeforePts, l, lines);
  AddDumpInt(QStringLiteral("end_points"), s.AfterPts, l, lines);
  AddDumpFloat(QStringLiteral("bonus"), s.Bonus, l, lines);
  for (int i = 0; i < t.Count(); ++i) DumpPoint(QStringLiteral("task_point"), *t.Point(i), l, lines);
  for (int i = 0; i < t.Starts.Count(); ++i) DumpPoint(QStringLiteral("point"), *t.Starts.GetStart(i), l, lines);
}

void DumpEntry(const TcdEntry& e, int level, QStringList& lines) {
  Head(QStringLiteral("result"), level, lines);
  const int l = level + 1;
  const TContestant* c = e.contestant;
  AddDumpLine(QStringLiteral("igc_file"), e.GetFlightFile(), l, lines);
  AddDumpLine(QStringLiteral("igc_hash"), e.igc_hash, l, lines);
  AddDumpBool(QStringLiteral("igc_public_show"), e.igc_public_show, l, lines);
  AddDumpFloat(QStringLiteral("points"), e.points, l, lines);
  AddDumpFloat(QStringLiteral("points_discarded"), e.DayPtsDiscarded, l, lines);
  AddDumpFloat(QStringLiteral("points_total"), c ? c->points_total : 0, l, lines);
  AddDumpInt(QStringLiteral("rank"), e.rank, l, lines);
  AddDumpInt(QStringLiteral("rank_total"), c ? c->rank_total : 0, l, lines);
  const std::pair<const char*, double> floats[] = {
      {"takeoff", e.takeoff},
      {"soaring_begin", e.soaring_begin},
      {"soaring_end", e.soaring_end},
      {"landing", e.landing},
      {"penalty", e.penalty},
      {"calculated_finish", e.calculated_finish},
      {"calculated_distance", e.calculated_distance},
      {"calculated_speed", e.calculated_speed},
      {"calculated_start", e.calculated_start},
      {"timeout_finish", e.timeout_finish},
      {"timeout_distance", e.timeout_distance},
      {"timeout_speed", e.timeout_speed},
      {"timeout_start", e.timeout_start},
      {"scored_finish", e.scored_finish},
      {"scored_distance", e.scored_distance},
      {"scored_speed", e.scored_speed},
      {"scored_start", e.scored_start},
  };
  for (const auto& [key, value] : floats) AddDumpFloat(QLatin1String(key), value, l, lines);
  const std::pair<const char*, bool> flags[] = {
      {"status_evaluated", (e.status & TcdEntry::stEvaluated) != 0},
      {"status_airspace_violation", (e.status & TcdEntry::stAirspaceViolation) != 0},
      {"status_high_enl", (e.status & TcdEntry::stHighEnl) != 0},
      {"status_manual", (e.status & TcdEntry::stManual) != 0},
      {"status_turnpoint_missed", (e.status & TcdEntry::stTurnpointMissed) != 0},
      {"status_fixed_points", (e.status & TcdEntry::stFixedPoints) != 0},
  };
  for (const auto& [key, value] : flags) AddDumpBool(QLatin1String(key), value, l, lines);
  AddDumpInt(QStringLiteral("w_integrity"), e.integrity, l, lines);
  const std::pair<const char*, bool> warnings[] = {
      {"w_high_enl", e.w_high_enl != 0},          {"w_no_enl", e.w_no_enl != 0},
      {"w_gps_fix_rate", e.w_gps_fix_rate != 0},  {"w_max_altitude", e.w_max_altitude != 0},
      {"w_finish_altitude", e.w_finish_altitude != 0}, {"w_start_altitude", e.w_start_altitude != 0},
      {"w_max_ground_speed", e.w_max_ground_speed != 0}, {"w_altitude_timeout", e.w_altitude_timeout != 0},
      {"w_takeoff_altitude", e.w_takeoff_altitude != 0},
  };
  for (const auto& [key, value] : warnings) AddDumpBool(QLatin1String(key), value, l, lines);
  AddDumpFloat(QStringLiteral("w_altitude_correction"), e.w_altitude_correction, l, lines);
  AddDumpLine(QStringLiteral("w_waypoint"), e.w_waypoint, l, lines);
  AddDumpLine(QStringLiteral("w_airspace"), e.w_airspace, l, lines);
  AddDumpLine(QStringLiteral("w_user"), e.w_user, l, lines);
  AddDumpLine(QStringLiteral("comment"), e.GetComment(), l, lines);
}

void DumpDay(TContestDay& d, int level, QStringList& lines) {
  Head(d.GetTitleText().toLower(), level, lines);
  const int l = level + 1;
  AddDumpInt(QStringLiteral("task_number"), d.task_number, l, lines);
  AddDumpFloat(QStringLiteral("task_date"), d.GetDate(), l, lines);
  AddDumpInt(QStringLiteral("result_status"), d.GetStatus(), l, lines);
  AddDumpFloat(QStringLiteral("takeoff_altitude"), d.GetTakeoffAlt(), l, lines);
  AddDumpFloat(QStringLiteral("qnh"), d.GetQnh(), l, lines);
  AddDumpLine(QStringLiteral("tag"), d.GetTag(), l, lines);
  DumpLines(QStringLiteral("excluded_airspaces"), d.excluded_airspaces, l, lines);
  DumpWarnings(d.GetWarnings(), l, lines);
  AddDumpInt(QStringLiteral("script"), d.GetScriptIndex(), l, lines);
  DumpTask(d.GetTask(), l, lines);
  for (int i = 0; i < d.Count(); ++i) DumpEntry(*d.GetEntry(i), l, lines);
}

void DumpContestant(const TContestant& c, int level, QStringList& lines) {
  Head(QStringLiteral("contestant"), level, lines);
  const int l = level + 1;
  AddDumpLine(QStringLiteral("club"), c.club, l, lines);
  AddDumpLine(QStringLiteral("team"), c.team, l, lines);
  AddDumpLine(QStringLiteral("aircraft_model"), c.Glider->ModelType, l, lines);
  AddDumpLine(QStringLiteral("contestant_number"), c.Glider->CompId, l, lines);
  AddDumpLine(QStringLiteral("aircraft_registration"), c.Glider->Registration, l, lines);
  AddDumpFloat(QStringLiteral("handicap"), c.Glider->Handicap, l, lines);
  AddDumpBool(QStringLiteral("pure_glider"), c.Glider->PureGlider, l, lines);
  AddDumpLine(QStringLiteral("flight_recorders"), c.Recorders.join(QStringLiteral("\r\n")), l, lines);
  AddDumpLine(QStringLiteral("tag"), c.tag, l, lines);
  AddDumpBool(QStringLiteral("not_competing"), c.not_competing, l, lines);
  AddDumpLine(QStringLiteral("status"), c.status, l, lines);
  for (const auto& p : c.Pilots) {
    Head(QStringLiteral("pilot"), l, lines);
    AddDumpLine(QStringLiteral("first_name"), p->GivenName, l + 1, lines);
    AddDumpLine(QStringLiteral("last_name"), p->LastName, l + 1, lines);
    AddDumpFloat(QStringLiteral("birth_date"), p->BirthDate, l + 1, lines);
    AddDumpLine(QStringLiteral("email"), p->Email, l + 1, lines);
    AddDumpLine(QStringLiteral("nationality"), p->Country, l + 1, lines);
    AddDumpInt(QStringLiteral("civl_id"), p->CivlId, l + 1, lines);
    AddDumpInt(QStringLiteral("igc_id"), p->IgcRankingListId, l + 1, lines);
  }
}

void DumpClass(const QString& key, TContest& c, int level, QStringList& lines) {
  Head(key, level, lines);
  const int l = level + 1;
  AddDumpBool(QStringLiteral("auto_save_flight"), c.AvtoSaveFlight, l, lines);
  AddDumpInt(QStringLiteral("auto_publish_time"), c.AvtoPublishTime, l, lines);
  AddDumpBool(QStringLiteral("need_legs"), c.NeedLegs, l, lines);
  AddDumpBool(QStringLiteral("task_from_igc"), c.TaskFromIGC, l, lines);
  AddDumpInt(QStringLiteral("engine_calc"), c.EngineCalc, l, lines);
  AddDumpBool(QStringLiteral("submit_to_ranklist"), c.SubmitToRanklist, l, lines);
  QString script;
  for (const QString& line : c.TotalScript) script += line + QStringLiteral("\r\n");
  AddDumpLine(QStringLiteral("total_script_hash"),
              DigestToHex(QCryptographicHash::hash(EncodeWindows1252(script), QCryptographicHash::Md5)), l, lines);
  DumpLines(QStringLiteral("search_path"), c.SearchPaths, l, lines);
  DumpLines(QStringLiteral("tpl_excluded_airspaces"), c.ExcludedAirspaceTemplate, l, lines);
  AddDumpBool(QStringLiteral("strict_name"), c.StrictName, l, lines);

  // Each day with the totals as they stood on it; nobody watches script errors meanwhile.
  const int active = c.GetActiveDay();
  TContestantList& list = c.Contestants();
  const int sortColumn = list.SortColumn(), sortDirection = TContestantList::SortDirection();
  c.ShowScriptErrors = false;
  try {
    for (int i = 0; i < c.Count(); ++i) {
      c.SetActiveDay(i);
      DumpDay(*c.GetDay(i), l, lines);
    }
    c.SetActiveDay(active);
    list.SortBy(1, 1);
    for (int i = 0; i < list.Count(); ++i) DumpContestant(*list.GetContestant(i), l, lines);
    for (int i = 0; i < c.StartPoints.Count(); ++i) DumpPoint(QStringLiteral("point"), *c.StartPoints.GetStart(i), l, lines);
    DumpWarnings(c.Warnings(), l, lines);
  } catch (...) {
    c.SetActiveDay(active);
    list.SortBy(sortColumn, sortDirection);
    c.ShowScriptErrors = true;
    throw;
  }
  list.SortBy(sortColumn, sortDirection);
  c.ShowScriptErrors = true;
}

QString Finish(const QStringList& lines, QStringList* parent) {
  if (parent) *parent += lines;
  qsizetype size = 0;
  for (const QString& line : lines) size += line.size() + 2;
  QString text;
  text.reserve(size);
  for (const QString& line : lines) text.append(line).append(QLatin1String("\r\n"));
  return text;
}

// Leading blanks and control characters.
qsizetype IndentOf(const QString& line) {
  qsizetype n = 0;
  while (n < line.size() && (line[n] == QLatin1Char(' ') || line[n].unicode() < 32)) ++n;
  return n;
}

QString KeyOf(const QString& line, qsizetype indent) {
  const qsizetype colon = line.indexOf(QLatin1Char(':'), indent);
  return line.mid(indent, colon < 0 ? -1 : colon - indent);
}

}  // namespace

void AddDumpLine(const QString& key, const QString& value, int level, QStringList& lines) {
  QString line;
  line.reserve(level * 2 + key.size() + 2 + value.size());
  line.fill(QLatin1Char(' '), level * 2);
  line.append(key).append(QLatin1String(": ")).append(value);
  lines.append(std::move(line));
}

void AddDumpFloat(const QString& key, double value, int level, QStringList& lines) {
  char text[400];
  const int n = std::snprintf(text, sizeof text, "%.5f", value);
  AddDumpLine(key, QString::fromLatin1(text, std::min<int>(n, sizeof text - 1)), level, lines);
}

void AddDumpInt(const QString& key, int64_t value, int level, QStringList& lines) {
  AddDumpLine(key, QString::number(value), level, lines);
}

void AddDumpBool(const QString& key, bool value, int level, QStringList& lines) {
  AddDumpLine(key, value ? QStringLiteral("1") : QStringLiteral("0"), level, lines);
}

QString ClassChangeKey(const TContest& contest) { return QStringLiteral("class ") + contest.ClassName.toLower(); }

QString DumpObjectText(const QString& key, TContest& contest, int level, QStringList* parent) {
  QStringList lines;
  try {
    DumpClass(key, contest, level, lines);
  } catch (const std::exception& e) {
    // The text stands as far as it got: a change check compares, it does not fail.
    LogValues(QStringLiteral("rp2.log"), QStringLiteral("DumpObjectText EXCEPTION"), {QString::fromUtf8(e.what())});
  }
  return Finish(lines, parent);
}

QString DumpObjectText(const QString& key, TRPDB& db, int level, QStringList* parent) {
  QStringList lines;
  try {
    AddDumpLine(key, QString(), level, lines);
    AddDumpLine(QStringLiteral("name"), db.FName, level + 1, lines);
    for (int i = 0; i < db.ClassCount(); ++i) DumpObjectText(ClassChangeKey(*db.GetClass(i)), *db.GetClass(i), level + 1, &lines);
  } catch (const std::exception& e) {
    LogValues(QStringLiteral("rp2.log"), QStringLiteral("DumpObjectText EXCEPTION"), {QString::fromUtf8(e.what())});
  }
  return Finish(lines, parent);
}

void DescribeFirstChange(const QString& oldText, const QString& newText, QString& section, QString& key) {
  section.clear();
  key.clear();
  const QStringList oldLines = oldText.split(QStringLiteral("\r\n"));
  const QStringList newLines = newText.split(QStringLiteral("\r\n"));
  qsizetype i = 0;
  while (i < oldLines.size() && i < newLines.size() && oldLines[i] == newLines[i]) ++i;
  if (i >= oldLines.size() || i >= newLines.size()) return;
  const QString& changed = oldLines[i];
  const qsizetype indent = IndentOf(changed);
  const QString prefix = changed.left(indent);
  if (newLines[i].startsWith(prefix)) {
    const QString a = KeyOf(changed, indent), b = KeyOf(newLines[i], indent);
    if (a == b) key = a;
  }
  for (qsizetype k = i - 1; k >= 0; --k) {
    const qsizetype ind = IndentOf(oldLines[k]);
    if (ind < indent && ind <= 6) {
      section = KeyOf(oldLines[k], ind);
      return;
    }
  }
}
