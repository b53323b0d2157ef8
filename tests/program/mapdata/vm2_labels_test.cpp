#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "../../support/test_font.h"
#include "mapdata/vm2_labels.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

void Load(TVM2Labels& labels, const QByteArray& text) {
  QBuffer buffer;
  buffer.setData(text);
  buffer.open(QIODevice::ReadOnly);
  labels.LoadFromStream(buffer);
}

// Ink rows of the labels drawn on a 300 x 200 picture of a 1 x 1 degree area at 14..15 E, 46..47 N.
struct TInk {
  int pixels = 0, top = 1000, bottom = -1;
};
constexpr double kLabelKx = 300 / kDeg, kLabelKy = -200 / kDeg;
constexpr double kLabelNx = -14 * kDeg * kLabelKx, kLabelNy = -47 * kDeg * kLabelKy;
QImage PaintLabels(TVM2Labels& labels, const QColor& ground, bool big, bool medium, bool halo) {
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(ground);
  QPainter p(&image);
  QFont f(TestFontFamily());
  f.setPointSize(10);
  p.setFont(f);
  labels.Paint(p, LoLaRect(static_cast<float>(14 * kDeg), static_cast<float>(47 * kDeg),
                           static_cast<float>(15 * kDeg), static_cast<float>(46 * kDeg)),
               big, medium, kLabelNx, kLabelKx, kLabelNy, kLabelKy, halo);
  return image;
}
TInk Draw(TVM2Labels& labels, bool big, bool medium) {
  const QImage image = PaintLabels(labels, Qt::white, big, medium, false);
  TInk ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        ++ink.pixels;
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

}  // namespace

TEST(Vm2Labels, FileLinesAsATable) {
  struct TCase {
    const char* line;
    bool added;
    uint8_t flags, sizeClass;
  } cases[] = {
      {"14.5\t46.5\tVilla\t1\t3", true, 4, 0},
      {"14.5\t46.5\tVilla\t2\t3", true, 1, 0},
      {"14.5\t46.5\tVilla\t3\t3", true, 0, 0},
      {"14.5\t46.5\tVilla\t0\t3", true, 16, 0},
      {"14.5\t46.5\tVilla\t0\t-1", true, 4, 0},
      {"14.5\t46.5\tVilla\t1280\t-1", true, 16, 5},
      {"14.5\t46.5\tVilla\t769\t0", true, 4, 3},
      {"14.5\t46.5\tVilla\t1", false, 0, 0},
      {"14.5 46.5 Villa 1 3", false, 0, 0},
      {"14.5\t46.5\tFIXME\t1\t3", false, 0, 0},
      {"14.5\t46.5\tfixme\t1\t3", false, 0, 0},
      {"14.5\t46.5\tA;B\t1\t3", false, 0, 0},
      {"14.5\t46.5\t\t1\t3", false, 0, 0},
  };
  for (const TCase& c : cases) {
    TVM2Labels labels;
    Load(labels, c.line);
    ASSERT_EQ(labels.Count(), c.added ? 1 : 0) << c.line;
    if (!c.added) continue;
    const TVM2Label l = labels.At(0);
    EXPECT_EQ(l.Flags, c.flags) << c.line;
    EXPECT_EQ(l.SizeClass, c.sizeClass) << c.line;
    EXPECT_EQ(l.CellVersion, 0);
    EXPECT_NEAR(l.Lon, 14.5 * kDeg, 1e-7);
    EXPECT_NEAR(l.Lat, 46.5 * kDeg, 1e-7);
  }
  TVM2Labels labels;
  EXPECT_EQ(labels.Add(QStringLiteral("a;b"), 4, 0, 1, 0, 0.8, 0.2), -1);
  EXPECT_EQ(labels.Add(QStringLiteral("Fixme"), 4, 0, 1, 0, 0.8, 0.2), -1);
  EXPECT_EQ(labels.Add(QStringLiteral("Ok"), 4, 0, 1, 0, 0.8, 0.2), 0);
  EXPECT_FALSE(labels.HasCellLabels());
  EXPECT_EQ(labels.Add(QStringLiteral("Cell"), 4, 0, -1, 7, 0.8, 0.2), 0);
  EXPECT_TRUE(labels.HasCellLabels());
}

TEST(Vm2Labels, OrderByLatitudeThenImportance) {
  TVM2Labels labels;
  Load(labels,
       "14.5\t46.6\tNorth\t0\t1\n"
       "14.5\t46.5\tLow\t0\t1\n"
       "14.5\t46.5\tHigh\t0\t9\n"
       "14.5\t46.4\tSouth\t0\t1\n");
  ASSERT_EQ(labels.Count(), 4);
  const char* expected[] = {"South", "High", "Low", "North"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(labels.At(i).Name, QLatin1String(expected[i])) << i;
}

TEST(Vm2Labels, BottomEdgeAndSizesByScale) {
  TVM2Labels edge;
  edge.Add(QStringLiteral("Edge"), 16, 0, 1, 0, 46 * kDeg, 14.5 * kDeg);
  EXPECT_EQ(Draw(edge, true, true).pixels, 0);
  TVM2Labels inside;
  inside.Add(QStringLiteral("Edge"), 16, 0, 1, 0, 46.2 * kDeg, 14.5 * kDeg);
  const TInk big = Draw(inside, true, true), medium = Draw(inside, false, true), small = Draw(inside, false, false);
  EXPECT_GT(big.bottom - big.top, medium.bottom - medium.top);
  EXPECT_GT(medium.bottom - medium.top, small.bottom - small.top);
  EXPECT_GT(small.pixels, 0);
  // Class 4 only from medium on, class 1 only when big.
  TVM2Labels minor;
  minor.Add(QStringLiteral("Minor"), 1, 0, 1, 0, 46.5 * kDeg, 14.5 * kDeg);
  EXPECT_EQ(Draw(minor, false, true).pixels, 0);
  EXPECT_GT(Draw(minor, true, true).pixels, 0);
  TVM2Labels town;
  town.Add(QStringLiteral("Town"), 4, 0, 1, 0, 46.5 * kDeg, 14.5 * kDeg);
  EXPECT_EQ(Draw(town, false, false).pixels, 0);
  EXPECT_GT(Draw(town, false, true).pixels, 0);
}

// With anti-aliasing every name is white text over a blurred dark halo,
// the second name as well as the first.
TEST(Vm2Labels, HaloNamesAreWhiteOverADarkHalo) {
  TVM2Labels labels;
  labels.Add(QStringLiteral("Upper"), 16, 0, 1, 0, 46.8 * kDeg, 14.2 * kDeg);
  labels.Add(QStringLiteral("Lower"), 16, 0, 1, 0, 46.3 * kDeg, 14.2 * kDeg);
  const QImage image = PaintLabels(labels, QColor(100, 160, 90), false, true, true);
  const double ny = kLabelNy, ky = kLabelKy;
  for (double latDeg : {46.8, 46.3}) {
    const int y0 = static_cast<int>(std::lround(ny + ky * latDeg * kDeg));
    int white = 0, dark = 0;
    for (int y = y0; y < y0 + 20; ++y)
      for (int x = 50; x < 150; ++x) {
        const QRgb p = image.pixel(x, y);
        white += std::min({qRed(p), qGreen(p), qBlue(p)}) > 230;
        dark += std::max({qRed(p), qGreen(p), qBlue(p)}) < 90;
      }
    EXPECT_GT(white, 20) << latDeg;
    EXPECT_GT(dark, 20) << latDeg;
  }
}

TEST(Vm2Labels, PackageUpdatesReplaceTheFileLabelsAndKeepCellNames) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("labels0.txt"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("14.5\t46.5\tOne\t0\t1\n15.5\t45.5\tTwo\t1\t2\n");
  file.close();
  TVM2Labels labels;
  ASSERT_TRUE(labels.LoadFromFile(path));
  labels.Add(QStringLiteral("Cell town"), 4, 0, -1, 3, 46.1 * kDeg, 14.1 * kDeg);
  labels.ReloadFileLabels(path);
  labels.ReloadFileLabels(path);
  ASSERT_EQ(labels.Count(), 3);
  int cells = 0;
  for (int i = 0; i < 3; ++i) cells += labels.At(i).Name == QLatin1String("Cell town");
  EXPECT_EQ(cells, 1);
  // A missing file leaves the list.
  labels.ReloadFileLabels(dir.filePath(QStringLiteral("none.txt")));
  EXPECT_EQ(labels.Count(), 3);
}

TEST(Vm2Labels, LabelTilesGetTheBestNameOfEachCell) {
  TLabelTile tile(tsLabels, 270, 180, 9);
  const TLoLaRect b = tile.lolaBounds;
  const double south = b.b + (b.t - b.b) / 4, north = b.b + 3 * (b.t - b.b) / 4, mid = (b.l + b.r) / 2;
  TVM2Labels labels;
  labels.Add(QStringLiteral("Small south"), 4, 0, 1, 0, south, mid);
  labels.Add(QStringLiteral("Big south"), 16, 0, 9, 0, south + 1e-6, mid + 1e-4);
  labels.Add(QStringLiteral("North"), 4, 0, 1, 0, north, mid);
  labels.Add(QStringLiteral("Outside"), 16, 0, 9, 0, b.t + 1e-3, mid);
  labels.Add(QStringLiteral("West edge"), 16, 0, 9, 0, north, b.l);
  std::vector<TLabelObject> list;
  TLabelTable table;
  TLabelTile::InitTableAndList(1, 2, list, table);
  int asked = 0;
  // The more important name wins its cell.
  const auto compare = [&](const TLabelObject& addee, const TLabelObject& present, int64_t z, bool& add, bool& remove) {
    ++asked;
    EXPECT_EQ(z, 9);
    const TVM2Label* a = std::get<const TVM2Label*>(addee);
    const auto* p = std::get_if<const TVM2Label*>(&present);
    add = !p || a->Importance > (*p)->Importance;
    remove = add && p;
  };
  labels.FillLabelTile(tile, table, compare, list);
  EXPECT_EQ(asked, 3);
  ASSERT_EQ(list.size(), 2u);
  QStringList names;
  for (const TLabelObject& o : list) names << std::get<const TVM2Label*>(o)->Name;
  names.sort();
  EXPECT_EQ(names, QStringList({QStringLiteral("Big south"), QStringLiteral("North")}));
  EXPECT_EQ(std::get<const TVM2Label*>(table[0][0])->Name, QStringLiteral("Big south"));
  EXPECT_EQ(std::get<const TVM2Label*>(table[0][1])->Name, QStringLiteral("North"));
}
