// Loading a competition from its database and saving it into a new one: the
// marks checked before reading, the order of the tables, the id counters of
// a save and the lines written to rp2.log.
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "binding/sqlite_database.h"
#include "binding/sqlite_statement.h"
#include "competition/change_text.h"
#include "competition/cn_warnings.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/data_utils.h"
#include "competition/rp_db.h"
#include "competition/rp_rows.h"
#include "competition/rp_schema.h"
#include "competition/scoring_scripts.h"
#include "core/app_error.h"
#include "core/log_writer.h"
#include "core/owned_results.h"
#include "flights/flight.h"

namespace {

// All of this file's log lines go to this one file; Log passes it, with the text and any
// "key=value" strings, to LogValues.
const QString LogFile = QStringLiteral("rp2.log");

void Log(const QString& text, std::initializer_list<QString> values = {}) { LogValues(LogFile, text, values); }

// Builds the "table=<name>" value that every per-table log line carries, so the lines for one
// table can be matched up.
QString Table(const char* name) { return QStringLiteral("table=") + QLatin1String(name); }

// The first column of a one-value query as a number; 0 without a row.
int64_t PragmaValue(TCSQLiteDatabase& db, const char* sql, const char* failure, QString& errors) {
  // The prepare error goes into a local string first, so that it can be logged on its own before
  // it is appended to the caller's errors.
  QString local;
  auto st = QueryOwned(&db, QString::fromLatin1(sql), local);
  if (!st) {
    Log(QString::fromLatin1(failure), {QStringLiteral("err=") + local});
    errors += local;
    return 0;
  }
  // The value is read only when Execute succeeds and a row is present. Otherwise the result is 0.
  return st->Execute() && st->HasData() ? st->ColumnAsInt64(0) : 0;
}

// Runs a query over every row of a table; "MakeQuery FAILED" when it cannot
// be prepared, "Table loaded" with the rows and the time when done. False
// when the statement reports an error.
template <class F>
bool ForEachRow(TCSQLiteDatabase& db, QString& errors, const char* table, const QString& sql,
                std::initializer_list<int64_t> values, F&& row) {
  Log(QStringLiteral("Query table"), {Table(table)});
  QElapsedTimer timer;
  timer.start();
  auto st = RPSelect(db, sql, values, errors);
  if (!st) {
    Log(QStringLiteral("MakeQuery FAILED"), {Table(table), QStringLiteral("err=") + errors});
    // A statement that cannot be prepared is logged, and the chain in LoadContest goes on to the
    // next table.
    return true;
  }
  // The rows counter is raised only when the loop advances. A row whose callback returns false, or
  // whose EndReadingRow fails, is therefore not counted in the "Table loaded" line.
  int rows = 0;
  for (; st->HasData(); st->Next(), ++rows) {
    // A callback that returns false ends the loop quietly. The result then depends only on
    // HasErrors below, so the callback must report its own failure, as LoadContest does with
    // classesOk.
    if (!row(*st)) break;
    if (!st->EndReadingRow(errors)) {
      Log(QStringLiteral("EndReadingRow FAILED"), {Table(table), QStringLiteral("err=") + errors});
      break;
    }
  }
  // Errors the statement collected while stepping make the whole table count as failed, even after
  // some rows were read.
  if (st->HasErrors()) {
    errors += st->GetErrors();
    Log(QStringLiteral("Table HasErrors EXIT"), {Table(table), QStringLiteral("err=") + st->GetErrors()});
    return false;
  }
  Log(QStringLiteral("Table loaded"), {Table(table), QStringLiteral("rows=%1").arg(rows),
                                       QStringLiteral("elapsed=%1ms").arg(timer.elapsed())});
  return true;
}

}  // namespace

// Upper-case hex of the raw bytes; for example, the two bytes 0xAB 0x01 give "AB01".
QString DigestToHex(const QByteArray& digest) { return QString::fromLatin1(digest.toHex().toUpper()); }

// Negative numbers mark practice days and sort by their magnitude, before every positive task. For
// example, -1 against -2 gives -2-(-1) = -1, so -1 comes first; -1 against 3 gives -4. The full
// order is -1, -2, …, 1, 2, …, the order in which SaveToDB numbers the days.
int CompareTaskNumbers(int a, int b) noexcept { return a < 0 && b < 0 ? b - a : a - b; }

// --- Schema

bool TRPDB::CreateSchema(TCSQLiteDatabase& db) {
  // A version already taken from a loaded database is kept. Only an unset one (zero or less) takes
  // the program's current version.
  if (FUserVersion <= 0) FUserVersion = RPUserVersion;
  QString errors;
  // The schema text is run one line at a time, with blank lines skipped. Each statement in it must
  // therefore fit on a single line.
  for (const QByteArray& line : RPSchemaText().split('\n')) {
    if (line.isEmpty()) continue;
    // The first statement that fails stops the schema, and SaveToDB then writes nothing.
    if (!db.Execute(QString::fromLatin1(line), errors)) return false;
  }
  // SQLite binds no values into PRAGMA statements: both numbers are ours.
  const QString pragmas[] = {
      QStringLiteral("PRAGMA application_id = %1").arg(RPApplicationId),
      QStringLiteral("PRAGMA user_version = %1").arg(FUserVersion),
      QStringLiteral("PRAGMA auto_vacuum = 0;"),
      QStringLiteral("PRAGMA encoding = \"UTF-8\";"),
      QStringLiteral("PRAGMA page_size = 4096;"),
      QStringLiteral("PRAGMA foreign_keys = true;"),
      QStringLiteral("PRAGMA journal_mode = MEMORY;"),
  };
  for (const QString& pragma : pragmas)
    if (!db.Execute(pragma, errors)) return false;
  return true;
}

// --- Small operations

bool TRPDB::IsContestFlight(const TFlight& flight) const {
  // The half-width of the box around the takeoff. It is compared directly with the takeoff and
  // site coordinates below.
  const float span = static_cast<float>(M_PI / 450);  // 0.4°
  const float lat = static_cast<float>(flight.TakeOff().la), lon = static_cast<float>(flight.TakeOff().lo);
  const float siteLat = static_cast<float>(FLocation.Latitude), siteLon = static_cast<float>(FLocation.Longitude);
  // The site must lie strictly inside a square of ±span around the takeoff point. A point exactly
  // on the edge is not a contest flight.
  if (!(siteLon > lon - span && siteLon < lon + span && siteLat > lat - span && siteLat < lat + span)) return false;
  bool any = false;
  // The earliest and latest day dates over all classes. The any flag lets the first day seed both
  // values, so that the starting 0 never takes part in min or max.
  TDateTime first = 0, last = 0;
  for (const auto& contest : FClasses)
    for (int i = 0; i < contest->Count(); ++i) {
      const TDateTime d = contest->GetDay(i)->GetDate();
      first = any ? std::min(first, d) : d;
      last = any ? std::max(last, d) : d;
      any = true;
    }
  // With no contest days there is no date range, so no flight counts.
  if (!any) return false;
  const TDateTime date = std::floor(flight.Header().FlightDate);
  // The flight's whole-day date may lie up to 7 days before the first contest day or after the
  // last one. For example, with days 45000 to 45010, dates 44993 to 45017 pass.
  return date >= first - 7 && date <= last + 7;
}

bool TRPDB::HasLocalFileChanges() const noexcept {
  // A file with a negative id counts as a local change, as does one whose Changed flag is set.
  for (const auto& [id, file] : FFiles)
    if (id < 0 || file->Changed) return true;
  return false;
}

// --- Loading

bool TRPDB::ReadClass(TCSQLiteDatabase& db, QString& errors, TCSQLiteStatement& st, int64_t classId) {
  TRPRowReader r(st, QStringLiteral("class"));
  auto* contest = new TContest(this);  // appends itself
  // Warning sets already read for this class, by id. The same map goes to each ReadDay, so days
  // that refer to one set share it.
  std::map<int64_t, TCnWarnings*> warnings;
  contest->Header.Id = classId;
  contest->Header.Created = r.DateTime("created_at");
  contest->Header.Modified = r.DateTime("updated_at");
  contest->Header.Revision = 1;
  r.Skip("ref_contest");
  // The contest's own set is given as the target. When ReadWarnings hands back a different set,
  // its values and header are copied into the contest's set.
  if (TCnWarnings* set = ReadWarnings(db, errors, &contest->Warnings(), warnings, r.Int("ref_warning"));
      set && set != &contest->Warnings()) {
    contest->Warnings().Assign(*set);
    contest->Warnings().Header = set->Header;
  }
  contest->ClassName = r.Text("name");
  // Hang gliders and paragliders get -1 in place of the stored altitude. Their column is still
  // skipped so the row reader stays in step.
  contest->TakeoffAlt = contest->IsHangOrParaglider() ? -1.0 : r.Num("takeoff_altitude");
  if (contest->IsHangOrParaglider()) r.Skip("takeoff_altitude");
  const int64_t aircraft = r.Int("ref_aircraft_type");
  // A class saved without an aircraft type (none chosen) reads back without.
  if (aircraft != -16384) {
    const auto type = FAircraftTypes.find(aircraft);
    // A type id that is neither the no-type mark nor in the loaded aircraft_type table aborts the
    // load with an EAppError.
    if (type == FAircraftTypes.end())
      throw EAppError(QStringLiteral("Unknown aircraft type %1 of class %2").arg(aircraft).arg(classId));
    contest->AircraftType = type->second.get();
    // A class stored without a name takes the name of its aircraft type.
    if (contest->ClassName.isEmpty()) contest->ClassName = type->second->AircraftType;
  }

  // The default scripts are added as shared entries before the class's own scripts are read.
  for (const auto& [id, script] : FDefaultScripts) contest->Scripts.AddShared(script.get());
  if (!ReadClassScripts(db, errors, contest->Scripts, classId)) return false;
  if (!ReadContestants(db, errors, contest->Contestants(), classId)) return false;
  if (!ReadClassMeta(db, errors, *contest)) return false;

  // Each class_start row gives only a point id. The point itself is fetched from the point table,
  // and a missing point fails the class.
  auto starts = RPSelect(db, QStringLiteral("SELECT * FROM class_start WHERE ref_class=?;"), {classId}, errors);
  for (; starts && starts->HasData(); starts->Next()) {
    TRPRowReader rs(*starts, QStringLiteral("class_start"));
    rs.Skip("ref_class");
    const int64_t pointId = rs.Int("ref_point");
    // The class_start row must be fully read before its point is looked up.
    if (!rs.End(errors)) return false;
    auto pointRow = RPSelect(db, QStringLiteral("SELECT * FROM point WHERE id_point=?;"), {pointId}, errors);
    if (!pointRow || !pointRow->HasData()) return false;
    auto point = std::make_unique<TTaskPoint>();
    if (!ReadPoint(*pointRow, *point)) return false;
    contest->StartPoints.Add(std::move(point));
  }

  std::vector<int> numbers;
  // Only the task numbers are gathered here. Each day is then read by its number in the order
  // given by CompareTaskNumbers.
  if (auto days = RPSelect(db, QStringLiteral("SELECT * FROM task WHERE ref_class=?;"), {classId}, errors))
    for (; days->HasData(); days->Next()) numbers.push_back(static_cast<int>(days->FieldAsInt16(QStringLiteral("task_number"))));
  std::sort(numbers.begin(), numbers.end(), [](int a, int b) { return CompareTaskNumbers(a, b) < 0; });
  for (const int number : numbers) {
    auto day = std::make_unique<TContestDay>(contest);
    if (!ReadDay(db, errors, *day, classId, number, warnings)) {
      // A day that cannot be read would vanish from the next save with every
      // later day: the load fails instead.
      Log(QStringLiteral("ReadDay FAILED"), {QStringLiteral("class=%1").arg(classId), QStringLiteral("task=%1").arg(number)});
      errors = QStringLiteral("Day %2 of class \"%1\" cannot be read. %3").arg(contest->ClassName).arg(number).arg(errors);
      return false;
    }
    contest->AddDay(std::move(day));
  }
  // The last day read becomes the active one. With no days this passes -1.
  contest->AssignActiveDay(contest->Count() - 1);
  return true;
}

bool TRPDB::LoadContest(TCSQLiteDatabase& db, QString& errors, TCSQLiteStatement& st, const TContest* keep) {
  TRPRowReader r(st, QStringLiteral("contest"));
  // The header fills FHeader, including the contest id that the class query below filters on.
  r.Header(FHeader, "id_contest");
  FName = r.Text("name");
  FStartDate = r.Date("start_date");
  FEndDate = r.Date("end_date");
  FTimeZone = r.Text("time_zone");
  FCountry = r.Text("country");
  FDomain = r.Text("domain");
  // The category and live-track words are mapped to their numbers through the word tables.
  FCategory = static_cast<uint8_t>(RPValueOf(RPCategoryWords, r.Text("category")));
  FLiveTrackType = static_cast<uint8_t>(RPValueOf(RPLiveTrackWords, r.Text("live_track_type")));
  const int64_t locationId = r.Int("ref_location");

  // The four small tables are chained with &&, so a table that fails stops the ones after it, and
  // small is false.
  const bool small =
      ForEachRow(db, errors, "aircraft_type", QStringLiteral("SELECT * FROM aircraft_type"), {},
                 [&](TCSQLiteStatement& row) {
                   TRPRowReader a(row, QStringLiteral("aircraft_type"));
                   TRPRecordHeader header;
                   a.Header(header, "id_aircraft_type");
                   const int64_t id = header.Id;
                   // An aircraft type already held under this id is reused and updated in place.
                   // AddIfNew adds it only when it is new.
                   std::unique_ptr<TRPAircraft> rec = FindOrCreateById(FAircraftTypes, id);
                   rec->Header = header;
                   rec->Category = a.Text("category");
                   rec->AircraftType = a.Text("type");
                   AddIfNew(FAircraftTypes, rec, id);
                   return true;
                 }) &&
      ForEachRow(db, errors, "contestant_category", QStringLiteral("SELECT * FROM contestant_category"), {},
                 [&](TCSQLiteStatement& row) {
                   TRPRowReader a(row, QStringLiteral("contestant_category"));
                   TRPRecordHeader header;
                   a.Header(header, "id_contestant_category");
                   const int64_t id = header.Id;
                   std::unique_ptr<TRPCategory> rec = FindOrCreateById(FCategories, id);
                   rec->Header = header;
                   a.Skip("ref_contest");
                   rec->Name = a.Text("name");
                   AddIfNew(FCategories, rec, id);
                   return true;
                 }) &&
      ForEachRow(db, errors, "script", QStringLiteral("SELECT * FROM script WHERE id_script<?;"), {int64_t(1) << 20},
                 [&](TCSQLiteStatement& row) {
                   TRPRowReader a(row, QStringLiteral("script"));
                   const int64_t id = a.Int("id_script");
                   std::unique_ptr<TScoringScript> rec = FindOrCreateById(FDefaultScripts, id);
                   rec->Id = id;
                   a.Skip("ref_class");
                   rec->StoredName = a.Text("name");
                   rec->Category = RPValueOf(RPCategoryWords, a.Text("category"));
                   rec->Lines = a.Lines("content");
                   rec->Created = a.DateTime("created_at");
                   rec->Modified = a.DateTime("updated_at");
                   AddIfNew(FDefaultScripts, rec, id);
                   return true;
                 }) &&
      (FFiles.clear(), true) &&
      ForEachRow(db, errors, "contest_file", QStringLiteral("SELECT * FROM contest_file"), {},
                 [&](TCSQLiteStatement& row) {
                   TRPRowReader a(row, QStringLiteral("contest_file"));
                   auto rec = std::make_unique<TRPFile>();
                   a.Header(rec->Header, "id_contest_file");
                   a.Skip("ref_contest");
                   rec->SourceFileId = a.Int("ref_contest_file");
                   rec->Name = a.Text("name");
                   rec->Hash = a.Text("hash");
                   rec->Format = a.Text("format");
                   rec->Size = static_cast<int32_t>(a.Int("size"));
                   rec->Active = a.Bool("active");
                   const int64_t id = rec->Header.Id;
                   // Files, unlike aircraft types and categories, are always new records, because
                   // the map was emptied above.
                   AddIfNew(FFiles, rec, id);
                   return true;
                 });
  if (!small) return false;

  Log(QStringLiteral("Query table"), {Table("location"), QStringLiteral("refId=%1").arg(locationId)});
  // With no location row, FLocation keeps what it held before and the load goes on.
  if (auto loc = RPSelect(db, QStringLiteral("SELECT * FROM location WHERE id_location=?;"), {locationId}, errors);
      loc && loc->HasData()) {
    TRPRowReader a(*loc, QStringLiteral("location"));
    TRPLocation& l = FLocation;
    a.Header(l.Header, "id_location");
    l.Country = a.Text("country");
    l.Continent = a.Text("continent");
    l.State = a.Text("state");
    l.Code = a.Text("code");
    l.Name = a.Text("name");
    l.TimeZone = a.Text("time_zone");
    l.Latitude = a.Num("latitude");
    l.Longitude = a.Num("longitude");
    l.Altitude = a.Num("altitude");
    l.RunwayDirection = static_cast<int32_t>(a.Int("runway_direction"));
    l.RunwayLength = static_cast<int32_t>(a.Int("runway_length"));
    l.RunwayWidth = static_cast<int32_t>(a.Int("runway_width"));
    l.Frequency = a.Num("frequency");
    l.RunwayType = a.Text("runway_type");
    l.Description = a.Text("description");
    // Any column of the location row left unread fails the whole load.
    if (!a.End(errors)) {
      Log(QStringLiteral("EndReadingRow FAILED"), {Table("location"), QStringLiteral("err=") + errors});
      return false;
    }
  }

  bool result = true;
  bool classesOk = true;
  // The classes are read in id order. Each one's days, contestants and points are read through
  // ReadClass while the class row is open.
  const bool classesRead =
      ForEachRow(db, errors, "class", QStringLiteral("SELECT * FROM class WHERE ref_contest=? ORDER BY id_class"),
                 {FHeader.Id}, [&](TCSQLiteStatement& row) {
                   const int64_t classId = row.FieldAsInt64(QStringLiteral("id_class"));
                   // The kept class stays as it is. Each of its columns other than id_class is
                   // skipped, because ReadClass is not called to consume them.
                   if (keep && keep->Header.Id == classId) {
                     // The kept class stays as it is; its row is only passed over.
                     for (const QString& c : RPColumns(QStringLiteral("class")))
                       if (c != QLatin1String("id_class")) TRPRowReader(row, QStringLiteral("class")).Skip(c.toLatin1().constData());
                     return true;
                   }
                   // The outcome is stored so that a failed class, which only stops the loop, can
                   // be told apart from a statement error.
                   classesOk = ReadClass(db, errors, row, classId);
                   return classesOk;
                 });
  // A class that could not be read fails at once. A statement error alone only makes the result
  // false.
  if (!classesOk) return false;
  if (!classesRead) result = false;
  return result;
}

bool TRPDB::LoadFromDB(TCSQLiteDatabase& db, QString& errors, const TContest* keep) {
  Log(QStringLiteral("LoadFromDB ENTER"));
  // The database may come from outside: no schema code of its own runs,
  // and the reading time is bounded.
  db.ReadUntrusted(ReadStepLimit);
  try {
    const int64_t appId = PragmaValue(db, "PRAGMA application_id", "pragma_appid MakeQuery failed", errors);
    const int64_t userVer = PragmaValue(db, "PRAGMA user_version", "pragma_userver MakeQuery failed", errors);
    Log(QStringLiteral("Pragma check"),
        {QStringLiteral("appId=%1").arg(appId), QStringLiteral("expectedAppId=%1").arg(RPApplicationId),
         QStringLiteral("userVer=%1").arg(userVer), QStringLiteral("expectedUserVer=%1").arg(RPUserVersion)});
    // A wrong application id rejects the file before any contest data is read. The error text
    // replaces whatever was gathered so far.
    if (appId != RPApplicationId) {
      errors = QStringLiteral("Incorrect app id (%1)").arg(appId);
      Log(QStringLiteral("Pragma MISMATCH appId"),
          {QStringLiteral("got=%1").arg(appId), QStringLiteral("expected=%1").arg(RPApplicationId)});
      return false;
    }
    if (userVer != RPUserVersion) {
      errors = QStringLiteral("Incorrect user ver (%1)").arg(userVer);
      Log(QStringLiteral("Pragma MISMATCH userVer"),
          {QStringLiteral("got=%1").arg(userVer), QStringLiteral("expected=%1").arg(RPUserVersion)});
      return false;
    }
    // A downloaded database is outside input: every table it names must be
    // a table, not a view that runs the sender's SQL.
    for (const QString& table : RPTableNames()) {
      QString local;
      auto st = QueryOwned(&db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name=? AND type<>'table'"), local);
      if (!st) continue;
      st->SetParamString(1, table);
      if (st->Execute() && st->HasData() && st->ColumnAsInt64(0) > 0) {
        errors = QStringLiteral("\"%1\" is not a table").arg(table);
        Log(QStringLiteral("Schema MISMATCH"), {Table(table.toLatin1().constData())});
        return false;
      }
    }
    // The file's version is taken only after it has passed every check. CreateSchema later writes
    // it back unchanged on a save.
    FUserVersion = userVer;

    bool result = true;
    int rows = 0;
    QString local;
    auto contests = QueryOwned(&db, QStringLiteral("SELECT * FROM contest"), local);
    Log(QStringLiteral("Query table"), {Table("contest")});
    if (!contests) {
      errors += local;
      Log(QStringLiteral("MakeQuery FAILED"), {Table("contest"), QStringLiteral("err=") + local});
      return false;
    }
    contests->Execute();
    for (; contests->HasData(); contests->Next(), ++rows) {
      // A contest that fails to load ends the whole load. Classes already read stay in FClasses.
      if (!LoadContest(db, errors, *contests, keep)) return false;
      if (!contests->EndReadingRow(errors)) {
        Log(QStringLiteral("Contest EndReadingRow FAILED"), {QStringLiteral("err=") + errors});
        break;
      }
    }
    if (contests->HasErrors()) {
      result = false;
      Log(QStringLiteral("Contest HasErrors"), {QStringLiteral("err=") + contests->GetErrors()});
    }
    Log(QStringLiteral("Contest table done"), {QStringLiteral("rows=%1").arg(rows)});
    // Only after all rows are read does each class get its UTC offset, from the location's time
    // zone at the contest start date. Its fixes cache is then loaded when UseCache is set.
    for (const auto& contest : FClasses) {
      contest->SetUtcOffsetFromZone(FLocation.TimeZone, FStartDate);
      if (contest->UseCache) contest->LoadFixesCache();
    }
    // The result is logged as "-1" for success and "0" for failure.
    Log(QStringLiteral("LoadFromDB EXIT"), {QStringLiteral("result=") + (result ? QStringLiteral("-1") : QStringLiteral("0")),
                                            QStringLiteral("classes=%1").arg(ClassCount())});
    return result;
  } catch (const std::exception& e) {
    Log(QStringLiteral("LoadFromDB EXCEPTION"),
        {QStringLiteral("class=") + QString::fromLatin1(typeid(e).name()), QStringLiteral("msg=") + QString::fromUtf8(e.what())});
    throw;
  }
}

// --- Saving

bool TRPDB::SaveToDB(TCSQLiteDatabase& db, QString& errors, int64_t classId) {
  if (!CreateSchema(db)) return false;
  QString local;
  // One transaction: the database is either complete or discarded.
  if (!db.Execute(QStringLiteral("BEGIN"), local)) {
    errors += local;
    return false;
  }
  TRPInserter out(db, errors);
  const bool ok = [&] {
    for (const auto& [id, a] : FAircraftTypes)
      if (!out.Insert(QStringLiteral("aircraft_type"), TRPRow()
                                                           .Int("id_aircraft_type", a->Header.Id)
                                                           .Text("category", a->Category)
                                                           .Text("type", a->AircraftType)
                                                           .DateTime("created_at", a->Header.Created)
                                                           .DateTime("updated_at", a->Header.Modified)))
        return false;
    for (const auto& [id, s] : FDefaultScripts)
      if (!out.Insert(QStringLiteral("script"), TRPRow()
                                                    .Int("id_script", s->Id)
                                                    .Null("ref_class")
                                                    .DateTime("created_at", s->Created)
                                                    .DateTime("updated_at", s->Modified)
                                                    .BlankText("name", s->GetName())
                                                    .Text("category", RPTextOf(RPCategoryWords, s->Category))
                                                    .BlankText("content", s->Lines.join(QStringLiteral("\r\n")))))
        return false;
    // A location id of 0 means the contest has no location. No location row is written, and
    // ref_location is stored as null.
    if (FLocation.Header.Id != 0) {
      const TRPLocation& l = FLocation;
      if (!out.Insert(QStringLiteral("location"), TRPRow()
                                                      .Int("id_location", l.Header.Id)
                                                      .Text("country", l.Country)
                                                      .Text("continent", l.Continent)
                                                      .Text("state", l.State)
                                                      .Text("code", l.Code)
                                                      .Text("name", l.Name)
                                                      .Text("time_zone", l.TimeZone)
                                                      .Num("latitude", l.Latitude)
                                                      .Num("longitude", l.Longitude)
                                                      .Num("altitude", l.Altitude)
                                                      .Int("runway_direction", l.RunwayDirection)
                                                      .Int("runway_length", l.RunwayLength)
                                                      .Int("runway_width", l.RunwayWidth)
                                                      .Num("frequency", l.Frequency)
                                                      .Text("runway_type", l.RunwayType)
                                                      .Text("description", l.Description)
                                                      .DateTime("created_at", l.Header.Created)
                                                      .DateTime("updated_at", l.Header.Modified)))
        return false;
    }
    TRPRow contest;
    contest.Int("id_contest", FHeader.Id)
        .Text("name", FName)
        .Date("start_date", FStartDate)
        .Date("end_date", FEndDate)
        .Text("time_zone", FTimeZone)
        .Text("country", FCountry)
        .Text("domain", FDomain)
        .Text("category", FCategory <= 3 ? RPTextOf(RPCategoryWords, FCategory) : QString())
        .Text("live_track_type", RPTextOf(RPLiveTrackWords, FLiveTrackType))
        .DateTime("created_at", FHeader.Created)
        .DateTime("updated_at", FHeader.Modified);
    if (FLocation.Header.Id != 0) contest.Int("ref_location", FLocation.Header.Id);
    else contest.Null("ref_location");
    if (!out.Insert(QStringLiteral("contest"), contest)) return false;
    for (const auto& [id, c] : FCategories)
      if (!out.Insert(QStringLiteral("contestant_category"), TRPRow()
                                                                 .Int("id_contestant_category", c->Header.Id)
                                                                 .Int("ref_contest", FHeader.Id)
                                                                 .Text("name", c->Name)
                                                                 .DateTime("created_at", c->Header.Created)
                                                                 .DateTime("updated_at", c->Header.Modified)))
        return false;
    for (const auto& [id, f] : FFiles) {
      TRPRow row;
      row.Int("id_contest_file", f->Header.Id).Int("ref_contest", FHeader.Id).Int("ref_contest_file", f->SourceFileId);
      row.Text("name", f->Name)
          .Text("hash", f->Hash)
          .Text("format", f->Format)
          .Int("size", f->Size)
          .Bool("active", f->Active)
          .DateTime("created_at", f->Header.Created)
          .DateTime("updated_at", f->Header.Modified);
      if (!out.Insert(QStringLiteral("contest_file"), row)) return false;
    }

    // A classId of zero or less writes every class. Otherwise only the class with that id is
    // written.
    std::vector<TContest*> written;
    for (const auto& c : FClasses)
      if (classId <= 0 || c->Header.Id == classId) written.push_back(c.get());

    // Thresholds: the class's set, then each day's own.
    TRPSaveCounters counters;
    std::vector<const TCnWarnings*> sets;
    for (TContest* c : written) {
      // The sequence number keeps running across classes. A first class with two days uses 1, 2
      // and 3, and the next class starts at 4.
      AssignRecordId(c->Warnings().Header, c->Header.Id, ++counters.Warnings);
      sets.push_back(&c->Warnings());
      for (int i = 0; i < c->Count(); ++i) {
        TCnWarnings& w = c->GetDay(i)->StoredWarnings();
        AssignRecordId(w.Header, c->Header.Id, ++counters.Warnings);
        sets.push_back(&w);
      }
    }
    // All warning sets are written before any class row, because each class row names its set
    // through ref_warning.
    for (const TCnWarnings* w : sets)
      if (!WriteWarnings(out, *w)) return false;

    for (TContest* c : written) {
      const int64_t cid = c->Header.Id;
      // A class without an aircraft type stores -16384, the value ReadClass reads back as no type.
      if (!out.Insert(QStringLiteral("class"), TRPRow()
                                                   .Int("id_class", cid)
                                                   .DateTime("created_at", c->Header.Created)
                                                   .DateTime("updated_at", c->Header.Modified)
                                                   .Text("name", c->ClassName)
                                                   .Num("takeoff_altitude", c->TakeoffAlt)
                                                   .Int("ref_aircraft_type", c->AircraftType ? c->AircraftType->Header.Id : -16384)
                                                   .Int("ref_contest", FHeader.Id)
                                                   .Int("ref_warning", c->Warnings().Header.Id)))
        return false;
      for (int i = 0; i < c->StartPoints.Count(); ++i) {
        TTaskPoint& p = *c->StartPoints.GetStart(i);
        // Start point numbers keep running across classes. A class with 3 starts uses 1 to 3, and
        // the next class begins at 4.
        AssignRecordId(p.PointHeader, cid, counters.Points + i + 1);
        if (!WritePoint(out, p)) return false;
        if (!out.Insert(QStringLiteral("class_start"),
                        TRPRow().Int("ref_class", cid).Int("ref_point", p.PointHeader.Id)))
          return false;
      }
      counters.Points += c->StartPoints.Count();
      if (!WriteClassMeta(out, *c, counters.ClassMeta)) return false;
      if (!WriteClassScripts(out, c->Scripts, cid)) return false;

      // New contestants, pilots, days and entries numbered after the largest id the class holds.
      const int64_t base = MakeCompositeId(cid, 0);
      // The counters start from the class's own composite base for each class, so numbering never
      // carries over from the class before.
      counters.Contestants = counters.Pilots = counters.Tasks = counters.Results = base;
      TContestantList& list = c->Contestants();
      for (int i = 0; i < list.Count(); ++i) {
        counters.Contestants = std::max(counters.Contestants, list.GetContestant(i)->Header.Id);
        for (const auto& p : list.GetContestant(i)->Pilots) counters.Pilots = std::max(counters.Pilots, p->Header.Id);
      }
      if (!WriteContestants(out, list, cid, counters)) return false;
      for (int i = 0; i < c->Count(); ++i) {
        const TContestDay& d = *c->GetDay(i);
        counters.Tasks = std::max(counters.Tasks, d.Header.Id);
        for (int k = 0; k < d.Count(); ++k) counters.Results = std::max(counters.Results, d.GetEntry(k)->Header.Id);
      }

      // The active day is remembered here because the loop below changes it for every day.
      const int active = c->GetActiveDay();
      int practice = 0, task = 0;
      for (int i = 0; i < c->Count(); ++i) {
        TContestDay& d = *c->GetDay(i);
        // Practice days are renumbered -1, -2, … and the other days 1, 2, …, in day order. For
        // example, practice, practice, task, task become -1, -2, 1, 2, which CompareTaskNumbers
        // sorts back into the same order on load.
        d.task_number = d.GetStatus() == TContestDay::dsPractice ? -(++practice) : ++task;
      }
      bool daysOk = true;
      for (int i = 0; daysOk && i < c->Count(); ++i) {
        // The totals written with a day's results are those up to that day.
        c->SetActiveDay(i);
        daysOk = WriteDay(out, *c->GetDay(i), cid, counters);
      }
      // The active day is restored even when a day failed to write, before the failure is
      // reported.
      c->SetActiveDay(active);
      if (!daysOk) return false;
    }
    return true;
  }();
  // The errors of the write itself are already in errors. local is cleared so that it holds only
  // the outcome of ROLLBACK or COMMIT.
  local.clear();
  if (!ok) {
    // A failed write rolls back everything since BEGIN. Any error from the rollback itself is not
    // passed on.
    db.Execute(QStringLiteral("ROLLBACK"), local);
    return false;
  }
  if (!db.Execute(QStringLiteral("COMMIT"), local)) {
    errors += local;
    return false;
  }
  // The saved change texts are recorded only after a full save. Saving a single class leaves them
  // as they were.
  if (classId <= 0) {
    FSavedChangeText = DumpObjectText(QStringLiteral("competition"), *this, 0);
    for (const auto& c : FClasses) c->SavedChangeText = DumpObjectText(ClassChangeKey(*c), *c, 2);
  }
  return true;
}
