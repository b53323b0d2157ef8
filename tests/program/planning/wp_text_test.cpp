// The waypoint text file (.qzp): reading and writing waypoint lines, the
// task section, the competition task text, and write-read-write fixed points.
#include "planning/wp_text.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <random>

#include "core/app_error.h"
#include "core/file_types.h"
#include "planning/planning_text.h"
#include "planning/task.h"
#include "planning/wp_container.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

const QString Header = DefaultWpHeader();

struct TReadCase {
  const char* what;
  QString header;
  QString line;
  bool dropped;
  std::function<void(const TWp&)> check;
};

// The single waypoint a header and line give, nullptr when the line is dropped.
std::unique_ptr<TWpFile> ReadOne(const QString& header, const QString& line) {
  auto f = std::make_unique<TWpFile>();
  TDuplicateMode mode = dmAsk;
  f->wps.LoadFromStrings({header, line}, mode);
  return f;
}

double DegMin(int deg, double min) { return (deg + min / 60) * Deg; }

TEST(WpTextRead, TableOfItems) {
  const QString longText = QString(1200, QLatin1Char('#')) + QStringLiteral("ok");
  const QString longPlain = QString(1100, QLatin1Char('a'));
  const std::vector<TReadCase> cases = {
      {"quoted name with comma and quotes", Header, R"("Alpha, ""Peak""",A1,SI,4613.456N,01412.345E,504m,4)", false,
       [](const TWp& w) {
         EXPECT_EQ(w.Name, QStringLiteral("Alpha, \"Peak\""));
         EXPECT_EQ(w.Code, "A1");
         EXPECT_EQ(w.Country, "SI");
         EXPECT_EQ(w.Style, 4);
       }},
      {"south and west", Header, R"("S",,,4613.456S,01412.345W,0m,1)", false,
       [](const TWp& w) {
         EXPECT_NEAR(w.Lat, -DegMin(46, 13.456), 1e-12);
         EXPECT_NEAR(w.Lon, -DegMin(14, 12.345), 1e-12);
       }},
      {"latitude beyond 90", Header, R"("X",,,9100.000N,01412.345E)", true, {}},
      {"longitude beyond 180", Header, R"("X",,,4600.000N,18100.000E)", true, {}},
      {"elevation in feet", Header, R"("F",,,4600.000N,01400.000E,1640ft)", false,
       [](const TWp& w) { EXPECT_NEAR(w.Elev, 499.872, 1e-9); }},
      {"elevation in metres", Header, R"("M",,,4600.000N,01400.000E,504m)", false,
       [](const TWp& w) { EXPECT_EQ(w.Elev, 504); }},
      {"elevation without unit", Header, R"("N",,,4600.000N,01400.000E,504)", false,
       [](const TWp& w) { EXPECT_EQ(w.Elev, 504); }},
      {"elevation in km", Header, R"("K",,,4600.000N,01400.000E,12.5km)", false,
       [](const TWp& w) { EXPECT_EQ(w.Elev, 12500); }},
      {"elevation not a number", Header, R"("X",,,4600.000N,01400.000E,high)", true, {}},
      {"runway direction not an integer", Header, R"("X",,,4600.000N,01400.000E,0m,5,90.5)", true, {}},
      {"runway direction and lengths", Header, R"("R",,,4600.000N,01400.000E,0m,5,90,800m,30m,"123.500")", false,
       [](const TWp& w) {
         EXPECT_NEAR(w.RwDir, 90 * Deg, 1e-12);
         EXPECT_EQ(w.RwLen, 800);
         EXPECT_EQ(w.RwWidth, 30);
         EXPECT_EQ(w.Freq, "123.500");
       }},
      {"style 0", Header, R"("Z",,,4600.000N,01400.000E,0m,0)", false, [](const TWp& w) { EXPECT_EQ(w.Style, 0); }},
      {"style 18", Header, R"("E",,,4600.000N,01400.000E,0m,18)", false, [](const TWp& w) { EXPECT_EQ(w.Style, 0); }},
      {"style empty", Header, R"("D",,,4600.000N,01400.000E,0m,)", false, [](const TWp& w) { EXPECT_EQ(w.Style, 1); }},
      {"style not a number", Header, R"("X",,,4600.000N,01400.000E,0m,a)", true, {}},
      {"fewer items than columns", Header, R"("Few",C)", false,
       [](const TWp& w) {
         EXPECT_EQ(w.Code, "C");
         EXPECT_EQ(w.Style, 1);
         EXPECT_EQ(w.Lat, 0);
         EXPECT_EQ(w.Description, "");
       }},
      {"more items than columns", QStringLiteral("name,lat,lon"), R"("More",4600.000N,01400.000E,extra,"more")", false,
       [](const TWp& w) { EXPECT_NEAR(w.Lon, 14 * Deg, 1e-12); }},
      {"long names of the header, unknown column", QStringLiteral("Title, latitude ,LONGITUDE,foo,elevation,direction,length,frequency,description"),
       R"("Long",4600.500N,01400.250E,ignored,1000m,120,700m,"122.8","desc")", false,
       [](const TWp& w) {
         EXPECT_EQ(w.Name, "Long");
         EXPECT_NEAR(w.Lat, DegMin(46, 0.5), 1e-12);
         EXPECT_EQ(w.Elev, 1000);
         EXPECT_NEAR(w.RwDir, 120 * Deg, 1e-12);
         EXPECT_EQ(w.RwLen, 700);
         EXPECT_EQ(w.Freq, "122.8");
         EXPECT_EQ(w.Description, "desc");
       }},
      {"over-long item reduced to plain characters", QStringLiteral("name,desc"), "\"L\",\"" + longText + "\"", false,
       [](const TWp& w) { EXPECT_EQ(w.Description, "ok"); }},
      {"over-long plain item ignored", QStringLiteral("name,desc"), "\"P\",\"" + longPlain + "\"", false,
       [](const TWp& w) { EXPECT_EQ(w.Description, ""); }},
  };
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto f = ReadOne(c.header, c.line);
    if (c.dropped) {
      EXPECT_EQ(f->wps.Count(), 0);
      continue;
    }
    ASSERT_EQ(f->wps.Count(), 1);
    c.check(*f->wps.GetWp(0));
  }
}

TEST(WpTextWrite, LinesOfTheDefaultHeader) {
  TWpFile f;
  TWp* lesce = Add(f.wps, "Lesce", 46 + 21.467 / 60, 14 + 10.417 / 60, wsGliderSite);
  lesce->Code = "LESCE";
  lesce->Country = "SI";
  lesce->Elev = 504;
  lesce->RwDir = 130 * Deg;
  lesce->RwLen = 1000;
  lesce->RwWidth = 30;
  lesce->Freq = "123.500";
  lesce->Description = "Glider site";
  TWp* peak = Add(f.wps, "Peak \"Top\"", -(46 + 59.99996 / 60), -(14 + 0.0004 / 60), wsMountainTop);
  peak->Code = "P,1";
  peak->Freq = "130.0";  // not landable: no frequency or runway
  peak->RwLen = 500;
  peak->Pics = "a.jpg";
  peak->UserData = "line\r\nbreak";
  TWp* odd = Add(f.wps, "Odd", 0, 0, 0x85);
  odd->RwWidth = 0;
  TWp* big = Add(f.wps, "Big", 0, 0, 40);
  (void)big;

  QString headerText;
  const TWpFields fields = ParseWpHeader(QString(), headerText, false);
  EXPECT_EQ(lesce->WriteLine(fields),
            R"("Lesce",LESCE,SI,4621.467N,01410.417E,504.0m,4,130,1000.0m,30.0m,"123.500","Glider site",,)");
  // Minutes are rounded to thousandths first, so they never show 60.
  EXPECT_EQ(peak->WriteLine(fields), R"("Peak ""Top""","P,1",,4700.000S,01400.000W,0.0m,7,,,,,,"line break","a.jpg")");
  // Only the top bit is ignored; 0x85 is no landable style.
  EXPECT_EQ(odd->WriteLine(fields), R"("Odd",,,0000.000N,00000.000E,0.0m,5,,,,,,,)");
  EXPECT_EQ(big->WriteLine(fields), R"("Big",,,0000.000N,00000.000E,0.0m,1,,,,,,,)");
  // The export rules decide the name.
  f.wps.FileFormat.UseCodeAsName = true;
  f.wps.FileFormat.MaxNameLength = 3;
  f.wps.FileFormat.UpperCaseOnly = true;
  EXPECT_TRUE(peak->WriteLine({wfName}).startsWith("\"P,1\""));
  EXPECT_EQ(lesce->WriteLine({wfName, wfCode}), "\"LES\",LESCE");
}

TEST(WpTextWrite, HeaderKeepsOnlyKnownShortNames) {
  QString text;
  TWpFields fields;
  TWpContainer::ParseHeader("lat, Name ,foo,title,pics", text, fields, false);
  EXPECT_EQ(text, "lat,name,pics");
  EXPECT_EQ(fields, (TWpFields{wfLat, wfName, wfUnknown, wfUnknown, wfPics}));
  TWpContainer::ParseHeader("title,latitude", text, fields, true);
  EXPECT_EQ(text, "name,lat");
}

// A file with waypoints of every kind and tasks with their own zones and options.
void FillSample(TWpFile& f) {
  const struct {
    const char* name;
    const char* code;
    const char* country;
    double lat, lon, elev;
    uint8_t style;
  } rows[] = {
      {"Lesce", "LESCE", "SI", 46.3578, 14.1736, 504, wsGliderSite},
      {"Stol", "", "SI", 46.3986, 14.1786, 2236, wsMountainTop},
      {"Kamnik, \"Grad\"", "K,1", "SI", 46.2253, 14.6117, 380, wsCastle},
      {"Ajdovscina", "AJD", "SI", 45.8897, 13.8869, 116, wsAirportGrass},
      {"Feltre", "FEL", "IT", 46.0230, 11.9075, 330, wsOutlanding},
      {"Zell", "ZELL", "AT", 47.2950, 12.7878, 753.5, wsAirportSolid},
  };
  for (const auto& r : rows) {
    TWp* wp = Add(f.wps, QString::fromUtf8(r.name), r.lat, r.lon, r.style);
    wp->Code = r.code;
    wp->Country = r.country;
    wp->Elev = r.elev;
    if (wp->IsLandable()) {
      wp->RwDir = 130 * Deg;
      wp->RwLen = 900;
      wp->Freq = "123.500";
    }
  }
  f.wps.GetWp(1)->Description = "Summit, north face";
  f.wps.GetWp(2)->UserData = "user";
  TRte* r = AddRoute(f, "Triangle", {"Lesce", "Lesce", "Stol", "Kamnik, \"Grad\"", "Lesce", "Lesce"});
  TObsZone z;
  z.LoadFromString("Style=2,SpeedStyle=1,R1=5000m,A1=45", true);
  r->PutOz(2, &z);
  r->Options.TaskTime = 3 * 3600;
  r->Options.WpDis = false;
  AddRoute(f, "", {"", "Zell", "Feltre", "Ajdovscina", ""});
  AddRoute(f, "Too short", {"", "Zell", ""});  // one task point: not in a waypoint file
}

// Every field of a waypoint written to a file and read back: each in the
// column its header names, none in another's (an airfield whose description
// is not its frequency keeps both apart).
TEST(WpTextFile, EveryFieldRoundTripsInItsOwnColumn) {
  struct TField {
    const char* column;
    QString written;  // the item in that column
    std::function<void(const TWp&)> check;
  };
  TWpFile f;
  TWp* a = Add(f.wps, QStringLiteral("Ailertchen"), 50 + 35.6 / 60, 7 + 56.7 / 60, wsAirportGrass);
  a->Code = QStringLiteral("AIL");
  a->Country = QStringLiteral("DE");
  a->Elev = 471;
  a->RwDir = 70 * Deg;
  a->RwLen = 640;
  a->RwWidth = 30;
  a->Freq = QStringLiteral("122.475");
  a->Description = QStringLiteral("FLP Gafor=39");
  a->UserData = QStringLiteral("own note");
  a->Pics = QStringLiteral("a.jpg;b.jpg");
  const std::vector<TField> fields = {
      {"name", "\"Ailertchen\"", [](const TWp& w) { EXPECT_EQ(w.Name, "Ailertchen"); }},
      {"code", "AIL", [](const TWp& w) { EXPECT_EQ(w.Code, "AIL"); }},
      {"country", "DE", [](const TWp& w) { EXPECT_EQ(w.Country, "DE"); }},
      {"lat", "5035.600N", [](const TWp& w) { EXPECT_NEAR(w.Lat, DegMin(50, 35.6), 1e-9); }},
      {"lon", "00756.700E", [](const TWp& w) { EXPECT_NEAR(w.Lon, DegMin(7, 56.7), 1e-9); }},
      {"elev", "471.0m", [](const TWp& w) { EXPECT_EQ(w.Elev, 471); }},
      {"style", "2", [](const TWp& w) { EXPECT_EQ(w.Style, wsAirportGrass); }},
      {"rwdir", "70", [](const TWp& w) { EXPECT_NEAR(w.RwDir, 70 * Deg, 1e-12); }},
      {"rwlen", "640.0m", [](const TWp& w) { EXPECT_EQ(w.RwLen, 640); }},
      {"rwwidth", "30.0m", [](const TWp& w) { EXPECT_EQ(w.RwWidth, 30); }},
      {"freq", "\"122.475\"", [](const TWp& w) { EXPECT_EQ(w.Freq, "122.475"); }},
      {"desc", "\"FLP Gafor=39\"", [](const TWp& w) { EXPECT_EQ(w.Description, "FLP Gafor=39"); }},
      {"userdata", "\"own note\"", [](const TWp& w) { EXPECT_EQ(w.UserData, "own note"); }},
      {"pics", "\"a.jpg;b.jpg\"", [](const TWp& w) { EXPECT_EQ(w.Pics, "a.jpg;b.jpg"); }},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("all.qzp"));
  f.wps.SaveToFile(path, wfkQzp, true, false);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = Lines(QString::fromUtf8(file.readAll()));
  ASSERT_GE(lines.size(), 2);
  const QStringList header = lines[0].split(u',');
  const QStringList items = lines[1].split(u',');
  ASSERT_EQ(header.size(), static_cast<qsizetype>(fields.size()));
  ASSERT_EQ(items.size(), header.size()) << S(lines[1]);
  TWpFile back;
  ASSERT_TRUE(back.wps.LoadFromFile(path, dmAddAll));
  ASSERT_EQ(back.wps.Count(), 1);
  for (const TField& field : fields) {
    SCOPED_TRACE(field.column);
    const qsizetype column = header.indexOf(QLatin1String(field.column));
    ASSERT_GE(column, 0);
    EXPECT_EQ(S(items[column]), S(field.written));
    field.check(*back.wps.GetWp(0));
  }
}

TEST(WpTextFile, WriteReadWriteIsAFixedPoint) {
  TWpFile a;
  FillSample(a);
  QStringList lines;
  const QString first = a.wps.SaveToStrings(lines, QString(), false, false);
  ASSERT_TRUE(first.endsWith("\r\n"));
  EXPECT_EQ(lines[0], Header);
  EXPECT_TRUE(lines.contains(WpTaskSeparator()));
  // Sorted by country, then name.
  EXPECT_TRUE(lines[1].startsWith("\"Zell\""));
  EXPECT_TRUE(lines.contains(R"("Triangle","Lesce","Lesce","Stol","Kamnik, ""Grad""","Lesce","Lesce")"));
  EXPECT_TRUE(lines.contains(R"("","???","Zell","Feltre","Ajdovscina","???")"));
  EXPECT_FALSE(first.contains("Too short"));

  TWpFile b;
  TDuplicateMode mode = dmAsk;
  b.wps.LoadFromStrings(Lines(first), mode);
  ASSERT_EQ(b.wps.Count(), 6);
  ASSERT_EQ(b.rtes.Count(), 2);
  const TRte& tri = *b.rtes.GetRte(0);
  EXPECT_EQ(tri.Count(), 6);
  EXPECT_EQ(tri.GetOz(2)->r1, 5000);
  EXPECT_EQ(tri.Options.TaskTime, 3 * 3600);
  EXPECT_EQ(b.wps.FindByName("kamnik, \"grad\"")->TaskUseCount, 1);
  QStringList again;
  EXPECT_EQ(S(b.wps.SaveToStrings(again, QString(), false, false)), S(first));
}

TEST(WpTextFile, FileWithoutSeparatorHasNoRoutes) {
  TWpFile f;
  TDuplicateMode mode = dmAsk;
  f.wps.LoadFromStrings({Header, R"("A",,,4600.000N,01400.000E)", R"("Task","A","A")"}, mode);
  EXPECT_EQ(f.wps.Count(), 2);  // the "task" is a waypoint line at 0, 0
  EXPECT_EQ(f.rtes.Count(), 0);
}

TEST(WpTextFile, EmptyAndBlankFilesGiveNothing) {
  for (const QStringList& lines : {QStringList{}, QStringList{"", "", ""}, QStringList{Header, " ", ""}}) {
    TWpFile f;
    TDuplicateMode mode = dmAddAll;
    f.wps.LoadFromStrings(lines, mode);
    EXPECT_EQ(f.wps.Count(), 0);
    EXPECT_EQ(f.rtes.Count(), 0);
  }
}

TEST(WpTextFile, TaskSectionLines) {
  TWpFile f;
  TDuplicateMode mode = dmAsk;
  f.wps.LoadFromStrings(
      {Header, R"("A",,,4600.000N,01400.000E)", R"("B",,,4610.000N,01400.000E)", WpTaskSeparator(),
       R"("T1","A","A","Missing","B","A",)",  // a waypoint the file lacks drops its slot
       "ObsZone=0,Style=1,R1=1500m,A1=180", "ObsZone=x,R1=99m",
       // Told apart by the first item alone: an options line of T1.
       R"("My OPTIONS task","B","A","B")",
       "Options,TaskTime=01:30:00,GateInterval=x",  // a broken option ends the options only
       R"(Point=4,"C",,,4620.000N,01400.000E)",    // a point the file's list lacks
       R"(Point=z,"D",,,4630.000N,01400.000E)",    // no slot, but the waypoint stays
       R"(Point=999999,"E",,,4640.000N,01400.000E)", R"("T3","A","B","A","B")"},
      mode);
  EXPECT_EQ(f.wps.Count(), 5);
  ASSERT_EQ(f.rtes.Count(), 2);
  const TRte& t1 = *f.rtes.GetRte(0);
  // The empty slot is gone; the landing was replaced by the point line.
  ASSERT_EQ(t1.Count(), 4);
  EXPECT_EQ(t1.GetPts(2)->Name, "B");
  EXPECT_EQ(t1.GetPts(3)->Name, "C");
  EXPECT_TRUE(t1.GetPts(3)->TaskPointMarker);
  EXPECT_EQ(f.wps.FindByName("A")->TaskUseCount, 2 + 2);  // T1 and T3
  EXPECT_EQ(t1.GetOz(1)->r1, 1500);
  EXPECT_EQ(t1.Options.TaskTime, 5400);
  EXPECT_EQ(f.rtes.GetRte(1)->Name, "T3");
}

TEST(WpTextFile, SelectedAndUsedOnly) {
  TWpFile f;
  FillSample(f);
  QStringList lines;
  EXPECT_TRUE(f.wps.SaveToStrings(lines, QString(), false, true).isEmpty());
  f.wps.FindByName("Stol")->Selected = true;
  f.wps.SaveToStrings(lines, "name,lat", false, true);
  EXPECT_EQ(lines, (QStringList{"name,lat", R"("Stol",4623.916N)", WpTaskSeparator()}));

  f.wps.UnselectAll();
  const int numbered = f.wps.FindByName("Zell")->Number = 42;
  f.wps.SaveToStrings(lines, "name", true, false);
  EXPECT_EQ(lines.indexOf(WpTaskSeparator()), 1 + 6);  // all six are used by routes
  EXPECT_EQ(f.wps.FindByName("Zell")->Number, numbered);                  // numbers are left alone
  f.rtes.Delete(2);
  f.rtes.Delete(1);
  f.wps.SaveToStrings(lines, "name", true, false);
  EXPECT_EQ(lines.mid(1, 3), (QStringList{"\"Kamnik, \"\"Grad\"\"\"", "\"Lesce\"", "\"Stol\""}));
}

TEST(WpTextFile, StreamEncodings) {
  TWpFile f;
  Add(f.wps, QString::fromUtf8("Šmarna gora"), 46.1, 14.4)->Description = QString::fromUtf8("€ 5");
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(f.wps.SaveToStream(out, false));
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.contains("\xC5\xA0marna"));

  for (const QByteArray& encoded :
       {QByteArray(QByteArray("\xEF\xBB\xBF") + bytes), EncodeWindows1252(QString::fromUtf8(bytes))}) {
    TWpFile g;
    QByteArray copy = encoded;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    TDuplicateMode mode = dmAsk;
    g.wps.LoadFromStream(in, mode);
    ASSERT_EQ(g.wps.Count(), 1);
    EXPECT_EQ(g.wps.GetWp(0)->Name, QString::fromUtf8("Šmarna gora"));
    EXPECT_EQ(g.wps.GetWp(0)->Description, QString::fromUtf8("€ 5"));
  }
}

// The cloud library's own .qzp reader is tested over this writer's output:
// tests/cloud/weather/data/program_written.qzp must stay what the writer
// makes of the sample. VOLANTIS_WRITE_FIXTURES=1 writes it anew.
TEST(WpTextFile, TheLibraryReadersFixtureIsThisWritersOutput) {
  TWpFile f;
  FillSample(f);
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(f.wps.SaveToStream(out, false));
  QFile fixture(QStringLiteral(VOLANTIS_SOURCE_DIR "/tests/cloud/weather/data/program_written.qzp"));
  if (qEnvironmentVariableIntValue("VOLANTIS_WRITE_FIXTURES") == 1) {
    ASSERT_TRUE(fixture.open(QIODevice::WriteOnly));
    fixture.write(bytes);
    fixture.close();
  }
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  EXPECT_EQ(fixture.readAll(), bytes);
}

TEST(WpTextFile, SaveAndLoadFiles) {
  QTemporaryDir dir;
  TWpFile a;
  FillSample(a);
  const QString utf8 = dir.filePath("a.qzp"), ansi = dir.filePath("b.qzp");
  a.wps.SaveQzp(utf8);
  a.wps.SaveQzpAnsi(ansi);
  for (const QString& name : {utf8, ansi}) {
    TWpFile b;
    TDuplicateMode mode = dmAsk;
    b.wps.LoadQzp(name, mode);
    EXPECT_EQ(b.wps.Count(), 6);
    EXPECT_EQ(b.rtes.Count(), 2);
  }
  EXPECT_THROW(a.wps.SaveQzp(dir.filePath("missing/x.qzp")), EAppError);
  TDuplicateMode mode = dmAsk;
  EXPECT_THROW(a.wps.LoadQzp(dir.filePath("missing.qzp"), mode), EAppError);
}

TEST(WpTextFile, CompetitionTaskText) {
  TWpFile a;
  FillSample(a);
  TRte& tri = *a.rtes.GetRte(0);
  tri.Options.MultiStart = true;
  tri.Options.Extra = {{"Custom", "7"}};
  tri.SetStartsText("STARTS=\"S1\",\"S2\"");
  QStringList lines;
  const int length = a.wps.SaveTasksToStrings(lines, QString(), true);
  EXPECT_EQ(length, lines.join("\r\n").size() + 2);
  EXPECT_EQ(lines[1], WpTaskSeparator());
  EXPECT_TRUE(lines.contains("STARTS=\"S1\",\"S2\""));
  EXPECT_EQ(lines.filter("POINT=").size(), 6 + 3 + 1);
  EXPECT_EQ(lines.filter("OBSZONE=").size(), 4 + 3 + 1);  // every route of more than one slot
  EXPECT_TRUE(lines.filter("OPTIONS,").join("").contains("Custom=7"));

  TWpFile b;
  TDuplicateMode mode = dmAsk;
  QStringList file;
  b.wps.LoadFromStrings(Lines(a.wps.SaveToStrings(file, QString(), false, false)), mode);
  b.rtes.Clear();
  b.wps.LoadTasksFromStrings(lines, mode);
  ASSERT_EQ(b.rtes.Count(), 3);
  const TRte& t = *b.rtes.GetRte(0);
  EXPECT_EQ(t.Count(), 6);
  EXPECT_EQ(t.StartsText, "\"S1\",\"S2\"");
  EXPECT_EQ(t.GetOz(2)->r1, 5000);
  EXPECT_EQ(t.Options.Extra.size(), 1u);
  EXPECT_EQ(b.wps.Count(), 6);  // the competition text never adds waypoints
  QStringList again;
  b.wps.SaveTasksToStrings(again, QString(), true);
  EXPECT_EQ(S(again), S(lines));
}

// Must hold for every waypoint the program writes: a large file reads back equal.
TEST(WpTextFile, TwentyThousandWaypointsReadBackEqual) {
  TWpFile a;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lat(-89, 89), lon(-179.9, 179.9), elev(-100, 4000);
  std::uniform_int_distribution<int> style(0, 17), country(0, 5);
  const char* countries[] = {"SI", "AT", "IT", "DE", "", "FR"};
  for (int i = 0; i < 20000; ++i) {
    auto wp = MakeWp(QStringLiteral("WP %1 \"q\", x").arg(i), lat(rng), lon(rng), static_cast<uint8_t>(style(rng)));
    wp->Code = QStringLiteral("C%1").arg(i);
    wp->Country = QString::fromLatin1(countries[country(rng)]);
    wp->Elev = std::round(elev(rng) * 10) / 10;
    if (wp->IsLandable()) {
      wp->RwDir = DegToRad(i % 360);
      wp->RwLen = 800 + i % 7;
      wp->RwWidth = i % 3 * 10;
      wp->Freq = QStringLiteral("12%1.500").arg(i % 10);
    }
    wp->Description = i % 5 ? QString() : QStringLiteral("desc %1").arg(i);
    // The file keeps thousandths of a minute.
    wp->Lat = std::round(wp->Lat / Deg * 60000) / 60000 * Deg;
    wp->Lon = std::round(wp->Lon / Deg * 60000) / 60000 * Deg;
    TDuplicateMode mode = dmAddAll;
    a.wps.AddWp(std::move(wp), mode);
  }
  // Random places around the globe may lie within a kilometre of each other:
  // no neighbour search, no question.
  QTemporaryDir dir;
  const QString file = dir.filePath("big.qzp");
  a.wps.SaveQzp(file);
  TWpFile b;
  TDuplicateMode mode = dmYesToAll;
  b.wps.LoadQzp(file, mode);
  ASSERT_EQ(b.wps.Count(), a.wps.Count());
  a.wps.SortBy(3, 1);
  b.wps.SortBy(3, 1);
  for (int i = 0; i < a.wps.Count(); ++i) {
    const TWp& x = *a.wps.GetWp(i);
    const TWp& y = *b.wps.GetWp(i);
    ASSERT_TRUE(x.Equals(&y)) << x.Name.toStdString() << " / " << y.Name.toStdString();
  }
}

}  // namespace
