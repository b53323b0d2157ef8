// Every writer of a user's file against a full disk, a read-only folder and a
// temporary file that vanishes before it is renamed into place: the old file
// stays byte for byte, the error reaches the caller as the layer reports it
// (an exception with a message, or false with the library's error text), and
// nothing half-written is left in the folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>

#include "binding/sqlite_database.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/image_utils.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "flights/flight_loader.h"
#include "flights/polar.h"
#include "flights/wind.h"
#include "planning/declared_task.h"
#include "planning/flight_export.h"
#include "planning/gpx_stream.h"
#include "planning/qzp_json.h"
#include "planning/wp_container.h"
#include "planning/wp_file_hooks.h"
#include "../core/data_root.h"
#include "../flights/igc_test_support.h"
#include "wp_fixtures.h"
#include "write_faults.h"

using namespace wp_test;
using write_faults::TFault;

namespace {

// Writes the file; returns the error the caller sees, empty on success.
using TWriter = std::function<QString(const QString& path)>;

QString Caught(const std::function<void()>& write) {
  try {
    write();
  } catch (const EAppError& e) {
    return e.Message().isEmpty() ? QStringLiteral("<exception without message>") : e.Message();
  }
  return QString();
}

QString SaveIgc(const QString& path) {
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  for (const char* l : {"AXXXABC recorder", "HFDTE150719", "HFPLTPILOTINCHARGE:Max Muster",
                        "B1200004612345N01412345EA0050000520", "B1200044612400N01412500EA0051000530"})
    flight.Lines().append(QString::fromLatin1(l));
  flight.ParseIgc(ffNoRecalc);
  return Caught([&] { flight.SaveToFile(path); });
}

void FillWaypoints(TWpFile& f) {
  Add(f.wps, QStringLiteral("Alpha"), 46.2, 14.2);
  Add(f.wps, QStringLiteral("Bravo"), -12.5, -70.25);
}

QString SaveQzp(const QString& path) {
  TWpFile f;
  FillWaypoints(f);
  return Caught([&] { f.wps.SaveQzp(path); });
}

QString SaveQzpAnsi(const QString& path) {
  TWpFile f;
  FillWaypoints(f);
  return Caught([&] { f.wps.SaveQzpAnsi(path); });
}

QString SaveQzpx(const QString& path) {
  TWpFile f;
  FillWaypoints(f);
  return Caught([&] { f.wps.SaveQzpx(path); });
}

// A waypoint format through the save dispatch, routes included.
TWriter SaveFormat(int code) {
  return [code](const QString& path) {
    TWpFile f;
    FillWaypoints(f);
    AddRoute(f, QStringLiteral("R"), {"", "Alpha", "Bravo", "Alpha", ""});
    return Caught([&] { f.wps.SaveToFile(path, code, true, false); });
  };
}

QString SaveQzpJson(const QString& path) {
  TWpFile f;
  FillWaypoints(f);
  return TQzpJSON::SaveToFile(f.wps, path) ? QString() : QStringLiteral("<false>");
}

QString SaveGpxIgc(const QString& path) {
  // The copy is named after the track file: "<name>.gpx" + ".igc".
  return Caught([&] { SaveGpxIgcCopy(path.left(path.size() - 4), {"AGPXUNKNOWN", "B1200004630000N01515000EA0050000500"}); });
}

QString SavePolars(const QString& path) {
  TPolarList list;
  list.LoadBuiltIn();
  return Caught([&] { list.SaveToFile(path); });
}

QString SaveWind(const QString& path) {
  TWindContainer store;
  auto w = std::make_unique<TWindItem>();
  w->Lat = 0.8f;
  w->Lon = 0.2f;
  w->Alt = 1200;
  w->Time = 43250.5;
  w->Wx = 3;
  w->Wy = -1;
  w->Kind = 1;
  store.AddMerged(std::move(w));
  return Caught([&] { store.SaveToFile(path); });
}

// The library's copy of a database: false and its error text.
QString CopySqlite(const QString& path) {
  static QTemporaryDir source;
  TCSQLiteDatabase db(1);  // errors recorded
  if (!db.LoadFromFile(source.filePath(QStringLiteral("source.db")))) return QStringLiteral("<no source>");
  QString errors;
  db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (v VARCHAR)"), errors);
  db.Execute(QStringLiteral("INSERT INTO t VALUES ('a value long enough to need a page')"), errors);
  if (db.CopyToFile(path)) return QString();
  const QString error = db.GetLastError();
  return error.isEmpty() ? QStringLiteral("<false without error text>") : error;
}

QString SaveSettings(const QString& path) {
  QSettings store(path, QSettings::IniFormat);
  TSetting settings(store, nullptr);
  settings.HelpFile = QStringLiteral("a help file name that makes the text longer");
  return Caught([&] { settings.Save(); });
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(WriteFailures, OldFileStaysAndTheErrorIsReported) {
  const struct {
    const char* writer;
    const char* file;
    TWriter write;
  } writers[] = {
      {"IGC save", "flight.igc", SaveIgc},
      {"waypoint file", "points.qzp", SaveQzp},
      {"waypoint file in Windows-1252", "ansi.qzp", SaveQzpAnsi},
      {"zipped waypoint file", "points.qzpx", SaveQzpx},
      {"DA4 file", "points.da4", SaveFormat(2)},
      {"LX400 file", "points.att", SaveFormat(3)},
      {"LX4000 file", "points.att", SaveFormat(4)},
      {"LX4000 V6 file", "points.att", SaveFormat(5)},
      {"Cambridge file", "points.dat", SaveFormat(6)},
      {"Zander file", "points.wpz", SaveFormat(7)},
      {"VolksLogger file", "points.dbt", SaveFormat(8)},
      {"ILEC file", "points.ndb", SaveFormat(9)},
      {"Cenfis file", "points.cdb", SaveFormat(10)},
      {"Westerboer file", "points.wht", SaveFormat(11)},
      {"Print Technik file", "points.grw", SaveFormat(12)},
      {"WinPilot file", "points.dat", SaveFormat(13)},
      {"GPX file", "points.gpx", SaveFormat(14)},
      {"JSON waypoint file", "points.json", SaveQzpJson},
      {"GPX track copy", "track.gpx.igc", SaveGpxIgc},
      {"wind store", "winds.qzw", SaveWind},
      {"polar file", "Volantis.plr", SavePolars},
      {"SQLite copy", "copy.db", CopySqlite},
      {"settings", "settings.conf", SaveSettings},
  };
  const struct {
    const char* name;
    TFault fault;
  } faults[] = {
      {"full disk", TFault::DiskFull},
      {"read-only folder", TFault::ReadOnlyFolder},
      {"temporary file vanished", TFault::VanishBeforeRename},
  };
  // Readable as settings too, so that the store has no reason to refuse it.
  const QByteArray old = "[Old]\r\nvalue=old content, which no failed write may touch\r\n";
  for (const auto& w : writers) {
    // Without a fault the writer replaces the file: the rows below test a write that happens.
    {
      QTemporaryDir dir;
      const QString path = dir.filePath(QLatin1String(w.file));
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(old);
      f.close();
      EXPECT_EQ(w.write(path), QString()) << w.writer;
      EXPECT_NE(Read(path), old) << w.writer;
    }
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(w.writer) + ", " + fault.name);
      QTemporaryDir dir;
      const QString path = dir.filePath(QLatin1String(w.file));
      {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
      }
      QString error;
      {
        write_faults::TScope armed(fault.fault, dir.path().toStdString());
        error = w.write(path);
      }
      EXPECT_FALSE(error.isEmpty());
      EXPECT_EQ(Read(path), old);
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{QLatin1String(w.file)});
    }
  }
}

// The photos an .igcx brings are files of the user's too: one that cannot be
// stored stops the load with the reason instead of leaving photo lines that
// name missing files.
TEST(WriteFailures, IgcxPhotoThatCannotBeStoredIsReported) {
  TTestDataRoot root;
  const QString pics = GetPicsDir();
  ASSERT_TRUE(QDir().mkpath(pics));
  const TZipEntryList photos = {{"Pics/stored.jpg", "photo bytes"}};
  const TZipEntryList flight = {{"f.igc", "AXXX\r\nLQZ::P120000stored.jpg\r\nB1200004630000N01515000EA0050000500\r\n"}};
  const QByteArray igcx = ZipListToStream(photos) + ZipListToStream(flight);
  QFile::remove(pics + QStringLiteral("/stored.jpg"));
  for (TFault fault : {TFault::DiskFull, TFault::ReadOnlyFolder, TFault::VanishBeforeRename}) {
    TIgcStringList lines;
    QString error;
    {
      write_faults::TScope armed(fault, pics.toStdString());
      error = Caught([&] { LoadFlightFromIgcxData(lines, igcx, QStringLiteral("f.igcx")); });
    }
    EXPECT_TRUE(error.contains(QStringLiteral("stored.jpg"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(pics + QStringLiteral("/stored.jpg")));
  }
  TIgcStringList lines;
  LoadFlightFromIgcxData(lines, igcx, QStringLiteral("f.igcx"));
  EXPECT_EQ(Read(pics + QStringLiteral("/stored.jpg")), "photo bytes");
  QFile::remove(pics + QStringLiteral("/stored.jpg"));
}

}  // namespace

// The flight's KML, KMZ and fix-table exports raise and leave the old files.
TEST(WriteFailures, FlightExportsLeaveTheOldFiles) {
  auto flight = flight_test::MakeFlight(flight_test::GliderFlight());
  flight->SetDeclaredTask(std::make_unique<TDeclaredTask>());
  flight->ParseIgc({ffBoundsWind, ffMaxGain});
  for (const TFault fault : {TFault::DiskFull, TFault::ReadOnlyFolder}) {
    QTemporaryDir dir;
    for (const char* name : {"old.csv", "old.kml", "old.kmz"}) {
      QFile f(dir.filePath(QLatin1String(name)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("old");
    }
    {
      write_faults::TScope armed(fault, dir.path().toStdString());
      EXPECT_THROW(ExportFixTable(*flight, dir.filePath(QStringLiteral("old.csv"))), EAppError);
      EXPECT_THROW(ExportKml(*flight, dir.filePath(QStringLiteral("old")), QStringLiteral(".kml"), false, {}), EAppError);
      EXPECT_THROW(ExportKml(*flight, dir.filePath(QStringLiteral("old")), QStringLiteral(".kmz"), true, {}), EAppError);
    }
    for (const char* name : {"old.csv", "old.kml", "old.kmz"})
      EXPECT_EQ(Read(dir.filePath(QLatin1String(name))), "old") << name;
  }
}
