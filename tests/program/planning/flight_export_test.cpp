// KML, KMZ and fix-table exports of a flight: the document is well formed,
// its folders, styles, colours and numbers are as the viewers expect (a full
// disk is in write_failure_test.cpp, the one file of this folder that injects
// write faults).
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <set>

#include "../flights/igc_test_support.h"
#include "core/app_error.h"
#include "core/color_symbols.h"
#include "core/image_utils.h"
#include "planning/flight_export.h"
#include "planning/airspace_container.h"
#include "planning/declared_task.h"

using flight_test::Deg;

namespace {

// Reads the whole file as UTF-8 and returns an empty string when it cannot be opened, so a later
// non-empty check also catches an export that wrote no file.
QString Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A flight with a three-point task and a short log when no shared flight is there.
std::unique_ptr<TFlight> TaskFlight(bool shortTask) {
  auto flight = flight_test::MakeFlight(flight_test::GliderFlight());
  auto declared = std::make_unique<TDeclaredTask>();
  TDeclaredTask& d = *declared;
  // The declared task is moved into the flight before ParseIgc, and d still refers to that same
  // object, which the flight now owns, so the points added below change the flight's own task.
  flight->SetDeclaredTask(std::move(declared));
  flight->ParseIgc({ffBoundsWind, ffMaxGain});
  TTask& task = d.Task();
  task.AddNewPoint("Start", 46.5 * Deg, 15.05 * Deg);
  task.AddNewPoint("Turn", 46.6 * Deg, 15.1 * Deg);
  task.AddNewPoint("Finish", 46.5 * Deg, 15.0 * Deg);
  // Short must be set before Recalc and EvaluateFlight so that the evaluation sees it; the
  // fix-table test uses it to switch the extra d2ess column on and off.
  task.Setting.Short = shortTask;
  task.Recalc(d.Context().Task);
  task.EvaluateFlight(flight.get(), true, d.Context());
  return flight;
}

// Each test gets a fresh temporary directory. FStore is an INI file inside it, and its initializer
// uses FDir, which works only because FDir is declared first and so is constructed first.
class FlightExport : public ::testing::Test {
 protected:
  QTemporaryDir FDir;
  QSettings FStore{FDir.filePath("store.ini"), QSettings::IniFormat};
};

}  // namespace

TEST_F(FlightExport, LineStyleFoldersStylesAndColours) {
  auto flight = TaskFlight(false);
  TAirspaceContainer airspace(&FStore);
  auto item = std::make_unique<TAirspaceItem>();
  item->Name = "Box & Co";
  item->AsClass = 4;  // class D: shown by the default filter
  // A square of half-side h around 46.5°N 15.0°E, in radians as floats, with each point given as
  // {longitude, latitude}.
  const float la = 46.5f * float(Deg), lo = 15.0f * float(Deg), h = 0.05f * float(Deg);
  item->Points = {{lo - h, la - h}, {lo + h, la - h}, {lo + h, la + h}, {lo - h, la + h}};
  item->Lower = 300;
  item->Upper = 2000;
  airspace.AddItem(std::move(item));
  TKmlExportOptions options;
  options.Airspaces = &airspace;
  std::vector<std::pair<int, QString>> progress;
  // Records every (percent, text) call so the first and last progress messages can be checked
  // below.
  options.Progress = [&progress](int p, const QString& t) { progress.emplace_back(p, t); };
  const QString base = FDir.filePath("flight");
  // Passing false as the fourth argument selects line style, which writes one folder per
  // colouring; true gives the gx:Track export tested next.
  ExportKml(*flight, base, ".kml", false, options);
  const QString kml = Read(base + ".kml");
  ASSERT_FALSE(kml.isEmpty());

  // Colouring folders in order, then the fixed colour; only altitude visible.
  qsizetype at = -1;
  // at starts at -1 and must grow, so the folders have to appear in the same order as
  // KmlColorings. Then the first visibility tag after each folder's opening must be the expected
  // one: 1 for code 2 (altitude) and 0 for the rest.
  for (const TKmlColoring& c : KmlColorings()) {
    const QString open = QString("<Folder id=\"%1\">").arg(c.Title);
    const qsizetype pos = kml.indexOf(open);
    ASSERT_GT(pos, at) << c.Title;
    at = pos;
    const QString visible = QString("<visibility>%1</visibility>").arg(c.Code == 2 ? 1 : 0);
    EXPECT_EQ(kml.indexOf("<visibility>", pos), kml.indexOf(visible, pos)) << c.Title;
  }
  // The fixed-colour folder comes after the last colouring folder, and it and the Playback entry
  // are each written once.
  EXPECT_GT(kml.indexOf("<Folder id=\"Fixed color\">"), at);
  EXPECT_EQ(kml.count("<Folder id=\"Fixed color\">"), 1);
  EXPECT_EQ(kml.count("<name>Playback</name>"), 1);
  EXPECT_LT(kml.indexOf("<Folder id=\"Task\">"), kml.indexOf("<Folder id=\"Flights\">"));
  EXPECT_GT(kml.indexOf("<Folder id=\"AirspacesFolder\">"), kml.indexOf("<Folder id=\"Flights\">"));
  // The airspace name's ampersand has to be escaped as &amp;, or the document would not be
  // well-formed XML.
  EXPECT_TRUE(kml.contains("<name>Box &amp; Co</name>"));
  EXPECT_TRUE(kml.contains("<name>Zone3</name>"));
  EXPECT_TRUE(kml.contains("Created with Volantis"));

  // One style per distinct colour, the fixed colour 255 among them.
  std::set<uint32_t> colours{255};
  // The set starts with 255 so the fixed colour is counted even if no fix gets it, and duplicates
  // collapse. Style ids are "ff" plus ColorToKmlHex, so 255 gives "0000ff" and then the id
  // ff0000ff. The transparent style 00000000 does not match the "ff" prefix and is not counted.
  for (const TKmlColoring& c : KmlColorings())
    for (const TFix& f : flight->Fixes()) colours.insert(KmlFixColor(*flight, c.Code, f, 1800));
  EXPECT_EQ(static_cast<size_t>(kml.count("<Style id=\"ff")), colours.size());
  EXPECT_TRUE(kml.contains("<Style id=\"ff0000ff\">"));
  EXPECT_TRUE(kml.contains("<color>ff0000ff</color>"));

  // Altitude: the lowest value at hue 0, the highest at 2/3.
  EXPECT_EQ(KmlFixColor(*flight, 2, flight->MinFix(), 1800), HueToColor(0));
  EXPECT_EQ(KmlFixColor(*flight, 2, flight->MaxFix(), 1800), HueToColor(2.0 / 3));
  EXPECT_EQ(KmlFixColor(*flight, 5, flight->MinFix(), 1800), HueToColor(2.0 / 3));

  ASSERT_FALSE(progress.empty());
  // The first call reports 0 with the saving message, and the last call resets to 0 with an empty
  // text.
  EXPECT_EQ(progress.front(), std::make_pair(0, QString("Saving to KML file")));
  EXPECT_EQ(progress.back(), std::make_pair(0, QString()));

  // Runs only if xmllint is on the PATH. --noout parses without printing, and exit code 0 means
  // the file is well formed.
  if (const QString xmllint = QStandardPaths::findExecutable("xmllint"); !xmllint.isEmpty()) {
    EXPECT_EQ(QProcess::execute(xmllint, {"--noout", base + ".kml"}), 0);
  }
}

TEST_F(FlightExport, TrackStyleStartsWithTheTransparentWholeTrack) {
  auto flight = TaskFlight(false);
  const QString base = FDir.filePath("track");
  ExportKml(*flight, base, ".kml", true, {});
  const QString kml = Read(base + ".kml");
  EXPECT_TRUE(kml.contains("xmlns:gx=\"http://www.google.com/kml/ext/2.2\""));
  const qsizetype first = kml.indexOf("<Placemark");
  // The first placemark is track0 and uses the transparent style, which is the 00000000 id written
  // by AddEmptyLineStyle. More than one gx:Track must follow it, with UTC timestamps that carry
  // .000 milliseconds.
  EXPECT_EQ(first, kml.indexOf("<Placemark id=\"track0\">"));
  EXPECT_EQ(kml.indexOf("<styleUrl>", first), kml.indexOf("<styleUrl>#00000000</styleUrl>", first));
  EXPECT_GT(kml.count("<gx:Track>"), 1);
  EXPECT_TRUE(kml.contains(QRegularExpression("<when>\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.000Z</when>")));
  if (const QString xmllint = QStandardPaths::findExecutable("xmllint"); !xmllint.isEmpty()) {
    EXPECT_EQ(QProcess::execute(xmllint, {"--noout", base + ".kml"}), 0);
  }
}

TEST_F(FlightExport, KmzHoldsOnlyTheKmlEntryAndNumbersUseDotsUnderAGermanLocale) {
  // The old name is copied into a std::string because the pointer setlocale returns can be
  // overwritten by the next call. Both the C and Qt locales are switched to German, where the
  // decimal separator is a comma. Both are restored right after the export, before any assertion
  // can return early.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto flight = TaskFlight(false);
  const QString base = FDir.filePath("packed");
  ExportKml(*flight, base, ".kmz", false, {});
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_NUMERIC, old.c_str());
  // A .kmz export leaves no .kml beside it; the KML exists only as the archive entry named after
  // the base name.
  EXPECT_FALSE(QFile::exists(base + ".kml"));
  QFile zip(base + ".kmz");
  ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
  const TZipEntryList entries = UnzipStreamToList(zip.readAll());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "packed.kml");
  const QString kml = QString::fromUtf8(entries[0].Data);
  // Coordinate lines are a newline, twelve spaces, then lon,lat,alt with five decimals for the
  // angles, and each ends in a carriage return. The next check rejects a comma between a digit and
  // five more digits, which is what a German decimal separator would produce.
  EXPECT_TRUE(kml.contains(QRegularExpression("\\n {12}15\\.\\d{5},46\\.\\d{5},\\d+(\\.\\d+)?\\r")));
  EXPECT_FALSE(kml.contains(QRegularExpression("\\d,\\d{5},")));
}

TEST_F(FlightExport, KmzTakesTheFlightsPhotosAndTheIcon) {
  // A photo source that returns a fixed list of paths. The file holds just the bytes "jpeg", so
  // this checks packing only, not image decoding.
  struct TPhotos : IFlightPhotos {
    QStringList Paths;
    QStringList FilePaths() const override { return Paths; }
  };
  auto flight = TaskFlight(false);
  auto photos = std::make_unique<TPhotos>();
  QFile photo(FDir.filePath("shot.jpg"));
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.write("jpeg");
  photo.close();
  photos->Paths << photo.fileName();
  flight->SetPhotos(std::move(photos));
  TKmlExportOptions options;
  options.PhotoIcon = QImage(4, 4, QImage::Format_ARGB32);
  options.PhotoIcon.fill(Qt::blue);
  options.LogoLink = "http://example.invalid/logo.png";
  const QString base = FDir.filePath("photos");
  ExportKml(*flight, base, ".kmz", false, options);
  QFile zip(base + ".kmz");
  ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
  const TZipEntryList entries = UnzipStreamToList(zip.readAll());
  // Entry order is the KML, then each photo under its file name, then the icon as photoicon.png.
  // The logo link ends up as an href inside the KML.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].Name, "shot.jpg");
  EXPECT_EQ(entries[2].Name, "photoicon.png");
  EXPECT_TRUE(QString::fromUtf8(entries[0].Data).contains("<href>http://example.invalid/logo.png</href>"));
}

TEST_F(FlightExport, FixTableHasD2essOnlyForShortTasks) {
  for (const bool shortTask : {false, true}) {
    auto flight = TaskFlight(shortTask);
    const QString path = FDir.filePath(shortTask ? "short.csv" : "plain.csv");
    ExportFixTable(*flight, path);
    // Lines end in CRLF. There is one header line plus one line per fix, so the count is Count() +
    // 1.
    const QStringList lines = Read(path).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), flight->Count() + 1);
    EXPECT_EQ(lines[0], shortTask ? "idx,time,lon,lat,dot,d2ess" : "idx,time,lon,lat,dot");
    const QStringList first = lines[1].split(',');
    ASSERT_EQ(first.size(), shortTask ? 6 : 5);
    EXPECT_EQ(first[0], "0");
    EXPECT_EQ(first[1], "10:00:00");
    // Longitudes are written in degrees: the stored radian value divided by Deg, within 1e-12.
    EXPECT_NEAR(first[2].toDouble(), flight->Fix(0).lo / Deg, 1e-12);
    if (shortTask) {
      EXPECT_EQ(first[5], "-16384");
    }
  }
}

TEST(FlightExportShared, GliderFlightWithTaskAndAirspaceIsReadableInBothHeads) {
  const QString xmllint = QStandardPaths::findExecutable("xmllint");
  const QString root = QStringLiteral(VOLANTIS_SHARED_DATA);
  // Skips rather than fails when xmllint or the shared data folder is missing.
  if (xmllint.isEmpty() || !QDir(root + "/igc/glider").exists()) GTEST_SKIP() << "no xmllint or no shared flights";
  QTemporaryDir dir;
  QSettings store(dir.filePath("s.ini"), QSettings::IniFormat);
  TAirspaceContainer airspace(&store);
  airspace.LoadFromFile(root + "/airspace/openair.txt");
  // The first shared glider flight that declares a task.
  std::unique_ptr<TFlight> flight;
  QDirIterator it(root + "/igc/glider", {"*.igc", "*.IGC"}, QDir::Files);
  QStringList files;
  while (it.hasNext()) files << it.next();
  // Sorting makes the chosen flight the same on every run, whatever order the directory listing
  // returns.
  files.sort();
  for (const QString& file : files) {
    auto f = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
    f->SetDeclaredTask(std::make_unique<TDeclaredTask>());
    f->SetFilePath(file);
    f->Lines().LoadIgcFile(file);
    // ffTask makes the parse read the declared task from the log. The flight is kept only if that
    // task has more than one point.
    f->ParseIgc({ffBoundsWind, ffMaxGain, ffTask});
    if (dynamic_cast<TDeclaredTask&>(f->DeclaredTask()).Task().Count() > 1) {
      flight = std::move(f);
      break;
    }
  }
  ASSERT_TRUE(flight) << "no shared glider flight declares a task";
  TKmlExportOptions options;
  options.Airspaces = &airspace;
  const QString ogrinfo = QStandardPaths::findExecutable("ogrinfo");
  for (const bool trackStyle : {false, true}) {
    const QString base = dir.filePath(trackStyle ? "track" : "lines");
    ExportKml(*flight, base, ".kml", trackStyle, options);
    // Both the line-style and the track-style export must be well formed. The failing flight's
    // path is printed with the failure.
    EXPECT_EQ(QProcess::execute(xmllint, {"--noout", base + ".kml"}), 0) << flight->FilePath().toStdString();
    if (!trackStyle) {
      EXPECT_TRUE(Read(base + ".kml").contains("<Folder id=\"TaskOZFolder\">"));
    }
    if (ogrinfo.isEmpty()) continue;
    QProcess p;
    // -ro opens the file read-only and -q keeps the output short. The listed layer names must
    // include Flight for track style and Task for line style, with a limit of 120 s.
    p.start(ogrinfo, {"-ro", "-q", base + ".kml"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString layers = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(layers.contains(trackStyle ? "Flight" : "Task")) << layers.toStdString();
  }
}

TEST(FlightExportShared, GliderFlightsGiveWellFormedKml) {
  const QString xmllint = QStandardPaths::findExecutable("xmllint");
  const QString root = QStringLiteral(VOLANTIS_SHARED_DATA "/igc/glider");
  if (xmllint.isEmpty() || !QDir(root).exists()) GTEST_SKIP() << "no xmllint or no shared flights";
  // Only the first file the iterator returns is exported. Unlike the test above, the list is not
  // sorted, so which flight is used depends on the directory listing.
  QDirIterator it(root, {"*.igc", "*.IGC"}, QDir::Files);
  ASSERT_TRUE(it.hasNext());
  const QString file = it.next();
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetDeclaredTask(std::make_unique<TDeclaredTask>());
  flight.SetFilePath(file);
  flight.Lines().LoadIgcFile(file);
  flight.ParseIgc({ffBoundsWind, ffMaxGain, ffTask});
  QTemporaryDir dir;
  ExportKml(flight, dir.filePath("glider"), ".kml", false, {});
  EXPECT_EQ(QProcess::execute(xmllint, {"--noout", dir.filePath("glider.kml")}), 0) << file.toStdString();
}
