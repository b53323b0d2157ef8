// Real airspace files (the shared data folder, skipped when it is absent),
// their .qzb round trip and the GeoJSON export.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "../core/data_root.h"
#include "airspace_fixtures.h"
#include "planning/airspace_geojson.h"
#include "planning/airspace_qzb.h"

using namespace airspace_test;

namespace {

// Builds the path of a shared airspace file. The VOLANTIS_SHARED_DATA environment variable is used
// when it is set, and the compiled-in VOLANTIS_SHARED_DATA value otherwise. The result is that
// folder, then "/airspace/", then the file name.
QString AirspaceData(const char* name) {
  return qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA)) +
         QStringLiteral("/airspace/") + QLatin1String(name);
}

// The if has no braces and GTEST_SKIP returns from the test body. Inside the loop of
// QzbRoundTripOfTheOpenAirFiles, one absent file therefore skips the whole test, not just that
// file.
#define REQUIRE_DATA(name) \
  if (!QFile::exists(AirspaceData(name))) GTEST_SKIP() << "no shared data: " << name

// Looks an item up by name. If no item is found, it records a non-fatal failure and returns one
// shared, default-constructed item. Callers can then go on comparing its fields without
// dereferencing null; those comparisons simply fail against default values.
const TAirspaceItem& Named(const TAirspaceContainer& c, const char* name) {
  static const TAirspaceItem none;
  const TAirspaceItem* item = c.FindByName(QString::fromLatin1(name), true);
  EXPECT_NE(item, nullptr) << name;
  return item ? *item : none;
}

TEST(AirspaceSharedData, OpenAirTestFile) {
  // The root object lives until the end of the test, so the container's loading runs while it
  // exists.
  REQUIRE_DATA("openair.txt");
  TTestDataRoot root;
  TAirspaceContainer c(nullptr);
  c.LoadFromFile(AirspaceData("openair.txt"));
  ASSERT_EQ(c.Count(), 26);
  struct TCase {
    const char* name;
    uint8_t type, cls;
  };
  // Each row gives an item name with its expected AsType and AsClass codes, compared as raw
  // numbers.
  const TCase cases[] = {{"Class-G-Test", 0, 0},  {"Class-CTR-Test", 2, 4}, {"Class-R-Test", 3, 4},
                         {"Class-Q-Test", 5, 4}, {"Class-P-Test", 4, 1},   {"Class-GP-Test", 4, 1},
                         {"Class-C-Test", 0, 3}, {"Class-W-Test", 11, 0}};
  for (const TCase& t : cases) {
    const TAirspaceItem& item = Named(c, t.name);
    EXPECT_EQ(item.AsType, t.type) << t.name;
    EXPECT_EQ(item.AsClass, t.cls) << t.name;
  }
  EXPECT_EQ(Named(c, "Class-W-Test").ClassText, QStringLiteral("Wave window"));
  // The frequency is stored as an integer, so 130.125 is kept as 130125. The AR record of the
  // other test item leaves the frequency at 0.
  EXPECT_EQ(Named(c, "Radio-Test 2 (AF without MHz)").Frequency, 130125);
  EXPECT_EQ(Named(c, "Radio-Test 1 (AR with MHz)").Frequency, 0);
  const TAirspaceItem& h1 = Named(c, "Height-Test-1");
  EXPECT_EQ(h1.LowerKind, lkGround);
  EXPECT_EQ(h1.Lower, 0);
  const TAirspaceItem& h3 = Named(c, "Height-Test-3");
  EXPECT_EQ(h3.LowerKind, lkGround);
  // The expected lower limit is 30.48 m, which is 100 ft times 0.3048.
  EXPECT_NEAR(h3.Lower, 30.48, 1e-9);
  EXPECT_EQ(h3.UpperKind, lkUnlimited);
  uint8_t kind = 0;
  double m = 0;
  // The same parser is called directly: "100m GND" yields ground kind with 100 metres taken as
  // given.
  ParseAltitudeLimit(QStringLiteral("100m GND"), kind, m);
  EXPECT_EQ(kind, lkGround);
  EXPECT_EQ(m, 100);
}

TEST(AirspaceSharedData, OpenAirTypesFile) {
  REQUIRE_DATA("openair_2.txt");
  TAirspaceContainer c(nullptr);
  c.LoadFromFile(AirspaceData("openair_2.txt"));
  ASSERT_EQ(c.Count(), 4);
  EXPECT_EQ(Named(c, "Type-TMA-Test").AsType, 7);
  EXPECT_EQ(Named(c, "Type-GLIDING_SECTOR-Test").AsType, 11);
  EXPECT_EQ(Named(c, "Type-ASRA-Test").AsType, 27);
}

TEST(AirspaceSharedData, TnpTestFile) {
  REQUIRE_DATA("tnp.sua");
  TAirspaceContainer c(nullptr);
  const QString path = AirspaceData("tnp.sua");
  c.LoadFromFile(path);
  ASSERT_EQ(c.Count(), 24);
  // An area marked not to be included is absent from the container, yet the 24 other areas still
  // load.
  EXPECT_EQ(c.FindByName(QStringLiteral("Include-Test"), true), nullptr);
  EXPECT_EQ(Named(c, "Class-CTR-Test").AsType, atCtr);
  EXPECT_EQ(c.LoadLog.mid(1), QStringList{AirspaceErrorLine(path, 5, QStringLiteral("Unknown"))});
}

TEST(AirspaceSharedData, AustralianFile) {
  REQUIRE_DATA("australia-daa.txt");
  TAirspaceContainer c(nullptr);
  c.LoadFromFile(AirspaceData("australia-daa.txt"));
  ASSERT_EQ(c.Count(), 662);
  std::map<int, int> types;
  for (int i = 0; i < c.Count(); ++i) ++types[c.Item(i)->AsType];
  // The whole type tally is compared at once, so an area of any other type also fails the check.
  EXPECT_EQ(types, (std::map<int, int>{{0, 189}, {3, 331}, {4, 1}, {5, 141}}));
}

TEST(AirspaceSharedData, QzbRoundTripOfTheOpenAirFiles) {
  for (const char* name : {"openair.txt", "openair_2.txt", "australia-daa.txt"}) {
    REQUIRE_DATA(name);
    SCOPED_TRACE(name);
    TAirspaceContainer c(nullptr);
    c.LoadFromFile(AirspaceData(name));
    QByteArray bytes;
    // A positive return is taken as the sign that bytes were written.
    ASSERT_GT(SaveToQzbBytes(c, bytes), 0);
    TAirspaceContainer back(nullptr);
    LoadQzbBytes(back, bytes);
    ASSERT_EQ(back.Count(), c.Count());
    for (int i = 0; i < c.Count(); ++i) {
      const TAirspaceItem& a = *c.Item(i);
      const TAirspaceItem* b = back.Item(i);
      // Same order when the areas differ; else find by name.
      if (b->Name != a.Name) b = back.FindByName(a.Name, true);
      ASSERT_NE(b, nullptr) << a.Name.toStdString();
      EXPECT_EQ(b->Name, a.Name.left(63));
      // After the round trip, the types atNotam, 0, 15 and 26 read back as atOther; every other
      // type is kept.
      const uint8_t type = a.AsType == atNotam || a.AsType == 0 || a.AsType == 15 || a.AsType == 26 ? uint8_t{atOther} : a.AsType;
      EXPECT_EQ(b->AsType, type);
      EXPECT_EQ(b->AsClass, a.AsClass);
      EXPECT_EQ(b->LowerKind, a.LowerKind);
      EXPECT_EQ(b->UpperKind, a.UpperKind);
      // Predicts a limit after the round trip. An unlimited limit becomes the fixed bound: -32767
      // below, 32767 above. Any other limit is rounded to a whole number and clamped to ±32767.
      // For example, a lower limit of 30.48 comes back as 30, and an upper FL limit of 1981.2
      // comes back as 1981.
      const auto limit = [](uint8_t kind, double m, double unl) {
        return kind == lkUnlimited ? unl : std::clamp(std::nearbyint(m), -32767.0, 32767.0);
      };
      EXPECT_EQ(b->Lower, limit(a.LowerKind, a.Lower, -32767));
      EXPECT_EQ(b->Upper, limit(a.UpperKind, a.Upper, 32767));
      // A frequency only survives for named areas; an unnamed one reads back as 0.
      EXPECT_EQ(b->Frequency, a.Name.isEmpty() ? 0 : a.Frequency);
      ASSERT_EQ(b->Points.size(), a.Points.size());
      // Quantised points can turn a nearly flat outline's orientation, and
      // reading orients every outline again.
      const auto near = [&](bool reversed) {
        const size_t n = a.Points.size();
        for (size_t k = 0; k < n; ++k) {
          const TLoLaPoint& p = b->Points[reversed ? n - 1 - k : k];
          if (std::abs(p.lo - a.Points[k].lo) > 3e-7 || std::abs(p.la - a.Points[k].la) > 3e-7) return false;
        }
        return true;
      };
      EXPECT_TRUE(near(false) || near(true)) << a.Name.toStdString();
    }
  }
}

// Writes the GeoJSON into an in-memory buffer and parses it back. If parsing fails, the features
// array is empty, so the callers' size assertions catch it.
QJsonArray Features(const TAirspaceContainer& c) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(SavetoGeoJsonStream(c, buffer));
  return QJsonDocument::fromJson(buffer.data()).object().value(QStringLiteral("features")).toArray();
}

TEST(AirspaceSharedData, GeoJsonStacksTheTestCircles) {
  REQUIRE_DATA("openair.txt");
  TAirspaceContainer c(nullptr);
  c.LoadFromFile(AirspaceData("openair.txt"));
  const QJsonArray features = Features(c);
  // The 26 features mean one feature per loaded area.
  ASSERT_EQ(features.size(), 26);
  int stacked = 0;
  QString stackLabel;
  for (const QJsonValue& f : features) {
    const QJsonObject props = f.toObject().value(QStringLiteral("properties")).toObject();
    const double offset = props.value(QStringLiteral("offset")).toDouble();
    const QString label = props.value(QStringLiteral("label")).toString();
    // Stacked features carry an offset of 12.5 and all share one label. An area standing alone has
    // offset 1, and its label holds no line separator.
    if (offset == 12.5) {
      ++stacked;
      if (stackLabel.isEmpty()) stackLabel = label;
      EXPECT_EQ(label, stackLabel);
    } else {
      EXPECT_EQ(offset, 1) << label.toStdString();
      // QStringLiteral("\\n") is a backslash followed by n, not a newline. The labels of a stack
      // are joined by those two characters.
      EXPECT_FALSE(label.contains(QStringLiteral("\\n")));
    }
  }
  // 24 of the 26 areas fall into the stack, and the label has one line for each of them.
  EXPECT_EQ(stacked, 24);
  const QStringList lines = stackLabel.split(QStringLiteral("\\n"));
  EXPECT_EQ(lines.size(), 24);
  EXPECT_TRUE(lines.contains(QStringLiteral("C GND - FL 65"))) << stackLabel.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("C 50 GND - FL 50"))) << stackLabel.toStdString();
}

TEST(AirspaceGeoJson, FeaturesOfSmallFixtures) {
  TAirspaceContainer c(nullptr);
  // Two of one file on the same outline, one alone; a second file repeats the outline.
  const QByteArray same = "V X=47:00:00 N 008:00:00 E\nDC 2\n";
  // High and Low share the outline held in same. Alone and Ground each have their own outline. All
  // four come from a.txt.
  c.LoadOpenAir("AC C\nAN High\nAL 1500m\nAH FL95\n" + same + "AC C\nAN Low\nAL 500m\nAH FL65\n" + same +
                    "AC C\nAN Alone\nAL FL65\nAH FL95\nV X=48:00:00 N 008:00:00 E\nDC 2\n" +
                    "AC D\nAN Ground\nAL 0.5m\nAH 3000ft\nAF 118.5\nAG Tower\nV X=49:00:00 N 008:00:00 E\nDC 2\n",
                QStringLiteral("a.txt"));
  // Raising the file id makes b.txt count as another file. Its area on the shared outline is then
  // not stacked with those of a.txt.
  ++c.NextFileId;
  c.LoadOpenAir("AC C\nAN Other file\nAL 500m\nAH FL65\n" + same, QStringLiteral("b.txt"));
  std::map<QString, QJsonObject> props;
  const QJsonArray features = Features(c);
  ASSERT_EQ(features.size(), 5);
  for (const QJsonValue& f : features) {
    const QJsonObject feature = f.toObject();
    const QJsonArray ring = feature.value(QStringLiteral("geometry")).toObject().value(QStringLiteral("coordinates")).toArray()[0].toArray();
    // Each GeoJSON ring is closed, so its first coordinate equals its last.
    EXPECT_EQ(ring.first(), ring.last());
    const QJsonObject p = feature.value(QStringLiteral("properties")).toObject();
    // Features are keyed by label and min_alt. The two members of a stack share the label, so
    // min_alt is what keeps their keys apart.
    props[p.value(QStringLiteral("label")).toString() + QLatin1Char('|') + QString::number(p.value(QStringLiteral("min_alt")).toDouble())] = p;
  }
  // Metres are labelled in feet, so 500 m appears as 1640 MSL. The stack lists its lower member
  // first.
  const QString stack = QStringLiteral("C 1640 MSL - FL 65\\nC 4920 MSL - FL 95");
  ASSERT_EQ(props.count(stack + QStringLiteral("|500")), 1u);
  // A stack of two gets offset 1.5, compared with 1 for an area alone and 12.5 for the stack of 24
  // above.
  EXPECT_EQ(props[stack + QStringLiteral("|500")].value(QStringLiteral("offset")).toDouble(), 1.5);
  EXPECT_EQ(props[stack + QStringLiteral("|500")].value(QStringLiteral("single_line_label")).toString(),
            QStringLiteral("C 1640 MSL - FL 65 | C 4920 MSL - FL 95"));
  EXPECT_EQ(props.count(QStringLiteral("C 1640 MSL - FL 65|500")), 1u);  // the other file's twin stands alone
  // min_alt stays in metres: FL 65 gives 65 × 30.48 = 1981.2.
  const QJsonObject alone = props[QStringLiteral("C FL 65 - FL 95|1981.2")];
  EXPECT_EQ(alone.value(QStringLiteral("offset")).toDouble(), 1);
  EXPECT_EQ(alone.value(QStringLiteral("class")).toString(), QStringLiteral("C"));
  EXPECT_EQ(alone.value(QStringLiteral("min_alt_style")).toString(), QStringLiteral("STD"));
  EXPECT_EQ(alone.value(QStringLiteral("color")).toString(), QStringLiteral("rgb(0,128,0)"));
  EXPECT_FALSE(alone.contains(QStringLiteral("freq")));
  // A 0.5 m lower limit is labelled GND, while min_alt keeps 0.5. The AF value of 118.5 appears as
  // freq 118500, and AG appears as freq_name.
  const QJsonObject ground = props[QStringLiteral("D GND - 3000 MSL|0.5")];
  EXPECT_EQ(ground.value(QStringLiteral("freq")).toInt(), 118500);
  EXPECT_EQ(ground.value(QStringLiteral("freq_name")).toString(), QStringLiteral("Tower"));
}

}  // namespace
