// The load and save dispatch over the waypoint file formats: every format
// written and read back over one small file, the sizes and columns the
// devices insist on, and what a save leaves behind (order, selection,
// routes), also when it fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>

#include "core/app_error.h"
#include "core/file_types.h"
#include "planning/wp_file_hooks.h"
#include "planning/wp_file_io.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

// Gives an empty array when the file can't be opened, so a missing file reads as having no lines.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Decodes as Latin-1 and splits through SplitTextLines, so any line break style yields the same
// list.
QStringList ReadLines(const QString& path) { return SplitTextLines(QString::fromLatin1(Read(path))); }
// ASSERT_TRUE in a void helper returns only from the helper; the calling test carries on.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// An airfield, an outlanding in the south-west, two turnpoints and a task.
void FillSmallSet(TWpFile& f) {
  // The names are longer than eight characters and mixed case, so truncation and upper-casing show
  // up. Points in the southern and western hemispheres exercise signs and hemisphere letters. The
  // route uses three of the four points, with empty first and last slots.
  TWp* a = Add(f.wps, QStringLiteral("Bergneustadt"), 51.051944, 7.706111, wsAirportGrass);
  a->Elev = 488;
  a->Freq = QStringLiteral("123.650");
  TWp* o = Add(f.wps, QStringLiteral("Feld"), -33.8125, -70.504167, wsOutlanding);
  o->Elev = 1210;
  TWp* t = Add(f.wps, QStringLiteral("Aconcagua"), -32.653889, -70.011667);
  t->Elev = 6962;
  t->Description = QStringLiteral("Highest");
  TWp* n = Add(f.wps, QStringLiteral("Nordturm"), 46.224267, 14.5);
  n->Elev = 300;
  AddRoute(f, QStringLiteral("Tour"), {"", "Bergneustadt", "Nordturm", "Aconcagua", ""});
}

struct TFormatCase {
  int code;
  double tolDeg;      // position tolerance of the format
  int nameChars;      // names come back with at most so many characters
  bool upper;         // and upper-cased
  bool routes;        // the format carries the task
  bool keepsStyles;   // airfield and outlanding come back as such
};

// Each format saves the set and reloads it. The written file must exist under the extension
// ChangeWpFileExt gives and must be detected as the same format code.
TEST(WpFileFormats, EveryFormatReadsBackWhatItWrote) {
  const TFormatCase cases[] = {
      {wfkDa4, 1e-5, 8, true, true, true},       {wfkAtt12000, 1e-5, 8, true, true, false},
      {wfkAtt12300, 1e-5, 8, true, true, false}, {wfkAtt12400, 1e-5, 8, true, true, false},
      {wfkDat, 2e-5, 12, false, false, true},    {wfkWpz, 3e-4, 12, false, false, false},
      {wfkDbt, 2e-5, 6, true, true, true},       {wfkNdb, 2e-5, 7, false, false, true},
      {wfkCdb, 3e-4, 16, false, true, true},     {wfkWht, 3e-4, 12, false, false, true},
      {wfkGrw, 3e-4, 16, false, false, false},   {wfkDatTsk, 2e-5, 12, false, true, true},
      {wfkGpx, 1e-5, 100, false, true, false},   {wfkJson, 1e-9, 100, false, true, true},
  };
  // Numbers in files never follow the desktop's decimal comma.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.code));
    QTemporaryDir dir;
    TWpFile out;
    FillSmallSet(out);
    // ".xyz" is deliberately wrong; ChangeWpFileExt gives the path the writer actually used.
    const QString path = dir.filePath(QStringLiteral("set.xyz"));
    out.wps.SaveToFile(path, c.code, true, false);
    const QString written = ChangeWpFileExt(path, c.code);
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_EQ(GetWpFileType(written), c.code);

    // Points the routes repeat stand for the waypoints of the same name.
    TWpFile in;
    ASSERT_TRUE(in.wps.LoadFromFile(written, dmAsk));
    // Route points that repeat waypoint names must not add points, so exactly four come back.
    ASSERT_EQ(in.wps.Count(), 4);
    for (int i = 0; i < 4; ++i) {
      const TWp& w = *out.wps.GetWp(i);
      const TWp* r = nullptr;
      // The numbering formats write the code (or an abbreviated name).
      const bool byCode = c.code == wfkDbt || c.code == wfkNdb || c.code == wfkCdb;
      // For example, "Bergneustadt" in a format with 8 characters and upper case becomes
      // "BERGNEUS".
      QString name = (byCode ? GetWpCode(w) : w.Name).left(c.nameChars);
      if (c.upper) name = name.toUpper();
      for (int k = 0; k < 4; ++k)
        if (in.wps.GetWp(k)->Name == name) r = in.wps.GetWp(k);
      ASSERT_NE(r, nullptr) << S(name);
      EXPECT_NEAR(r->Lat, w.Lat, c.tolDeg * Deg) << S(name);
      EXPECT_NEAR(r->Lon, w.Lon, c.tolDeg * Deg) << S(name);
      // Styles are compared only for the airfield and the outlanding, and only in formats that
      // keep styles.
      if (c.keepsStyles && (w.Style == wsAirportGrass || w.Style == wsOutlanding)) {
        EXPECT_EQ(r->Style, w.Style);
      }
      // Elevation is not checked for wfkAtt12000, wfkDbt or wfkGpx.
      if (c.code != wfkAtt12000 && c.code != wfkDbt && c.code != wfkGpx) {
        EXPECT_NEAR(r->Elev, w.Elev, 0.5);
      }
    }
    if (c.routes) {
      ASSERT_EQ(in.rtes.Count(), 1);
      // Slot 1 is the first task point, Bergneustadt, because slot 0 is the empty takeoff.
      const TWp* first = in.rtes.GetRte(0)->GetPts(1);
      ASSERT_NE(first, nullptr);
      EXPECT_NEAR(first->Lat, out.wps.GetWp(0)->Lat, c.tolDeg * Deg);
    } else {
      EXPECT_EQ(in.rtes.Count(), 0);
    }
  }
  // The default locale is process-wide, so it is put back to C for the tests that follow.
  QLocale::setDefault(QLocale::c());
}

// Each binary format has a fixed file length whatever the number of points. Four points still give
// 25500 bytes for DA4 and the listed sizes for the three others.
TEST(WpFileFormats, BinaryFilesHaveTheirSizesAndEightCharacterNames) {
  QTemporaryDir dir;
  TWpFile f;
  FillSmallSet(f);
  const struct {
    int code;
    qint64 size;
  } sizes[] = {{wfkDa4, 25500}, {wfkAtt12000, 12000}, {wfkAtt12300, 12300}, {wfkAtt12400, 12400}};
  for (const auto& s : sizes) {
    const QString path = dir.filePath(QStringLiteral("f%1.x").arg(s.code));
    f.wps.SaveToFile(path, s.code, true, false);
    EXPECT_EQ(QFileInfo(ChangeWpFileExt(path, s.code)).size(), s.size);
  }
  TWpFile in;
  // Reading back the file written for wfkDa4 gives names cut to eight upper-case characters. A
  // waypoint without a frequency comes back as " 0.000".
  in.wps.LoadFromFile(dir.filePath(QStringLiteral("f2.da4")), dmAddAll);
  ASSERT_EQ(in.wps.Count(), 4);
  EXPECT_EQ(in.wps.GetWp(0)->Name, "BERGNEUS");
  EXPECT_EQ(in.wps.GetWp(0)->Freq, "123.650");
  EXPECT_EQ(in.wps.GetWp(2)->Freq, " 0.000");
  // One byte short is no DA4 file.
  QByteArray bytes = Read(dir.filePath(QStringLiteral("f2.da4")));
  // At 25499 bytes the file is no longer recognised. LoadFromFile treats an unknown type as
  // success and loads nothing.
  Write(dir.filePath(QStringLiteral("short.da4")), bytes.left(25499));
  EXPECT_EQ(GetWpFileType(dir.filePath(QStringLiteral("short.da4"))), wfkNone);
  TWpFile none;
  EXPECT_TRUE(none.wps.LoadFromFile(dir.filePath(QStringLiteral("short.da4")), dmAddAll));
  EXPECT_EQ(none.wps.Count(), 0);
  // A damaged file handed to the reader is refused with a message.
  TDuplicateMode mode = dmAddAll;
  // Passed straight to the reader, a file truncated to 100 bytes raises EAppError.
  EXPECT_THROW(none.wps.LoadLxData(bytes.left(100), wfkDa4, mode), EAppError);
}

// With the main container set, only the three selected waypoints are written. Nordturm is not
// written, so DA4 keeps the task with the remaining two points, while wfkAtt12000 drops it.
TEST(WpFileFormats, TasksOfUnwrittenPointsArePackedInDa4AndDroppedInLx400) {
  QTemporaryDir dir;
  TWpFile f;
  FillSmallSet(f);
  SetMainWpContainer(&f.wps);
  f.wps.UnselectAll();
  for (const char* n : {"Bergneustadt", "Aconcagua", "Feld"}) f.wps.FindByName(QLatin1String(n))->Selected = true;
  f.rtes.SelectAll();
  // The task Bergneustadt - Nordturm - Aconcagua: Nordturm is not written.
  f.wps.SaveToFile(dir.filePath(QStringLiteral("t.da4")), wfkDa4, true, false);
  f.wps.SaveToFile(dir.filePath(QStringLiteral("t.att")), wfkAtt12000, true, false);
  // The main container is global state and is reset for later tests.
  SetMainWpContainer(nullptr);
  TWpFile da4;
  da4.wps.LoadFromFile(dir.filePath(QStringLiteral("t.da4")), dmAddAll);
  ASSERT_EQ(da4.wps.Count(), 3);
  ASSERT_EQ(da4.rtes.Count(), 1);
  EXPECT_EQ(da4.rtes.GetRte(0)->GetTurnpointNames(), "BERGNEUS, ACONCAGU");
  TWpFile lx;
  lx.wps.LoadFromFile(dir.filePath(QStringLiteral("t.att")), dmAddAll);
  EXPECT_EQ(lx.wps.Count(), 3);
  EXPECT_EQ(lx.rtes.Count(), 0);
}

// The selection dialog stands in for the user.
class TFakeSaveDialog : public ISaveWpRteDialog {
 public:
  // Records the call and its format code. It returns Answer, which is false by default and acts as
  // a cancel.
  bool Choose(TWpContainer& wps, int code) override {
    ++Asked;
    LastCode = code;
    return Answer;
  }
  int Asked = 0;
  int LastCode = 0;
  bool Answer = false;
};

// 700 selected points exceed the DA4 limits. With this as the main file and the last argument
// true, the dialog is asked once, and its false answer means nothing is written.
TEST(WpFileFormats, TooManyWaypointsFromTheMainFileAskWhatToWrite) {
  QTemporaryDir dir;
  TWpFile f;
  for (int i = 0; i < 700; ++i) Add(f.wps, QStringLiteral("P%1").arg(i), 40 + i * 0.01, 10)->Selected = true;
  TFakeSaveDialog dialog;
  SetSaveWpRteDialog(&dialog);
  SetMainWpContainer(&f.wps);
  WpFileOptions().ShowSelector = false;
  EXPECT_TRUE(f.wps.ExportLimits(wfkDa4));
  f.wps.SaveToFile(dir.filePath(QStringLiteral("many.da4")), wfkDa4, true, true);
  EXPECT_EQ(dialog.Asked, 1);
  EXPECT_EQ(dialog.LastCode, wfkDa4);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("many.da4"))));  // cancelled: nothing written
  // Within the limits and without the setting nobody is asked.
  f.wps.SaveToFile(dir.filePath(QStringLiteral("many.qzp")), wfkQzp, true, true);
  EXPECT_EQ(dialog.Asked, 1);
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("many.qzp"))));
  // The setting, main container and dialog are all global, so each is restored.
  WpFileOptions().ShowSelector = true;
  SetMainWpContainer(nullptr);
  SetSaveWpRteDialog(nullptr);
}

TEST(WpFileFormats, TextColumnsTheDevicesExpect) {
  QTemporaryDir dir;
  TWpFile f;
  Add(f.wps, QStringLiteral("Sued"), -(46 + 13.456 / 60), -(7 + 42.367 / 60))->Elev = 100;
  f.wps.SaveToFile(dir.filePath(QStringLiteral("s.dbt")), wfkDbt, true, false);
  // Latitude −46°13.456′ is written as -4613456 (degrees, then minutes × 1000), longitude
  // −7°42.367′ as -742367, and the name is upper-cased.
  EXPECT_EQ(ReadLines(dir.filePath(QStringLiteral("s.dbt"))).value(1), "1,SUED,-4613456,-742367,X0");

  f.wps.SaveToFile(dir.filePath(QStringLiteral("s.grw")), wfkGrw, true, false);
  const QStringList grw = ReadLines(dir.filePath(QStringLiteral("s.grw")));
  // The GRW file always has 200 lines of 47 characters. Minutes become seconds: 0.456′ × 60 =
  // 27.36 → 27 and 0.367′ × 60 = 22.02 → 22. The elevation is padded to four digits.
  ASSERT_EQ(grw.size(), 200);
  for (const QString& l : grw) EXPECT_EQ(l.size(), 47) << S(l);
  EXPECT_EQ(grw[0], "Sued              46.13.27 S  007.42.22 W  0100");

  f.wps.SaveToFile(dir.filePath(QStringLiteral("s.dat")), wfkDat, true, false);
  // Degrees and minutes with three decimals, hemisphere letters, the elevation with M, then the
  // name and an empty description.
  EXPECT_EQ(ReadLines(dir.filePath(QStringLiteral("s.dat"))).value(0), "1,46:13.456S,007:42.367W,100M,T,Sued,");
}

TEST(WpFileFormats, IlecFrequencyFromTheRemarkAndNothingWithoutTheFormatLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.ndb"));
  // The header line fills the shared WpFileOptions: a timezone of -5:30 becomes −19800 seconds.
  // The frequency is taken from the "Freq" remark of a point line.
  const QByteArray body =
      "H \"Club\", Timezone -5:30, Magvar 2.5, Home U\r\n"
      "P \"ALTEH\", 51:18.783 N, 007:42.217 E, 472M, ALT, U, \"Freq 123.500\"\r\n"
      "P \"BRIDGE\", 50:00.000 N, 008:00.000 E, U, T, U, \"a bridge\"\r\n";
  Write(path, "! list\r\n\r\nV KESTRELFMT\r\n" + body);
  TWpFile f;
  f.wps.LoadFromFile(path, dmAddAll);
  ASSERT_EQ(f.wps.Count(), 2);
  EXPECT_EQ(f.wps.GetWp(0)->Freq, "123.500");
  EXPECT_EQ(f.wps.GetWp(0)->Style, wsAirportGrass);
  EXPECT_NEAR(f.wps.GetWp(0)->Lat, (51 + 18.783 / 60) * Deg, 1e-9);
  EXPECT_EQ(WpFileOptions().IlecDesc, "Club");
  EXPECT_EQ(WpFileOptions().IlecUtc, -(5 * 3600 + 30 * 60));
  EXPECT_DOUBLE_EQ(WpFileOptions().IlecMag, 2.5);
  // WpFileOptions is global, so the values the header left in it are reset.
  WpFileOptions() = TWpFileOptions{};

  // The same body without the format line loads no points.
  Write(path, "! list\r\n\r\n" + body);
  TWpFile none;
  none.wps.LoadFromFile(path, dmAddAll);
  EXPECT_EQ(none.wps.Count(), 0);
}

TEST(WpFileFormats, WinPilotTaskFileCarriesZonesAndIsFoundInAnyCase) {
  QTemporaryDir dir;
  TWpFile f;
  FillSmallSet(f);
  TObsZone zone;
  zone.Style = ozFixed;
  zone.r1 = 3000;
  zone.r2 = 500;
  zone.a1 = std::numbers::pi / 4;
  zone.a12 = std::numbers::pi / 2;
  // The zone goes on slot 2 of {"", Bergneustadt, Nordturm, …}, which is Nordturm.
  f.rtes.GetRte(0)->PutOz(2, &zone);  // Nordturm
  // A task file the device wrote in upper case is replaced, not joined by a second one.
  Write(dir.filePath(QStringLiteral("WINPILOT.TSK")), "HOME=OLD\r\n");
  f.wps.SaveToFile(dir.filePath(QStringLiteral("wp.dat")), wfkDatTsk, true, false);
  // The existing upper-case task file is overwritten, so only it and the waypoint file remain.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"WINPILOT.TSK", "wp.dat"}));
  const QStringList tsk = ReadLines(dir.filePath(QStringLiteral("WINPILOT.TSK")));
  ASSERT_GE(tsk.size(), 3);
  EXPECT_EQ(tsk[1], "A,1,4,3");
  EXPECT_TRUE(tsk[2].startsWith(QLatin1String("@,4,500,3000,225,315,"))) << S(tsk[2]);

  TWpFile in;
  in.wps.LoadFromFile(dir.filePath(QStringLiteral("wp.dat")), dmAddAll);
  ASSERT_EQ(in.rtes.Count(), 1);
  const TObsZone* z = in.rtes.GetRte(0)->GetOz(2);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->r1, 3000);
  EXPECT_EQ(z->r2, 500);
  EXPECT_NEAR(z->a1, std::numbers::pi / 4, 1e-9);
  // a12 is compared modulo 2π, since the read-back angle may differ by a full turn.
  EXPECT_NEAR(std::remainder(z->a12 - std::numbers::pi / 2, 2 * std::numbers::pi), 0, 1e-9);

  // A bad number in the task file ends the load with an error.
  Write(dir.filePath(QStringLiteral("WINPILOT.TSK")), "A,1,x\r\n");
  TWpFile bad;
  EXPECT_THROW(bad.wps.LoadFromFile(dir.filePath(QStringLiteral("wp.dat")), dmAddAll), EAppError);
}

// wfkCdb and wfkWht write the points sorted by name, with Alpha before Zulu in the file. The
// container afterwards is back in the caller's order: Zulu, Alpha, Mike.
TEST(WpFileFormats, SortingWritersGiveTheCallersOrderBack) {
  for (int code : {wfkCdb, wfkWht}) {
    QTemporaryDir dir;
    TWpFile f;
    for (const char* n : {"Zulu", "Alpha", "Mike"}) Add(f.wps, QLatin1String(n), 47, 8);
    f.wps.SaveToFile(dir.filePath(QStringLiteral("s.x")), code, true, false);
    EXPECT_EQ(f.wps.GetWp(0)->Name, "Zulu");
    EXPECT_EQ(f.wps.GetWp(2)->Name, "Mike");
    const QStringList lines = ReadLines(ChangeWpFileExt(dir.filePath(QStringLiteral("s.x")), code));
    const QString text = lines.join(u'\n');
    EXPECT_LT(text.indexOf(QLatin1String("Alpha")), text.indexOf(QLatin1String("Zulu"))) << code;
  }
}

TEST(WpFileFormats, UnknownCodeAndFailingWriterLeaveTheFileAsItWas) {
  TWpFile f;
  FillSmallSet(f);
  f.wps.FindByName(QStringLiteral("Feld"))->Selected = true;
  // Format code 18 is unknown and raises EAppError. The second call only reads the message.
  EXPECT_THROW(f.wps.SaveToFile(QStringLiteral("/tmp/x.qzp"), 18, true, false), EAppError);
  try {
    f.wps.SaveToFile(QStringLiteral("/tmp/x.qzp"), 18, true, false);
  } catch (const EAppError& e) {
    EXPECT_EQ(e.Message(), "Unknown waypoint format");
  }
  // The shared sort direction is saved so it can be compared after the failed save.
  const int sortDir = TWpContainer::SortDirection();
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Cenfis sorts by name before it finds that the folder is missing.
  EXPECT_THROW(f.wps.SaveToFile(QStringLiteral("/nonexistent-folder/x.cdb"), wfkCdb, false, false), EAppError);
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(f.wps.GetWp(0)->Name, "Bergneustadt");
  EXPECT_EQ(f.wps.GetWp(1)->Name, "Feld");
  EXPECT_EQ(TWpContainer::SortDirection(), sortDir);
  EXPECT_EQ(f.wps.RteContainer(), &f.rtes);
  // The user's selection of a file that is not the main one comes back.
  EXPECT_EQ(f.wps.SelectedCount(), 1);
  EXPECT_TRUE(f.wps.FindByName(QStringLiteral("Feld"))->Selected);
}

TEST(WpFileFormats, ZanderRouteFileCarriesTheClocksDate) {
  QTemporaryDir dir;
  TWpFile f;
  FillSmallSet(f);
  // A fixed clock makes the date line predictable. Resetting it to an empty function afterwards
  // keeps later tests on the real clock.
  SetWpFileClock([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 30), Qt::UTC); });
  f.wps.SaveToFile(dir.filePath(QStringLiteral("z.wpz")), wfkWpz, true, false);
  SetWpFileClock({});
  const QStringList rt = ReadLines(dir.filePath(QStringLiteral("z.rt")));
  // The route file, written next to the .wpz, holds 15 lines. The first is the waypoint file's
  // name and the second the clock's time as local time.
  ASSERT_EQ(rt.size(), 2 + 1 + 5 + 7);
  EXPECT_EQ(rt[0], "z.wpz");
  EXPECT_EQ(rt[1], QDateTime(QDate(2024, 5, 17), QTime(9, 30), Qt::UTC).toLocalTime().toString("dd.MM.yy   hh:mm"));
  EXPECT_EQ(rt[2], "Route 1 05");
  // With no takeoff, the first task point is repeated in its place.
  EXPECT_EQ(rt[3], rt[4]);  // no takeoff: the first task point stands for it
  EXPECT_EQ(rt.last(), "Route 8 00");
}

}  // namespace
