#include "flightviews/legend_view.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include "flightviews_fixtures.h"

using namespace flightviews_test;

namespace {

TEST(LegendView, LayoutFollowsModeViewAndWish) {
  auto f = GliderFlight();
  TFlightViewState state = StateOf({f.get()});
  TColorScale scale;
  QWidget window;
  TLegendView legend(state, scale, &window);
  legend.setFont(TestFont());
  window.show();
  const QFontMetrics fm(legend.font());
  struct TCase {
    int mode, view;
    bool wanted, shown;
    const char* width;
  };
  const TCase cases[] = {
      {cmAltitude, 5, true, true, "XXXXXXXX"},  {cmAltitude, 6, true, false, "XXXXXXXX"},
      {cmAltitude, 4, false, false, "XXXXXXXX"}, {cmTime, 4, true, false, "XXXXXXXX"},
      {cmFixed, 7, true, false, "XXXXXXXX"},     {cmGpsStatus, 7, true, true, "XXXXXXXXXXXX"},
      {cmTask, 4, true, true, "XXXXXXXXXXXX"},  {cmSelection, 4, true, false, "XXXXXXXX"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.view);
    scale.SetColorScale(c.mode, state);
    EXPECT_EQ(legend.UpdateLegend(c.view, c.wanted), c.shown);
    EXPECT_EQ(legend.isVisible(), c.shown);
    EXPECT_EQ(legend.width(), fm.horizontalAdvance(QString::fromLatin1(c.width)));
  }
  // The value scale paints its bar; the cursor mark sets no failure.
  scale.SetColorScale(cmAltitude, state);
  legend.UpdateLegend(5, true);
  legend.resize(legend.width(), 300);
  const QImage shot = legend.grab().toImage();
  const QFontMetrics m(TestFont());
  EXPECT_NE(shot.pixelColor(2, m.height() + 5), legend.palette().color(QPalette::Window));
  EXPECT_GT(scale.LegendStep, 0);
}

}  // namespace
