// The exchange forms of a task: IGC declaration lines both ways, the task
// XML element, the handheld transfer file and the QR-code JSON with its
// rendered code.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include "core/app_error.h"
#include "core/date_utils.h"
#include "core/json_utils.h"
#include "core/xml_writer.h"
#include "planning/task.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

// Every Recalc in these tests uses this context, so distances come from the WGS84 formula and no
// other setting is changed.
TTaskContext Context() {
  TTaskContext c;
  c.DistFormula = dfWgs84;
  return c;
}

// Degrees and minutes on the thousandths grid the IGC lines keep.
double DM(int deg, double min) { return (deg + min / 60) * Deg; }

std::unique_ptr<TTaskPoint> Point(const QString& name, double lat, double lon) {
  auto p = std::make_unique<TTaskPoint>();
  p->Name = name;
  p->Lat = lat;
  p->Lon = lon;
  return p;
}

// Takeoff, five task points with zones of their own, landing, options and two starts.
void FillFivePoints(TTask& t) {
  t.Takeoff = Point("Lesce", DM(46, 21.467), DM(14, 10.417));
  // The landing sits one thousandth of a minute east of the takeoff, the finest step of the IGC
  // lines, so the round trip can show that this smallest step survives.
  t.Landing = Point("Lesce home", DM(46, 21.467), DM(14, 10.418));
  // One zone string per task point, read through LoadFromString; the fourth carries AAT=1, which
  // the round trip checks after reading back.
  const struct {
    const char* name;
    double lat, lon;
    const char* zone;
  } pts[] = {{"Start", DM(46, 20.0), DM(14, 15.5), "Style=2,SpeedStyle=0,R1=5000m,A1=90,Line=1"},
             {"Stol", DM(46, 26.123), DM(14, 10.716), "Style=1,SpeedStyle=1,R1=500m,A1=180"},
             {"Triglav", DM(46, 22.8), DM(13, 50.25), "Style=0,SpeedStyle=1,R1=3000m,A1=45,A12=123,R2=500m,A2=180"},
             {"Vogel", DM(46, 15.0), DM(13, 50.75), "Style=1,SpeedStyle=1,R1=20000m,A1=180,AAT=1"},
             {"Finish", DM(46, 21.0), DM(14, 11.0), "Style=3,SpeedStyle=2,R1=1000m,A1=180,MaxAlt=2000m"}};
  for (const auto& p : pts) {
    TTaskPoint* tp = t.Add(Point(p.name, p.lat, p.lon));
    tp->Zone.LoadFromString(p.zone, true);
  }
  t.Setting.TaskTime = 9000;
  t.Setting.NoStart = 12 * 3600;
  t.Setting.StartOnEntry = true;
  t.Setting.WpDis = false;
  t.Setting.NearDis = 750;
  t.Starts.Add(Point("Alt A", DM(46, 10.5), DM(14, 1.25)));
  // A start south and west of the equator and meridian: its negative coordinates come out as S and
  // W in the last line checked below.
  t.Starts.Add(Point("Alt B", -DM(12, 1), -DM(70, 2)));
  // The declaration date, flight date and Id 7 end up in the header line checked below.
  TryEncodeDateTimeParts(2024, 6, 1, 10, 20, 30, 0, t.DeclDate);
  TryEncodeDateTimeParts(2024, 6, 2, 0, 0, 0, 0, t.FlightDate);
  t.Id = 7;
  t.Recalc(Context());
}

// Feeds the lines in order through ReadIGCLine and recalculates once at the end, as FillFivePoints
// does for the task it writes.
void ReadLines(TTask& t, const QStringList& lines, const QString& source) {
  for (const QString& l : lines) t.ReadIGCLine(l, source);
  t.Recalc(Context());
}

TEST(TaskIgc, FivePointsRoundTrip) {
  for (bool multiLine : {true, false}) {
    SCOPED_TRACE(multiLine);
    TTask a;
    FillFivePoints(a);
    QStringList lines;
    a.SaveToIGCStrings(lines, multiLine, "C", "");
    // One header, seven C lines (takeoff, five points, landing), five OZ lines, one options line
    // and one S line per start.
    ASSERT_EQ(lines.size(), 1 + 7 + 5 + 1 + 2);
    // Declaration day, month, two-digit year and time, then the flight date, the task number 0007
    // and the count 03, the five points less two; HeaderForms shows the same count falling to -1
    // and -2.
    EXPECT_EQ(S(lines[0]), "C010624102030020624000703");
    // Each coordinate is written as degrees, minutes in thousandths and a hemisphere letter, then
    // the name follows: 46°21.467' gives 4621467N and 14°10.417' gives 01410417E.
    EXPECT_EQ(S(lines[1]), "C4621467N01410417ELesce");
    // OZ lines number the points from -1, so lines[8] belongs to the first task point and
    // lines[12], OZ=3, to the fifth.
    EXPECT_EQ(S(lines[8].left(5)), "OZ=-1");
    EXPECT_EQ(S(lines[12].left(5)), "OZ=3,");
    EXPECT_EQ(S(lines[15]), "S1201000S07002000WAlt B");

    TTask b;
    ReadLines(b, lines, QString());
    ASSERT_EQ(b.Count(), 5);
    ASSERT_TRUE(b.Takeoff && b.Landing);
    EXPECT_EQ(S(b.Takeoff->Name), "Lesce");
    EXPECT_EQ(S(b.Landing->Name), "Lesce home");
    EXPECT_NEAR(b.Landing->Lon, a.Landing->Lon, 1e-9);
    for (int i = 0; i < 5; ++i) {
      const TTaskPoint& x = *a.Point(i);
      const TTaskPoint& y = *b.Point(i);
      EXPECT_EQ(S(y.Name), S(x.Name));
      EXPECT_NEAR(y.Lat, x.Lat, 1e-9);
      EXPECT_NEAR(y.Lon, x.Lon, 1e-9);
      // Zones are compared through their OZ text, so a zone field that the IGC lines do not carry
      // is not checked here.
      EXPECT_EQ(S(y.Zone.OzText()), S(x.Zone.OzText())) << i;
    }
    EXPECT_TRUE(b.Point(3)->Zone.IsAAT);
    EXPECT_EQ(S(b.Setting.GetFullText()), S(a.Setting.GetFullText()));
    ASSERT_EQ(b.Starts.Count(), 2);
    EXPECT_NEAR(b.Starts.GetStart(1)->Lat, -DM(12, 1), 1e-9);
    // S lines carry no zone, so a start read back gets the default start radius of the planning
    // settings.
    EXPECT_EQ(b.Starts.GetStart(1)->Zone.r1, PlanningSettings().DefScheme.r1[zrStart]);
    EXPECT_EQ(b.DeclDate, a.DeclDate);
    EXPECT_EQ(b.FlightDate, a.FlightDate);
    EXPECT_EQ(b.Id, 7);
  }
}

TEST(TaskIgc, HeaderForms) {
  TTask t;
  t.Id = 12;
  t.AddNewPoint("Only", DM(46, 1), DM(14, 1));
  // One point: one digit place, so the negative count keeps the width.
  EXPECT_EQ(S(t.GetIGCHeaderLine("LQZ::C")), "LQZ::C301299000000301299" "0012-1");
  t.Clear();
  EXPECT_TRUE(t.GetIGCHeaderLine("C").endsWith("0012-2"));
  EXPECT_EQ(S(TTask::GetIGCPointLine(nullptr)), "0000000N00000000E");

  // Unreadable numbers count 1 for dates and the task number, 0 for times;
  // an impossible date ends the header where it is.
  const struct {
    const char* line;
    int id;
    const char* decl;    // yyyy-mm-dd hh:nn:ss, empty: unchanged
    const char* flight;  // yyyy-mm-dd, empty: unchanged
  } rows[] = {
      {"C010699xx2030020680XXXX01", 1, "1999-06-01 00:20:30", "2080-06-02"},
      {"C3202241020300206240003", 0, "", ""},
      {"C0106241020300231240003", 3, "2024-06-01 10:20:30", ""},
      {"Caabbcc", 1, "2001-01-01 00:00:00", "2001-01-01"},
  };
  // Id and both dates start at zero, so a field that the line leaves alone still reads zero.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    TTask x;
    x.Id = 0;
    x.DeclDate = 0;
    x.FlightDate = 0;
    x.ReadIGCLine(r.line, QString());
    EXPECT_EQ(x.Id, r.id);
    const auto text = [](TDateTime d, const char* fmt) { return SerialToDateTime(d, Qt::UTC).toString(fmt).toStdString(); };
    // Where no declaration date is expected, both sides are empty strings, so that row leaves
    // DeclDate unchecked.
    EXPECT_EQ(*r.decl ? text(x.DeclDate, "yyyy-MM-dd HH:mm:ss") : std::string(), *r.decl ? r.decl : "");
    if (*r.flight) EXPECT_EQ(text(x.FlightDate, "yyyy-MM-dd"), r.flight);
    else EXPECT_EQ(x.FlightDate, 0);
  }
}

TEST(TaskIgc, ZoneLinesAddUpFromOneSource) {
  const QStringList declaration = {"C0106241020300206240001", "C4600000N01400000ETakeoff", "C4601000N01400000EA",
                                   "C4602000N01400000EB", "C4600000N01400000ELanding"};
  const struct {
    const char* what;
    const char* source1;
    const char* source2;
    int r1;
    double a1Deg;
  } cases[] = {{"one source", "QZ:", "qz:", 500, 45}, {"two sources", "QZ:", "VOL", 10, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTask t;
    for (const QString& l : declaration) t.ReadIGCLine(l, QString());
    t.ReadIGCLine("OZ=0,R1=500m", c.source1);
    t.ReadIGCLine("OZ=0,A1=45", c.source2);
    t.ReadIGCLine("OZ=7,R1=1m", c.source2);  // no such point
    // The zone line for index 7 finds no point and adds none.
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.Point(1)->Zone.r1, c.r1);
    EXPECT_NEAR(t.Point(1)->Zone.a1, c.a1Deg * Deg, 1e-12);
  }
  // Source tag and zone index outlive a new declaration.
  TTask t;
  for (const QString& l : declaration) t.ReadIGCLine(l, QString());
  t.ReadIGCLine("OZ=-1,R1=700m", "VOL");
  // Reading the declaration again brings R1 back to the default start radius; the later VOL line
  // then only sets A1.
  for (const QString& l : declaration) t.ReadIGCLine(l, QString());
  t.ReadIGCLine("OZ=-1,A1=30", "VOL");
  EXPECT_EQ(S(t.SourceTag), "VOL");
  EXPECT_NEAR(t.Point(0)->Zone.a1, 30 * Deg, 1e-12);
  EXPECT_EQ(t.Point(0)->Zone.r1, PlanningSettings().DefScheme.r1[zrStart]);  // continued, not reset
  // An assigned area switches the distance over the waypoints off.
  t.ReadIGCLine("TSK,WpDis=True", "VOL");
  EXPECT_TRUE(t.Setting.WpDis);
  t.ReadIGCLine("OZ=0,AAT=1", "VOL");
  EXPECT_FALSE(t.Setting.WpDis);
}

TEST(TaskIgc, OtherLines) {
  TTask t;
  t.ReadIGCLine("NMy task", QString());
  EXPECT_EQ(S(t.Name), "My task");
  t.ReadIGCLine("S4600000s01400000wLower", QString());
  t.ReadIGCLine("S4600000S01400000WUpper", QString());
  ASSERT_EQ(t.Starts.Count(), 2);
  EXPECT_GT(t.Starts.GetStart(0)->Lat, 0);  // only upper-case letters turn the hemisphere
  EXPECT_GT(t.Starts.GetStart(0)->Lon, 0);
  EXPECT_LT(t.Starts.GetStart(1)->Lat, 0);
  t.ReadIGCLine("C4600000n01400000wLow", QString());
  EXPECT_LT(t.Takeoff->Lon, 0);  // C lines take either case
  // Unreadable digits give a latitude of 0, and a 300-character name is cut to 255.
  t.ReadIGCLine("Cxx0000yN01400000E" + QString(300, 'n'), QString());
  EXPECT_EQ(t.Landing->Lat, 0);
  EXPECT_EQ(t.Landing->Name.size(), 255);
  // An empty line and an unknown record type are ignored without throwing.
  t.ReadIGCLine("", QString());
  t.ReadIGCLine("X whatever", QString());
  // A TSK line with an unreadable GateInterval throws EConvertError, unlike the ignored lines
  // above.
  EXPECT_THROW(t.ReadIGCLine("TSK,GateInterval=x", "A"), EConvertError);
}

TEST(TaskXml, TaskElement) {
  TTask t;
  FillFivePoints(t);
  TXMLStream x;
  t.SaveToXMLStream(x);
  QStringList names;
  // Collects the names of the direct children only: lines with a two-space indent and no closing
  // tag, each name ending at a space or '>'.
  for (const QString& l : x.Strings)
    if (l.startsWith("  <") && !l.startsWith("  </")) names << l.mid(3).section(QRegularExpression("[ >]"), 0, 0);
  EXPECT_EQ(S(names.join(',')),
            "decl_date,flight_date,desc_task,desc_pts,desc_dis,totdis,mindis,maxdis,id,options,points,starts");
  EXPECT_TRUE(x.Strings.contains("  <decl_date>01.06.2024</decl_date>"));
  // A task without points, starts or dates writes none of those elements and still opens with
  // <task>.
  TTask empty;
  TXMLStream e;
  empty.SaveToXMLStream(e);
  const QString text = e.Strings.join('\n');
  EXPECT_FALSE(text.contains("<points") || text.contains("<starts") || text.contains("decl_date"));
  EXPECT_TRUE(text.startsWith("<task>"));
}

TEST(TaskXml, TransferFile) {
  TTask t;
  t.AddNewPoint("A & B", DM(46, 1), DM(14, 2));
  t.AddNewPoint("C", DM(46, 3), DM(14, 4));
  t.Starts.Add(Point("S1", DM(46, 5), DM(14, 6)));
  t.Starts.Add(Point("S2", DM(46, 7), DM(14, 8)));
  t.Recalc(Context());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(t.SaveToTransferXML(buffer));
  // pt escapes the one ampersand in these names by hand, while oz escapes the zone string through
  // the writer's own StringToXML.
  const auto pt = [](const TTaskPoint* p) { return p->GetTransferText().replace("&", "&amp;"); };
  const auto oz = [&t](int i) { return TXMLStream::StringToXML(t.Point(i)->Zone.MakeSharedString()); };
  // Starts reuse the POINTn tags, numbered again from 0 after NUMSTARTS, and carry no OZ element.
  const QStringList expected = {
      R"(<?xml version="1.0" encoding="UTF-8"?>)",
      "<CONFIG>",
      "  <VERSION>",
      "    <VERSION>2.0</VERSION>",
      "  </VERSION>",
      "  <TRANSFER>",
      "    <TASKPRESENT>-1</TASKPRESENT>",
      "  </TRANSFER>",
      "  <TASK>",
      "    <OPTIONS>OPT," + t.Setting.GetFullText() + "</OPTIONS>",
      "    <NUMPOINTS>2</NUMPOINTS>",
      "    <POINT0>" + pt(t.Point(0)) + "</POINT0>",
      "    <POINT0OZ>OZ=0," + oz(0) + "</POINT0OZ>",
      "    <POINT1>" + pt(t.Point(1)) + "</POINT1>",
      "    <POINT1OZ>OZ=1," + oz(1) + "</POINT1OZ>",
      "    <NUMSTARTS>2</NUMSTARTS>",
      "    <POINT0>" + pt(t.Starts.GetStart(0)) + "</POINT0>",
      "    <POINT1>" + pt(t.Starts.GetStart(1)) + "</POINT1>",
      "  </TASK>",
      "</CONFIG>",
  };
  // A UTF-8 byte order mark opens the file, and every line, the last one included, ends in CR LF.
  EXPECT_EQ(bytes.toStdString(), "\xEF\xBB\xBF" + S(expected.join("\r\n")) + "\r\n");
  EXPECT_TRUE(bytes.contains("<POINT0>\"Name=A &amp; B\",\"Code=\",Lat=4601.000N"));
}

TEST(TaskQr, JsonOfTheExample) {
  TTask t;
  TTaskPoint* s = t.AddNewPoint("Start", 46 * Deg, 14 * Deg);
  s->Code = "ST";
  s->Elev = 300;
  s->Zone.LoadFromString("Style=1,R1=400m,A1=180", true);
  // A goal with quotes in its name and no elevation; its zone string also carries its own Lat and
  // Lon.
  TTaskPoint* f = t.AddNewPoint("Goal \"G\"", 46.5 * Deg, 14 * Deg);
  f->Elev = NoValue;
  f->Zone.LoadFromString("Style=3,R1=1000m,A1=90,Line=1,AAT=1,Lat=4630.000N,Lon=01400.000E", true);
  t.Setting.NoStart = 11 * 3600;
  t.Setting.TaskTime = 3600;
  t.Recalc(Context());
  // 7200 seconds are taken off NoStart, so 11:00:00 becomes 09:00:00 in the gate list checked at
  // the end.
  const QString json = t.GetQRJson(7200);
  EXPECT_TRUE(json.startsWith(R"({"taskType":"CLASSIC","version":2,"t":[{"z":"_kmtA_kwwGwQ_X","n":"Start","d":"ST","t":2,"o":{"a1":180,)"))
      << S(json);
  const auto root = JsonParseObject(json);
  ASSERT_TRUE(root);
  const auto keys = [](const TJSONObject* o) {
    std::string k;
    for (int i = 0; i < o->Count(); ++i) k += o->Pair(i).Key.toStdString() + ' ';
    return k;
  };
  // The keys lambda lists keys in stored order, so these checks fix the order of the JSON as well
  // as its members.
  EXPECT_EQ(keys(root.get()), "taskType version t s g o ");
  const TJSONArray* pts = nullptr;
  ASSERT_TRUE(JsonGetArray(root.get(), "t", pts));
  const TJSONObject* goal = nullptr;
  ASSERT_TRUE(JsonItemObject(pts, 1, goal));
  EXPECT_EQ(keys(goal), "z n d t o ");
  QString text;
  JsonGetString(goal, "n", text);
  EXPECT_EQ(S(text), "Goal \"G\"");
  const TJSONObject* o = nullptr;
  JsonGetObject(goal, "o", o);
  EXPECT_EQ(keys(o), "a1 a2 a12 r2 l aat ");
  JsonGetString(o, "aat", text);
  EXPECT_EQ(S(text), "_kmtA_`yzG");
  JsonGetString(goal, "z", text);
  EXPECT_TRUE(text.endsWith("?o}@"));  // no elevation: 0; radius 1000 m
  EXPECT_TRUE(json.endsWith(R"("s":{"g":["09:00:00"],"d":2,"t":1},"g":{"t":1},"o":{"tt":3600}})")) << S(json);

  t.Setting.NoStart = 3600;  // an hour before UTC midnight
  t.Setting.StartOnEntry = true;
  t.Setting.TaskTime = 0;
  f->Zone.LineOnly = false;
  // Switching StartOnEntry on turns s.d from 2 to 1, switching LineOnly off turns g.t from 1 to 2,
  // and a TaskTime of 0 leaves o empty; 3600 less 7200 wraps round to 23:00:00.
  EXPECT_TRUE(t.GetQRJson(7200).endsWith(R"("s":{"g":["23:00:00"],"d":1,"t":1},"g":{"t":2},"o":{}})"));
  t.Setting.NoStart = 0;
  // A NoStart of 0 writes no gate time at all, and the call without an argument is accepted.
  EXPECT_TRUE(t.GetQRJson().contains(R"("s":{"g":[],)"));
}

TEST(TaskQr, RenderedCode) {
  TTask t;
  t.AddNewPoint("Start", 46 * Deg, 14 * Deg)->Zone.r1 = 400;
  t.AddNewPoint("Goal", 46.5 * Deg, 14 * Deg);
  t.Recalc(Context());
  QImage image(330, 330, QImage::Format_RGB32);
  // A red fill shows up any pixel that the painter leaves untouched.
  image.fill(Qt::red);
  t.PaintQRCode(image);
  QImage null;
  t.PaintQRCode(null);
  EXPECT_TRUE(null.isNull());
  // The picture is covered: white quiet zone, dark finder pattern at the top left.
  EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(327, 327), qRgb(255, 255, 255));
  // Along the diagonal the first dark pixel is the finder's corner, four modules in.
  int corner = 0;
  for (int k = 0; k < image.width() && !corner; ++k)
    if (qGray(image.pixel(k, k)) < 128) corner = k;
  ASSERT_GT(corner, 0);
  // The corner pixel k lies four modules in, so a module is about (k + 0.5) / 4 pixels wide: with
  // 10-pixel modules k is 40 and the estimate is 10.1.
  const double size = (corner + 0.5) / 4.0;  // pixels per module
  const int n = qRound(image.width() / size);  // modules across, quiet zones included
  // Less the 8 quiet-zone modules, the symbol must be 21 + 4k modules wide; for example, n = 33
  // leaves 25.
  EXPECT_EQ((n - 8 - 21) % 4, 0) << n;        // a QR version: 21 + 4k modules
  // 4.5 modules in is the centre of the finder's outer dark ring, and 5.5 modules in is the white
  // ring inside it.
  EXPECT_LT(qGray(image.pixel(int(4.5 * size), int(4.5 * size))), 64);
  EXPECT_GT(qGray(image.pixel(int(5.5 * size), int(5.5 * size))), 192);  // the finder's white ring
}

}  // namespace
