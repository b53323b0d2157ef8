// Airspace drawing probed pixel by pixel on an offscreen image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "airspace_fixtures.h"

using namespace airspace_test;

namespace {

// A 200 x 200 view where the square of half-width 0.01 rad around
// (0.8, 0.2) runs from pixel 50 to 150 on both axes.
TAirspaceView View(double scale) {
  TAirspaceView v;
  v.Kx = 5000;
  v.Nx = 100 - 5000 * 0.2;
  v.Ky = -5000;
  v.Ny = 100 + 5000 * 0.8;
  v.Rect = {0.18f, 0.82f, 0.22f, 0.78f};
  v.Scale = scale;
  return v;
}

QImage Draw(TAirspaceContainer& c, double scale, QImage::Format format = QImage::Format_ARGB32_Premultiplied,
            QColor background = Qt::transparent) {
  QImage image(200, 200, format);
  image.fill(background);
  c.SetViewRect(image.rect());
  QPainter p(&image);
  c.Paint(p, View(scale));
  return image;
}

std::unique_ptr<TAirspaceContainer> OneSquare(const QByteArray& extra = {}) {
  auto c = std::make_unique<TAirspaceContainer>(nullptr);
  QByteArray text = "AC C\nAN Square\n" + extra;
  for (const TLoLaPoint& p : Square(0.8f, 0.2f, 0.01f)) text += "DP " + OpenAirPoint({p.la, p.lo}) + "\n";
  c->LoadOpenAir(text, QStringLiteral("t.txt"));
  return c;
}

TEST(AirspacePaint, ThinOutlineFadesWithTheScale) {
  auto c = OneSquare();
  ASSERT_EQ(c->Count(), 1);
  EXPECT_EQ(qAlpha(Draw(*c, 9000000).pixel(100, 50)), 172);
  EXPECT_EQ(qAlpha(Draw(*c, 40000000).pixel(100, 50)), 0);
  // No band beyond 8,000,000: the inside stays clear.
  EXPECT_EQ(qAlpha(Draw(*c, 9000000).pixel(100, 55)), 0);
}

TEST(AirspacePaint, CloserScalesDrawAnOpaqueOutlineAndABand) {
  auto c = OneSquare();
  const QImage image = Draw(*c, 100000);
  EXPECT_EQ(qAlpha(image.pixel(100, 50)), 255);
  EXPECT_EQ(qGreen(image.pixel(100, 50)), 0x80);  // class C: green
  EXPECT_GT(qAlpha(image.pixel(100, 55)), 0);      // inside the 10-pixel band
  EXPECT_EQ(qAlpha(image.pixel(100, 70)), 0);      // beyond it
}

TEST(AirspacePaint, FileFillColours) {
  auto translucent = OneSquare("SB 255,0,0,128\n");
  const QRgb tinted = Draw(*translucent, 100000, QImage::Format_RGB32, Qt::white).pixel(100, 100);
  EXPECT_EQ(qRed(tinted), 255);
  EXPECT_LT(qGreen(tinted), 255);  // red over the map, which still shows
  EXPECT_GT(qGreen(tinted), 0);
  auto none = OneSquare("SB 255,0,0,0\n");
  EXPECT_EQ(Draw(*none, 100000, QImage::Format_RGB32, Qt::white).pixel(100, 100), QColor(Qt::white).rgb());
  translucent->Styles.SetUseFileColors(false);
  EXPECT_EQ(Draw(*translucent, 100000, QImage::Format_RGB32, Qt::white).pixel(100, 100), QColor(Qt::white).rgb());
}

TEST(AirspacePaint, WhatIsNotDrawn) {
  TAirspaceContainer c(nullptr);
  auto single = std::make_unique<TAirspaceItem>();
  single->AsClass = 3;
  single->Points = {{0.2f, 0.8f}};
  c.AddItem(std::move(single));
  const QImage empty = Draw(c, 100000);
  QImage clear(200, 200, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  EXPECT_EQ(empty, clear);
  // Excluded items only while ShowExcluded is set.
  auto square = OneSquare();
  square->SetExcludedNames({QStringLiteral("Square")});
  EXPECT_EQ(Draw(*square, 100000), clear);
  square->ShowExcluded = true;
  EXPECT_NE(Draw(*square, 100000), clear);
}

TEST(AirspacePaint, SelectionAndHighlight) {
  auto c = OneSquare();
  c->SetHighlighted(c->Item(0));
  const QRgb inside = Draw(*c, 100000).pixel(100, 100);
  EXPECT_EQ(qAlpha(inside), 0x44);
  EXPECT_GT(qRed(inside), 0);
  EXPECT_EQ(qBlue(inside), 0);
  c->SetHighlighted(nullptr);
  EXPECT_EQ(qAlpha(Draw(*c, 9000000).pixel(100, 51)), 0);
  c->SetSelection({c->Item(0)});
  // Drawn again, opaque and twice as wide: it reaches the next row.
  EXPECT_GT(qAlpha(Draw(*c, 9000000).pixel(100, 51)), 0);
}

}  // namespace
