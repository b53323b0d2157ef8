#include "core/drawing_replay.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>
#include <random>

#include "../../support/test_font.h"
#include "binding/virtual_canvas.h"
#include "binding/weather.h"
#include "cloud/cloud.h"
#include "../../support/weather_grids.h"
#include "core/paint_builder.h"
#include "golden_image.h"

namespace {

// Platform colours 0x00BBGGRR.
constexpr uint32_t kBgr(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
constexpr uint32_t kLabel = kBgr(208, 155, 144);
constexpr uint32_t kNoColour = static_cast<uint32_t>(-16384);

// Records operations the way the library lays them out.
class TRecorder {
 public:
  explicit TRecorder(int pointSize = 8) : FPointSize(pointSize) {}

  void Shape(TCanvasOpKind kind, uint32_t color, const std::vector<QPoint>& pts) {
    const size_t at = FPoints.size();
    for (const QPoint& p : pts) {
      if (FPointSize == 8) {
        Put32(p.x());
        Put32(p.y());
      } else {
        Put32(int32_t(uint32_t(uint16_t(p.x())) | uint32_t(uint16_t(p.y())) << 16));
      }
    }
    Record(at, static_cast<int32_t>(pts.size()), color, kind);
  }
  void Fill(uint32_t color) { Record(FPoints.size(), 0, color, TCanvasOpKind::Fill); }
  void Bitmap(QRect target, const QImage& argb) {
    const size_t at = FPoints.size();
    for (int v : {target.left(), target.top(), target.left() + target.width(), target.top() + target.height()}) Put32(v);
    const QImage img = argb.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < CanvasBitmapSide; ++y) Append(img.constScanLine(y), 4 * CanvasBitmapSide);
    Record(at, static_cast<int32_t>(Slots(FPoints.size() - at)), kNoColour, TCanvasOpKind::Bitmap);
  }
  // terminated = false leaves out the NUL and pads nothing: the text runs to the data end.
  void Text(QPoint at, uint32_t color, const QByteArray& text, bool terminated = true) {
    const size_t start = FPoints.size();
    Put32(at.x());
    Put32(at.y());
    Put32(static_cast<int32_t>(color));
    Put32(7);
    Append(reinterpret_cast<const uint8_t*>(text.constData()), static_cast<size_t>(text.size()));
    if (terminated) FPoints.push_back(0);
    while ((FPoints.size() - start) % FPointSize) FPoints.push_back(terminated ? 0 : ' ');
    Record(start, static_cast<int32_t>(Slots(FPoints.size() - start)), kNoColour, TCanvasOpKind::Text);
  }
  void Raw(TCanvasOperation op) { FOps.push_back(op); }

  TVirtualCanvasRecording Recording() const {
    return {FOps.data(), static_cast<int>(FOps.size()), FPointSize, FPoints.data(), FPoints.size()};
  }
  size_t PointBytes() const { return FPoints.size(); }

 private:
  size_t Slots(size_t bytes) const { return bytes / FPointSize; }
  void Put32(int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    Append(b, 4);
  }
  void Append(const uint8_t* p, size_t n) { FPoints.insert(FPoints.end(), p, p + n); }
  void Record(size_t at, int32_t count, uint32_t color, TCanvasOpKind kind) {
    FOps.push_back({at, count, color, static_cast<uint32_t>(kind)});
  }

  int FPointSize;
  std::vector<uint8_t> FPoints;
  std::vector<TCanvasOperation> FOps;
};

QImage Gradient256() {
  QImage img(CanvasBitmapSide, CanvasBitmapSide, QImage::Format_ARGB32);
  for (int y = 0; y < CanvasBitmapSide; ++y)
    for (int x = 0; x < CanvasBitmapSide; ++x) img.setPixel(x, y, qRgba(x, y, 255 - x, (x / 32 % 2) ? 255 : 160));
  return img;
}

QFont TestFont() {
  QFont f(TestFontFamily());
  f.setPixelSize(12);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

QImage Replayed(const TVirtualCanvasRecording& rec, const TDrawSettings& settings = {}, QSize size = {160, 120},
                QPoint offset = {}) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter g(&img);
  g.setFont(TestFont());
  TPaintBuilder::PaintVirtualCanvas(g, rec, offset.x(), offset.y(), settings);
  return img;
}

int CountColour(const QImage& img, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == c;
  return n;
}

TEST(DrawingReplay, OneOperationOfEachKindMatchesTheGolden) {
  TRecorder all;
  all.Fill(kBgr(208, 224, 240));
  all.Bitmap(QRect(10, 10, 128, 128), Gradient256());
  all.Shape(TCanvasOpKind::Polygon, kBgr(30, 120, 40) | 0x40000000u, {{150, 20}, {230, 40}, {170, 110}});
  all.Shape(TCanvasOpKind::Polyline, kBgr(200, 0, 0) | 0x80000000u, {{5, 200}, {100, 150}, {180, 230}, {300, 140}});
  all.Shape(TCanvasOpKind::Dot, kBgr(0, 0, 160), {{260, 40}});
  all.Text({240, 180}, kLabel, "Thermik 1.5");
  TRecorder plain;
  plain.Text({240, 215}, kLabel, "Wolke", false);

  QImage img(320, 240, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter g(&img);
  g.setFont(TestFont());
  TPaintBuilder::PaintVirtualCanvas(g, all.Recording(), 0, 0, TDrawSettings{});
  TDrawSettings noHalo;
  noHalo.VectorMapsShown = false;
  TPaintBuilder::PaintVirtualCanvas(g, plain.Recording(), 0, 0, noHalo);
  g.end();
  EXPECT_TRUE(MatchesGolden(img, QStringLiteral("replay_all_kinds.png"), 6));
}

TEST(DrawingReplay, TextHaloOnlyWhenTheSettingsAskForIt) {
  TRecorder rec;
  rec.Fill(kBgr(0, 0, 0));
  rec.Text({80, 60}, kLabel, "Halo");
  const QRgb label = qRgb(208, 155, 144);
  const struct {
    bool vectorMaps, satellite, halo;
  } cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
  for (const auto& c : cases) {
    TDrawSettings s;
    s.VectorMapsShown = c.vectorMaps;
    s.SatelliteShown = c.satellite;
    const QImage img = Replayed(rec.Recording(), s);
    EXPECT_GT(CountColour(img, label), 10);
    EXPECT_EQ(CountColour(img, qRgb(255, 255, 255)) > 0, c.halo);
  }
}

TEST(DrawingReplay, TextIsCentredOnItsPoint) {
  TRecorder rec;
  rec.Text({80, 60}, kBgr(0, 0, 0), "MMMMMM");
  TDrawSettings noHalo;
  noHalo.VectorMapsShown = false;
  const QImage img = Replayed(rec.Recording(), noHalo);
  int left = 1000, right = -1, top = 1000, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != qRgb(255, 255, 255)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0);
  EXPECT_NEAR((left + right) / 2.0, 80, 3);
  EXPECT_NEAR((top + bottom) / 2.0, 60, 4);
}

TEST(DrawingReplay, TextOfThePayload) {
  const auto payload = [](const QByteArray& text) -> QByteArray { return QByteArray(16, '\0') + text; };
  const struct {
    QByteArray bytes;
    QString text;
  } cases[] = {
      {payload(QByteArray("Thermik\0rest", 12)), "Thermik"},
      {payload("no terminator"), "no terminator"},
      {payload(QByteArray("\0", 1)), ""},
      {QByteArray(16, '\0'), ""},
      {QByteArray(5, 'x'), ""},
      {payload("\x80 \x9a\xe4"), QString::fromUtf8("€ šä")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CanvasOpText(reinterpret_cast<const uint8_t*>(c.bytes.constData()), size_t(c.bytes.size())), c.text)
        << c.bytes.toHex().toStdString();
}

TEST(DrawingReplay, OffsetsMoveShapesButNotTheBackground) {
  const std::vector<QPoint> tri{{20, 20}, {60, 25}, {30, 70}};
  TRecorder rec;
  rec.Fill(kBgr(240, 240, 200));
  rec.Shape(TCanvasOpKind::Polygon, kBgr(0, 0, 255), tri);
  rec.Shape(TCanvasOpKind::Polyline, kBgr(255, 0, 0) | 0xFF000000u, {{70, 10}, {120, 40}});
  rec.Shape(TCanvasOpKind::Dot, kBgr(0, 128, 0), {{100, 80}});
  const QImage at0 = Replayed(rec.Recording());
  const QImage moved = Replayed(rec.Recording(), {}, {160, 120}, {12, 7});
  for (int y = 0; y + 7 < 120; ++y)
    for (int x = 0; x + 12 < 160; ++x) ASSERT_EQ(at0.pixel(x, y), moved.pixel(x + 12, y + 7)) << x << "," << y;
  EXPECT_EQ(moved.pixel(3, 3), qRgb(240, 240, 200));  // the fill starts at the origin all the same
}

TEST(DrawingReplay, SixteenBitPointsDrawTheSame) {
  TRecorder wide(8), narrow(4);
  for (TRecorder* r : {&wide, &narrow}) {
    r->Shape(TCanvasOpKind::Polygon, kBgr(0, 0, 255), {{20, 20}, {60, 25}, {30, 70}});
    r->Shape(TCanvasOpKind::Polyline, kBgr(255, 0, 0) | 0xFF000000u, {{-5, 100}, {150, 40}});
    r->Bitmap(QRect(80, 60, 64, 32), Gradient256());
    r->Text({40, 100}, kBgr(0, 0, 0), "x");
  }
  EXPECT_EQ(Replayed(wide.Recording()), Replayed(narrow.Recording()));
}

TEST(DrawingReplay, BrokenOperationsAreSkipped) {
  TRecorder rec;
  rec.Shape(TCanvasOpKind::Polyline, kBgr(0, 0, 0) | 0xFF000000u, {{10, 10}, {150, 110}});
  const size_t end = rec.PointBytes();
  rec.Raw({end - 8, 2, 0xFF000000u, 0});                        // runs past the buffer
  rec.Raw({SIZE_MAX - 3, 4, 0xFF000000u, 1});                   // offset far outside
  rec.Raw({0, -3, 0xFF000000u, 0});                             // negative count
  rec.Raw({0, 2, 0xFF000000u, 4});                              // bitmap far too short
  rec.Raw({0, 1, 0xFF000000u, 5});                              // text shorter than its header
  rec.Raw({0, 2, 0xFF0000FFu, 9});                              // unknown kind
  const QImage img = Replayed(rec.Recording());
  TRecorder good;
  good.Shape(TCanvasOpKind::Polyline, kBgr(0, 0, 0) | 0xFF000000u, {{10, 10}, {150, 110}});
  EXPECT_EQ(img, Replayed(good.Recording()));

  TVirtualCanvasRecording noPoints = rec.Recording();
  noPoints.PointSize = 0;
  EXPECT_EQ(CountColour(Replayed(noPoints), qRgb(255, 255, 255)), 160 * 120);
}

TEST(DrawingReplay, LinesVariantDrawsOnlyPolylines) {
  TRecorder rec;
  rec.Fill(kBgr(0, 0, 0));
  rec.Shape(TCanvasOpKind::Polygon, kBgr(0, 0, 255), {{20, 20}, {60, 25}, {30, 70}});
  rec.Shape(TCanvasOpKind::Polyline, kBgr(255, 0, 0) | 0x80000000u, {{10, 100}, {150, 100}});
  QImage img(160, 120, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter g(&img);
  TPaintBuilder::PaintVirtualCanvasLines(g, rec.Recording(), 0, 0);
  g.end();
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));    // no fill
  EXPECT_EQ(img.pixel(35, 35), qRgb(255, 255, 255));  // no polygon
  const QRgb line = img.pixel(80, 100);
  EXPECT_EQ(qRed(line), 255);
  EXPECT_NEAR(qGreen(line), 127, 2);  // half-transparent red over white
  EXPECT_NE(img.pixel(80, 99), qRgb(255, 255, 255));  // two pixels wide
}

// Lines short and long, steep and flat, leaving the picture and far away.
TRecorder TestLines(uint32_t translucentEvery) {
  TRecorder rec;
  std::vector<std::vector<QPoint>> lines = {
      {{5, 5}, {150, 5}, {150, 110}, {5, 110}, {5, 6}},
      {{0, 0}, {159, 119}},
      {{20, 100}, {23, 30}, {140, 33}, {141, 90}},
      {{-50, 60}, {200, 70}},
      {{80, -1000000}, {81, 1000000}},
      {{-2000000000, -2000000000}, {2000000000, 2000000000}},
      {{300, 300}, {400, 500}},
      {{70, 70}, {70, 70}, {75, 71}},
  };
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> coord(-20, 180);
  for (int i = 0; i < 40; ++i) lines.push_back({{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}});
  for (size_t i = 0; i < lines.size(); ++i) {
    const uint32_t alpha = (translucentEvery && i % translucentEvery == 0) ? 0x80 : 0xFF;
    rec.Shape(TCanvasOpKind::Polyline, kBgr(0, 0, 0) | (alpha << 24), lines[i]);
  }
  return rec;
}

QImage ReplayedLines(const TRecorder& rec, QSize size, QPoint offset, QImage::Format format, bool clipped) {
  QImage img(size, format);
  img.fill(Qt::white);
  QPainter g(&img);
  if (clipped) g.setClipRect(img.rect());  // keeps the painter's own stroker
  TPaintBuilder::PaintVirtualCanvas(g, rec.Recording(), offset.x(), offset.y());
  g.end();
  return img.convertToFormat(QImage::Format_RGB32);
}

bool InkedNear(const QImage& img, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (img.rect().contains(x + dx, y + dy) && img.pixel(x + dx, y + dy) != qRgb(255, 255, 255)) return true;
  return false;
}

TEST(DrawingReplay, DirectLinesFollowThePaintersGeometry) {
  // Where the painter allows, polylines go straight into the pixels; they may
  // round a pixel differently from QPainter's stroker but never stray further.
  const TRecorder rec = TestLines(0);
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    const QImage direct = ReplayedLines(rec, {160, 120}, {}, format, false);
    const QImage painter = ReplayedLines(rec, {160, 120}, {}, format, true);
    int inkedDirect = 0, inkedPainter = 0;
    // On the border a line one row off lies outside the picture: not compared.
    for (int y = 1; y < 119; ++y)
      for (int x = 1; x < 159; ++x) {
        if (direct.pixel(x, y) != qRgb(255, 255, 255)) {
          ++inkedDirect;
          EXPECT_TRUE(InkedNear(painter, x, y)) << x << "," << y;
        }
        if (painter.pixel(x, y) != qRgb(255, 255, 255)) {
          ++inkedPainter;
          EXPECT_TRUE(InkedNear(direct, x, y)) << x << "," << y;
        }
      }
    EXPECT_NEAR(inkedDirect, inkedPainter, inkedPainter / 20);
  }
}

TEST(DrawingReplay, DirectLinesAreClippedWithoutMovingAPixel) {
  // The part of a large picture seen through a small one, by the offsets.
  const TRecorder rec = TestLines(3);
  const QImage large = ReplayedLines(rec, {400, 300}, {100, 80}, QImage::Format_RGB32, false);
  for (const QPoint corner : {QPoint(100, 80), QPoint(0, 0), QPoint(230, 170), QPoint(150, 20)}) {
    const QImage small = ReplayedLines(rec, {160, 120}, QPoint(100, 80) - corner, QImage::Format_RGB32, false);
    EXPECT_EQ(small, large.copy(QRect(corner, QSize(160, 120)))) << corner.x() << "," << corner.y();
  }
}

TEST(DrawingReplay, TranslucentPolylineJointsAreBlendedOnce) {
  TRecorder rec;
  rec.Shape(TCanvasOpKind::Polyline, kBgr(0, 0, 0) | 0x80000000u, {{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 11}});
  const QImage img = ReplayedLines(rec, {60, 60}, {}, QImage::Format_RGB32, false);
  const QRgb line = img.pixel(25, 10);
  EXPECT_NEAR(qRed(line), 127, 1);
  for (const QPoint p : {QPoint(10, 10), QPoint(40, 10), QPoint(40, 40), QPoint(10, 40), QPoint(10, 11), QPoint(10, 25)})
    EXPECT_EQ(img.pixel(p), line) << p.x() << "," << p.y();
}

}  // namespace

namespace {

// Tile 33/22/6 filled and painted by the library into the canvas (32-bit
// points); the caller frees the tile data.
HostObj PaintedTile(TCWxContainer& wx, const TCWxConfig& config, const TCVirtualCanvas& canvas) {
  HostObj tile = nullptr;
  wx.FillVectorTile(33, 22, 6, &config, tile);
  if (tile != nullptr) wx.PaintVectorTile(&canvas, tile, &config, 0x00423419, 0, 0, 256, 256);
  return tile;
}

}  // namespace

// A tile the library paints into its canvas reaches the replay through the
// canvas wrapper: the operation and point buffers as the library holds them.
// Without forecast grids the tile's bitmap is transparent and leaves the
// target as it was.
TEST(DrawingReplay, ALibraryTileReplaysFromTheCanvasWrapper) {
  TCWxContainer wx;
  TCWxConfig config;
  config.CheckArgs();
  config.SetDrawPfd(true);
  config.SetTransparency(60);
  TCVirtualCanvas canvas(1, 80000, 1500);
  HostObj tile = PaintedTile(wx, config, canvas);
  ASSERT_NE(tile, nullptr);

  const TVirtualCanvasRecording recording = CanvasRecording(canvas);
  ASSERT_EQ(recording.OpCount, 1);
  EXPECT_EQ(recording.Ops[0].kind, static_cast<uint32_t>(OpBitmap));
  EXPECT_EQ(recording.PointSize, 8);
  EXPECT_EQ(recording.PointBytes, static_cast<size_t>(8 * recording.Ops[0].count));

  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  const QImage before = image;
  {
    QPainter painter(&image);
    TPaintBuilder::PaintVirtualCanvas(painter, recording, 0, 0);
  }
  EXPECT_EQ(image, before);

  canvas.Flush();
  EXPECT_EQ(CanvasRecording(canvas).OpCount, 0);
  wx.FreeVectorTile(tile);
  EXPECT_EQ(tile, nullptr);
}


// The whole way of a weather tile: a container holding small grids of wind,
// PFD and convection height fills a tile, the library paints it into the
// canvas wrapper (32-bit points) and the recording is replayed onto a
// picture, which matches the golden one: the PFD colours, wind barbs and
// height labels where the grids put them.
TEST(DrawingReplay, AWeatherTileOverGridsMatchesTheGolden) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TCWxContainer wx;
  const QString failure = weather_grids::FillContainer(wx, dir.path());
  ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  TCWxConfig config;
  weather_grids::DrawAllThree(config);
  TCVirtualCanvas canvas(1, 80000, 1500);
  HostObj tile = PaintedTile(wx, config, canvas);
  ASSERT_NE(tile, nullptr);
  const TVirtualCanvasRecording recording = CanvasRecording(canvas);
  int bitmaps = 0, lines = 0, labels = 0;
  for (int k = 0; k < recording.OpCount; ++k) {
    const uint32_t kind = recording.Ops[k].kind;
    bitmaps += kind == static_cast<uint32_t>(OpBitmap);
    lines += kind == static_cast<uint32_t>(OpPolyline);
    labels += kind == static_cast<uint32_t>(OpText);
  }
  EXPECT_EQ(bitmaps, 1);
  EXPECT_GT(lines, 0) << "wind barbs";
  EXPECT_GT(labels, 0) << "height labels";

  QImage image(256, 256, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(TestFont());
    TPaintBuilder::PaintVirtualCanvas(painter, recording, 0, 0);
  }
  EXPECT_TRUE(MatchesGolden(image, QStringLiteral("weather_tile.png"), 8));
  wx.FreeVectorTile(tile);
}
