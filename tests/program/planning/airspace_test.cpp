// Airspace items, limits, the container's lists and the text readers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "../core/data_root.h"
#include "airspace_fixtures.h"
#include "core/app_error.h"
#include "core/distance.h"
#include "planning/airspace_container.h"

using namespace airspace_test;

namespace {

TEST(AirspaceLimit, ParsesEveryKeywordRule) {
  struct TCase {
    const char* text;
    uint8_t kind0;
    double m0;
    uint8_t kind;
    double m;
  };
  // Each case starts from kind0 and m0, because some keywords keep or depend on the prior value. A
  // bare number is feet MSL: 1000 gives 304.8. A trailing m means metres. FL 65 gives 65 × 30.48
  // m. 99999 ft is still MSL, but 105000 becomes unlimited at 105000 × 0.3048 = 32004 m. UNL keeps
  // the earlier metres.
  const TCase cases[] = {
      {"FL65", 0, -9999, lkFlightLevel, 1981.2},
      {"FL", 0, -9999, lkFlightLevel, 0},
      {"FL 95", 0, -9999, lkFlightLevel, 2895.6},
      {"5000 STD", 0, -9999, lkFlightLevel, 1524},
      {"1500FT AMSL", 0, -9999, lkMsl, 457.2},
      {"2000 ALT", 0, -9999, lkMsl, 609.6},
      {"2000 AGL", 0, -9999, lkGround, 609.6},
      {"100 Agl", 0, -9999, lkGround, 30.48},
      {"SFC", 0, -9999, lkGround, 0},
      {"GND", 0, -9999, lkGround, 0},
      {"100m GND", 0, -9999, lkGround, 100},
      {"1000", 0, -9999, lkMsl, 304.8},
      {"500m", 0, -9999, lkMsl, 500},
      {"2000 ft", 0, -9999, lkMsl, 609.6},
      {"99999", 0, -9999, lkMsl, 30479.7},
      {"105000", 0, -9999, lkUnlimited, 32004},
      {"UNL", 2, 1234, lkUnlimited, 1234},
      {"UNLIM", 0, 99999, lkUnlimited, 99999},
      {"NOTAM", 0, 99999, lkUnlimited, 99999},  // a fresh upper limit
      {"NOTAM", 0, -9999, lkNotam, -9999},      // a fresh lower limit
      {"what", 3, 42, 3, 42},                   // unreadable keeps both
  };
  for (const TCase& c : cases) {
    uint8_t kind = c.kind0;
    double m = c.m0;
    ParseAltitudeLimit(QString::fromLatin1(c.text), kind, m);
    EXPECT_EQ(kind, c.kind) << c.text;
    // The tolerance of 0.05 m absorbs the rounding in the feet-to-metre products.
    EXPECT_NEAR(m, c.m, 0.05) << c.text;
  }
}

TEST(AirspaceLimit, FormatsByKind) {
  EXPECT_EQ(FormatLimit(lkFlightLevel, 1981.2), QStringLiteral("FL65"));
  EXPECT_EQ(FormatLimit(lkGround, 0), QStringLiteral("GND"));
  EXPECT_EQ(FormatLimit(lkUnlimited, 99999), QStringLiteral("Unlimited"));
  EXPECT_EQ(FormatLimit(lkNotam, 0), QStringLiteral("NOTAM"));
  // A kind outside the known set formats as "Unknown", whatever the metres are.
  EXPECT_EQ(FormatLimit(9, 0), QStringLiteral("Unknown"));
  EXPECT_EQ(FormatLimit(128 + lkFlightLevel, 1981.2), QStringLiteral("FL65"));  // kind modulo 128
  EXPECT_TRUE(FormatLimit(lkMsl, 500).endsWith(QStringLiteral(" MSL")));
  EXPECT_TRUE(FormatLimit(lkGround, 500).endsWith(QStringLiteral(" AGL")));
}

TEST(AirspaceItem, FilterOfTheDefaultKinds) {
  const uint32_t kinds = TAirspaceStyles().ShownKinds();
  // The default styles' mask is pinned to one exact value, so changing the default shown kinds
  // breaks this check first.
  ASSERT_EQ(kinds, 1944u);
  struct TCase {
    uint8_t type, cls;
    uint32_t kinds;
    bool shown;
  };
  const TCase cases[] = {
      {0, 3, kinds, true},          // class C
      {0, 5, kinds, false},         // class E
      {atOther, 0, kinds, false},   // no class, no bit of its own
      {atOther, 0, 1u << 16, true},
      {atCtr, 0, kinds, true},
      {atRestricted, 5, kinds, true},  // the type's bit when the class has none
      {atTma, 7, 0xFFFFFFFF, false},   // class G without a type bit is never shown
  };
  for (const TCase& c : cases) {
    TAirspaceItem item;
    item.AsType = c.type;
    item.AsClass = c.cls;
    EXPECT_EQ(item.IsInFilter(c.kinds), c.shown) << int(c.type) << "/" << int(c.cls);
  }
}

TEST(AirspaceItem, ContainsPointVertically) {
  TAirspaceItem item;
  // The square's left edge is at 0.19, as the area test below checks. The point at lo 0.2, la 0.8
  // is inside it, and lo + 0.02 lies outside.
  item.Points = Square(0.8f, 0.2f, 0.01f);
  item.LowerKind = lkMsl;
  item.Lower = 1000;
  item.UpperKind = lkFlightLevel;
  item.Upper = 2000;
  const float lo = 0.2f, la = 0.8f;
  // The first ContainsPoint call sets the vertical band: 1500 lies between 1000 MSL and FL 2000,
  // while 2500 lies above it.
  EXPECT_EQ(item.ContainsPoint(NoValue, 0, 1500, lo, la), ahInside);
  EXPECT_EQ(item.ContainsPoint(NoValue, 0, 2500, lo, la), ahOutside);
  // With an offset of 600, the FL upper limit becomes 2000 + 600 = 2600, so 2500 falls inside.
  EXPECT_EQ(item.ContainsPoint(NoValue, 600, 2500, lo, la), ahInside);  // the level offset lifts FL limits
  // Without a known offset, an altitude tested against an FL limit cannot be decided, and neither
  // can a missing altitude.
  EXPECT_EQ(item.ContainsPoint(NoValue, NoValue, 2500, lo, la), ahUncertain);
  EXPECT_EQ(item.ContainsPoint(NoValue, 0, 1500, lo + 0.02f, la), ahOutside);
  EXPECT_EQ(item.ContainsPoint(NoValue, NoValue, kAirspaceNoAltitude, lo, la), ahUncertain);
  item.LowerKind = lkNotam;
  // A NOTAM lower limit gives ahNotam rather than a vertical answer.
  EXPECT_EQ(item.ContainsPoint(NoValue, 0, 1500, lo, la), ahNotam);
  item.OpenOutline = true;
  // An open outline never contains a point, even one inside the square.
  EXPECT_EQ(item.ContainsPoint(NoValue, 0, 1500, lo, la), ahOutside);
}

TEST(AirspaceContainer, AddItemOrientsAndMeasures) {
  TAirspaceContainer c(nullptr);
  auto cw = std::make_unique<TAirspaceItem>();
  cw->Points = Square(0.8f, 0.2f, 0.01f, false);
  std::reverse(cw->Points.begin(), cw->Points.end());
  const TLoLaPoint first = cw->Points.front();
  auto ccw = std::make_unique<TAirspaceItem>();
  ccw->Points = Square(0.8f, 0.2f, 0.01f, false);
  c.AddItem(std::move(cw));
  c.AddItem(std::move(ccw));
  ASSERT_EQ(c.Count(), 2);
  // Both outlines in one orientation, the clockwise one reversed; positive area.
  EXPECT_EQ(c.Item(0)->Points.back().lo, first.lo);
  EXPECT_EQ(c.Item(0)->Points.front().lo, c.Item(1)->Points.front().lo);
  EXPECT_GT(c.Item(0)->Area, 0);
  EXPECT_NEAR(c.Item(0)->Area, c.Item(1)->Area, 1e-6);
  // A closed 0.02 rad square at 0.8 rad latitude, in units of 100 m².
  auto closed = std::make_unique<TAirspaceItem>();
  closed->Points = Square(0.8f, 0.2f, 0.01f);
  const double side = 0.02 * EarthRadiusM;
  // AddItem returns the new item's index. The expected area is side² × cos(latitude) / 100, with 1
  // % tolerance.
  EXPECT_NEAR(c.Item(c.AddItem(std::move(closed)))->Area, side * side * std::cos(0.8) / 100, side * side / 100 * 0.01);
  EXPECT_EQ(c.Item(0)->Box.l, 0.19f);
  // An item without points is refused, and AddItem returns -1.
  EXPECT_EQ(c.AddItem(std::make_unique<TAirspaceItem>()), -1);  // no points, not taken
}

TEST(AirspaceContainer, DeletingForgetsSelectionAndHighlight) {
  TAirspaceContainer c(nullptr);
  c.LoadOpenAir(Circles({"Alpha", "Beta"}), QStringLiteral("t.txt"));
  ASSERT_EQ(c.Count(), 2);
  // SetSelection returns whether the selection changed. The same two items in the other order
  // count as no change.
  EXPECT_TRUE(c.SetSelection({c.Item(0), c.Item(1)}));
  EXPECT_FALSE(c.SetSelection({c.Item(1), c.Item(0)}));
  c.SetHighlighted(c.Item(0));
  // Three names give just one excluded entry, since only Alpha is loaded.
  c.SetExcludedNames({QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("nobody")});
  ASSERT_EQ(c.Excluded.size(), 1u);
  // Deleting an item also drops it from the selection and the excluded list, and clears the
  // highlight if it pointed there.
  c.Delete(0);
  EXPECT_EQ(c.Selected.size(), 1u);
  EXPECT_TRUE(c.Excluded.empty());
  EXPECT_EQ(c.Highlighted, nullptr);
}

TEST(AirspaceContainer, FindAtPointIgnoresAltitudeAndHonoursTheFilter) {
  TAirspaceContainer c(nullptr);
  c.LoadOpenAir(QByteArrayLiteral("AC C\nAN High\nAL 3000m\nAH FL100\nV X=47:00:00 N 008:00:00 E\nDC 5\n"
                                  "AC E\nAN Hidden\nV X=47:00:00 N 008:00:00 E\nDC 5\n"),
                QStringLiteral("t.txt"));
  ASSERT_EQ(c.Count(), 2);
  const float lo = static_cast<float>(8 * kDeg), la = static_cast<float>(47 * kDeg);
  // The first argument is the index to start from, which lets a caller step through overlapping
  // hits. The 3000 m lower limit plays no part here.
  const int at = c.FindAtPoint(0, lo, la);
  ASSERT_GE(at, 0);
  EXPECT_EQ(c.Item(at)->Name, QStringLiteral("High"));
  // Hidden is in the same place but is never returned, because its class is outside the default
  // filter.
  EXPECT_EQ(c.FindAtPoint(at + 1, lo, la), -1);
  c.DisplayOn = false;
  // With the display off, nothing is found at all.
  EXPECT_EQ(c.FindAtPoint(0, lo, la), -1);
}

// --- File lists

class AirspaceLists : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Each test gets a fresh temporary folder holding its own INI settings file, so no state
    // survives between tests.
    FStore = std::make_unique<QSettings>(FDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  }
  QString File(const QString& name, const QByteArray& bytes) {
    const QString path = FDir.filePath(name);
    WriteFileBytes(path, bytes);
    return path;
  }
  // Lists a settings group as key=value strings, in the order returned by childKeys.
  QStringList Group(const QString& group) {
    FStore->beginGroup(group);
    QStringList values;
    for (const QString& k : FStore->childKeys()) values << k + QLatin1Char('=') + FStore->value(k).toString();
    FStore->endGroup();
    return values;
  }

  // The root is a member, so it lives for the whole test.
  TTestDataRoot FRoot;
  QTemporaryDir FDir;
  std::unique_ptr<QSettings> FStore;
};

TEST_F(AirspaceLists, WithoutCheckedListEveryKnownFileLoadsAndIsRecorded) {
  const QString a = File(QStringLiteral("a.txt"), Circles({"A1", "A2"}));
  const QString b = File(QStringLiteral("b.txt"), Circles({"B1"}));
  FStore->setValue(QStringLiteral("Airspace/Car_1"), a);
  FStore->setValue(QStringLiteral("Airspace/Car_2"), b);
  // The relative path and the missing file are both passed over, so only a.txt and b.txt load: 2 +
  // 1 = 3 items.
  FStore->setValue(QStringLiteral("Airspace/Car_3"), QStringLiteral("relative.txt"));
  FStore->setValue(QStringLiteral("Airspace/Car_4"), FDir.filePath(QStringLiteral("missing.txt")));
  TAirspaceContainer c(FStore.get());
  c.Reload();
  EXPECT_EQ(c.Count(), 3);
  ASSERT_EQ(c.CheckedFiles.size(), 2u);
  // With no checked group stored, every file that loaded is written to the checked list as CAS_1,
  // CAS_2 and so on.
  EXPECT_EQ(Group(QStringLiteral("AirspaceChecked")), (QStringList{u"CAS_1=" + a, u"CAS_2=" + b}));
  // Each file's items carry its id; ids only grow.
  const int32_t idA = c.CheckedFiles[0].Id;
  EXPECT_EQ(c.FindByFileId(idA)->Name.at(0), u'A');
  c.Reload();
  // Reloading gives the file a new, larger id, so an id kept from an earlier load no longer
  // matches.
  EXPECT_GT(c.CheckedFiles[0].Id, idA);
  // The area list names every item.
  EXPECT_TRUE(TTestDataRoot::ReadLog(QStringLiteral("airspace.area")).startsWith("Name\tarea[sq.km]"));
}

TEST_F(AirspaceLists, CheckedPathDifferingInCaseIsDeleted) {
  const QString a = File(QStringLiteral("a.txt"), Circles({"A1"}));
  const QString b = File(QStringLiteral("b.txt"), Circles({"B1"}));
  FStore->setValue(QStringLiteral("Airspace/Car_1"), a);
  FStore->setValue(QStringLiteral("Airspace/Car_2"), b);
  QString upper = a;
  upper.replace(QStringLiteral("a.txt"), QStringLiteral("A.txt"));
  // The checked path differs from the known path only in letter case.
  FStore->setValue(QStringLiteral("AirspaceChecked/CAS_1"), upper);
  FStore->setValue(QStringLiteral("AirspaceChecked/CAS_2"), b);
  TAirspaceContainer c(FStore.get());
  c.Reload();
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c.Item(0)->Name, QStringLiteral("B1"));
  // That entry does not load and is removed from the saved list. B keeps its CAS_2 key rather than
  // being renumbered.
  EXPECT_EQ(Group(QStringLiteral("AirspaceChecked")), QStringList{u"CAS_2=" + b});
}

TEST_F(AirspaceLists, AnEmptyCheckedListStaysEmpty) {
  const QString a = File(QStringLiteral("a.txt"), Circles({"A1"}));
  TAirspaceContainer c(FStore.get());
  c.KnownFiles = {{a, 1}};
  // Saving with an empty checked list stores that empty state, and the next reload honours it.
  c.SaveFileLists();
  c.Reload();
  EXPECT_EQ(c.Count(), 0);  // unchecking everything is not "check everything"
  c.CheckedFiles = c.KnownFiles;
  c.SaveFileLists();
  c.Reload();
  EXPECT_EQ(c.Count(), 1);
}

// --- OpenAir

TEST(OpenAir, ArcsRunEveryTwoDegreesToTheExactEnd) {
  for (const bool anticlockwise : {false, true}) {
    QByteArray text = "AC R\nAN Arc\nV X=47:00:00 N 008:00:00 E\n";
    // The same 91° arc both ways.
    text += anticlockwise ? "V D=-\nDA 5, 101, 10\n" : "DA 5, 10, 101\n";
    TAirspaceItem item;
    ReadSingle(text, item);
    // 47 arc points and the first point again to close it; stored anticlockwise.
    ASSERT_EQ(item.Points.size(), 48u);
    const TPos centre{47 * kDeg, 8 * kDeg};
    std::vector<long> bearings;
    for (size_t k = 0; k + 1 < item.Points.size(); ++k) {
      const TLoLaPoint& p = item.Points[k];
      // Bearing from the centre in degrees, brought into 0–360 and kept as a whole number of
      // hundredths.
      bearings.push_back(std::lround(std::fmod(Course(centre, {p.la, p.lo}) / kDeg + 360, 360) * 100));
    }
    // Sorting makes the test independent of the direction in which the points were stored.
    std::sort(bearings.begin(), bearings.end());
    // Every 2° from the start bearing, then the exact end.
    std::vector<long> expected{1000, 10100};
    for (int d = 2; d < 91; d += 2) expected.push_back((anticlockwise ? 101 - d : 10 + d) * 100);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bearings, expected);
  }
  // Anticlockwise the same numbers sweep the other 269°.
  TAirspaceItem other;
  ReadSingle("AC R\nAN Arc\nV X=47:00:00 N 008:00:00 E\nV D=-\nDA 5, 10, 101\n", other);
  // 269° gives 134 two-degree steps, plus the start and end points, which makes 136. The closing
  // point brings the total to 137.
  EXPECT_EQ(other.Points.size(), 136u + 1);
}

TEST(OpenAir, DbRadiiApartAreDrawnWithTheStartRadiusAndLogged) {
  TAirspaceContainer c(nullptr);
  // Centre 47N 8E; p1 5 NM north, p2 8 NM east.
  c.LoadOpenAir(QByteArrayLiteral("AC R\nAN Db\nV X=47:00:00 N 008:00:00 E\n"
                                  "DB 47:05:00 N 008:00:00 E, 47:00:00 N 008:11:44 E\n"),
                QStringLiteral("db.txt"));
  ASSERT_EQ(c.Count(), 1);
  const TPos centre{47 * kDeg, 8 * kDeg};
  // Every point lies about 9266 m from the centre, roughly 5 NM, which is the start radius. The 8
  // NM radius of the end point is not used.
  for (const TLoLaPoint& p : c.Item(0)->Points) EXPECT_NEAR(Dist(centre, {p.la, p.lo}), 9266, 60);
  EXPECT_TRUE(c.LoadLog.contains(AirspaceErrorLine(QStringLiteral("db.txt"), 3,
                                                   QStringLiteral("Arc radiuses differs more then 2NM"))));
}

TEST(OpenAir, ClosesOutlinesOnlyWhenTheGapExceedsTenMetres) {
  const TPos a{47 * kDeg, 8 * kDeg};
  for (const double gapM : {5.0, 20.0}) {
    // The last point lies gapM metres south of the first.
    const TPos b = Offset(a, 2000, 90), d = Offset(a, 2000, 0), last = Offset(a, gapM, 180);
    QByteArray text = "AC R\nAN Gap\n";
    for (const TPos& p : {a, b, d, last}) text += "DP " + OpenAirPoint(p) + "\n";
    TAirspaceItem item;
    ReadSingle(text, item);
    // A 5 m gap is left as it is, with 4 points. A 20 m gap gets the first point appended again,
    // giving 5.
    EXPECT_EQ(item.Points.size(), gapM > 10 ? 5u : 4u) << gapM;
  }
}

TEST(OpenAir, AnAfterPointsStartsASecondItemOfTheSameKind) {
  TAirspaceContainer c(nullptr);
  c.LoadOpenAir(QByteArrayLiteral("AN Before\nDP 47:00:00 N 008:00:00 E\n"  // before any AC: ignored
                                  "AC CTR\nAN First\nAL 2000ft\nAH FL100\nV X=47:00:00 N 008:00:00 E\nDC 2\n"
                                  "AN Second\nV X=48:00:00 N 008:00:00 E\nDC 2\n"),
                QStringLiteral("t.txt"));
  ASSERT_EQ(c.Count(), 2);
  const TAirspaceItem* second = c.FindByName(QStringLiteral("Second"), true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->AsType, atCtr);
  EXPECT_EQ(second->AsClass, 4);
  // An item started by a new AN keeps the earlier AC's type and class, but its limits go back to
  // the defaults, so Upper is 99999.
  EXPECT_EQ(second->Upper, 99999);  // default limits
  EXPECT_EQ(c.FindByName(QStringLiteral("Before"), true), nullptr);
}

TEST(OpenAir, RecordsSetTheItemsFields) {
  TAirspaceItem item;
  ReadSingle(QByteArrayLiteral("AC Q\nAY MATZ\nAN Name kept * as read\nAF 130.125\nAG Tower\n"
                               "SB 255,0,0,128\nSP 0,3,1,2,3\nV X=47:00:00 N 008:00:00 E\nDC 1\n"),
             item);
  EXPECT_EQ(item.AsType, atAtz);  // "ATZ" is found before "MATZ"
  EXPECT_EQ(item.Name, QStringLiteral("Name kept * as read"));
  EXPECT_EQ(item.Frequency, 130125);
  EXPECT_EQ(item.StationName, QStringLiteral("Tower"));
  // "SB 255,0,0,128" is stored with alpha in the top byte and red in the low byte, which gives
  // 0x800000FF.
  EXPECT_EQ(static_cast<uint32_t>(item.FillColor), 0x800000FFu);
  // SP 0,3,1,2,3 gives a width of 3 and a colour of red + green × 256 + blue × 65536.
  EXPECT_EQ(item.LineColor, 1 + 2 * 256 + 3 * 65536);
  EXPECT_EQ(item.LineWidth, 3);
  TAirspaceItem noAlpha;
  ReadSingle(QByteArrayLiteral("AC R\nSB 1,2,3\nV X=47:00:00 N 008:00:00 E\nDC 1\n"), noAlpha);
  // Without an alpha value, the top byte is 0xFE.
  EXPECT_EQ(static_cast<uint32_t>(noAlpha.FillColor), 0xFE030201u);
}

TEST(OpenAir, TextEncodingByMarkElseUtf8ElseWindows1252) {
  // The same name is written three ways: as UTF-8, as the single byte 0xFC, and as UTF-8 behind a
  // byte-order mark. Each must read back as the same text.
  const QByteArray body = "AC R\nAN Z\xC3\xBCrich\nV X=47:00:00 N 008:00:00 E\nDC 1\n";
  TAirspaceItem utf8, latin, marked;
  ReadSingle(body, utf8);
  ReadSingle(QByteArray("AC R\nAN Z\xFCrich\nV X=47:00:00 N 008:00:00 E\nDC 1\n"), latin);
  ReadSingle(QByteArray("\xEF\xBB\xBF") + body, marked);
  for (const TAirspaceItem* i : {&utf8, &latin, &marked}) EXPECT_EQ(i->Name, QString::fromUtf8("Zürich"));
}

// --- TNP, .ver, .hns

TEST(Tnp, ABadCoordinateEndsTheFileKeepingEarlierItems) {
  TAirspaceContainer c(nullptr);
  // The letter in the Second item's latitude makes the reader throw. Items already added stay, and
  // nothing after the bad line is read.
  EXPECT_THROW(c.LoadTnp(QByteArrayLiteral("INCLUDE=YES\nTITLE=First\nTYPE=CTR\nBASE=SFC\nTOPS=2000 ft\n"
                              "CIRCLE RADIUS=5 CENTRE=N470000 E0080000\n"
                              "TITLE=Second\nPOINT=N47x000 E0080000\nPOINT=N470000 E0090000\n"
                              "TITLE=Third\nCIRCLE RADIUS=5 CENTRE=N480000 E0080000\n"),
            QStringLiteral("t.sua")), EAppError);
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c.Item(0)->Name, QStringLiteral("First"));
  EXPECT_EQ(c.Item(0)->AsType, atCtr);
  EXPECT_EQ(c.Item(0)->LowerKind, lkGround);
}

TEST(Ver, AFileOfTheWrongSizeAddsNothing) {
  TTestDataRoot root;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.ver"));
  // 20 bytes instead of the 19 used in the test below, so nothing loads.
  WriteFileBytes(path, QByteArray(20, '\0'));
  TAirspaceContainer c(nullptr);
  c.LoadFromFile(path);
  EXPECT_EQ(c.Count(), 0);
}

TEST(Ver, ReadsIndexAndDataFiles) {
  QTemporaryDir dir;
  QByteArray ver(19, '\0');
  const float cell = 1, divisor = 1000;
  std::memcpy(ver.data(), &cell, 4);
  std::memcpy(ver.data() + 4, &divisor, 4);
  // The data records below are offsets that get divided by the divisor.
  ver[8] = 1;
  QByteArray ind(13, '\0');
  const float lat = 47, lon = 8;
  std::memcpy(ind.data(), &lat, 4);
  std::memcpy(ind.data() + 4, &lon, 4);
  ind[8] = 10;                       // 2000 ft
  ind[9] = 50;                       // 10000 ft
  ind[10] = static_cast<char>(0x20);  // type code 2 (restricted), data file 0
  ind[11] = static_cast<char>(0x80);  // offset 0
  QByteArray data;
  // Each point record is a 0x01 byte followed by the latitude and longitude offsets as big-endian
  // 16-bit values. Dividing 100 by the divisor of 1000 gives 0.1°, so the first point is 47.1,
  // 8.1.
  for (const auto& [dlat, dlon] : {std::pair{100, 100}, {100, -100}, {-100, -100}}) {
    data += '\x01';
    data += static_cast<char>((dlat >> 8) & 0xFF);
    data += static_cast<char>(dlat & 0xFF);
    data += static_cast<char>((dlon >> 8) & 0xFF);
    data += static_cast<char>(dlon & 0xFF);
  }
  // The name follows a 0x04 byte and ends at the 0x03 byte.
  data += "\x04Ver Area\x03";
  WriteFileBytes(dir.filePath(QStringLiteral("x.ver")), ver);
  WriteFileBytes(dir.filePath(QStringLiteral("x.ind")), ind);
  WriteFileBytes(dir.filePath(QStringLiteral("x.d0")), data);
  TAirspaceContainer c(nullptr);
  c.LoadVer(dir.filePath(QStringLiteral("x.ver")));
  ASSERT_EQ(c.Count(), 1);
  const TAirspaceItem& item = *c.Item(0);
  EXPECT_EQ(item.Name, QStringLiteral("Ver Area"));
  EXPECT_EQ(item.AsType, atRestricted);
  EXPECT_EQ(item.Points.size(), 3u);
  EXPECT_TRUE(std::any_of(item.Points.begin(), item.Points.end(), [](const TLoLaPoint& p) {
    return std::abs(p.la - 47.1 * kDeg) < 1e-6 && std::abs(p.lo - 8.1 * kDeg) < 1e-6;
  }));
  EXPECT_EQ(item.UpperKind, lkFlightLevel);
  // The 10000 ft upper limit is read as a flight level of 10000 × 0.3048 = 3048 m.
  EXPECT_NEAR(item.Upper, 3048, 0.01);
}

TEST(Hns, AnOutlineOpenByMoreThan1000MetresStaysOpen) {
  TAirspaceContainer c(nullptr);
  // Open One ends about 3.7 km from its first point, which is too far for the outline to be
  // closed. Closed One ends about 300 m from its start.
  c.LoadHns(QByteArrayLiteral("A D\nG CTR\nN Open One\nH FL100\nP 47:00:00 N 008:00:00 E\nP 47:02:00 N 008:00:00 E\n"
                              "P 47:02:00 N 008:03:00 E\n"
                              "A R\nN Closed One\nP 47:00:00 N 009:00:00 E\nP 47:02:00 N 009:00:00 E\n"
                              "P 47:02:00 N 009:03:00 E\nP 47:00:10 N 009:00:00 E\n"),
            QStringLiteral("t.hns"));
  ASSERT_EQ(c.Count(), 2);
  const TAirspaceItem* open = c.FindByName(QStringLiteral("Open One"), true);
  const TAirspaceItem* closed = c.FindByName(QStringLiteral("Closed One"), true);
  ASSERT_TRUE(open && closed);
  EXPECT_TRUE(open->OpenOutline);
  // Without a lower-limit record, the lower limit reads as ground.
  EXPECT_EQ(open->LowerKind, lkGround);
  EXPECT_EQ(open->UpperKind, lkFlightLevel);
  EXPECT_FALSE(closed->OpenOutline);
  EXPECT_EQ(closed->AsType, atRestricted);
}

// Each text reader with one area whose outline has a longitude of
// 77,777,700 degrees and a latitude of 91 degrees among good points.
TEST(AirspaceReaders, APositionOffTheGlobeSkipsItsLineAndCountsIt) {
  struct TCase {
    const char* file;
    QByteArray text;
    size_t points;  // kept, with the closing point the reader appends
  };
  // Each reader skips exactly the two bad positions. HNS and CAR keep only the three good points.
  // The text and SUA readers also append a closing point, which gives 4.
  const TCase cases[] = {
      {"far.hns",
       "A D\nN Far\nP 47:00:00 N 008:00:00 E\nP 47:00:00 N 77777700:00:00 E\nP 47:02:00 N 008:00:00 E\n"
       "P 91:00:00 N 008:00:00 E\nP 47:02:00 N 008:03:00 E\n",
       3},
      {"far.txt",
       "AC R\nAN Far\nDP 47:00:00 N 008:00:00 E\nDP 47:00:00 N 77777700:00:00 E\nDP 47:02:00 N 008:00:00 E\n"
       "DP 91:00:00 N 008:00:00 E\nDP 47:02:00 N 008:03:00 E\n",
       4},
      {"far.sua",
       "TITLE=Far\nTYPE=CTR\nPOINT=N470000 E0080000\nPOINT=N470000 E9990000\nPOINT=N470200 E0080000\n"
       "POINT=N910000 E0080000\nPOINT=N470200 E0080300\n",
       4},
      {"far.car", "H,2,10,Far,8,47.1,8.1,47\nD,8,47\nD,77777700,47\nD,8,47.1\nD,8,91\nD,8.1,47.1\n", 3},
  };
  TTestDataRoot root;
  QTemporaryDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = dir.filePath(QLatin1String(c.file));
    WriteFileBytes(path, c.text);
    TAirspaceContainer container(nullptr);
    container.LoadFromFile(path);
    ASSERT_EQ(container.Count(), 1);
    EXPECT_EQ(container.Item(0)->Name, QStringLiteral("Far"));
    EXPECT_EQ(container.Item(0)->Points.size(), c.points);
    for (const TLoLaPoint& p : container.Item(0)->Points) {
      // None of the skipped coordinates made it into the outline.
      EXPECT_LT(std::fabs(p.lo), 8.2 * kDeg);
      EXPECT_LT(std::fabs(p.la), 47.2 * kDeg);
    }
    EXPECT_EQ(container.LastLoadSkipped(), 2);
    EXPECT_EQ(container.SkippedLines(), 2);
    // Each skipped line is both counted and logged, on top of the run's own log line.
    EXPECT_EQ(container.LoadLog.size(), 3);  // the run's first line and one per skipped line
  }
}

TEST(Car, ReadsHeadersAndPoints) {
  TAirspaceContainer c(nullptr);
  // The header's count of 3 stops reading after the third of the four D lines. The X line and the
  // broken header add no area.
  c.LoadCar(QByteArrayLiteral("H,2,3,Car Area,8,47.1,8.1,47,GND,FL95\nD,8,47\nD,8.1,47\nD,8.1,47.1\nD,8,47.1\n"
                              "X\nH,x,3,Broken,8,47.1,8.1,47\nD,8,47\n"),
                QStringLiteral("t.car"));
  ASSERT_EQ(c.Count(), 1);
  const TAirspaceItem& item = *c.Item(0);
  EXPECT_EQ(item.Name, QStringLiteral("Car Area"));
  EXPECT_EQ(item.AsType, atRestricted);
  EXPECT_EQ(item.Points.size(), 3u);  // the header's count bounds the points
  // The two limit fields of the header are kept as text joined by a carriage return.
  EXPECT_EQ(item.LimitsText, QStringLiteral("GND\rFL95"));
  EXPECT_EQ(c.LoadLog.size(), 2);     // the broken header is logged
}

}  // namespace
