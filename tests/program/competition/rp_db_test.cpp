// The competition database: the schema text and marks, the value
// conventions every table shares, what a load checks and a save numbers, and
// a competition that goes through a save and a load unchanged.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "binding/sqlite_database.h"
#include "binding/sqlite_statement.h"
#include "competition/change_text.h"
#include "competition/cn_warnings.h"
#include "competition/rp_db_util.h"
#include "competition/rp_rows.h"
#include "competition/rp_schema.h"
#include "core/app_error.h"
#include "core/owned_results.h"
#include "flights/flight.h"
#include "igc_text.h"
#include "planning/task.h"
#include "scoring_fixture.h"

namespace {

// Passed to every checked connection; TSavedFile's raw connection passes 0 instead.
constexpr int32_t AllChecks = 15;
const double Day1 = 45474;  // 2024-07-01

// A fresh in-memory database for a save to write into; a failed open is reported, but the object
// is still returned.
std::unique_ptr<TCSQLiteDatabase> MemoryDb() {
  auto db = std::make_unique<TCSQLiteDatabase>(AllChecks);
  EXPECT_TRUE(db->LoadFromFile(QStringLiteral(":memory:")));
  return db;
}

// A saved database as a file, and a connection to it without the column
// checks for looking at raw values.
struct TSavedFile {
  // Copies the saved database to contest.db in a temporary folder and opens it again without
  // checks, so tests can read and change raw values.
  explicit TSavedFile(TCSQLiteDatabase& saved) : raw(0) {
    path = dir.filePath(QStringLiteral("contest.db"));
    EXPECT_TRUE(saved.CopyToFile(path));
    EXPECT_TRUE(raw.LoadFromFile(path));
  }
  // quote() of one value: NULL, 'text' or the number.
  QString Value(const QString& expression) {
    QString errors;
    // The expression is pasted into the statement, so it may be a subquery; on error the error
    // text comes back in angle brackets, which no expected value matches.
    auto st = QueryOwned(&raw, QStringLiteral("SELECT quote((%1)) AS v").arg(expression), errors);
    if (!st || !st->Execute() || !st->HasData()) return QStringLiteral("<%1>").arg(errors);
    return st->FieldAsString(QStringLiteral("v"));
  }
  // Runs raw SQL on the copy, for tests that change or damage stored values before a reload.
  bool Run(const QString& sql) {
    QString errors;
    return raw.Execute(sql, errors);
  }
  // The file as it now stands loaded into db, with every column check.
  bool LoadInto(TRPDB& db, QString& errors) const {
    // A new checked connection reads the file as it stands after any Run() changes; the raw
    // connection stays open beside it.
    TCSQLiteDatabase in(AllChecks);
    return in.LoadFromFile(path) && db.LoadFromDB(in, errors);
  }
  // Members are built in declaration order, so the folder exists before the constructor body
  // builds path, and it is destroyed after raw.
  QTemporaryDir dir;
  QString path;
  TCSQLiteDatabase raw;
};

// A competition "Open" with class "Club" (id 5): two contestants (one a
// crew of two), a practice day and a task day with a task of three points,
// and entries with legs.
struct TCompetition {
  TCompetition() {
    db.FHeader.Id = 7;
    db.FName = QStringLiteral("Open");
    db.FStartDate = Day1;
    db.FEndDate = Day1 + 9;
    db.FTimeZone = QStringLiteral("Europe/Berlin");
    db.FCountry = QStringLiteral("DE");
    // Category 1 here; the paragliding test sets 3, under which take-off altitudes read back as
    // -1.
    db.FCategory = 1;
    auto aircraft = std::make_unique<TRPAircraft>();
    InitRecordHeader(aircraft->Header, 1, 1, Day1, Day1);
    aircraft->Category = QStringLiteral("glider");
    aircraft->AircraftType = QStringLiteral("Club");
    // type stays a plain pointer into FAircraftTypes, which owns the record; AddClass gives it to
    // every class.
    type = aircraft.get();
    db.FAircraftTypes.emplace(1, std::move(aircraft));
    club = AddClass(5, QStringLiteral("Club"));
  }
  TContest* AddClass(int64_t id, const QString& name) {
    // The class joins db through its constructor; each class gets this type and a take-off
    // altitude of 420.
    auto* c = new TContest(&db);
    c->Header.Id = id;
    c->ClassName = name;
    c->AircraftType = type;
    c->TakeoffAlt = 420;
    return c;
  }
  TContestant* AddContestant(TContest* c, const QString& given, const QString& last, const QString& compId) {
    // Append returns the new index, which is used to reach the contestant now held by the list.
    const int i = c->Contestants().Append(MakeContestant(given, last, compId));
    c->Contestants().GetContestant(i)->FirstPilot()->Country = QStringLiteral("xx");  // no nationality
    return c->Contestants().GetContestant(i);
  }
  TContestDay* AddDay(TContest* c, uint8_t status, double date) {
    // The day is stored with the given status and date, altitude 420, QNH 1013.25 and -1, then
    // gets one entry per contestant already in the class, so contestants must be added before
    // days.
    auto day = std::make_unique<TContestDay>(c);
    day->AssignStored(status, date, 420, 1013.25, -1);
    TContestDay* d = day.get();
    c->AddDay(std::move(day));
    for (int i = 0; i < c->Contestants().Count(); ++i)
      d->AddEntry(std::make_unique<TcdEntry>(c->Contestants().GetContestant(i)));
    return d;
  }
  // Saves into a fresh in-memory database; errorsOut, when given, receives the error text.
  std::unique_ptr<TCSQLiteDatabase> Save(QString* errorsOut = nullptr) {
    auto out = MemoryDb();
    QString errors;
    EXPECT_TRUE(db.SaveToDB(*out, errors)) << errors.toStdString();
    if (errorsOut) *errorsOut = errors;
    return out;
  }

  TModelScope scope;
  TRPDB db;
  TRPAircraft* type = nullptr;
  TContest* club = nullptr;
};

// The first line that differs, with its number; empty when none does.
QString FirstDifference(const QString& a, const QString& b) {
  // value() past the end gives an empty string, so a line on one side only counts as a difference:
  // "a\r\nb" against "a" gives "1: b | ".
  const QStringList la = a.split(QStringLiteral("\r\n")), lb = b.split(QStringLiteral("\r\n"));
  for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i)
    if (la.value(i) != lb.value(i)) return QStringLiteral("%1: %2 | %3").arg(i).arg(la.value(i), lb.value(i));
  return {};
}

// A new competition object read from the database.
std::unique_ptr<TRPDB> Load(TCSQLiteDatabase& in, QString& errors) {
  // A failed load is reported with its text, but the partly filled object is still returned.
  auto db = std::make_unique<TRPDB>();
  EXPECT_TRUE(db->LoadFromDB(in, errors)) << errors.toStdString();
  return db;
}

// --- Schema

TEST(CompetitionSchema, TheStatementsAsTheServiceMakesThem) {
  // Length and SHA-256 digest pin the schema text, so any change to it fails here.
  const QByteArray& text = RPSchemaText();
  EXPECT_EQ(text.size(), 10466);
  EXPECT_EQ(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex(),
            QByteArray("7fd5a71b25e25b0a88e30b6a1ff114c3ce36b028a100227edee39c1fcb7f48fe"));
  // Lines end in a bare line feed, never CR LF.
  EXPECT_FALSE(text.contains('\r'));
  const QList<QByteArray> lines = text.split('\n');
  // 22 statements, one per line, plus the empty piece after the final line feed.
  ASSERT_EQ(lines.size(), 23);
  EXPECT_TRUE(lines.last().isEmpty()) << "a line feed after the last statement";
  // Each line must be one CREATE TABLE whose columns are each NOT NULL or DEFAULT NULL, ending
  // with a primary key of one or two columns; a column name may stand in double quotes.
  static const QRegularExpression shape(QStringLiteral(
      "^CREATE TABLE \\w+ \\((\"?\\w+\"? [A-Z ()0-9]+ (NOT NULL|DEFAULT NULL), )+PRIMARY KEY\\(\\w+(, \\w+)?\\)\\);$"));
  for (int i = 0; i < 22; ++i)
    EXPECT_TRUE(shape.match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].left(60).toStdString();
}

TEST(CompetitionSchema, ANewDatabaseCarriesTheMarksAndTheTables) {
  TCompetition c;
  auto out = c.Save();
  TSavedFile file(*out);
  // A load checks both marks, as ForeignMarksAreRefused shows; the save also records the version
  // in the object.
  EXPECT_EQ(file.Value(QStringLiteral("SELECT application_id FROM pragma_application_id")), QStringLiteral("1903846264"));
  EXPECT_EQ(file.Value(QStringLiteral("SELECT user_version FROM pragma_user_version")), QStringLiteral("3"));
  EXPECT_EQ(c.db.FUserVersion, 3);

  // Expected tables in creation order, each with its column count and first and last column names.
  const struct {
    const char* table;
    int columns;
    const char* first;
    const char* last;
  } tables[] = {{"task", 39, "id_task", "updated_at"},
                {"task_point", 5, "id_task_point", "multiple_start"},
                {"point", 21, "id_point", "updated_at"},
                {"leg", 9, "id_leg", "updated_at"},
                {"aircraft_type", 5, "id_aircraft_type", "updated_at"},
                {"leg_timeout", 9, "id_leg_timeout", "updated_at"},
                {"contestant", 20, "id_contestant", "updated_at"},
                {"contestant2category", 2, "ref_contestant", "ref_contestant_category"},
                {"class", 8, "id_class", "updated_at"},
                {"class_start", 2, "ref_class", "ref_point"},
                {"script", 7, "id_script", "updated_at"},
                {"class_meta", 4, "id_class_meta", "value"},
                {"task_changelog", 6, "id_task_changelog", "updated_at"},
                {"result", 55, "id_result", "updated_at"},
                {"result_start", 2, "ref_result", "ref_task_point"},
                {"task_image", 6, "id_task_image", "updated_at"},
                {"contest_file", 10, "id_contest_file", "updated_at"},
                {"pilot", 13, "id_pilot", "updated_at"},
                {"contestant_category", 5, "id_contestant_category", "updated_at"},
                {"location", 18, "id_location", "updated_at"},
                {"contest", 12, "id_contest", "updated_at"},
                {"warning", 14, "id_warning", "updated_at"}};
  // RPTableNames lists the 22 tables in the same order as this table list, which the sqlite3 check
  // below ties to the file's creation order.
  EXPECT_EQ(RPTableNames().size(), 22);
  for (size_t i = 0; i < std::size(tables); ++i) {
    const auto& t = tables[i];
    SCOPED_TRACE(t.table);
    // The last column has cid count minus one, 38 for task with its 39 columns.
    EXPECT_EQ(RPTableNames().value(static_cast<int>(i)), QLatin1String(t.table));
    EXPECT_EQ(file.Value(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1')").arg(QLatin1String(t.table))),
              QString::number(t.columns));
    EXPECT_EQ(file.Value(QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE cid=0").arg(QLatin1String(t.table))),
              QStringLiteral("'%1'").arg(QLatin1String(t.first)));
    EXPECT_EQ(file.Value(QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE cid=%2")
                             .arg(QLatin1String(t.table))
                             .arg(t.columns - 1)),
              QStringLiteral("'%1'").arg(QLatin1String(t.last)));
  }

  // The command-line tool of SQLite sees the same file.
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  // The sqlite3 part runs only where the tool is installed; without it the test ends here and
  // passes.
  if (tool.isEmpty()) return;
  QProcess p;
  // Ordering sqlite_master by rowid lists the tables in the order they were created.
  p.start(tool, {file.path, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid;")});
  ASSERT_TRUE(p.waitForFinished());
  const QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(names, RPTableNames());
  // The class columns in file order as one comma-separated line.
  p.start(tool, {file.path, QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('class');")});
  ASSERT_TRUE(p.waitForFinished());
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QStringLiteral("id_class,ref_warning,ref_aircraft_type,ref_contest,name,takeoff_altitude,created_at,updated_at"));
}

// --- Value conventions

// The writer's own date texts are those of the service's format routines.
TEST(CompetitionDatabase, DateTextsAsTheFormatRoutinesGiveThem) {
  // Each serial is tried as is, truncated and just short of the next whole number, so fractions
  // near midnight are compared too; the step is not a whole number, so the fractions vary.
  for (double serial = -693593; serial < 2958466; serial += 997.123456789)
    for (const double s : {serial, std::trunc(serial), serial + 0.99999999}) {
      ASSERT_EQ(RPDateText(s, true), QString::fromLatin1(FormatServiceDateTime(s))) << s;
      ASSERT_EQ(RPDateText(s, false), QString::fromLatin1(FormatServiceDate(s))) << s;
    }
  // A whole serial gives midnight; with false only the date part is written.
  EXPECT_EQ(RPDateText(36000, true), QStringLiteral("1998-07-24 00:00:00"));
  EXPECT_EQ(RPDateText(-16384, false), QStringLiteral("1855-02-20"));
}

TEST(CompetitionDatabase, ValueConventions) {
  TCompetition c;
  // The ten-character id is stored cut to its first eight characters, and the glider's id is cut
  // to match.
  TContestant* ann = c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("ABCDEFGHIJ"));
  // Upper-case "XX" is saved as no nationality and reads back as "xx".
  ann->FirstPilot()->Country = QStringLiteral("XX");
  TContestDay* day = c.AddDay(c.club, TContestDay::dsPreliminary, Day1);
  day->info = QStringList{QStringLiteral("one line")};
  TTask task;
  // Longitudes differ slightly by the letter's code: 'A' is 65, giving 0.2 + 0.065.
  for (const char* name : {"A", "B", "C", "D"}) task.AddNewPoint(QLatin1String(name), 0.87, 0.2 + name[0] * 1e-3);
  day->StoredTask().Assign(&task, TTaskContext::Current());
  TcdEntry& e = *day->GetEntry(0);
  // takeoff 36000 is stored as 10:00:00 on the day's date, so it counts seconds from the start of
  // that day, while a leg's Start of 36000 is written as a full date and time of its own.
  e.takeoff = 36000;
  // A landing of -1 and an empty comment both store as NULL, as does the untouched altitude
  // correction.
  e.landing = -1;
  e.SetComment(QString());
  e.legs.push_back(TcdLeg{});
  e.legs.back().Start = 36000;
  e.legs.back().Finish = 36600;
  auto out = c.Save();
  TSavedFile file(*out);
  const struct {
    const char* expression;
    const char* stored;
  } stored[] = {
      {"SELECT takeoff FROM result", "'2024-07-01 10:00:00'"},
      {"SELECT landing FROM result", "NULL"},
      {"SELECT comment FROM result", "NULL"},
      {"SELECT w_altitude_correction FROM result", "NULL"},  // -16384
      {"SELECT start FROM leg", "'1998-07-24 00:00:00'"},
      {"SELECT qnh FROM task", "1013.25"},
      {"SELECT info FROM task", "'one line'"},
      {"SELECT max_points FROM task", "NULL"},
      {"SELECT start_points FROM task", "NULL"},
      {"SELECT end_points FROM task", "NULL"},
      {"SELECT bonus FROM task", "NULL"},
      {"SELECT nationality FROM pilot", "NULL"},
      {"SELECT contestant_number FROM contestant", "'ABCDEFGH'"},
      {"SELECT result_status FROM task", "'preliminary'"},
  };
  for (const auto& s : stored)
    EXPECT_EQ(file.Value(QLatin1String(s.expression)), QLatin1String(s.stored)) << s.expression;
  EXPECT_EQ(ann->Glider->CompId, QStringLiteral("ABCDEFGH")) << "the glider keeps what was stored";

  // What a load makes of stored values, the service's included.
  // The service's take-off and landing points are no task points.
  ASSERT_TRUE(file.Run(QStringLiteral(
      "UPDATE point SET type='LANDING' WHERE id_point=(SELECT ref_point FROM task_point WHERE point_index=1)")));
  ASSERT_TRUE(file.Run(QStringLiteral(
      "UPDATE point SET type='takeoff' WHERE id_point=(SELECT ref_point FROM task_point WHERE point_index=2)")));
  ASSERT_TRUE(file.Run(QStringLiteral("UPDATE task SET result_status='final'")));
  QString errors;
  TCSQLiteDatabase in(AllChecks);
  ASSERT_TRUE(in.LoadFromFile(file.path));
  auto loaded = Load(in, errors);
  ASSERT_EQ(loaded->ClassCount(), 1);
  TContest& club = *loaded->GetClass(0);
  ASSERT_EQ(club.Count(), 1);
  const TContestDay& d = *club.GetDay(0);
  EXPECT_EQ(d.GetStatus(), TContestDay::dsPreliminary) << "a word outside the vocabulary";
  ASSERT_EQ(d.GetTask().Count(), 2);
  EXPECT_EQ(d.GetTask().Point(0)->Name, QStringLiteral("A"));
  EXPECT_EQ(d.GetTask().Point(1)->Name, QStringLiteral("D"));
  // A load fills info out to four lines, the stored one first.
  EXPECT_EQ(d.info, (QStringList{QStringLiteral("one line"), QString(), QString(), QString()}));
  EXPECT_EQ(d.GetQnh(), 1013.25);
  // NULL point settings read back as 10, 1 and 1, and a NULL bonus as 0.1.
  EXPECT_EQ(d.GetTask().Setting.MaxPts, 10);
  EXPECT_EQ(d.GetTask().Setting.BeforePts, 1);
  EXPECT_EQ(d.GetTask().Setting.AfterPts, 1);
  EXPECT_FLOAT_EQ(d.GetTask().Setting.Bonus, 0.1f);
  const TcdEntry& le = *d.GetEntry(0);
  EXPECT_DOUBLE_EQ(le.takeoff, 36000);
  // NULL landing and altitude correction come back as -1 and -16384, the values they were saved
  // from.
  EXPECT_EQ(le.landing, -1);
  EXPECT_EQ(le.w_altitude_correction, -16384);
  ASSERT_EQ(le.legs.size(), 1u);
  EXPECT_FLOAT_EQ(le.legs[0].Start, 36000);
  EXPECT_EQ(club.Contestants().GetContestant(0)->FirstPilot()->Country, QStringLiteral("xx"));
  // The capitalised word maps to 6, and a plain waypoint to 1.
  EXPECT_EQ(RPValueOf(RPPointTypeWords, QStringLiteral("LANDING")), 6);
  EXPECT_EQ(RPValueOf(RPPointTypeWords, QStringLiteral("waypoint")), 1);
  EXPECT_EQ(RPValueOf(RPResultStatusWords, QStringLiteral("final")), 1);
}

// A column that may not be NULL still takes "no value": a class and a day
// without take-off altitude, a competition without dates are saved and
// read back as such.
TEST(CompetitionDatabase, NoValueWhereNullIsNotAllowed) {
  TCompetition c;
  // Start and end dates of 0 are saved as no value and read back as -16384, not 0.
  c.db.FStartDate = c.db.FEndDate = 0;
  c.club->TakeoffAlt = -16384;
  c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("A"));
  TContestDay* day = c.AddDay(c.club, TContestDay::dsPreliminary, Day1);
  // The day is stored again with -16384 as both take-off altitude and QNH.
  day->AssignStored(TContestDay::dsPreliminary, Day1, -16384, -16384, -1);
  // Names of flights are kept as the file said, whatever they point at;
  // whoever opens them checks them.
  day->GetEntry(0)->SetFlightFile(QStringLiteral("/etc/passwd"));
  auto out = c.Save();
  QString errors;
  auto loaded = Load(*out, errors);
  ASSERT_EQ(loaded->ClassCount(), 1);
  EXPECT_EQ(loaded->FStartDate, -16384);
  EXPECT_EQ(loaded->GetClass(0)->TakeoffAlt, -16384);
  EXPECT_EQ(loaded->GetClass(0)->GetDay(0)->GetTakeoffAlt(), -16384);
  EXPECT_EQ(loaded->GetClass(0)->GetDay(0)->GetEntry(0)->GetFlightFile(), QStringLiteral("/etc/passwd"));

  // A Windows-style relative name round-trips byte for byte as well.
  day->GetEntry(0)->SetFlightFile(QStringLiteral("..\\..\\x.igc"));
  auto again = c.Save();
  auto second = Load(*again, errors);
  EXPECT_EQ(second->GetClass(0)->GetDay(0)->GetEntry(0)->GetFlightFile(), QStringLiteral("..\\..\\x.igc"));
}

// Hang gliders and paragliders fly from anywhere: no take-off altitude.
TEST(CompetitionDatabase, ParaglidingClassesReadNoTakeoffAltitude) {
  TCompetition c;
  c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("A"));
  c.AddDay(c.club, TContestDay::dsFinal, Day1);
  // Setting category 3 before the save makes both altitudes, saved as 420, read back as -1.
  c.db.FCategory = 3;
  auto out = c.Save();
  QString errors;
  auto loaded = Load(*out, errors);
  EXPECT_EQ(loaded->GetClass(0)->TakeoffAlt, -1.0);
  EXPECT_EQ(loaded->GetClass(0)->GetDay(0)->GetTakeoffAlt(), -1.0);
  EXPECT_FALSE(loaded->GetClass(0)->GetDay(0)->ReevaluateBeforeScoring) << "a final day stays as it is";
}

// A class saved without an aircraft type loads again; one naming a type the
// file lacks is refused.
TEST(CompetitionDatabase, AircraftTypesOfClasses) {
  TCompetition c;
  // A class without a type saves and loads with a null type.
  c.club->AircraftType = nullptr;
  auto out = c.Save();
  QString errors;
  auto loaded = Load(*out, errors);
  ASSERT_EQ(loaded->ClassCount(), 1);
  EXPECT_EQ(loaded->GetClass(0)->AircraftType, nullptr);

  TSavedFile file(*out);
  // Type 99 is not in the file; the checked load throws EAppError rather than returning false.
  ASSERT_TRUE(file.Run(QStringLiteral("UPDATE class SET ref_aircraft_type=99")));
  TRPDB db;
  EXPECT_THROW(file.LoadInto(db, errors), EAppError);
}

TEST(CompetitionDatabase, QnhOutsideItsRangeReadsAsNone) {
  // 900 and 1100 both read back as -16384; 1013.25 is kept.
  for (const double qnh : {900.0, 1100.0, 1013.25}) {
    TCompetition c;
    c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("A"));
    c.AddDay(c.club, TContestDay::dsPreliminary, Day1)->AssignStored(TContestDay::dsPreliminary, Day1, 420, qnh, -1);
    auto out = c.Save();
    QString errors;
    auto loaded = Load(*out, errors);
    EXPECT_EQ(loaded->GetClass(0)->GetDay(0)->GetQnh(), qnh == 1013.25 ? qnh : -16384) << qnh;
  }
}

TEST(CompetitionDatabase, ClassOptionsAsStored) {
  TCompetition c;
  // With no search paths, no search_path row is written at all.
  c.club->SearchPaths.clear();
  auto out = c.Save();
  TSavedFile file(*out);
  EXPECT_EQ(file.Value(QStringLiteral("SELECT count(*) FROM class_meta WHERE \"key\"='search_path'")), QStringLiteral("0"));
  // An empty option used no id: the ids run on without a gap.
  EXPECT_EQ(file.Value(QStringLiteral("SELECT max(id_class_meta) - min(id_class_meta) + 1 - count(*) FROM class_meta")),
            QStringLiteral("0"));
  // Option ids start at the class id shifted left by 20: 5 << 20 = 5242880 for class 5.
  EXPECT_EQ(file.Value(QStringLiteral("SELECT min(id_class_meta) FROM class_meta")), QString::number(5 << 20));
  // False is stored as the text '0'.
  EXPECT_EQ(file.Value(QStringLiteral("SELECT value FROM class_meta WHERE \"key\"='use_cache'")), QStringLiteral("'0'"));

  const struct {
    const char* key;
    const char* value;
    bool useCache;
    double ftv;
  } cases[] = {{"use_cache", "yes", false, 0.2}, {"use_cache", "1", true, 0.2}, {"use_cache", "-1", true, 0.2},
               {"ftv_factor", "0,5", false, 0.2}, {"ftv_factor", "0.5", false, 0.5}};
  // Only a number counts for use_cache: "yes" reads false, while "1" and "-1" read true;
  // ftv_factor needs a decimal point, so "0,5" leaves 0.2.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    ASSERT_TRUE(file.Run(QStringLiteral("UPDATE class_meta SET value='%1' WHERE \"key\"='%2'")
                             .arg(QLatin1String(k.value), QLatin1String(k.key))));
    TCSQLiteDatabase in(AllChecks);
    ASSERT_TRUE(in.LoadFromFile(file.path));
    QString errors;
    auto loaded = Load(in, errors);
    EXPECT_EQ(loaded->GetClass(0)->UseCache, k.useCache);
    EXPECT_DOUBLE_EQ(loaded->GetClass(0)->FTV_Factor, k.ftv);
    // Only use_cache is put back between cases; each ftv_factor case overwrites the value the
    // previous one left.
    ASSERT_TRUE(file.Run(QStringLiteral("UPDATE class_meta SET value='0' WHERE \"key\"='use_cache'")));
  }
}

// --- Load and save

TEST(CompetitionDatabase, ForeignMarksAreRefused) {
  TCompetition c;
  auto out = c.Save();
  const struct {
    const char* pragma;
    const char* error;
  } cases[] = {{"PRAGMA user_version = 2", "Incorrect user ver (2)"},
               {"PRAGMA application_id = 1234", "Incorrect app id (1234)"}};
  // Each wrong mark gives its own message, with the number found.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pragma);
    TSavedFile copy(*out);
    ASSERT_TRUE(copy.Run(QLatin1String(k.pragma)));
    TRPDB db;
    QString errors;
    EXPECT_FALSE(copy.LoadInto(db, errors));
    EXPECT_EQ(errors, QLatin1String(k.error));
    // A refused load leaves the object as new: no classes, no name, and the user version at
    // -16384.
    EXPECT_EQ(db.ClassCount(), 0);
    EXPECT_TRUE(db.FName.isEmpty());
    EXPECT_EQ(db.FUserVersion, -16384);
  }
}

// A view in place of a table would run the sender's SQL at every read.
TEST(CompetitionDatabase, AViewInPlaceOfATableIsRefused) {
  TCompetition c;
  auto out = c.Save();
  TSavedFile file(*out);
  // The location table is replaced by a view of the same name, which the load refuses, naming it
  // in quotes.
  ASSERT_TRUE(file.Run(QStringLiteral("DROP TABLE location; CREATE VIEW location AS SELECT * FROM contest")));
  TRPDB db;
  QString errors;
  EXPECT_FALSE(file.LoadInto(db, errors));
  EXPECT_EQ(errors, QStringLiteral("\"location\" is not a table"));
}

// A database built to keep the reader busy is cut off.
TEST(CompetitionDatabase, ReadingTimeIsBounded) {
  TCompetition c;
  // A hundred contestants give the reader many rows to step through.
  for (int i = 0; i < 100; ++i)
    c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder%1").arg(i), QStringLiteral("A%1").arg(i));
  c.AddDay(c.club, TContestDay::dsPreliminary, Day1);
  auto out = c.Save();
  TRPDB db;
  // With a limit of one step the load stops early and reports an interrupt, returning false rather
  // than throwing.
  db.ReadStepLimit = 1;
  QString errors;
  EXPECT_FALSE(db.LoadFromDB(*out, errors));
  EXPECT_TRUE(errors.contains(QLatin1String("interrupt"))) << errors.toStdString();
}

TEST(CompetitionDatabase, DaysAreNumberedAndReadInTheirOrder) {
  TCompetition c;
  c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("A"));
  const uint8_t statuses[] = {TContestDay::dsPreliminary, TContestDay::dsPractice, TContestDay::dsPreliminary,
                              TContestDay::dsPractice};
  // Day i is dated Day1 + i, so the dates tell the days apart in the SQL below.
  for (int i = 0; i < 4; ++i) c.AddDay(c.club, statuses[i], Day1 + i);
  auto out = c.Save();
  std::vector<int> numbers;
  // The save numbered the days: task days 1 and 2, practice days -1 and -2, each counting on in
  // list order.
  for (int i = 0; i < 4; ++i) numbers.push_back(c.club->GetDay(i)->task_number);
  EXPECT_EQ(numbers, (std::vector<int>{1, -1, 2, -2}));

  // Stored as 2, -1, 1, -2 (dates telling them apart): read -1, -2, 1, 2.
  TSavedFile file(*out);
  // All numbers first move by 100 (to 101, 99, 102, 98), so none of the values set below is held
  // by another day at that moment.
  ASSERT_TRUE(file.Run(QStringLiteral("UPDATE task SET task_number = 100 + task_number")));
  const int stored[] = {2, -1, 1, -2};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(file.Run(QStringLiteral("UPDATE task SET task_number=%1 WHERE task_date='%2'")
                             .arg(stored[i])
                             .arg(QString::fromLatin1(FormatServiceDate(Day1 + i)))));
  TCSQLiteDatabase in(AllChecks);
  ASSERT_TRUE(in.LoadFromFile(file.path));
  QString errors;
  auto loaded = Load(in, errors);
  std::vector<int> read;
  for (int i = 0; i < loaded->GetClass(0)->Count(); ++i) read.push_back(loaded->GetClass(0)->GetDay(i)->task_number);
  // The load puts practice days before task days, -1 before -2, then 1 and 2, as
  // CompareTaskNumbers ranks them.
  EXPECT_EQ(read, (std::vector<int>{-1, -2, 1, 2}));
  EXPECT_EQ(CompareTaskNumbers(-1, -2) < 0, true);
  EXPECT_EQ(CompareTaskNumbers(1, -1) > 0, true);
}

TEST(CompetitionDatabase, IdsOfASave) {
  TCompetition c;
  c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("A"));
  c.AddContestant(c.club, QStringLiteral("Bob"), QStringLiteral("Birch"), QStringLiteral("B"));
  TContestDay* day = c.AddDay(c.club, TContestDay::dsPreliminary, Day1);
  // Versions 4 and 7 are set by hand and must come through the save unchanged.
  day->ChangeLog.push_back({0, 4, Day1, Day1, QStringLiteral("moved the start")});
  day->ChangeLog.push_back({0, 7, Day1, Day1, QStringLiteral("shorter")});
  TTask task;
  task.AddNewPoint(QStringLiteral("A"), 0.87, 0.2);
  task.AddNewPoint(QStringLiteral("B"), 0.872, 0.21);
  task.AddNewPoint(QStringLiteral("C"), 0.87, 0.2);
  day->StoredTask().Assign(&task, TTaskContext::Current());
  // Built-in scripts at positions 1 and 2, the class's own at 3.
  auto builtIn = [&](int64_t id) {
    auto s = std::make_unique<TScoringScript>();
    s->Id = id;
    s->Lines = {QStringLiteral("Program Built_%1;").arg(id), QStringLiteral("begin end.")};
    TScoringScript* raw = s.get();
    c.db.FDefaultScripts.emplace(id, std::move(s));
    return raw;
  };
  c.club->Scripts.AddShared(builtIn(1));
  c.club->Scripts.AddShared(builtIn(3));
  auto own = std::make_unique<TScoringScript>();
  own->Lines = {QStringLiteral("Program Own;"), QStringLiteral("begin end.")};
  c.club->Scripts.Add(std::move(own));

  auto first = c.Save();
  const TContestantList& list = c.club->Contestants();
  std::vector<int64_t> ids{list.GetContestant(0)->Header.Id, list.GetContestant(1)->Header.Id};
  std::sort(ids.begin(), ids.end());
  // Contestant ids are the class id shifted left by 20 plus a running number: (5 << 20) + 1 =
  // 5242881 and + 2 = 5242882.
  EXPECT_EQ(ids, (std::vector<int64_t>{5242881, 5242882}));
  EXPECT_EQ(day->ChangeLog[0].Version, 4);
  EXPECT_EQ(day->ChangeLog[1].Version, 7);
  TSavedFile a(*first);
  // Only the class's own script is stored with ref_class 5, with id (5 << 20) + 3 = 5242883; the
  // two built-in ones are stored without a class.
  EXPECT_EQ(a.Value(QStringLiteral("SELECT group_concat(id_script) FROM script WHERE ref_class=5")),
            QStringLiteral("'%1'").arg((5 << 20) + 3));
  EXPECT_EQ(a.Value(QStringLiteral("SELECT count(*) FROM script WHERE ref_class IS NULL")), QStringLiteral("2"));

  // A second save of the same competition gives the same ids in every listed table, and the change
  // log keeps versions 4 and 7.
  auto second = c.Save();
  TSavedFile b(*second);
  for (const char* sql : {"SELECT group_concat(id_warning) FROM warning", "SELECT group_concat(id_point) FROM point",
                          "SELECT group_concat(id_task_point) FROM task_point",
                          "SELECT group_concat(id_class_meta) FROM class_meta",
                          "SELECT group_concat(id_task_changelog || ':' || version) FROM task_changelog",
                          "SELECT group_concat(id_result) FROM result", "SELECT group_concat(id_task) FROM task"})
    EXPECT_EQ(a.Value(QLatin1String(sql)), b.Value(QLatin1String(sql))) << sql;
  EXPECT_EQ(b.Value(QStringLiteral("SELECT group_concat(version) FROM task_changelog")), QStringLiteral("'4,7'"));
}

// Values go to SQLite bound, never as part of the statement.
TEST(CompetitionDatabase, TextsThatLookLikeSqlRoundTrip) {
  TCompetition c;
  // The name closes a quote and adds a DROP TABLE; the table count below and the name read back
  // show it was stored as plain text.
  c.club->ClassName = QStringLiteral("x'); DROP TABLE result;--");
  c.AddContestant(c.club, QStringLiteral("Sean"), QStringLiteral("O'Brien"), QStringLiteral("OB"));
  c.AddDay(c.club, TContestDay::dsPreliminary, Day1);
  auto own = std::make_unique<TScoringScript>();
  // Single quotes, double quotes, doubled quotes and a percent sign must all come back unchanged.
  own->Lines = {QStringLiteral("Program Quotes;"), QStringLiteral("begin info1 := '%s \"x\" ''y'''; end.")};
  c.club->Scripts.Add(std::move(own));
  auto out = c.Save();
  TSavedFile file(*out);
  // All 22 tables still exist after the save.
  EXPECT_EQ(file.Value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table'")), QStringLiteral("22"));
  QString errors;
  auto loaded = Load(*out, errors);
  const TContest& club = *loaded->GetClass(0);
  EXPECT_EQ(club.ClassName, QStringLiteral("x'); DROP TABLE result;--"));
  EXPECT_EQ(club.Contestants().GetContestant(0)->FirstPilot()->LastName, QStringLiteral("O'Brien"));
  EXPECT_EQ(club.GetDay(0)->Count(), 1);
  ASSERT_EQ(club.Scripts.Count(), 1);
  EXPECT_EQ(club.Scripts.GetScript(0)->Lines.value(1), QStringLiteral("begin info1 := '%s \"x\" ''y'''; end."));
}

// Two contestants whose texts match are two contestants of the database:
// both come back with their results.
TEST(CompetitionDatabase, ContestantsAreToldApartByTheirIds) {
  TCompetition c;
  // Same names and an empty competition id: only the database ids keep the two apart.
  c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QString());
  c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QString());
  TContestDay* day = c.AddDay(c.club, TContestDay::dsPreliminary, Day1);
  // Different points per entry show each result stayed with its contestant; sorting makes the
  // check independent of load order.
  day->GetEntry(0)->points = 800;
  day->GetEntry(1)->points = 700;
  auto out = c.Save();
  QString errors;
  auto loaded = Load(*out, errors);
  const TContest& club = *loaded->GetClass(0);
  ASSERT_EQ(club.Contestants().Count(), 2);
  ASSERT_EQ(club.GetDay(0)->Count(), 2);
  std::vector<double> points{club.GetDay(0)->GetEntry(0)->points, club.GetDay(0)->GetEntry(1)->points};
  std::sort(points.begin(), points.end());
  EXPECT_EQ(points, (std::vector<double>{700, 800}));
}

// A day that cannot be read fails the load, naming the class and the day.
TEST(CompetitionDatabase, ADayThatCannotBeReadFailsTheLoad) {
  TCompetition c;
  c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("A"));
  c.AddDay(c.club, TContestDay::dsPreliminary, Day1);
  c.AddDay(c.club, TContestDay::dsPreliminary, Day1 + 1);
  auto out = c.Save();
  TSavedFile file(*out);
  // Without the change log table the first day cannot be read; the error begins by naming day 1
  // and the class in quotes.
  ASSERT_TRUE(file.Run(QStringLiteral("DROP TABLE task_changelog")));
  TRPDB db;
  QString errors;
  EXPECT_FALSE(file.LoadInto(db, errors));
  EXPECT_TRUE(errors.startsWith(QStringLiteral("Day 1 of class \"Club\" cannot be read."))) << errors.toStdString();
}

// --- Round trip

TEST(CompetitionDatabase, ACompetitionComesBackAsItWasSaved) {
  TCompetition c;
  // A location, a category and a second class fill tables the other tests leave empty.
  c.db.FLocation.Header.Id = 99;
  c.db.FLocation.Name = QStringLiteral("Field");
  c.db.FLocation.TimeZone = QStringLiteral("Europe/Berlin");
  c.db.FLocation.Latitude = 0.87;
  c.db.FLocation.Longitude = 0.2;
  auto category = std::make_unique<TRPCategory>();
  InitRecordHeader(category->Header, 11, 1, Day1, Day1);
  category->Name = QStringLiteral("Junior");
  TRPCategory* junior = category.get();
  c.db.FCategories.emplace(11, std::move(category));
  TContest* std15 = c.AddClass(6, QStringLiteral("Standard"));
  TContestant* ann = c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("AA"));
  // The contestant refers to the category that FCategories owns.
  ann->Categories.push_back(junior);
  // Two recorders and a second pilot must come back in order.
  ann->Recorders = {QStringLiteral("ABC"), QStringLiteral("123")};
  auto second = std::make_unique<TPilot>();
  second->GivenName = QStringLiteral("Carl");
  second->LastName = QStringLiteral("Cedar");
  second->Country = QStringLiteral("DE");
  ann->Pilots.push_back(std::move(second));
  c.AddContestant(std15, QStringLiteral("Bob"), QStringLiteral("Birch"), QStringLiteral("BB"));
  c.club->SearchPaths = {QStringLiteral("/flights"), QStringLiteral("/more")};
  c.club->NeedLegs = true;
  c.club->NominalDistance = 81234.5;
  c.club->Warnings().MaxStartAlt = 1500;
  c.AddDay(c.club, TContestDay::dsPractice, Day1);
  TContestDay* day = c.AddDay(c.club, TContestDay::dsPreliminary, Day1 + 1);
  day->ChangeLog.push_back({0, 2, Day1, Day1, QStringLiteral("moved")});
  day->StoredWarnings().FixRate = 5;
  TTask task;
  task.AddNewPoint(QStringLiteral("A"), 0.87, 0.2);
  task.AddNewPoint(QStringLiteral("B"), 0.872, 0.21);
  task.AddNewPoint(QStringLiteral("C"), 0.87, 0.2);
  // Two start points, S1 and S2, besides the three course points.
  task.Starts.Add(std::make_unique<TTaskPoint>());
  task.Starts.GetStart(0)->Name = QStringLiteral("S1");
  task.Starts.Add(std::make_unique<TTaskPoint>());
  task.Starts.GetStart(1)->Name = QStringLiteral("S2");
  for (int i = 0; i < 2; ++i) task.Starts.GetStart(i)->Role = 0;  // start points
  day->StoredTask().Assign(&task, TTaskContext::Current());
  day->StoredTask().Images.push_back({{}, QStringLiteral("a.jpg"), QStringLiteral("hash")});
  day->StoredTask().Images.push_back({{}, QStringLiteral("b.jpg"), QString()});
  // FindEntry looks the entry up by contestant; it gets scores, one leg, one timed-out leg and a
  // flight file.
  TcdEntry& e = *day->FindEntry(ann);
  e.status = TcdEntry::stEvaluated | TcdEntry::stManual;
  e.points = 950;
  e.scored_distance = 123456.5;
  e.calculated_start = 43210;
  e.chosen_starts = {1};
  e.legs.push_back({{}, 1000, 1.5f, 43210, 45000, 0});
  e.legs_timeout.push_back({{}, 900, 1.25f, 43210, 44000, 0});
  e.SetFlightFile(QStringLiteral("6C5/6C5_AA.igc"));
  auto own = std::make_unique<TScoringScript>();
  own->Lines = {QStringLiteral("Program Club_Rules;"), QStringLiteral("begin end.")};
  c.club->Scripts.Add(std::move(own));
  // The day is stored again with its own status, date, altitude and QNH; only the last argument
  // becomes 0, and after the load GetScriptIndex() names the class's only script.
  day->AssignStored(day->GetStatus(), day->GetDate(), day->GetTakeoffAlt(), day->GetQnh(), 0);
  c.club->SetActiveDay(1);

  auto out = c.Save();
  QString errors;
  auto loaded = Load(*out, errors);
  ASSERT_EQ(loaded->ClassCount(), 2);
  // Everything the change check sees comes back.
  EXPECT_FALSE(c.db.FSavedChangeText.isEmpty());
  // The save recorded the competition's change text; the loaded object's dump must match it, and
  // FirstDifference names the first line that does not.
  const QString difference = FirstDifference(DumpObjectText(QStringLiteral("competition"), *loaded, 0), c.db.FSavedChangeText);
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
  // Each class keeps its own change text at indent 2, so right after the save neither the class
  // nor the competition counts as changed.
  EXPECT_EQ(c.club->SavedChangeText, DumpObjectText(QStringLiteral("class club"), *c.club, 2));
  EXPECT_FALSE(c.club->ClassChanged());
  EXPECT_FALSE(c.club->CompetitionChanged());
  EXPECT_EQ(loaded->FName, QStringLiteral("Open"));
  EXPECT_EQ(loaded->FLocation.Name, QStringLiteral("Field"));
  const TContest& club = *loaded->GetClass(0);
  EXPECT_EQ(club.ClassName, QStringLiteral("Club"));
  EXPECT_EQ(club.SearchPaths, c.club->SearchPaths);
  EXPECT_TRUE(club.NeedLegs);
  EXPECT_DOUBLE_EQ(club.NominalDistance, 81234.5);
  EXPECT_EQ(const_cast<TContest&>(club).Warnings().MaxStartAlt, 1500);
  ASSERT_EQ(club.Count(), 2);
  EXPECT_EQ(club.GetDay(0)->GetStatus(), TContestDay::dsPractice);
  const TContestDay& d = *club.GetDay(1);
  EXPECT_EQ(d.GetWarnings().FixRate, 5);
  ASSERT_EQ(club.Scripts.Count(), 1);
  // The name comes from the Program line with the underscore read as a space: Club_Rules gives
  // "Club Rules".
  EXPECT_EQ(club.Scripts.GetName(d.GetScriptIndex()), QStringLiteral("Club Rules"));
  ASSERT_EQ(d.ChangeLog.size(), 1u);
  EXPECT_EQ(d.ChangeLog[0].Notes, QStringLiteral("moved"));
  EXPECT_EQ(d.GetTask().Count(), 3);
  ASSERT_EQ(d.GetTask().Starts.Count(), 2);
  ASSERT_EQ(d.GetTask().Images.size(), 1u) << "an image without a hash is not stored";
  const TContestant* lann = club.Contestants().GetContestant(0);
  ASSERT_EQ(lann->Pilots.size(), 2u);
  EXPECT_EQ(lann->Pilots[1]->LastName, QStringLiteral("Cedar"));
  ASSERT_EQ(lann->Categories.size(), 1u);
  EXPECT_EQ(lann->Categories[0]->Name, QStringLiteral("Junior"));
  EXPECT_EQ(lann->Recorders, ann->Recorders);
  const TcdEntry& le = *d.FindEntry(lann);
  EXPECT_EQ(le.status, TcdEntry::stEvaluated | TcdEntry::stManual);
  EXPECT_EQ(le.points, 950);
  EXPECT_DOUBLE_EQ(le.scored_distance, 123456.5);
  EXPECT_DOUBLE_EQ(le.calculated_start, 43210);
  EXPECT_EQ(le.chosen_starts, std::vector<int32_t>{1});
  ASSERT_EQ(le.legs.size(), 1u);
  EXPECT_FLOAT_EQ(le.legs[0].Finish, 45000);
  EXPECT_FLOAT_EQ(le.legs[0].Course, 1.5f);
  ASSERT_EQ(le.legs_timeout.size(), 1u);
  EXPECT_FLOAT_EQ(le.legs_timeout[0].Distance, 900);
  EXPECT_EQ(le.GetFlightFile(), QStringLiteral("6C5/6C5_AA.igc"));
  EXPECT_EQ(loaded->GetClass(1)->Contestants().Count(), 1);

  // A reload that keeps a class reads the others only.
  TRPDB reloaded;
  // Passing Club from the other loaded object as the class to keep leaves it unread; only Standard
  // is read into the new object.
  ASSERT_TRUE(reloaded.LoadFromDB(*out, errors, loaded->GetClass(0))) << errors.toStdString();
  ASSERT_EQ(reloaded.ClassCount(), 1);
  EXPECT_EQ(reloaded.GetClass(0)->ClassName, QStringLiteral("Standard"));
}

// --- Change text and small operations

TEST(ChangeText, LinesOfACompetition) {
  TCompetition c;
  // The dump opens with the competition header, its name, the class header and the class's first
  // two options, each level indented two more spaces.
  c.club->AvtoSaveFlight = true;
  c.club->AvtoPublishTime = -1;
  const QStringList lines = DumpObjectText(QStringLiteral("competition"), c.db, 0).split(QStringLiteral("\r\n"));
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines.mid(0, 5), (QStringList{QStringLiteral("competition: "), QStringLiteral("  name: Open"),
                                          QStringLiteral("  class club: "), QStringLiteral("    auto_save_flight: 1"),
                                          QStringLiteral("    auto_publish_time: -1")}));
  QStringList out;
  // A float is written with five decimals after the key and ": ".
  AddDumpFloat(QStringLiteral("x"), 1.5, 0, out);
  EXPECT_EQ(out.last(), QStringLiteral("x: 1.50000"));
}

TEST(ChangeText, TheFirstChangeIsNamed) {
  TCompetition c;
  c.AddContestant(c.club, QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("A"));
  TContestDay* day = c.AddDay(c.club, TContestDay::dsPreliminary, Day1);
  const QString before = DumpObjectText(QStringLiteral("competition"), c.db, 0);
  day->GetEntry(0)->scored_distance = 1234;
  const QString after = DumpObjectText(QStringLiteral("competition"), c.db, 0);
  QString section, key;
  // The first differing line lies in the result section, at key scored_distance.
  DescribeFirstChange(before, after, section, key);
  EXPECT_EQ(section, QStringLiteral("result"));
  EXPECT_EQ(key, QStringLiteral("scored_distance"));

  DescribeFirstChange(before, before + QStringLiteral("  more: 1\r\n"), section, key);
  EXPECT_TRUE(section.isEmpty() && key.isEmpty()) << "lines added at the end are no change";

  // When the key itself differs, only the enclosing section is named.
  DescribeFirstChange(QStringLiteral("a: \r\n  b: 1\r\n"), QStringLiteral("a: \r\n  c: 1\r\n"), section, key);
  EXPECT_EQ(section, QStringLiteral("a"));
  EXPECT_TRUE(key.isEmpty()) << "the key changed too";
}

TEST(CompetitionObject, FlightsOfTheCompetitionByPlaceAndDate) {
  QTemporaryDir dir;
  // The test flight's take-off point and date serve as the competition's place and days.
  const QString path = WriteIgcFile(dir.filePath(QStringLiteral("f.igc")));
  TFlight flight;
  flight.LoadFromFile(path, 0, TFlightFlags{});
  TCompetition c;
  // An offset of pi/450 radians, which is 0.4 degrees since 180/450 = 0.4.
  const float span = static_cast<float>(M_PI / 450);
  c.db.FLocation.Latitude = flight.TakeOff().la;
  c.db.FLocation.Longitude = flight.TakeOff().lo;
  EXPECT_FALSE(c.db.IsContestFlight(flight)) << "no days";
  const double flown = std::floor(flight.Header().FlightDate);
  // A day seven days before the flight's date still counts; eight days before, set further down,
  // does not.
  c.AddDay(c.club, TContestDay::dsPreliminary, flown - 7);
  EXPECT_TRUE(c.db.IsContestFlight(flight)) << "seven days after the last day";
  // Coordinates are in radians like the take-off fix: exactly 0.4 degrees of longitude off no
  // longer counts, 0.99 of that does.
  c.db.FLocation.Longitude = static_cast<float>(flight.TakeOff().lo) + span;
  EXPECT_FALSE(c.db.IsContestFlight(flight)) << "exactly 0.4 degrees east";
  c.db.FLocation.Longitude = flight.TakeOff().lo + span * 0.99;
  EXPECT_TRUE(c.db.IsContestFlight(flight));
  // The day moves to eight days before the flight's date, with no altitude or QNH.
  c.club->GetDay(0)->AssignStored(TContestDay::dsPreliminary, flown - 8, -16384, -16384, -1);
  EXPECT_FALSE(c.db.IsContestFlight(flight));
}

TEST(CompetitionObject, RecordsByIdAndDigests) {
  TRPAircraftTypes types;
  auto first = std::make_unique<TRPAircraft>();
  first->AircraftType = QStringLiteral("Club");
  // AddIfNew adds only under a free id; a second record under id 3 is refused and the first kept.
  EXPECT_TRUE(AddIfNew(types, first, 3));
  auto second = std::make_unique<TRPAircraft>();
  second->AircraftType = QStringLiteral("Open");
  EXPECT_FALSE(AddIfNew(types, second, 3));
  EXPECT_EQ(types.at(3)->AircraftType, QStringLiteral("Club"));
  // FindOrCreateById makes an empty record for an id not yet present.
  EXPECT_EQ(FindOrCreateById(types, 4)->AircraftType, QString());
  // Each byte becomes two upper-case hex digits: 16 bytes give 32 characters, and 0xAB gives "AB".
  EXPECT_EQ(DigestToHex(QByteArray(16, '\0')), QString(32, QLatin1Char('0')));
  EXPECT_TRUE(DigestToHex(QByteArray(16, '\xAB')).startsWith(QStringLiteral("AB")));
}

}  // namespace
