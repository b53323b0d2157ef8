// The JSON waypoint and task file: what is written for styles, zones and
// options, what the reader accepts, and the one-time move of the user's
// own waypoints into it.
#include "planning/qzp_json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/app_paths.h"
#include "core/json_utils.h"
#include "planning/task.h"
#include "../core/data_root.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

const TJSONObject* Feature(const TJSONObject& root, int i) {
  const TJSONArray* f = nullptr;
  const TJSONObject* o = nullptr;
  JsonGetArray(&root, QStringLiteral("features"), f);
  JsonItemObject(f, i, o);
  return o;
}

// A file with a waypoint of style 0 and a task over two waypoints.
void FillTaskFile(TWpFile& f, int noStart) {
  Add(f.wps, QStringLiteral("Plain"), 47, 8, wsUnknown);
  Add(f.wps, QStringLiteral("A"), 47.1, 8.1);
  Add(f.wps, QStringLiteral("B"), 47.3, 8.4);
  TRte* r = AddRoute(f, QStringLiteral("Tri"), {"", "A", "B", "A", ""});
  r->Options.NoStart = noStart;
  r->Options.GateCount = 3;
  r->Options.GateInterval = 10;
  TObsZone z;
  z.Style = ozFixed;
  z.a12 = 1.5707963267948966;
  r->PutOz(2, &z);
}

TEST(QzpJson, WritesStylesZonesAndGatesAsTheFileWantsThem) {
  TWpFile f;
  FillTaskFile(f, 0);
  const auto root = JsonParseObject(TQzpJSON::SaveToData(f.wps));
  ASSERT_TRUE(root);
  QString s;
  JsonGetString(Feature(*root, 0), QStringLiteral("properties.type"), s);
  EXPECT_EQ(s, "");
  const TJSONObject* task = Feature(*root, 3);
  ASSERT_NE(task, nullptr);
  const TJSONObject* props = nullptr;
  JsonGetObject(task, QStringLiteral("properties"), props);
  for (const char* key : {"gate_time", "gate_count", "gate_interval"}) {
    ASSERT_NE(props->Value(QLatin1String(key)), nullptr) << key;
    EXPECT_EQ(props->Value(QLatin1String(key))->Kind(), TJSONKind::Null) << key;
  }
  const TJSONArray* points = nullptr;
  JsonGetArray(task, QStringLiteral("task_points"), points);
  const TJSONObject* second = nullptr;
  ASSERT_TRUE(JsonItemObject(points, 1, second));
  double a12 = 0;
  JsonGetDouble(second, QStringLiteral("observation_zone.angle12"), a12);
  EXPECT_EQ(a12, 90);
  // Keys in the order of the file's description: the class first.
  EXPECT_TRUE(TQzpJSON::SaveToData(f.wps).startsWith("{\"class\":\"QzpJSON\",\"type\":\"FeatureCollection\""));

  TWpFile in;
  EXPECT_TRUE(TQzpJSON::LoadFromData(in.wps, TQzpJSON::SaveToData(f.wps)));
  ASSERT_EQ(in.wps.Count(), 3);
  EXPECT_EQ(in.wps.GetWp(0)->Style, wsUnknown);
  ASSERT_EQ(in.rtes.Count(), 1);
  EXPECT_EQ(in.rtes.GetRte(0)->Options.NoStart, 0);
  EXPECT_EQ(in.rtes.GetRte(0)->GetTurnpointNames(), "A, B, A");
}

TEST(QzpJson, GateTimeReadsBackAsWritten) {
  TWpFile f;
  FillTaskFile(f, 13 * 3600 + 5 * 60 + 30);
  const QByteArray data = TQzpJSON::SaveToData(f.wps);
  EXPECT_TRUE(data.contains("\"gate_time\":\"130530\"")) << data.constData();
  TWpFile in;
  TQzpJSON::LoadFromData(in.wps, data);
  ASSERT_EQ(in.rtes.Count(), 1);
  EXPECT_EQ(in.rtes.GetRte(0)->Options.NoStart, 13 * 3600 + 5 * 60 + 30);
  EXPECT_EQ(in.rtes.GetRte(0)->Options.GateCount, 3);
  const struct {
    const char* text;
    int sec;
  } forms[] = {{"130530", 47130}, {"13:05", 47100}, {"13:05:30", 47130}, {"90", 5400}};
  for (const auto& c : forms) EXPECT_EQ(TQzpJSON::GateTimeToSec(QLatin1String(c.text)), c.sec) << c.text;
}

TEST(QzpJson, TaskMadePointsAreNoFeaturesButTaskPoints) {
  TWpFile f;
  Add(f.wps, QStringLiteral("A"), 47.1, 8.1);
  TWp* made = Add(f.wps, QStringLiteral("_Point_3"), 47.5, 8.5);
  made->TaskPointMarker = true;
  AddRoute(f, QStringLiteral("T"), {"", "A", "_Point_3", ""});
  const auto root = JsonParseObject(TQzpJSON::SaveToData(f.wps));
  const TJSONArray* features = nullptr;
  JsonGetArray(root.get(), QStringLiteral("features"), features);
  ASSERT_EQ(features->Count(), 2);  // A and the task
  EXPECT_TRUE(TQzpJSON::SaveToData(f.wps).contains("\"task_points\":[{\"name\":\"A\""));
  EXPECT_TRUE(TQzpJSON::SaveToData(f.wps).contains("{\"name\":\"_Point_3\""));
  EXPECT_TRUE(TQzpJSON::IsGeneratedName(QStringLiteral("_Point_3")));
  EXPECT_FALSE(TQzpJSON::IsGeneratedName(QStringLiteral("_Point_x")));
  EXPECT_FALSE(TQzpJSON::IsGeneratedName(QStringLiteral("Point_3")));
}

TEST(QzpJson, ReaderIsLenientAboutCaseAndSurplusPoints) {
  const QByteArray file =
      "{\"class\":\"qzpjson\",\"type\":\"featurecollection\",\"features\":["
      "{\"class\":\"waypoint\",\"type\":\"feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[8,47]},"
      "\"properties\":{\"name\":\"W\",\"type\":\"outlanding\",\"pictures\":[\"a.jpg\",\"b.jpg\"]}},"
      "{\"class\":\"Task\",\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[8,47],[9,47]]},"
      "\"properties\":{\"name\":\"T\"},\"task_points\":[{\"name\":\"W\"},{\"name\":\"X\"},{\"name\":\"Y\"}]},"
      "42]}";
  TWpFile f;
  EXPECT_TRUE(TQzpJSON::LoadFromData(f.wps, file));
  ASSERT_EQ(f.wps.Count(), 2);  // W and the task's X
  EXPECT_EQ(f.wps.GetWp(0)->Style, wsOutlanding);
  EXPECT_EQ(f.wps.GetWp(0)->Pics, "a.jpg;b.jpg");
  ASSERT_EQ(f.rtes.Count(), 1);
  EXPECT_EQ(f.rtes.GetRte(0)->GetTurnpointNames(), "W, X");
  TWpFile none;
  EXPECT_FALSE(TQzpJSON::LoadFromData(none.wps, "{\"class\":\"Other\",\"type\":\"FeatureCollection\",\"features\":[]}"));
  EXPECT_FALSE(TQzpJSON::LoadFromData(none.wps, "not json"));
}

// Features are read one at a time: members in any order still load, and a
// file cut short or with a wrong class adds nothing, not its first features.
TEST(QzpJson, ReaderTakesAllOrNothing) {
  const QByteArray wp =
      "{\"class\":\"Waypoint\",\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[8,47]},"
      "\"properties\":{\"name\":\"W\"}}";
  const QByteArray head = "\"class\":\"QzpJSON\",\"type\":\"FeatureCollection\"";
  const QByteArray features = "\"features\":[" + wp + "," + wp + "]";
  const struct {
    QByteArray text;
    int count;
  } cases[] = {
      {"{" + head + "," + features + "}", 2},
      {"{" + features + "," + head + "}", 2},                    // class and type last
      {"{" + head + "," + features.chopped(1), 0},               // cut short
      {"{" + head + "," + features + "} x", 0},                  // trailing text
      {"{\"class\":\"Other\",\"type\":\"FeatureCollection\"," + features + "}", 0},
      {"{" + features + "}", 0},                                 // no class at all
  };
  for (const auto& c : cases) {
    TWpFile f;
    EXPECT_EQ(TQzpJSON::LoadFromData(f.wps, c.text), c.count > 0) << c.text.constData();
    EXPECT_EQ(f.wps.Count(), c.count) << c.text.constData();
  }
}

TEST(QzpJson, UserPointsMoveOnce) {
  TTestDataRoot root;
  QDir().mkpath(QFileInfo(GetPointsQzpPath()).absolutePath());
  QFile::remove(GetPointsJsonPath());
  {
    TWpFile f;
    Add(f.wps, QStringLiteral("Home"), 47, 8);
    f.wps.SaveQzp(GetPointsQzpPath());
  }
  TQzpJSON::ConvertWpFile();
  ASSERT_TRUE(QFile::exists(GetPointsJsonPath()));
  EXPECT_TRUE(QFile::exists(GetPointsQzpPath() + QStringLiteral(".backup")));
  QFile::remove(GetPointsQzpPath() + QStringLiteral(".backup"));
  TQzpJSON::ConvertWpFile();  // points.json is there: nothing happens
  EXPECT_FALSE(QFile::exists(GetPointsQzpPath() + QStringLiteral(".backup")));
  TWpFile in;
  EXPECT_TRUE(TQzpJSON::LoadFromFile(in.wps, GetPointsJsonPath()));
  EXPECT_EQ(in.wps.GetWp(0)->Name, "Home");
}

}  // namespace
