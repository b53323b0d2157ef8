// The scoring service's words, dates and times, JSON escaping, file kinds,
// hashes, the folders of downloaded competitions and time-zone offsets.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>

#include "binding/json_arrays.h"
#include "binding/sqlite_database.h"
#include "binding/sqlite_key_values.h"
#include "competition/contest.h"
#include "competition/data_utils.h"
#include "competition/file_kinds.h"
#include "competition/rp_db_util.h"
#include "competition/rp_diff.h"
#include "competition/service_words.h"
#include "competition_fixture.h"
#include "core/app_paths.h"

namespace {

constexpr double July24 = 44401;  // 2021-07-24

QString Str(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

TEST(ServiceValues, OneTable) {
  const struct {
    const char* what;
    std::function<QString()> actual;
    QString expected;
  } rows[] = {
      {"OFFICIAL", []() -> QString { return QString::number(TextToDayStatus("OFFICIAL")); }, QStringLiteral("3")},
      {"final", []() -> QString { return QString::number(TextToDayStatus("final")); }, QStringLiteral("1")},
      {"task type 0 and 12", []() -> QString { return Str(TaskTypeToText(0) + "," + TaskTypeToText(12)); },
       QStringLiteral("unknown,unknown")},
      {"empty zone type", []() -> QString { return QString::number(TextToOzType("")); }, QStringLiteral("5")},
      {"LANDING", []() -> QString { return QString::number(TextToPointType("LANDING")); }, QStringLiteral("6")},
      {"point type 3", []() -> QString { return Str(PointTypeToText(3)); }, QStringLiteral("point")},
      {"category 7 and paraglider",
       []() -> QString { return Str(CategoryToText(7)) + QLatin1Char('|') + QString::number(TextToCategory("Paraglider")); },
       QStringLiteral("|3")},
      {"live tracking", []() -> QString { return Str(LiveTrackingToText(9)) + QString::number(TextToLiveTracking("OGN")); },
       QStringLiteral("none1")},
      {"integrity", []() -> QString { return Str(IntegrityToText(3)) + QString::number(TextToIntegrity("bogus")); },
       QStringLiteral("not_approved0")},
      {"day status 6", []() -> QString { return Str(DayStatusToText(6)) + Str(DayStatusToText(0)); }, QStringLiteral("cancelled")},
      {"TimeToDaySeconds(45000.75)", []() -> QString { return QString::number(TimeToDaySeconds(45000.75), 'f', 1); },
       QStringLiteral("64800.0")},
      {"TimeToDaySeconds(no value)", []() -> QString { return QString::number(TimeToDaySeconds(-16384)); }, QStringLiteral("-1")},
      {"DaySecondsToTime(45000, -1)", []() -> QString { return QString::number(DaySecondsToTime(45000, -1)); },
       QStringLiteral("-16384")},
      {"DaySecondsToTime(45000, 43200)", []() -> QString { return QString::number(DaySecondsToTime(45000, 43200)); },
       QStringLiteral("45000.5")},
      {"dates", []() -> QString { return Str(FormatServiceDateTime(44401.75 + 0.4 / 86400) + "|" + FormatServiceDate(-16384)); },
       QStringLiteral("2021-07-24 18:00:00|1855-02-20")},
      {"tab and e acute", []() -> QString { return Str(EscapeJsonText(QStringLiteral("\t\u00E9"))); },
       QStringLiteral("\\t\\u00E9")},
      {"solidus, quote, backslash, controls",
       []() -> QString { return Str(EscapeJsonText(QStringLiteral("/\"\\\b\f\n\r") + QChar(1) + QChar(11) + QChar(127))); },
       QStringLiteral("\\/\\\"\\\\\\b\\f\\n\\r\\u0001\\u000B\x7F")},
      {"U+1F600", []() -> QString { return Str(EscapeJsonText(QString::fromUcs4(U"\U0001F600"))); },
       QStringLiteral("\\uD83D\\uDE00")},
      {"kind 3 of alps.qzb", []() -> QString { return FileNameForKind(QStringLiteral("/data/alps.qzb"), 3); },
       QStringLiteral("alps_openair.txt")},
      {"kind 5 of alps.qzp", []() -> QString { return FileNameForKind(QStringLiteral("alps.qzp"), 5); },
       QStringLiteral("alps_lxnavigation.da4")},
      {"kind 2 of a Windows path", []() -> QString { return FileNameForKind(QStringLiteral("C:\\data\\alps_openair.txt"), 2); },
       QStringLiteral("alps_openair.qzb")},
      {"kind 4 of alps.txt", []() -> QString { return FileNameForKind(QStringLiteral("alps.txt"), 4); },
       QStringLiteral("alps.qzp")},
      {"kind 12", []() -> QString { return FileNameForKind(QStringLiteral("alps.txt"), 12); }, QString()},
      {"id file name", []() -> QString { return IdFileName(4, 5123); }, QStringLiteral("5123.qzp")},
      {"kind table",
       []() -> QString {
         return FileKindMimeType(7) + QLatin1Char('|') + FileKindExtension(10) + QLatin1Char('|') +
                FileKindSubfolder(2) + QLatin1Char('|') + QString::number(FileKindOfMimeType("AIRSPACE/QZB")) +
                QString::number(FileKindOfMimeType("image/png")) + QLatin1Char('|') +
                QString::number(FileKindToWpFileKind(10)) + QString::number(FileKindToWpFileKind(3));
       },
       QStringLiteral("waypoint/dat_cambridge|.dat|airspace|20|130")},
      {"airspace and waypoint kinds",
       []() -> QString {
         QString s;
         for (int k = 1; k <= 12; ++k) s += QString::number(IsAirspaceFileKind(k)) + QString::number(IsWaypointFileKind(k));
         return s;
       },
       QStringLiteral("001010010101010101010100")},
      {"test competition path",
       []() -> QString { return QDir(GetMyCompetitionsDir()).relativeFilePath(ContestContainerPath("Nationals 2024", true)); },
       QStringLiteral("Test - Nationals 2024/Test - Nationals 2024.qzcx")},
      {"Berlin in summer", []() -> QString { return QString::number(GetTimeZoneOffset(QStringLiteral("Europe/Berlin"), July24)); },
       QStringLiteral("2")},
      {"Berlin in winter", []() -> QString { return QString::number(GetTimeZoneOffset(QStringLiteral("Europe/Berlin"), 44197)); },
       QStringLiteral("1")},
      {"an unknown zone", []() -> QString { return QString::number(GetTimeZoneOffset(QStringLiteral("Mars/Olympus"), July24)); },
       QStringLiteral("0")},
      {"a name leaving the zone folder",
       []() -> QString { return QString::number(GetTimeZoneOffsetSec(QStringLiteral("../../Europe/Berlin"), July24)); },
       QStringLiteral("0")},
      {"Kolkata", []() -> QString { return QString::number(GetTimeZoneOffset(QStringLiteral("Asia/Kolkata"), July24)); },
       QStringLiteral("6")},
      {"Kolkata seconds",
       []() -> QString { return QString::number(GetTimeZoneOffsetSec(QStringLiteral("Asia/Kolkata"), July24)); },
       QStringLiteral("19800")},
      {"Adelaide rounds to even",
       []() -> QString { return QString::number(GetTimeZoneOffset(QStringLiteral("Australia/Adelaide"), July24)); },
       QStringLiteral("10")},
      {"coalescing",
       []() -> QString {
         return QString::number(TRPDBUtil::CoalesceDouble(-16384, 1.5)) + QLatin1Char('|') +
                QString::number(TRPDBUtil::CoalesceInt(7, 1)) + QLatin1Char('|') +
                TRPDBUtil::CoalesceText(QString(), QStringLiteral("d"));
       },
       QStringLiteral("1.5|7|d")},
      {"hash of a text in Windows-1252",
       []() -> QString { return HashOfText(QStringLiteral("\u00E9")) == HashOfBytes(QByteArray("\xE9")) ? "same" : "differs"; },
       QStringLiteral("same")},
      {"hash of nothing", []() -> QString { return HashOfStream(nullptr) + HashOfFile(QStringLiteral("/no/such/file")); },
       QString()},
      {"hash of abc", []() -> QString { return HashOfBytes("abc"); }, QStringLiteral("ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0")},
  };
  for (const auto& row : rows) EXPECT_EQ(row.actual(), row.expected) << row.what;
}

TEST(ServiceValues, CompetitionFoldersStayOneBelowAndNeverCollide) {
  const QString root = GetMyCompetitionsDir();
  const QString names[] = {QStringLiteral("a/b"),
                           QStringLiteral("a\\b"),
                           QStringLiteral("a-b"),
                           QStringLiteral("a:b"),
                           QStringLiteral(".."),
                           QStringLiteral("."),
                           QStringLiteral(".hidden"),
                           QStringLiteral("../../etc"),
                           QStringLiteral("ctl\x01\x1f\nx"),
                           QString(300, QLatin1Char('n')),
                           QString(299, QLatin1Char('n')) + QStringLiteral("m"),
                           QString(150, QChar(0x00E9)),
                           QString(),
                           QStringLiteral("Club Open")};
  QSet<QString> folders;
  for (const QString& name : names) {
    for (bool test : {false, true}) {
      SCOPED_TRACE(name.left(20).toStdString());
      const QString path = ContestContainerPath(name, test);
      const QString folder = ContestFolderName(name, test);
      EXPECT_EQ(path, root + QLatin1Char('/') + folder + QLatin1Char('/') + folder + QStringLiteral(".qzcx"));
      EXPECT_TRUE(IsPlainFileName(folder));
      EXPECT_FALSE(folder.startsWith(QLatin1Char('.')));
      EXPECT_LE((folder + QStringLiteral(".qzcx")).toUtf8().size(), 255);
      EXPECT_EQ(QDir::cleanPath(path), path);
      EXPECT_FALSE(folders.contains(folder)) << folder.toStdString();
      folders.insert(folder);
    }
  }
  EXPECT_EQ(ContestFolderName(QStringLiteral("Club Open"), false), QStringLiteral("Club Open"));
}

TEST(ServiceValues, DateColumnsThroughTheDatabase) {
  QTemporaryDir dir;
  TCSQLiteDatabase db(1);
  ASSERT_TRUE(db.LoadFromFile(dir.filePath(QStringLiteral("t.db"))));
  QString errors;
  ASSERT_TRUE(db.Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, d DATE, dt DATETIME, bad TEXT)"),
                         errors));
  const struct {
    double date, dateTime;
  } rows[] = {{0, 0}, {July24, July24 + 0.75}};
  for (const auto& r : rows) {
    TCSQLiteKeyValuePairList values;
    AddDateColumn(values, QStringLiteral("d"), r.date);
    AddDateTimeColumn(values, QStringLiteral("dt"), r.dateTime);
    values.AddString(QStringLiteral("bad"), QStringLiteral("yesterday"));
    int64_t id = 0;
    ASSERT_TRUE(db.Insert(QStringLiteral("t"), &values, QStringLiteral("id"), id, errors)) << errors.toStdString();
  }
  ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO t (id) VALUES (3)"), errors));
  auto read = db.Query(QStringLiteral("SELECT d, dt, bad FROM t ORDER BY id"), errors);
  ASSERT_NE(read, nullptr);
  read->SetOwnCObjPtr(true);
  ASSERT_TRUE(read->Execute());
  // Row 3 holds NULL everywhere; "yesterday" does not parse.
  const double expected[][3] = {{-16384, -16384, 0}, {July24, July24 + 0.75, 0}, {-16384, -16384, -16384}};
  for (const auto& e : expected) {
    ASSERT_TRUE(read->HasData());
    EXPECT_EQ(ReadDateColumn(*read, QStringLiteral("d")), e[0]);
    EXPECT_EQ(ReadDateTimeColumn(*read, QStringLiteral("dt")), e[1]);
    EXPECT_EQ(ReadDateColumn(*read, QStringLiteral("bad")), e[2]);
    read->Next();
  }
}

TEST(ServiceValues, FileDifferencesDescribeWhatTheServiceLacks) {
  TModelScope scope;
  TRPDB db;
  db.FFileName = QStringLiteral("/c/alps.qzcx");
  auto* contest = new TContest(&db);
  contest->AddContestant(MakeContestant(QStringLiteral("Ann"), QStringLiteral("Birch")));
  TContestDay* day = contest->NewDay();
  day->AssignStored(TContestDay::dsPreliminary, July24, -16384, -16384, -1);
  day->Header.Id = 77;
  day->GetEntry(0)->Header.Id = 501;
  day->GetEntry(0)->SetFlightFile(QStringLiteral("17O/17O_AB.igc"));

  TCJsonArray array;
  const std::pair<int64_t, int32_t> records[] = {{77, 0}, {501, 1}, {12, 4}};
  for (const auto& [id, kind] : records) {
    TCJCompFileDiff record;
    record.SetID(id);
    record.Set_Type(kind);
    array.AddCompFileDiff(record);
  }
  TRPDiff diff;
  diff.Add(1, 1);
  diff.LoadFromJson(nullptr);
  EXPECT_EQ(diff.Count(), 1) << "no array changes nothing";
  diff.LoadFromJson(&array);
  ASSERT_EQ(diff.Count(), 3);
  EXPECT_TRUE(diff.Contains(4, 12));
  EXPECT_FALSE(diff.Contains(2, 12));
  EXPECT_TRUE(diff.HasWaypointFiles());
  EXPECT_FALSE(diff.HasAirspaceFiles());
  QString text;
  diff.Describe(*contest, text);
  EXPECT_EQ(text, QStringLiteral("image name \"17O_alps_tsk.jpg\" from day 1 (ID 77)\r\n"
                                 "flight name \"17O/17O_AB.igc\" from day 1 (ID 77) contestant Ann Birch "
                                 "(entry ID 501)\r\n"));
}

TEST(ServiceValues, FileRecordsAreFoundOrMade) {
  TModelScope scope;
  TRPFiles files;
  auto stored = std::make_unique<TRPFile>();
  stored->Header = {40, 2, 100, 100};
  stored->SourceFileId = 9;
  stored->Format = QStringLiteral("waypoint/qzp");
  files[40] = std::move(stored);
  bool isNew = true;
  std::unique_ptr<TRPFile> made;
  TRPFile* found = FindOrAddFile(QStringLiteral("WAYPOINT/QZP"), files, isNew, -1, 9, made);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(found, files[40].get());
  EXPECT_EQ(found->Header.Revision, 3);
  EXPECT_EQ(found->Header.Created, 100);
  EXPECT_GT(found->Header.Modified, 100);
  EXPECT_EQ(made, nullptr);

  TRPFile* fresh = FindOrAddFile(QStringLiteral("waypoint/qzp"), files, isNew, -2, 10, made);
  EXPECT_TRUE(isNew);
  ASSERT_EQ(fresh, made.get());
  EXPECT_EQ(fresh->Header.Id, -2);
  EXPECT_EQ(fresh->Header.Revision, 1);
  EXPECT_EQ(fresh->SourceFileId, 10);
  EXPECT_EQ(files.size(), 1u) << "the caller adds it";
}

TEST(ServiceValues, QzbToOpenAirNeedsQzbData) {
  std::unique_ptr<QBuffer> text;
  EXPECT_FALSE(QzbToOpenAirStream(QByteArray(), text));
  EXPECT_FALSE(QzbToOpenAirStream(QByteArray("AC R\r\nAN not a qzb file\r\n"), text));
  EXPECT_EQ(text, nullptr);
  QFile qzb(QStringLiteral(VOLANTIS_SOURCE_DIR "/tests/data/qzb/openair.qzb"));
  ASSERT_TRUE(qzb.open(QIODevice::ReadOnly));
  ASSERT_TRUE(QzbToOpenAirStream(qzb.readAll(), text));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->pos(), 0);
  EXPECT_TRUE(text->data().contains("AC ")) << text->data().left(200).toStdString();
}

}  // namespace
