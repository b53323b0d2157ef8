#include <QPainter>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/devel_switches.h"
#include "core/projection.h"
#include "core/prompt.h"
#include "map_fixture.h"
#include "mapviews/map_picture.h"

namespace {

// Records which layers were asked to paint, in order.
struct TRecorder {
  std::vector<TMapLayer> Calls;
  std::vector<bool> UseAA;  // the anti-aliasing setting while waypoints paint
  std::vector<TMapPaintContext> Contexts;
};

class TRecordingPainter : public IMapLayerPainter {
 public:
  TRecordingPainter(TRecorder& recorder, TMapLayer layer, const TSettingValues& settings)
      : FRecorder(recorder), FLayer(layer), FSettings(settings) {}
  void Paint(const TMapPaintContext& context) override {
    FRecorder.Calls.push_back(FLayer);
    FRecorder.Contexts.push_back(context);
    if (FLayer == mlWaypoints) {
      FRecorder.UseAA.push_back(FSettings.VecMap.UseAA);
      if (Throw) throw std::runtime_error("painter failed");
    }
  }
  bool Throw = false;

 private:
  TRecorder& FRecorder;
  TMapLayer FLayer;
  const TSettingValues& FSettings;
};

class MapPaintTest : public TMapFormFixture {
 protected:
  void SetUp() override {
    TMapFormFixture::SetUp();
    for (int l = 0; l < mlLayerCount; ++l) {
      Painters.push_back(std::make_unique<TRecordingPainter>(Recorder, static_cast<TMapLayer>(l), Settings));
      Scopes.push_back(std::make_unique<TMapPainterScope>(static_cast<TMapLayer>(l), Painters.back().get()));
    }
  }
  void TearDown() override {
    Scopes.clear();
    DevelSwitches().CustomTilesOn = false;
  }

  std::vector<TMapLayer> Draw(const TRouteDrawRecord& layers, int scale) {
    Recorder = {};
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    Form->DrawMap(painter, image.rect(), scale, layers, Form->Numbers());
    return Recorder.Calls;
  }

  TRecorder Recorder;
  std::vector<std::unique_ptr<TRecordingPainter>> Painters;
  std::vector<std::unique_ptr<TMapPainterScope>> Scopes;
};

struct TLayerCase {
  const char* name;
  std::vector<int> on;  // bytes of the switch record set to 1
  int scale;
  bool direct;
  bool weatherWindow;
  std::vector<TMapLayer> expected;
};

TEST_F(MapPaintTest, LayersPaintInTheirOrderBySwitchesAndScale) {
  const TLayerCase cases[] = {
      {"nothing", {}, 500000, false, false, {}},
      {"base tiles at the limit", {0}, 15000000, false, false, {mlBaseTiles}},
      {"world overview above it", {0}, 15000001, false, false, {mlWorldOverview}},
      {"direct vector map", {0}, 500000, true, false, {mlDirectVectorMap}},
      {"satellite suppresses the base map", {0, 59}, 500000, false, false, {mlSatelliteTiles}},
      {"all map layers", {0, 1, 2, 3}, 500000, false, false, {mlBaseTiles, mlRasterMaps, mlAirspace, mlWaypoints}},
      {"weather needs a weather window", {60}, 500000, false, false, {}},
      {"weather tiles", {60, 3}, 500000, false, true, {mlWeatherTiles, mlAirspace}},
      {"no weather over the direct vector map", {0, 60}, 500000, true, true, {mlDirectVectorMap}},
      {"everything", {0, 1, 2, 3, 59, 60}, 20000000, false, true,
       {mlRasterMaps, mlSatelliteTiles, mlWeatherTiles, mlAirspace, mlWaypoints}},
  };
  for (const TLayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRouteDrawRecord layers{};
    for (int byte : c.on) layers[static_cast<size_t>(byte)] = 1;
    Form->FDirectVectorMap = c.direct;
    Form->FWeatherLayers = c.weatherWindow;
    EXPECT_EQ(Draw(layers, c.scale), c.expected);
  }
  Form->FDirectVectorMap = Form->FWeatherLayers = false;
  DevelSwitches().CustomTilesOn = true;
  TRouteDrawRecord layers{};
  layers[1] = layers[2] = 1;
  EXPECT_EQ(Draw(layers, 500000), (std::vector<TMapLayer>{mlRasterMaps, mlCustomTiles, mlWaypoints}));
}

TEST_F(MapPaintTest, WaypointsAreSmoothOverAMapAndTheSettingComesBack) {
  TRouteDrawRecord layers{};
  layers[2] = 1;
  Settings.VecMap.UseAA = true;
  Draw(layers, 500000);
  layers[59] = 1;
  Draw(layers, 500000);
  Settings.VecMap.UseAA = false;
  Draw(layers, 500000);
  EXPECT_TRUE(Settings.VecMap.UseAA == false);
  // A throwing painter still gets the setting restored.
  Settings.VecMap.UseAA = true;
  layers[59] = 0;
  Painters[mlWaypoints]->Throw = true;
  EXPECT_THROW(Draw(layers, 500000), std::runtime_error);
  EXPECT_TRUE(Settings.VecMap.UseAA);
  EXPECT_EQ(Recorder.UseAA, (std::vector<bool>{false}));
}

TEST_F(MapPaintTest, PaintersGetTheBoxScaleAndTransform) {
  TRouteDrawRecord layers{};
  layers[0] = 1;
  Form->SetZoom(QStringLiteral("1:500000"), false);
  Recorder = {};
  QImage image(1000, 700, QImage::Format_RGB32);
  QPainter painter(&image);
  Form->DrawMap(painter, QRect(0, 0, 1000, 700), Form->ScaleDenominator(), layers, Form->Numbers());
  ASSERT_EQ(Recorder.Contexts.size(), 1u);
  const TMapPaintContext& c = Recorder.Contexts[0];
  EXPECT_EQ(c.Scale, 500000);
  EXPECT_NEAR(c.Box.l, -500 / 48157.0395, 1e-6);
  EXPECT_NEAR(c.Box.t, 350 / 48157.0395, 1e-6);
  ASSERT_NE(c.Transform, nullptr);
  EXPECT_EQ(c.Transform->LoLaToPoint(0, 0), QPoint(500, 350));
  EXPECT_FALSE(c.Fast);
}

TEST_F(MapPaintTest, PicturesOfABoxAndTheirFileNames) {
  const double d = 0.01;  // rad
  QImage bitmap;
  ASSERT_TRUE(Form->RenderToBitmap(bitmap, QSize(1000, 0), 0, 1, 0, d, -d, -d, d));
  EXPECT_EQ(bitmap.size(), QSize(1000, 1000));
  EXPECT_EQ(bitmap.pixel(3, 3), qRgb(255, 255, 255));
  const std::optional<TRenderBox> box = ComputeRenderBox(QSize(0, 500), 10, 0, d, -2 * d, -d, 2 * d, 96);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Size, QSize(1000, 500));
  EXPECT_NEAR(box->Numbers.X(0), 500, 1e-9);
  EXPECT_NEAR(box->Numbers.Y(0), 250, 1e-9);
  // The box fills the picture inside the border.
  EXPECT_NEAR(box->Numbers.Y(d), 10, 1e-6);

  // A box without width or height is refused with a message.
  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);
  EXPECT_FALSE(Form->RenderToBitmap(bitmap, QSize(1000, 0), 0, 1, 0, d, d, -d, d));
  EXPECT_FALSE(Form->RenderToBitmap(bitmap, QSize(1000, 0), 0, 1, 0, d, -d, d, d));
  EXPECT_EQ(prompt.Messages.size(), 2u);
  EXPECT_FALSE(ComputeRenderBox(QSize(0, 0), 0, 0, d, -d, -d, d, 96));
  EXPECT_FALSE(ComputeRenderBox(QSize(20, 20), 10, 0, d, -d, -d, d, 96));

  for (const auto& [in, out] : {std::pair{"x", "x.jpg"}, {"map.bmp", "map.jpg"}, {"/a.b/map", "/a.b/map.jpg"},
                                {"m.tar.gz", "m.tar.jpg"}})
    EXPECT_EQ(JpegFileName(QString::fromUtf8(in)), QString::fromUtf8(out));

  QTemporaryDir dir;
  Settings.SaveBmpWidth = 300;
  Settings.SaveBmpHeight = 0;
  Settings.SaveBmpCompression = 77;
  Form->SaveJpeg(dir.filePath(QStringLiteral("x")));
  const QImage saved(dir.filePath(QStringLiteral("x.jpg")));
  EXPECT_EQ(saved.size(), QSize(300, 210));
  EXPECT_EQ(Settings.SaveBmpCompression, 77);
}

TEST_F(MapPaintTest, TheGridAndScaleBarDrawOverTheMap) {
  QImage image(1000, 700, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    Form->PaintOverlays(painter, image.rect());
  }
  // The equator and the zero meridian lie on grid lines.
  const QRgb grid = image.pixel(500, 600);
  EXPECT_NE(grid, qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(700, 350), grid);
  // The chequered scale bar in the bottom-right corner.
  int black = 0;
  for (int x = 900; x < 999; ++x) black += image.pixel(x, 690) == qRgb(0, 0, 0) ? 1 : 0;
  EXPECT_GT(black, 10);
  // The overlays left the map layers alone.
  EXPECT_TRUE(Recorder.Calls.empty() || Recorder.Calls == std::vector<TMapLayer>{mlLabelTiles});
}

}  // namespace
