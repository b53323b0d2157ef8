/*
 * Checks the glider polar and its list. Sink and glide come from the quadratic coefficients A, B
 * and C. Other tests cover the load-factor scaling, the comma-separated polar file in two unit
 * sets, the built-in table against a CSV of published figures, name lookup, sorting, least-squares
 * fitting through PolyFit, and loading of randomly mutated bytes. Every test builds its own TPolar
 * or TPolarList and writes files only inside a QTemporaryDir. The sort direction is read through a
 * static call, so it is not held per list, and the sort tests set name ascending again before they
 * end.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <utility>

#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "flights/polar.h"

namespace {

// ASSERT_TRUE in a void helper returns only from the helper, so after a failed open the calling
// test goes on with the file unwritten.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Returns the message of an EMathError thrown by f, or an empty string when f returns normally;
// any other exception passes on to the test.
QString MathError(const std::function<void()>& f) {
  try {
    f();
  } catch (const EMathError& e) {
    return e.Message();
  }
  return {};
}

TEST(Polar, GlideAndSinkOfTheDefaultAndDegeneratePolars) {
  TPolar p;
  EXPECT_NEAR(p.GetMaxLD(), 40.895, 0.001);
  EXPECT_NEAR(p.GetMinSink(), 0.5948, 0.0001);
  // These coefficients make 2*sqrt(A*C) + B exactly zero, the case where the best-glide expression
  // would divide by zero.
  p.A = 1;
  p.B = -2;
  p.C = 1;  // 2*sqrt(AC) + B == 0
  // The degenerate polar is reported as 9999 instead of an infinite ratio; with B = -3 the same
  // expression is -1, and the answer is again 9999.
  EXPECT_EQ(p.GetMaxLD(), 9999);
  p.B = -3;
  EXPECT_EQ(p.GetMaxLD(), 9999);
}

TEST(Polar, LoadFactorMovesThePolarBySqrtAboveOneAndByNBelow) {
  TPolar p;
  // For v = 30 the test's V is 1.08; B keeps its term unscaled in every expected formula below.
  const double v = 30, V = 0.036 * v;
  // Load factor 4: the A term is divided by sqrt(4) = 2 and C multiplied by 2.
  EXPECT_NEAR(p.GetSink(4, v), V * (V * p.A / 2 + p.B) + 2 * p.C, 1e-12);
  // Below one the scaling is by n itself: 0.81, not its square root 0.9.
  EXPECT_NEAR(p.GetSink(0.81, v), V * (V * p.A / 0.81 + p.B) + 0.81 * p.C, 1e-12);
  EXPECT_NEAR(p.GetSink(1, v), p.A * V * V + p.B * V + p.C, 1e-12);
}

TEST(Polar, FileRoundTripInEveryUnit) {
  const struct {
    const char* load;
    double loadFactor;
    const char* speed;
    double speedFactor;
  } units[] = {{"kg/m2", 1, "km/h", 3.6}, {"lb/ft2", 1 / 4.8824276, "kts", 1 / 0.5147724242}};
  for (const auto& u : units) {
    SCOPED_TRACE(u.speed);
    TUnitSettings s;
    s.UnitStrLoad = QString::fromLatin1(u.load);
    s.UnitLoad = u.loadFactor;
    s.UnitStrGsp = QString::fromLatin1(u.speed);
    s.UnitVal.gsp = static_cast<float>(u.speedFactor);
    TPolarList list;
    // The first A has more digits than the file keeps, and the second name holds a comma that must
    // come back whole.
    list.AddValues(QStringLiteral("LS 8"), 1.23456789, -2.5, 1.5, 20.5, 33);
    list.AddValues(QStringLiteral("Glider, with comma"), 2, -3, 1, 17, 8.5);
    QTemporaryDir dir;
    // The data folder of a fresh installation does not exist yet.
    const QString path = dir.filePath(QStringLiteral("new/Volantis.plr"));
    // The save has to create the missing folder itself, or the open below fails.
    list.SaveToFile(path, s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("LS 8,"))) << text.toStdString();
    // A is written to four decimals, and each row ends in CR LF.
    EXPECT_TRUE(text.contains(QStringLiteral(",1.2346,-2.5,1.5\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(u.speed))) << text.toStdString();
    TPolarList back;
    back.LoadFromFile(path);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetPolar(0)->Name, QStringLiteral("LS 8"));
    EXPECT_EQ(back.GetPolar(1)->Name, QStringLiteral("Glider, with comma"));
    EXPECT_DOUBLE_EQ(back.GetPolar(0)->A, 1.2346);
    // Stall speed to 0.1 display units, wing loading to whole units from 10 up.
    EXPECT_NEAR(back.GetPolar(0)->Vmin, 20.5, 0.06 / u.speedFactor);
    // With the lb/ft2 factor the tolerance of 0.51 display units is about 2.49 kg/m2.
    EXPECT_NEAR(back.GetPolar(0)->Load, 33, 0.51 / u.loadFactor);
    EXPECT_NEAR(back.GetPolar(1)->Load, 8.5, 0.051 / u.loadFactor);
  }
}

TEST(Polar, ReadingFallsBackAndStopsAsTheFileSays) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Volantis.plr"));
  TPolarList list;
  // A missing file leaves the 139 built-in rows.
  list.LoadFromFile(dir.filePath(QStringLiteral("missing.plr")));
  EXPECT_EQ(list.Count(), 139);

  // An empty file gives the built-in rows too, with their names' leading and trailing spaces kept.
  WriteBytes(path, "");
  list.LoadFromFile(path);
  ASSERT_EQ(list.Count(), 139);
  EXPECT_EQ(list.GetPolar(0)->Name, QStringLiteral(" Club. class"));
  EXPECT_EQ(list.GetPolar(96)->Name, QStringLiteral("Nimbus 4D "));
  EXPECT_EQ(list.GetPolar(138)->Name, QStringLiteral("W.Wing Talon"));

  // A single blank line is one row, and it yields one polar equal to a default TPolar.
  WriteBytes(path, "\r\n");
  list.LoadFromFile(path);
  ASSERT_EQ(list.Count(), 1);
  TPolar def;
  EXPECT_EQ(list.GetPolar(0)->Name, def.Name);
  EXPECT_TRUE(TPolar::SamePolar(*list.GetPolar(0), def));

  // Missing fields keep their defaults, an unreadable coefficient too; an
  // unreadable stall speed ends the loading with the rows before it kept.
  WriteBytes(path, "A,25kg/m2\r\nB,30,72km/h,x,-2,1\r\nC,30,fast,1,1,1\r\nD\r\n");
  // Row A gives load 25 from "25kg/m2" and keeps the default stall speed 20. Row B's "72km/h"
  // comes back as 20, divided by the km/h factor 3.6. Its unreadable A keeps the default 1.65. Row
  // C's "fast" throws, and row D is never reached.
  EXPECT_THROW(list.LoadFromFile(path), EConvertError);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetPolar(0)->Load, 25);
  EXPECT_EQ(list.GetPolar(0)->Vmin, 20);
  EXPECT_NEAR(list.GetPolar(1)->Vmin, 20, 1e-6);
  EXPECT_EQ(list.GetPolar(1)->A, 1.65);
  EXPECT_EQ(list.GetPolar(1)->B, -2);

  // A byte-order mark says UTF-8; without one the bytes are the ANSI code page.
  WriteBytes(path, "\xEF\xBB\xBF" "Fl\xC3\xBCgel,30,20\r\n");
  // With the byte-order mark the two bytes C3 BC are one UTF-8 character.
  list.LoadFromFile(path);
  EXPECT_EQ(list.GetPolar(0)->Name, QStringLiteral("Flügel"));
  WriteBytes(path, "Fl\xFCgel,30,20\r\n");
  list.LoadFromFile(path);
  EXPECT_EQ(list.GetPolar(0)->Name, QStringLiteral("Flügel"));
}

// Ten rows are compared exactly. All 139 rows must then have the shape of a glider polar, and a
// row that equals one of the class rows is recorded.
TEST(Polar, BuiltInRowsAsPublished) {
  TPolarList list;
  list.LoadBuiltIn();
  ASSERT_EQ(list.Count(), 139);
  const struct {
    const char* name;
    double a, b, c, vmin, load;
  } rows[] = {
      {" Club. class", 1.71, -2.43, 1.46, 20, 30}, {" Std. class", 1.65, -2.55, 1.58, 20, 30},
      {" 15m class", 1.39, -2.26, 1.51, 20, 33},   {" 18m class", 1.05, -1.42, 0.93, 20, 36},
      {" Open class", 1.05, -1.69, 1.11, 20, 42},  {" Ultralight", 2.51, -3.22, 1.68, 17, 29},
      {" Hang glider", 17.21, -13.59, 3.55, 10, 10}, {"ASK 21", 2.5, -4.08, 2.4, 20, 30},
      {"Atos", 7.73, -5.72, 1.78, 8.3, 10},         {"W.Wing Talon", 16.19, -13.72, 3.76, 8.3, 9},
  };
  for (const auto& r : rows) {
    const TPolar* p = nullptr;
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetPolar(i)->Name == QLatin1String(r.name)) p = list.GetPolar(i);
    ASSERT_NE(p, nullptr) << r.name;
    EXPECT_EQ(p->A, r.a) << r.name;
    EXPECT_EQ(p->B, r.b) << r.name;
    EXPECT_EQ(p->C, r.c) << r.name;
    EXPECT_EQ(p->Vmin, r.vmin) << r.name;
    EXPECT_EQ(p->Load, r.load) << r.name;
  }
  int slow = 0;
  QStringList classShared;
  // Class rows are the first seven rows of the table, and only their names begin with a space.
  const auto isClassRow = [](const TPolar& p) { return p.Name.startsWith(u' '); };
  for (int i = 0; i < list.Count(); ++i) {
    const TPolar& p = *list.GetPolar(i);
    // Counts rows whose stall speed differs from the common 20.
    if (p.Vmin != 20) ++slow;
    // A glider polar: a sink rate that falls to a minimum and rises again.
    EXPECT_GT(p.A, 0) << p.Name.toStdString();
    EXPECT_LT(p.B, 0) << p.Name.toStdString();
    EXPECT_GT(p.GetMaxLD(), 5) << p.Name.toStdString();
    EXPECT_GT(p.GetMinSink(), 0.3) << p.Name.toStdString();
    // Compares each non-class row with the seven class rows; a row equal to two class rows would
    // be listed twice.
    for (int k = 0; k < 7 && !isClassRow(p); ++k)
      if (TPolar::SamePolar(p, *list.GetPolar(k))) classShared << p.Name;
  }
  // Ultralight, PW5, Apis, Hang glider, and the eight hang-glider rows.
  EXPECT_EQ(slow, 12);
  // Types without published figures at hand keep their class row.
  EXPECT_EQ(classShared, QStringList({"Cir.L265", "Janus 3", "SZD 53-1", "W.Wing Falcon", "W.Wing Eagle",
                                      "W.Wing U/S", "W.Wing Sport2", "WillsWing U2"}));
}

// Every row made from published figures gives the type's best glide ratio
// (a mass does not change it) and its minimum sink moved to the row's load,
// the minimum flying mass (empty mass and a 90 kg pilot) over the wing area.
TEST(Polar, BuiltInRowsFollowThePublishedFigures) {
  // Lines that are empty or start with # are skipped, and std::exchange lets only the first
  // remaining line through as the header. Each data row has eight semicolon-separated fields;
  // fields 5 and 7 are not read.
  QFile file(QStringLiteral(VOLANTIS_SOURCE_DIR "/tools/polars/published_polars.csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  TPolarList list;
  list.LoadBuiltIn();
  int checked = 0;
  bool header = true;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(u'#') || line.isEmpty()) continue;
    if (std::exchange(header, false)) continue;
    const QStringList f = line.split(u';');
    ASSERT_EQ(f.size(), 8) << line.toStdString();
    SCOPED_TRACE(f[0].toStdString());
    const TPolar* p = nullptr;
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetPolar(i)->Name == f[0]) p = list.GetPolar(i);
    ASSERT_NE(p, nullptr);
    // Minimum sink grows with the square root of the mass ratio: 450 kg against a reference of 400
    // kg multiplies it by about 1.061.
    const double area = f[1].toDouble(), mass = f[2].toDouble() + 90, reference = f[3].toDouble();
    EXPECT_NEAR(p->Load, mass / area, 0.051);
    EXPECT_NEAR(p->GetMaxLD() / f[4].toDouble(), 1, 0.03);
    EXPECT_NEAR(p->GetMinSink(), f[6].toDouble() * std::sqrt(mass / reference), 0.04);
    ++checked;
  }
  // The 120 checked rows are the published-figure rows among the 139.
  EXPECT_EQ(checked, 120);
}

TEST(Polar, FindByNameNormalisesAndServesFlights) {
  TPolarList list;
  list.LoadBuiltIn();
  list.SetSort(TPolarList::psStallSpeed, -1);
  TPolar copy;
  // The copying lookup matches "ls 8" exactly (score 1.0), not the longer "LS 8-18", and leaves
  // the stall-speed sort in place.
  ASSERT_TRUE(list.FindByName(QStringLiteral("ls 8"), copy));
  EXPECT_EQ(copy.Name, QStringLiteral("LS 8"));
  EXPECT_EQ(TPolarList::NameScore(TPolarList::NormalizeName(QStringLiteral("ls 8")),
                                  TPolarList::NormalizeName(QStringLiteral("LS 8"))),
            1.0);
  // Normalising upper-cases and drops spaces and parentheses but keeps the hyphen.
  EXPECT_EQ(TPolarList::NormalizeName(QStringLiteral("LS 8-18 (neo)")), QStringLiteral("LS8-18NEO"));
  EXPECT_EQ(list.SortMode(), TPolarList::psStallSpeed);  // the finder copy leaves the order alone
  // The pointer lookup switches the list to name order, as the next check shows, so a caller
  // holding indexes must not rely on the earlier order.
  TPolar* found = list.FindByName(QStringLiteral("LS8-18"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name, QStringLiteral("LS 8-18"));
  EXPECT_EQ(list.SortMode(), TPolarList::psName);
  EXPECT_EQ(list.FindByName(QStringLiteral("")), nullptr);

  // A flight's glider type picks the polar through the program's services.
  TFlightServices services = TFlightServices::None();
  // Only the polar service is given; the glider type comes from the HFGTY header line and is
  // matched without regard to case.
  services.Polars = &list;
  TFlight flight(TFlightSettings{}, services);
  for (const char* l : {"AXXXABC recorder", "HFDTE150719", "HFGTYGLIDERTYPE:ls 8",
                        "B1200004612345N01412345EA0050000520", "B1200044612400N01412500EA0051000530"})
    flight.Lines().append(QString::fromLatin1(l));
  flight.ParseIgc(ffNetto | ffNoRecalc);
  EXPECT_EQ(flight.Polar().Name, QStringLiteral("LS 8"));
}

// Rows b and A share a stall speed, and b and c share a load, so every column sort meets a tie.
TEST(Polar, SortingByEveryColumnBreaksTiesByName) {
  TPolarList list;
  list.AddValues(QStringLiteral("b"), 1.65, -2.55, 1.58, 20, 30);
  list.AddValues(QStringLiteral("A"), 1.65, -2.55, 1.58, 20, 35);
  list.AddValues(QStringLiteral("c"), 1.65, -2.55, 1.58, 18, 30);
  auto order = [&] {
    QString s;
    for (int i = 0; i < list.Count(); ++i) s += list.GetPolar(i)->Name;
    return s;
  };
  list.SetSort(TPolarList::psName, 1);
  EXPECT_EQ(order(), QStringLiteral("Abc"));
  // Any negative direction is kept as -1.
  list.SetSort(TPolarList::psName, -5);
  EXPECT_EQ(order(), QStringLiteral("cbA"));
  EXPECT_EQ(TPolarList::SortDirection(), -1);
  list.SetSort(TPolarList::psStallSpeed, 1);
  // c is slowest (18); A and b tie at 20 and come out by name.
  EXPECT_EQ(order(), QStringLiteral("cAb"));
  list.SetSort(TPolarList::psStallSpeed, -1);
  // Descending by stall speed still breaks the 20 tie with A before b, so ties go by ascending
  // name in either direction.
  EXPECT_EQ(order(), QStringLiteral("Abc"));
  list.SetSort(TPolarList::psLoad, -1);
  // A has the highest load (35); b and c tie at 30 and follow by name.
  EXPECT_EQ(order(), QStringLiteral("Abc"));
  list.SetSort(TPolarList::psName, 1);
}

// A polar row of 1e300 once overflowed the comparison (an integer of the
// difference in thousandths), and values 0.001 apart whose names run the
// other way compared as equal: no strict order for the sort.
TEST(Polar, SortingOrdersHugeNaNAndCloseValuesStrictly) {
  // Load and stall speed are both 1e300, far beyond any int.
  TPolarList list;
  list.LoadFromBytes("Huge,1e300,1e300\r\n");
  ASSERT_EQ(list.Count(), 1);
  ASSERT_GT(list.GetPolar(0)->Vmin, 1e298);
  const double nan = std::nan("");
  // a is larger than b by only 0.001 in both columns, while their names run the other way.
  list.AddValues(QStringLiteral("a"), 1.65, -2.55, 1.58, 20.001, 30.001);
  list.AddValues(QStringLiteral("b"), 1.65, -2.55, 1.58, 20, 30);
  list.AddValues(QStringLiteral("NaN"), 1.65, -2.55, 1.58, nan, nan);
  list.AddValues(QStringLiteral("c"), 1.65, -2.55, 1.58, 18, 18);
  const struct {
    int mode, direction;
    const char* order;
  } cases[] = {
      {TPolarList::psStallSpeed, 1, "c b a Huge NaN"}, {TPolarList::psStallSpeed, -1, "Huge a b c NaN"},
      {TPolarList::psLoad, 1, "c b a Huge NaN"},       {TPolarList::psLoad, -1, "Huge a b c NaN"},
      {TPolarList::psStallSpeed, 0, "a b c Huge NaN"},
  };
  for (const auto& c : cases) {
    list.SetSort(c.mode, c.direction);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) names << list.GetPolar(i)->Name;
    EXPECT_EQ(names.join(u' '), QLatin1String(c.order)) << c.mode << ' ' << c.direction;
  }
  list.SetSort(TPolarList::psName, 1);
}

TEST(PolyFit, ErrorsAndAKnownQuadratic) {
  std::vector<double> c;
  double r = 0;
  const std::vector<double> one{1}, x{1, 2, 3}, zeros{0, 0, 0};
  // The third argument is the number of terms and the fourth the number of points.
  EXPECT_EQ(MathError([&] { PolyFit(one, one, 3, 1, c, r); }), QStringLiteral("PolyFit called with less than two points"));
  EXPECT_EQ(MathError([&] { PolyFit(x, x, 0, 3, c, r); }), QStringLiteral("PolyFit called with less than one term"));
  bool singular = false;
  // With every x zero, the two-term normal matrix [[3, 0], [0, 0]] has no inverse. The two-term
  // fit reports this from GaussJordan, the three-term fit from GaussJordan2, and both set the
  // flag.
  EXPECT_EQ(MathError([&] { PolyFit(zeros, x, 2, 3, c, r, &singular); }),
            QStringLiteral("Error in GaussJordan: matrix is singular"));
  EXPECT_TRUE(singular);
  singular = false;
  EXPECT_EQ(MathError([&] { PolyFit(zeros, x, 3, 3, c, r, &singular); }),
            QStringLiteral("Error in GaussJordan2: matrix is singular"));
  EXPECT_TRUE(singular);

  // Three points on w = A V^2 + B V + C (V = 0.036 v) give A, B and C back.
  TPolar p;
  const double a = 1.39, b = -2.26, cc = 1.51;
  std::vector<double> v{25, 35, 45}, w;
  // The sink values are computed from the test's V = 0.036 s, so FitPoints must apply the same
  // scaling to recover the coefficients.
  for (double s : v) w.push_back(a * 0.036 * s * 0.036 * s + b * 0.036 * s + cc);
  ASSERT_TRUE(p.FitPoints(v, w));
  EXPECT_NEAR(p.A, a, 1e-9);
  EXPECT_NEAR(p.B, b, 1e-9);
  EXPECT_NEAR(p.C, cc, 1e-9);
  // y = 2x is fitted exactly by two terms, and r comes back as 1.
  PolyFit(x, std::vector<double>{2, 4, 6}, 2, 3, c, r);
  EXPECT_NEAR(r, 1, 1e-12);

  // Lengths that differ, or too few points: false and the polar unchanged.
  const TPolar before = p;
  // FitPoints returns false when the lengths differ or there are fewer points than coefficients,
  // and leaves A, B and C as they were.
  EXPECT_FALSE(p.FitPoints(std::vector<double>{25, 35}, w));
  EXPECT_FALSE(p.FitPoints(std::vector<double>{25}, std::vector<double>{1}));
  EXPECT_EQ(p.A, before.A);
  EXPECT_EQ(p.B, before.B);
  EXPECT_EQ(p.C, before.C);
}

// Mutated polar files: reading ends cleanly or with a conversion error, and
// whatever was read can be written, sorted and searched.
TEST(Polar, MutatedFilesAreReadSafely) {
  // The seed row forms are a quoted name with a comma, lb/ft2 and kts values, a blank line and a
  // row of empty fields. The fixed seed 7 makes every run reproducible.
  const QByteArray seed = "LS 8,30kg/m2,72.0km/h,1.65,-2.55,1.58\r\n\"A, b\",8.5lb/ft2,38.9kts,2,-3,1\r\n\r\nX,,\r\n";
  std::mt19937 rng(7);
  for (int run = 0; run < 2000; ++run) {
    QByteArray bytes = seed;
    for (int k = 0; k < 1 + static_cast<int>(rng() % 6); ++k) {
      const int at = static_cast<int>(rng() % bytes.size());
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<char>(rng() % 256); break;
        case 1: bytes.remove(at, 1 + static_cast<int>(rng() % 4)); break;
        // The index runs over five characters, the terminating NUL among them, so a zero byte can
        // also be inserted.
        default: bytes.insert(at, ",\"\r\xFF"[rng() % 5]); break;
      }
      // Stops on an empty array, where the next rng() % bytes.size() would divide by zero.
      if (bytes.isEmpty()) break;
    }
    TPolarList list;
    try {
      list.LoadFromBytes(bytes);
    } catch (const EConvertError&) {
    }
    // Whatever rows were read before a conversion error must still print, sort and take a name
    // search without failing.
    for (int i = 0; i < list.Count(); ++i) (void)list.GetPolar(i)->ToText();
    list.SetSort(TPolarList::psMaxLD, -1);
    TPolar p;
    (void)list.FindByName(QStringLiteral("ls 8"), p);
  }
}

}  // namespace
