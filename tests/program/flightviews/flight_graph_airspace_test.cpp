// The airspace a single flight crossed, behind its barogram.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "core/color_symbols.h"
#include "flightviews/flight_graph.h"
#include "flightviews_fixtures.h"
#include "planning/airspace_container.h"

using namespace flightviews_test;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

class GraphAirspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flight = LineFlight(600);  // north from 46.5° at 800 m, one fix a second
    other = LineFlight(600);
    SetActiveAirspaceSource([this] { return &airspace; });
    // Class C, 500 m to 1500 m, crossed from the 100th to the 400th fix.
    TAirspaceStyleEntry c = styles.Entry(3);
    c.Fill = true;
    styles.SetEntry(3, c);
  }
  void TearDown() override { SetActiveAirspaceSource(nullptr); }
  void AddAirspace() {
    auto item = std::make_unique<TAirspaceItem>();
    item->AsClass = 3;
    item->LowerKind = item->UpperKind = lkMsl;
    item->Lower = 500;
    item->Upper = 1500;
    const float s = static_cast<float>((46.5 + 100.5e-4) * kDeg), n = static_cast<float>((46.5 + 400.5e-4) * kDeg);
    const float w = static_cast<float>(14.99 * kDeg), e = static_cast<float>(15.01 * kDeg);
    item->Points = {{w, s}, {e, s}, {e, n}, {w, n}, {w, s}};
    airspace.AddItem(std::move(item));
  }
  // The altitude graph, 0 to 2000 m over 300 pixels, one pixel a second.
  QImage Draw(const std::vector<TFlight*>& flights) {
    TFlightViewState state = StateOf(flights);
    state.Settings.GraphAirspace = true;
    state.Settings.AsStyles = styles.Record();
    state.Settings.GridInc = TFix{};
    state.Settings.GraphTerrain = false;
    TColorScale scale;
    TFlightGraph graph(state, scale);
    graph.GraphType = gtAltitude;
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    graph.DrawGraph(p, image.rect(), state.Settings.DrawGraph, 250, -0.1, -36000, 1);
    return image;
  }
  std::unique_ptr<TFlight> flight, other;
  TAirspaceContainer airspace{nullptr};
  TAirspaceStyles styles;
};

TEST_F(GraphAirspaceTest, AFillClassIsFilledLightAndOutlined) {
  // Built when first needed, and again once the container changed.
  EXPECT_EQ(Draw({flight.get()}).pixel(250, 120), QColor(Qt::white).rgb());
  AddAirspace();
  const QImage image = Draw({flight.get()});
  EXPECT_EQ(image.pixel(250, 120), ToQColor(LightenColor(0x008000, 70)).rgb());
  // The upper edge in the class colour itself, darker than the fill.
  EXPECT_LT(qRed(image.pixel(250, 100)), qRed(image.pixel(250, 120)));
  EXPECT_EQ(image.pixel(50, 120), QColor(Qt::white).rgb());    // before the entry
}

TEST_F(GraphAirspaceTest, TwoFlightsShowNone) {
  AddAirspace();
  EXPECT_EQ(Draw({flight.get(), other.get()}).pixel(250, 120), QColor(Qt::white).rgb());
}

}  // namespace
