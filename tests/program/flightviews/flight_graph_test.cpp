#include "flightviews/flight_graph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "../core/golden_image.h"
#include "flightviews_fixtures.h"

using namespace flightviews_test;

namespace {

// A window over one flight whose bounds span exactly three hours.
class GraphZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flight = LineFlight(2);
    state = StateOf({flight.get()});
    state.Bounds.Low.tsec = 36000;
    state.Bounds.High.tsec = 36000 + 3 * 3600;
  }
  TGraphViewport Viewport() const { return {600, 300, 12, 0}; }
  std::unique_ptr<TFlight> flight;
  TFlightViewState state;
  TColorScale scale;
};

TEST_F(GraphZoomTest, ZoomTextTable) {
  TFlightGraph graph(state, scale);
  ASSERT_TRUE(graph.SetGraphZoom(QStringLiteral("100%"), true, Viewport()).Applied);
  ASSERT_DOUBLE_EQ(graph.Kx, 600.0 / 10800);

  struct TCase {
    const char* text;
    const char* stored;  // the zoom text kept afterwards
    int width;           // picture width, pixels
  };
  // Each row starts from the 100 % picture.
  const TCase cases[] = {
      {"2x", "50%", 1200},             // a factor of the current picture
      {"2X", "50%", 1200},
      {"0.5x", "100%", 600},           // never narrower than the view
      {"25%", "25%", 2400},            // a quarter of the flight in the view
      {"1:00:00", "1:00:00", 1800},    // one hour across the view
      {"1%", "2%", 32767},             // 60,000 px is too wide: rewritten
      {"0:00:10", "2%", 32767},
      {"0%", "0%", 600},               // an unusable share counts 100 %
      {"abc%", "abc%", 600},
      {"0:00:00", "0:00:00", 600},     // a zero duration shows the whole flight
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    graph.SetGraphZoom(QStringLiteral("100%"), true, Viewport());
    const TGraphZoomResult r = graph.SetGraphZoom(QString::fromLatin1(c.text), false, Viewport());
    EXPECT_EQ(r.ScrollRange, c.width);
    EXPECT_NEAR(graph.Kx, c.width / 10800.0, 1e-12);
    EXPECT_NEAR(graph.Nx, -graph.Kx * 36000, 1e-6);
    EXPECT_EQ(graph.ZoomText, QString::fromLatin1(c.stored).toLower());
  }
  // The rewritten percentage keeps its share at the next resize.
  graph.SetGraphZoom(QStringLiteral("2x"), false, Viewport());
  EXPECT_EQ(graph.SetGraphZoom(graph.ZoomText, false, {300, 300, 12, 0}).ScrollRange, 600);
}

TEST_F(GraphZoomTest, VerticalTransformFillsTheHeightLessMargins) {
  state.Bounds.Low.aa = 500;
  state.Bounds.High.aa = 1500;
  TFlightGraph graph(state, scale);
  const TGraphZoomResult r = graph.SetGraphZoom(QStringLiteral("100%"), false, Viewport());
  EXPECT_TRUE(r.AxisChanged && r.PictureChanged);
  const double margin = std::round(2.4 * 12);  // 1.2 font heights at top and bottom
  EXPECT_NEAR(graph.Ny + graph.Ky * 1500, margin / 2, 1e-9);
  EXPECT_NEAR(graph.Ny + graph.Ky * 500, 300 - margin / 2, 1e-9);
  // Nothing changed: neither axis nor picture is rebuilt unless forced.
  const TGraphZoomResult again = graph.SetGraphZoom(QStringLiteral("100%"), false, Viewport());
  EXPECT_FALSE(again.AxisChanged || again.PictureChanged);
  EXPECT_TRUE(graph.SetGraphZoom(QStringLiteral("100%"), true, Viewport()).PictureChanged);
}

TEST_F(GraphZoomTest, PointerKeepsItsTimeAcrossZooms) {
  TFlightGraph graph(state, scale);
  graph.SetGraphZoom(QStringLiteral("100%"), false, Viewport());
  graph.MouseTime = 36000 + 5400;  // the middle of the flight
  const TGraphZoomResult r = graph.SetGraphZoom(QStringLiteral("25%"), false, {600, 300, 12, 150});
  EXPECT_NEAR(graph.Nx + graph.Kx * graph.MouseTime - r.ScrollPos, 150, 0.5);
}

TEST_F(GraphZoomTest, FlatValuesAndOneFixFlightStayFinite) {
  auto one = LineFlight(1);
  TFlightViewState oneState = StateOf({one.get()});
  ASSERT_EQ(oneState.Bounds.Low.tsec, oneState.Bounds.High.tsec);
  ASSERT_EQ(oneState.Bounds.Low.aa, oneState.Bounds.High.aa);
  for (int type = 0; type <= 13; ++type) {
    SCOPED_TRACE(type);
    TFlightGraph graph(oneState, scale);
    graph.SetGraphType(type, Viewport());
    for (double v : {graph.Kx, graph.Ky, graph.Nx, graph.Ny}) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NE(graph.Ky, 0);
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    graph.DrawGraph(p, img.rect(), state.Settings.DrawGraph, graph.Ny, graph.Ky, graph.Nx, graph.Kx);
    graph.DrawGraphAxe(p, QRect(0, 0, 49, 99), state.Settings.DrawGraph, graph.Ny, graph.Ky);
    graph.DrawOverlay(p, img.size(), graph.Nx);
  }
  // Without flights the zoom does nothing.
  TFlightViewState empty;
  TFlightGraph none(empty, scale);
  EXPECT_FALSE(none.SetGraphZoom(QStringLiteral("2x"), true, Viewport()).Applied);
}

TEST(GraphValues, TypesTitlesAndExtensions) {
  auto f = GliderFlight();
  TFlightViewState state = StateOf({f.get()});
  TColorScale scale;
  TFlightGraph graph(state, scale);
  TFix fix = EmptyFix();
  fix.aa = 1, fix.ga = 2, fix.w = 3, fix.net = 4, fix.sot = 5, fix.gsp = 6, fix.tas = 7;
  fix.fxa = 8, fix.enl = 9, fix.mop = 10, fix.acz = 11, fix.oat = 12;
  const char* titles[] = {"alt [m]", "hgt [m]", "w [m/s]", "net [m/s]", "Vt [km/h]", "gs [km/h]",
                          "TAS [km/h]", "fxa [m]", "enl [-]", "mop [-]", "acz [-]", "oat [-]"};
  for (int type = 0; type < 12; ++type) {
    graph.GraphType = type;
    EXPECT_EQ(graph.GetGraphValue(fix), type + 1);
    EXPECT_EQ(graph.AxisTitle(), QString::fromLatin1(titles[type]));
  }
  graph.GraphType = gtTaskSpeed;
  EXPECT_FLOAT_EQ(graph.UnitFactor(), 3.6f);  // task speed shown in the speed unit
  // Extensions: 1 for a fix without a value, 0 without an active flight.
  graph.GraphType = gtExtension;
  EXPECT_EQ(graph.GetGraphValue(fix), 1);
  EXPECT_EQ(graph.GetExtBound(true), 1);
  state.ActiveIndex = -1;
  EXPECT_EQ(graph.GetGraphValue(fix), 0);
  graph.GraphType = gtExtension | 0x80;  // the high bit is ignored
  EXPECT_EQ(graph.GetGraphValue(fix), 0);
}

TEST(GraphSelection, GrabbingEitherEndKeepsTheOther) {
  auto f = GliderFlight();
  TFlightViewState state = StateOf({f.get()});
  TColorScale scale;
  TFlightGraph graph(state, scale);
  graph.SetGraphZoom(QStringLiteral("100%"), true, {2820, 300, 12, 0});  // about 1 px per second
  graph.BeginSelection(500);
  EXPECT_EQ(f->GetMarker1(), 500);
  EXPECT_EQ(graph.MoveSelectionEnd(800), QStringLiteral("[ 10:08:20 - 10:13:20 ]"));
  // A press near the first marker keeps the second as the fixed end.
  graph.BeginSelection(503);
  EXPECT_EQ(f->GetMarker1(), 800);
  EXPECT_EQ(f->GetMarker2(), 503);
  // Near the second marker (now 503): the first stays.
  graph.BeginSelection(505);
  EXPECT_EQ(f->GetMarker1(), 800);
  EXPECT_EQ(f->GetMarker2(), 505);
  // Far from both: a new selection.
  graph.BeginSelection(1500);
  EXPECT_EQ(f->GetMarker1(), 1500);
  EXPECT_EQ(f->GetMarker2(), 1500);
  // The earlier time comes first whatever the order of the markers.
  graph.MoveSelectionEnd(1200);
  EXPECT_EQ(SelectionStatusText(*f), QStringLiteral("[ 10:20:00 - 10:25:00 ]"));
}

// The barogram with grids, task lines, curve and selection band, offscreen.
TEST(GraphGolden, BarogramWithGridsTaskLinesAndSelection) {
  auto f = GliderFlight();
  SetReachedPoints(*f, {{f->Fix(420).tsec, "Start"}, {f->Fix(1320).tsec, "Hill"}, {f->Fix(2220).tsec, "Home"}});
  f->SetMarker1(700);
  f->SetMarker2(1100);
  f->SetCurrentFix(1800);
  TFlightViewState state = StateOf({f.get()});
  state.Settings.GraphTerrain = false;  // no terrain without an elevation source
  TColorScale scale;
  scale.SetColorScale(cmAltitude, state);
  TFlightGraph graph(state, scale);
  const QSize size(420, 180);
  QImage picture(size, QImage::Format_ARGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.setFont(TestFont());
    graph.SetGraphZoom(QStringLiteral("100%"), true, {size.width(), size.height(), QFontMetrics(p.font()).height(), 0});
    graph.DrawGraph(p, picture.rect(), state.Settings.DrawGraph, graph.Ny, graph.Ky, graph.Nx, graph.Kx);
    graph.DrawOverlay(p, size, graph.Nx);
  }
  EXPECT_TRUE(MatchesGolden(picture, QStringLiteral("../../flightviews/data/barogram.png"), 24));
  EXPECT_EQ(graph.Mark1, 700);
  EXPECT_EQ(graph.Mark2, 1100);

  QImage axis(50, 180, QImage::Format_ARGB32);
  axis.fill(Qt::white);
  {
    QPainter p(&axis);
    p.setFont(TestFont());
    graph.DrawGraphAxe(p, QRect(0, 0, 49, 179), state.Settings.DrawGraph, graph.Ny, graph.Ky);
  }
  EXPECT_TRUE(MatchesGolden(axis, QStringLiteral("../../flightviews/data/barogram_axis.png"), 24));
}

}  // namespace
