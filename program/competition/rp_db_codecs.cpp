// The class-level tables of the competition database: thresholds, points,
// class options, class scripts, contestants with their categories and pilots.
#include <QCoreApplication>
#include <QHash>
#include <algorithm>

#include "binding/sqlite_database.h"
#include "binding/sqlite_statement.h"
#include "competition/cn_warnings.h"
#include "competition/contest.h"
#include "competition/contestant.h"
#include "competition/rp_db.h"
#include "competition/rp_rows.h"
#include "competition/rp_schema.h"
#include "competition/scoring_scripts.h"
#include "core/app_error.h"
#include "planning/task_point.h"

namespace {

// --- Class options: each key with how it is read and written.

QString BoolText(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

// Parses a stored class-option flag. An integer in any form counts, with surrounding spaces
// trimmed, and any non-zero value is true: "-1", " 2 " and "1" read as true, "0" as false. Failing
// that, "true" or "false" in any letter case is accepted. Any other text, such as "yes", returns
// false and leaves value untouched, so the contest keeps what it held before.
bool ReadBool(const QString& text, bool& value) {
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (ok) {
    // The writer only ever produces "-1" or "0", but any other integer is still read as true.
    value = n != 0;
    return true;
  }
  // The comma expression sets value and then yields true in one statement.
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return value = true, true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return value = false, true;
  return false;
}

// Text that toInt cannot parse, including an empty string, leaves the field at its previous value
// instead of zeroing it.
void ReadInt(const QString& text, int32_t& value) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (ok) value = n;
}

// The C locale means "." is always the decimal separator, whatever the user's locale. Unparseable
// text leaves the field unchanged.
void ReadDouble(const QString& text, double& value) {
  bool ok = false;
  const double n = QLocale::c().toDouble(text.trimmed(), &ok);
  if (ok) value = n;
}

// Fifteen significant digits in the C locale, so 0.1 is written as "0.1" and the text reads back
// through ReadDouble to the same number.
QString DoubleText(double value) { return QLocale::c().toString(value, 'g', 15); }

// Turns stored multi-line text into a list of lines, the inverse of JoinLines. For example,
// "a\r\nb\r\n" gives ["a","b"].
QStringList SplitLines(const QString& text) {
  // An empty value gives an empty list, not one empty line.
  if (text.isEmpty()) return {};
  QString t = text;
  // CRLF is folded first so the following bare-CR pass does not turn each CRLF into two line
  // breaks.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = t.split(QLatin1Char('\n'));
  // One trailing empty line is dropped, so text that ends with a line break does not grow an extra
  // empty line. "\n" becomes [""], and ["a",""] joined to "a\r\n" reads back as ["a"].
  if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Lines are always stored with CRLF separators. An empty list, or a list holding one empty line,
// joins to "", which WriteClassMeta then skips.
QString JoinLines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

// One row of the class_meta key/value table: the stored key plus the pair of functions that turn a
// TContest field into text and back.
struct TClassOption {
  // The value stored in the key column of class_meta. ReadClassMeta matches it exactly against the
  // stored key.
  const char* Key;
  // Renders the field as stored text. An empty result means no row is written for this option.
  QString (*Write)(const TContest&);
  void (*Read)(TContest&, const QString&);  // nullptr: not read
};

// Each macro expands to one TClassOption initializer. Its two capture-less lambdas convert to the
// plain function pointers Write and Read and touch only the named TContest field.
#define RP_BOOL_OPTION(key, field)                                        \
  {key, [](const TContest& c) { return BoolText(c.field); },             \
   [](TContest& c, const QString& t) { ReadBool(t, c.field); }}
// Integer option: written in decimal, read with ReadInt, so unparseable text keeps the old value.
#define RP_INT_OPTION(key, field)                                         \
  {key, [](const TContest& c) { return QString::number(c.field); },      \
   [](TContest& c, const QString& t) { ReadInt(t, c.field); }}
// Floating option: written and read through the C locale helpers above.
#define RP_DOUBLE_OPTION(key, field)                                      \
  {key, [](const TContest& c) { return DoubleText(c.field); },           \
   [](TContest& c, const QString& t) { ReadDouble(t, c.field); }}
// Multi-line option: stored CRLF-joined, and read back by replacing the whole list.
#define RP_LINES_OPTION(key, field)                                       \
  {key, [](const TContest& c) { return JoinLines(c.field); },            \
   [](TContest& c, const QString& t) { c.field = SplitLines(t); }}

// In write order.
const TClassOption ClassOptions[] = {
    RP_BOOL_OPTION("auto_save_flight", AvtoSaveFlight),
    RP_INT_OPTION("auto_publish_time", AvtoPublishTime),
    RP_BOOL_OPTION("need_legs", NeedLegs),
    RP_BOOL_OPTION("task_from_igc", TaskFromIGC),
    RP_INT_OPTION("engine_calc", EngineCalc),
    RP_BOOL_OPTION("submit_to_ranklist", SubmitToRanklist),
    RP_LINES_OPTION("total_script", TotalScript),
    RP_LINES_OPTION("search_path", SearchPaths),
    RP_BOOL_OPTION("strict_name", StrictName),
    {"version_build",
     [](const TContest&) {
       // Written at every save but has no reader, so a stored value is never loaded back into the
       // contest. It is trimmed so that an empty name or version leaves no stray space. If both
       // are empty, no row is written.
       return QString(QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion())
           .trimmed();
     },
     nullptr},
    RP_LINES_OPTION("tpl_excluded_airspaces", ExcludedAirspaceTemplate),
    RP_DOUBLE_OPTION("nominal_launch", NominalLaunch),
    RP_DOUBLE_OPTION("nominal_distance", NominalDistance),
    RP_DOUBLE_OPTION("minimum_distance", MinimumDistance),
    RP_DOUBLE_OPTION("nominal_goal", NominalGoal),
    RP_INT_OPTION("nominal_time", NominalTime),
    RP_INT_OPTION("score_back_time", ScoreBackTime),
    RP_DOUBLE_OPTION("ftv_factor", FTV_Factor),
    RP_BOOL_OPTION("use_cache", UseCache),
};

#undef RP_BOOL_OPTION
#undef RP_INT_OPTION
#undef RP_DOUBLE_OPTION
#undef RP_LINES_OPTION

// Used as the table name both by WritePoint for inserts and by ReadPoint's row reader.
const QString PointTable = QStringLiteral("point");

}  // namespace

// --- warning

TCnWarnings* TRPDB::ReadWarnings(TCSQLiteDatabase& db, QString& errors, TCnWarnings* target,
                                 std::map<int64_t, TCnWarnings*>& known, int64_t id) {
  // Sets already loaded are shared by id. A hit returns the cached pointer even when it differs
  // from target, and ReadDay then copies from it.
  if (const auto it = known.find(id); it != known.end()) return it->second;
  // Stays null when the query fails, returns no row, or no target was given. In each case the
  // default branch below decides.
  TCnWarnings* result = nullptr;
  if (auto st = RPSelect(db, QStringLiteral("SELECT * FROM warning WHERE id_warning=?;"), {id}, errors);
      st && st->HasData() && target) {
    TRPRowReader r(*st, QStringLiteral("warning"));
    TCnWarnings& w = *target;
    // r.Header fills the whole header from the row. The in-memory revision is saved here and put
    // back after it, so a stored value does not replace it.
    const int32_t revision = w.Header.Revision;
    r.Header(w.Header, "id_warning");
    w.Header.Revision = revision;
    w.AsViolate = r.Bool("airspace_violation");
    w.ValFailed = r.Bool("failed_validation");
    w.HighEnl = static_cast<int32_t>(r.Int("high_enl"));
    w.MaxAlt = r.Num("max_altitude");
    w.MinFinAlt = r.Num("min_finish_altitude");
    w.MaxFinAlt = r.Num("max_finish_altitude");
    w.AltTimeout = static_cast<int32_t>(r.Int("altitude_timeout"));
    w.MaxStartAlt = r.Num("start_altitude");
    w.StartGsp = r.Num("start_ground_speed");
    w.FixRate = static_cast<int32_t>(r.Int("gps_fix_rate"));
    w.MaxAltCorr = r.Num("altitude_correction");
    result = target;
  }
  // This branch is also reached when the query itself failed, in which case errors holds its
  // message and the target still gets defaults.
  if (!result && target) {
    // No row: default thresholds under that id.
    target->SetDefaults();
    target->Header.Id = id;
    result = target;
  }
  // With no target there is nothing to cache, so a later call for the same id queries again.
  if (!result) return nullptr;
  // Caches the target, so the next day naming this id receives this same object from the lookup
  // above.
  known[id] = result;
  return result;
}

// Writes the same columns ReadWarnings reads, plus the two timestamps. MaxStartAlt goes to
// start_altitude. The insert's success is the result.
bool TRPDB::WriteWarnings(TRPInserter& out, const TCnWarnings& w) {
  return out.Insert(QStringLiteral("warning"), TRPRow()
                                                   .Int("id_warning", w.Header.Id)
                                                   .Bool("airspace_violation", w.AsViolate)
                                                   .Bool("failed_validation", w.ValFailed)
                                                   .Int("high_enl", w.HighEnl)
                                                   .Num("max_altitude", w.MaxAlt)
                                                   .Num("min_finish_altitude", w.MinFinAlt)
                                                   .Num("max_finish_altitude", w.MaxFinAlt)
                                                   .Int("altitude_timeout", w.AltTimeout)
                                                   .Num("start_altitude", w.MaxStartAlt)
                                                   .Num("start_ground_speed", w.StartGsp)
                                                   .Int("gps_fix_rate", w.FixRate)
                                                   .Num("altitude_correction", w.MaxAltCorr)
                                                   .DateTime("created_at", w.Header.Created)
                                                   .DateTime("updated_at", w.Header.Modified));
}

// --- point

bool TRPDB::ReadPoint(TCSQLiteStatement& row, TTaskPoint& p) {
  // Reads the point columns of the current row. The caller must check the row's end and report
  // errors itself.
  TRPRowReader r(row, PointTable);
  // The revision kept in memory survives the header read, as in ReadWarnings.
  const int32_t revision = p.PointHeader.Revision;
  r.Header(p.PointHeader, "id_point");
  p.PointHeader.Revision = revision;
  p.Name = r.Text("name");
  p.Lat = r.Num("latitude");
  p.Lon = r.Num("longitude");
  // Role and zone style are stored as words and mapped back to numbers through the shared word
  // tables that WritePoint also uses.
  p.Role = static_cast<uint8_t>(RPValueOf(RPPointTypeWords, r.Text("type")));
  p.Elev = r.Num("elevation");
  p.LegDis = r.Num("distance");
  p.CrsIn = r.Num("course_in");
  p.CrsOut = r.Num("course_out");
  p.Zone.Style = static_cast<TObsZoneStyle>(RPValueOf(RPZoneTypeWords, r.Text("oz_type")));
  // NumOr supplies 0 for these columns where the plain readers would not, so a point without a
  // zone altitude or second angles gets zeros.
  p.Zone.MaxAlt = static_cast<float>(r.NumOr("oz_max_altitude", 0));
  p.Zone.r1 = static_cast<int32_t>(r.Int("oz_radius1"));
  const int64_t r2 = r.Int("oz_radius2");
  // The marker -16384 read from oz_radius2 becomes radius 0 in the zone.
  p.Zone.r2 = r2 == -16384 ? 0 : static_cast<int32_t>(r2);
  p.Zone.a1 = r.Num("oz_angle1");
  p.Zone.a2 = r.NumOr("oz_angle2", 0);
  p.Zone.a12 = r.NumOr("oz_angle12", 0);
  p.Zone.MovePnt = r.Bool("oz_move");
  p.Zone.LineOnly = r.Bool("oz_line");
  p.Zone.ReduceDist = r.Bool("oz_reduce");
  // Only the statement's error state is checked here. Column errors are collected by the reader
  // and surface when the caller ends its reader.
  return !row.HasErrors();  // the caller reports
}

// Mirrors ReadPoint column for column, with the role and zone style turned back into words.
// TaskPointHeader is not written here; ReadTask and WriteTask handle the task_point link row.
bool TRPDB::WritePoint(TRPInserter& out, const TTaskPoint& p) {
  return out.Insert(PointTable, TRPRow()
                                    .Int("id_point", p.PointHeader.Id)
                                    .DateTime("created_at", p.PointHeader.Created)
                                    .DateTime("updated_at", p.PointHeader.Modified)
                                    .BlankText("name", p.Name)
                                    .Num("latitude", p.Lat)
                                    .Num("longitude", p.Lon)
                                    .Text("type", RPTextOf(RPPointTypeWords, p.Role))
                                    .Num("elevation", p.Elev)
                                    .Num("distance", p.LegDis)
                                    .Num("course_in", p.CrsIn)
                                    .Num("course_out", p.CrsOut)
                                    .Text("oz_type", RPTextOf(RPZoneTypeWords, p.Zone.Style))
                                    .Num("oz_max_altitude", p.Zone.MaxAlt)
                                    .Int("oz_radius1", p.Zone.r1)
                                    .Int("oz_radius2", p.Zone.r2)
                                    .Num("oz_angle1", p.Zone.a1)
                                    .Num("oz_angle2", p.Zone.a2)
                                    .Num("oz_angle12", p.Zone.a12)
                                    .Bool("oz_move", p.Zone.MovePnt)
                                    .Bool("oz_line", p.Zone.LineOnly)
                                    .Bool("oz_reduce", p.Zone.ReduceDist));
}

// --- class_meta

bool TRPDB::ReadClassMeta(TCSQLiteDatabase& db, QString& errors, TContest& contest) {
  // Two phases: every stored key/value pair is first collected, then applied through the option
  // table, so stored row order does not matter.
  auto st = RPSelect(db, QStringLiteral("SELECT * FROM class_meta WHERE ref_class=?;"), {contest.Header.Id}, errors);
  if (!st) return false;
  QHash<QString, QString> values;
  for (; st->HasData(); st->Next()) {
    TRPRowReader r(*st, QStringLiteral("class_meta"));
    r.Skip("id_class_meta");
    r.Skip("ref_class");
    const QString key = r.Text("key");
    const QString value = r.Text("value");
    // A row with column errors ends the scan. Pairs collected so far are still applied below.
    if (!r.End(errors)) break;
    // A duplicate key aborts the whole load with an exception, not a false return, because it
    // would be unclear which value to apply.
    if (values.contains(key))
      throw EAppError(QStringLiteral("Class option \"%1\" is stored twice (class %2)").arg(key).arg(contest.Header.Id));
    values.insert(key, value);
  }
  // Keys not in the table are ignored, options absent from the database keep their current value,
  // and options without a reader, such as version_build, are skipped.
  for (const TClassOption& option : ClassOptions) {
    const auto it = values.constFind(QString::fromLatin1(option.Key));
    if (it != values.constEnd() && option.Read) option.Read(contest, *it);
  }
  // Success is decided by the statement's final state, after the options have already been
  // applied.
  return RPStatementOk(*st, errors);
}

// Inserts one class_meta row per non-empty option in table order. Row ids come from the caller's
// running counter. For example, with counter 1 and all options non-empty, auto_save_flight gets
// MakeCompositeId(class, 1) and auto_publish_time gets MakeCompositeId(class, 2).
bool TRPDB::WriteClassMeta(TRPInserter& out, TContest& contest, int64_t& counter) {
  for (const TClassOption& option : ClassOptions) {
    const QString value = option.Write(contest);
    // An empty option has no row and uses no id.
    if (value.isEmpty()) continue;
    // On a failed insert the counter has not moved past this option, and the save stops.
    if (!out.Insert(QStringLiteral("class_meta"), TRPRow()
                                                      .Int("id_class_meta", MakeCompositeId(contest.Header.Id, counter))
                                                      .Text("key", QString::fromLatin1(option.Key))
                                                      .Text("value", value)
                                                      .Int("ref_class", contest.Header.Id)))
      return false;
    // Advanced only after a successful insert, so skipped options leave no gaps in the numbering.
    ++counter;
  }
  return true;
}

// --- script (a class's own)

bool TRPDB::ReadClassScripts(TCSQLiteDatabase& db, QString& errors, TScoringScripts& scripts, int64_t classId) {
  // Appends the class's stored scripts to scripts and does not clear it first. Scripts already
  // present stay alongside the loaded ones.
  auto st = RPSelect(db, QStringLiteral("SELECT * FROM script WHERE ref_class=?;"), {classId}, errors);
  if (!st) return false;
  for (; st->HasData(); st->Next()) {
    TRPRowReader r(*st, QStringLiteral("script"));
    auto script = std::make_unique<TScoringScript>();
    // The stored id is kept as read. WriteClassScripts renumbers it at the next save.
    script->Id = r.Int("id_script");
    r.Skip("ref_class");
    script->StoredName = r.Text("name");
    script->Category = RPValueOf(RPCategoryWords, r.Text("category"));
    script->Lines = r.Lines("content");
    script->Created = r.DateTime("created_at");
    script->Modified = r.DateTime("updated_at");
    // Stops at the first row with column errors. That row's script is discarded, and scripts
    // already added stay.
    if (!r.End(errors)) break;
    scripts.Add(std::move(script));
  }
  if (!RPStatementOk(*st, errors)) return false;
  // Sorting happens only after a clean read. A failed statement returns before it, leaving scripts
  // in row order.
  scripts.SortByStoredName();
  return true;
}

// Built-in scripts are never stored. Every other script gets a fresh composite id from its list
// position.
bool TRPDB::WriteClassScripts(TRPInserter& out, TScoringScripts& scripts, int64_t classId) {
  for (int i = 0; i < scripts.Count(); ++i) {
    TScoringScript& s = *scripts.GetScript(i);
    if (s.IsBuiltIn()) continue;
    // Numbered by position (from 1) at every save.
    s.Id = MakeCompositeId(classId, i + 1);
    // A zero time is stamped with the current time, and that stamp stays on the script in memory.
    if (s.Created == 0) s.Created = NowSerial();
    if (s.Modified == 0) s.Modified = NowSerial();
    if (!out.Insert(QStringLiteral("script"), TRPRow()
                                                  .Int("id_script", s.Id)
                                                  .Int("ref_class", classId)
                                                  .DateTime("created_at", s.Created)
                                                  .DateTime("updated_at", s.Modified)
                                                  .BlankText("name", s.GetName())
                                                  .Text("category", RPTextOf(RPCategoryWords, s.Category))
                                                  .BlankText("content", JoinLines(s.Lines))))
      return false;
  }
  return true;
}

// --- contestant, contestant2category, pilot

bool TRPDB::ReadContestants(TCSQLiteDatabase& db, QString& errors, TContestantList& list, int64_t classId) {
  // Each contestant row triggers two further queries, one for its categories and one for its
  // pilots. A contestant is appended only when it has at least one pilot and its own row read
  // cleanly.
  auto st = RPSelect(db, QStringLiteral("SELECT * FROM contestant WHERE ref_class=?;"), {classId}, errors);
  if (!st) return false;
  bool ok = true;
  for (; st->HasData(); st->Next()) {
    TRPRowReader r(*st, QStringLiteral("contestant"));
    auto c = std::make_unique<TContestant>();
    // Starts empty so that only stored pilots decide whether the contestant is kept.
    c->Pilots.clear();
    // Contestants keep their revision in the "version" column, unlike warnings and points.
    r.Header(c->Header, "id_contestant", "version");
    r.Skip("ref_class");
    r.Skip("name");  // the display name comes from the pilots
    c->club = r.Text("club");
    c->team = r.Text("team");
    c->Glider->ModelType = r.Text("aircraft_model");
    c->Glider->CompId = r.Text("contestant_number");
    c->Glider->Registration = r.Text("aircraft_registration");
    c->Glider->Handicap = r.Num("handicap");
    c->Glider->PureGlider = r.Bool("pure_glider");
    c->Recorders = r.Lines("flight_recorders");
    c->tag = r.Text("tag");
    c->not_competing = r.Bool("not_competing");
    c->status = r.Text("status");
    c->cloud_id = r.Text("cloud_id");
    c->sponsors = r.Text("sponsors");
    c->live_track_id = r.Text("live_track_id");

    // Category ids are resolved against FCategories. An id with no loaded category is dropped
    // without error, and a failed category query leaves the contestant with no categories.
    if (auto cat = RPSelect(db, QStringLiteral("SELECT * FROM contestant2category WHERE ref_contestant=?;"),
                            {c->Header.Id}, errors)) {
      for (; cat->HasData(); cat->Next()) {
        TRPRowReader rc(*cat, QStringLiteral("contestant2category"));
        rc.Skip("ref_contestant");
        const int64_t category = rc.Int("ref_contestant_category");
        // A broken link row ends the category scan. Categories found before it stay attached.
        if (!rc.End(errors)) break;
        if (const auto it = FCategories.find(category); it != FCategories.end())
          c->Categories.push_back(it->second.get());
      }
    }

    if (auto pilots = RPSelect(db, QStringLiteral("SELECT * FROM pilot WHERE ref_contestant=?;"), {c->Header.Id},
                               errors)) {
      for (; pilots->HasData(); pilots->Next()) {
        TRPRowReader rp(*pilots, QStringLiteral("pilot"));
        auto p = std::make_unique<TPilot>();
        rp.Header(p->Header, "id_pilot", "version");
        rp.Skip("ref_contestant");
        p->GivenName = rp.Text("first_name");
        p->LastName = rp.Text("last_name");
        // The model's "no birth date" is 0.
        p->BirthDate = rp.DateTime("birth_date");
        // A stored birth date equal to -16384 becomes 0.
        if (p->BirthDate == -16384) p->BirthDate = 0;
        p->Email = rp.Text("email");
        p->Country = rp.Text("nationality");
        // An empty nationality becomes "xx". WriteContestants turns "xx" back into an empty value.
        if (p->Country.isEmpty()) p->Country = QStringLiteral("xx");
        const int64_t igc = rp.Int("igc_id"), civl = rp.Int("civl_id");
        // The marker -16384 in either id column becomes 0 in the pilot.
        p->IgcRankingListId = igc == -16384 ? 0 : igc;
        p->CivlId = civl == -16384 ? 0 : civl;
        p->Phone = rp.Text("phone");
        // A pilot row with column errors is dropped and ends the pilot scan. The contestant keeps
        // the pilots read before it.
        if (!rp.End(errors)) break;
        c->Pilots.push_back(std::move(p));
      }
      // A pilot query failure marks the whole read as failed but does not stop the remaining
      // contestants.
      if (!RPStatementOk(*pilots, errors)) ok = false;
    } else {
      ok = false;
    }

    // The contestant's own reader is ended only now, after both sub-queries, because its columns
    // were read before them.
    const bool rowOk = r.End(errors);
    // Stored contestants are told apart by their ids, not by their texts.
    if (!c->Pilots.empty() && rowOk) list.Append(std::move(c));
    // A broken contestant row stops the scan. That contestant is discarded, and the statement
    // check below decides the result.
    if (!rowOk) break;
  }
  return RPStatementOk(*st, errors) && ok;
}

// Assigns display numbers and missing ids, clips the glider texts, and then inserts each
// contestant with its category links and pilots. The first failed insert stops every later insert.
bool TRPDB::WriteContestants(TRPInserter& out, TContestantList& list, int64_t classId, TRPSaveCounters& counters) {
  bool ok = true;
  for (int i = 0; ok && i < list.Count(); ++i) {
    TContestant& c = *list.GetContestant(i);
    // cid is the position from 1 before the sort at the end, so after that sort it may no longer
    // match list order.
    c.cid = i + 1;
    // Only contestants without an id get one. The id comes from the shared counter, incremented
    // first, so with Contestants = 4 the new contestant gets record number 5.
    if (c.Header.Id == 0) AssignRecordId(c.Header, 0, ++counters.Contestants);
    // The columns are this wide; the glider keeps what was stored.
    c.Glider->CompId = c.Glider->CompId.left(8);
    c.Glider->Registration = c.Glider->Registration.left(32);
    ok = out.Insert(QStringLiteral("contestant"), TRPRow()
                                                      .Int("id_contestant", c.Header.Id)
                                                      .Int("version", c.Header.Revision)
                                                      .DateTime("created_at", c.Header.Created)
                                                      .DateTime("updated_at", c.Header.Modified)
                                                      .BlankText("name", c.GetName())
                                                      .Text("club", c.club)
                                                      .Text("team", c.team)
                                                      .BlankText("aircraft_model", c.Glider->ModelType)
                                                      .Text("contestant_number", c.Glider->CompId)
                                                      .Text("aircraft_registration", c.Glider->Registration)
                                                      .Num("handicap", c.Glider->Handicap)
                                                      .Bool("pure_glider", c.Glider->PureGlider)
                                                      .Lines("flight_recorders", c.Recorders)
                                                      .Text("tag", c.tag)
                                                      .Bool("not_competing", c.not_competing)
                                                      .Text("status", c.status)
                                                      .Text("live_track_id", c.live_track_id)
                                                      .Text("cloud_id", c.cloud_id)
                                                      .Text("sponsors", c.sponsors)
                                                      .Int("ref_class", classId));
    // One link row per category, by the category's own header id. ReadContestants restores them
    // only for ids found in FCategories.
    for (size_t k = 0; ok && k < c.Categories.size(); ++k)
      ok = out.Insert(QStringLiteral("contestant2category"), TRPRow()
                                                                 .Int("ref_contestant", c.Header.Id)
                                                                 .Int("ref_contestant_category", c.Categories[k]->Header.Id));
    for (size_t k = 0; ok && k < c.Pilots.size(); ++k) {
      TPilot& p = *c.Pilots[k];
      // Pilot ids follow the same rule as contestant ids, with a separate counter.
      if (p.Header.Id == 0) AssignRecordId(p.Header, 0, ++counters.Pilots);
      // "xx" in any case is written as an empty string, the inverse of the reader's default.
      const bool noCountry = p.Country.compare(QLatin1String("xx"), Qt::CaseInsensitive) == 0;
      ok = out.Insert(QStringLiteral("pilot"), TRPRow()
                                                   .Int("id_pilot", p.Header.Id)
                                                   .Int("version", p.Header.Revision)
                                                   .DateTime("created_at", p.Header.Created)
                                                   .DateTime("updated_at", p.Header.Modified)
                                                   .BlankText("first_name", p.GivenName)
                                                   .BlankText("last_name", p.LastName)
                                                   .DateTime("birth_date", p.BirthDate)
                                                   .Text("email", p.Email)
                                                   .Text("phone", p.Phone)
                                                   .Text("nationality", noCountry ? QString() : p.Country)
                                                   .Int("igc_id", p.IgcRankingListId)
                                                   .Int("civl_id", p.CivlId)
                                                   .Int("ref_contestant", c.Header.Id));
    }
  }
  // Re-sorts with the list's current column and direction, because the save changed cid and may
  // have changed the compared texts.
  list.SortBy(list.SortColumn(), TContestantList::SortDirection());
  return ok;
}
