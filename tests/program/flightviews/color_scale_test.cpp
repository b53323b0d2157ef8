/*
 * Tests TColorScale and TTrackColorer. SetColorScale turns a colour mode and the flight bounds
 * into a linear hue mapping: Factor, Offset, Low, High, Unit and a legend title. SetAdaptiveColor
 * swaps in the adaptive bounds, and the legend helpers report per mode and view whether a legend
 * shows, how wide it is and which labelled boxes it holds. A second fixture builds three glider
 * flights and checks the colour of single fixes by flight position, time band, task leg, only-task
 * and marker selection. Every check builds its own scale from a fixture state, so no test depends
 * on another's results.
 */
#include "flightviews/color_scale.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "core/color_symbols.h"
#include "flightviews_fixtures.h"

using namespace flightviews_test;

namespace {

// Every bound in FixedBounds lies above this value, so a field still equal to it after
// SetColorScale shows that the mode did not write that field.
constexpr double kKeep = -7;  // what a field holds before the scale is computed

// Bounds chosen so that every value mode has its own range.
TFlightBounds FixedBounds() {
  TFlightBounds b;
  // Fields not set below keep the values of EmptyFix.
  b.Low = b.High = EmptyFix();
  b.Low.aa = 500, b.High.aa = 2500;
  b.Low.ga = 520, b.High.ga = 2520;
  b.Low.w = -4, b.High.w = 5;
  b.Low.net = -3, b.High.net = 4;
  b.Low.gsp = 10, b.High.gsp = 60;
  b.Low.tas = 15, b.High.tas = 70;
  b.Low.sot = 20, b.High.sot = 40;
  b.Low.fxa = 5, b.High.fxa = 50;
  b.Low.enl = 0, b.High.enl = 800;
  b.Low.mop = 0, b.High.mop = 600;
  // The adaptive bounds start equal to the fixed ones, so switching to adaptive changes nothing
  // unless a test edits them.
  b.AdaptiveLow = b.Low;
  b.AdaptiveHigh = b.High;
  return b;
}

// One expected row per colour mode, compared field by field against a scale built by Fresh.
struct TScaleCase {
  int mode;
  double factor, offset, low, high, unit;
  const char* title;
};

class ColorScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three entries give mode 1 a factor of 1/3, one hue step per flight.
    state.Flights = {nullptr, nullptr, nullptr};  // mode 1 counts them only
    state.Bounds = FixedBounds();
  }
  TColorScale Fresh() const {
    TColorScale s;
    // Presetting every field and the title lets a case see which fields a mode leaves alone.
    s.Factor = s.Offset = s.Low = s.High = s.Unit = kKeep;
    s.LegendTitle = QStringLiteral("keep");
    return s;
  }
  TFlightViewState state;
};

TEST_F(ColorScaleTest, FactorsBoundsAndTitlesOfEveryMode) {
  const double third = 1.0 / 3;
  // Worked rows: altitude 500..2500 gives Factor (2/3)/2000 = 2/6000 and Offset -500*Factor, so
  // 500 maps to hue 0 and 2500 to 2/3. Ground speed 10..60 runs the other way: Factor -(2/3)/50
  // and Offset 2/3 + 10*2/150, so 10 gives 2/3 and 60 gives 0. Modes 10 to 12 divide by three
  // times High only: fxa 50 gives -1/150, so 0 gives hue 1/3 and 50 gives 0. Speeds carry Unit 3.6
  // for km/h; modes 9 and 14 to 16 write no factor.
  const TScaleCase cases[] = {
      {1, third, 0, kKeep, kKeep, kKeep, "keep"},
      {2, 2.0 / 6000, -500 * 2.0 / 6000, 500, 2500, 1, "alt [m]"},
      {3, 2.0 / 6000, -520 * 2.0 / 6000, 520, 2520, 1, "alt [m]"},
      {4, -1.0 / 30, third, -4, 5, 1, "w [m/s]"},
      {5, -2.0 / 150, 2.0 / 3 + 10 * 2.0 / 150, 10, 60, 3.6, "gs [km/h]"},
      {6, -2.0 / 165, 2.0 / 3 + 15 * 2.0 / 165, 15, 70, 3.6, "TAS [km/h]"},
      // Netto takes the vertical speed range.
      {7, -1.0 / 30, third, -4, 5, 1, "net [m/s]"},
      {8, -2.0 / 60, 2.0 / 3 + 20 * 2.0 / 60, 20, 40, 3.6, "Vt [km/h]"},
      {9, kKeep, 0, kKeep, kKeep, kKeep, "keep"},
      {10, -1.0 / 150, third, 5, 50, 1, "fxa [m]"},
      {11, -1.0 / 2400, third, 0, 800, 1, "enl [-]"},
      {12, -1.0 / 1800, third, 0, 600, 1, "mop [-]"},
      {13, -third, 0, kKeep, kKeep, kKeep, "keep"},
      {14, kKeep, 0, kKeep, kKeep, kKeep, "keep"},
      {15, kKeep, 0, kKeep, kKeep, kKeep, "keep"},
      {16, kKeep, 0, kKeep, kKeep, kKeep, "keep"},
  };
  for (const TScaleCase& c : cases) {
    SCOPED_TRACE(c.mode);
    TColorScale s = Fresh();
    s.SetColorScale(c.mode, state);
    EXPECT_EQ(s.Mode, c.mode);
    // Factors come from divisions, so they are compared within a tolerance rather than exactly.
    EXPECT_NEAR(s.Factor, c.factor, 1e-12);
    EXPECT_NEAR(s.Offset, c.offset, 1e-12);
    EXPECT_DOUBLE_EQ(s.Low, c.low);
    EXPECT_DOUBLE_EQ(s.High, c.high);
    EXPECT_NEAR(s.Unit, c.unit, 1e-6);
    EXPECT_EQ(s.LegendTitle, QString::fromLatin1(c.title));
  }
}

// Altitude puts red at the low end, while both speed modes put red at the high end.
TEST_F(ColorScaleTest, HueEndsFollowTheModes) {
  TColorScale s;
  s.SetColorScale(cmAltitude, state);
  EXPECT_EQ(s.ValueColor(500), HueToColor(0));         // lowest red
  EXPECT_EQ(s.ValueColor(2500), HueToColor(2.0 / 3));  // highest blue
  s.SetColorScale(cmGroundSpeed, state);
  EXPECT_EQ(s.ValueColor(10), HueToColor(2.0 / 3));  // slowest blue
  EXPECT_EQ(s.ValueColor(60), HueToColor(0));        // fastest red
  s.SetColorScale(cmVario, state);
  TFix climb = EmptyFix(), sink = EmptyFix();
  climb.w = 5;
  sink.w = -4;
  // Strongest climb red, strongest sink: 1/3 + 8/30 (between cyan and blue).
  EXPECT_NEAR(s.Factor * s.ColorValue(climb, state) + s.Offset, 0, 1e-12);
  EXPECT_NEAR(s.Factor * s.ColorValue(sink, state) + s.Offset, 1.0 / 3 + 8.0 / 30, 1e-12);
}

// With adaptive on, Low and High become the adaptive bounds, and ColorValue raises a fix below
// them to the adaptive low, 600 to 1000, so it takes the lowest hue.
TEST_F(ColorScaleTest, AdaptiveScaleUsesAndClampsToTheAdaptiveBounds) {
  state.Bounds.AdaptiveLow.aa = 1000;
  state.Bounds.AdaptiveHigh.aa = 2000;
  state.Bounds.AdaptiveLow.w = -1;  // vertical speeds never use the adaptive range
  TColorScale s;
  s.SetColorScale(cmAltitude, state);
  s.SetAdaptiveColor(true, state);
  EXPECT_DOUBLE_EQ(s.Low, 1000);
  EXPECT_DOUBLE_EQ(s.High, 2000);
  TFix low = EmptyFix();
  low.aa = 600;
  EXPECT_DOUBLE_EQ(s.ColorValue(low, state), 1000);
  EXPECT_EQ(s.ValueColor(s.ColorValue(low, state)), HueToColor(0));
  s.SetColorScale(cmVario, state);
  EXPECT_DOUBLE_EQ(s.Low, -4);
  // Turning adaptive off only shows after the next SetColorScale, which brings back the fixed low
  // of 500.
  s.SetAdaptiveColor(false, state);
  s.SetColorScale(cmAltitude, state);
  EXPECT_DOUBLE_EQ(s.Low, 500);
}

// With Low equal to High every range is zero, so a mode that divided by it unguarded would produce
// an infinite Factor or Offset.
TEST_F(ColorScaleTest, ZeroRangesGiveOneFiniteColour) {
  TFlightBounds flat = FixedBounds();
  flat.Low.w = flat.Low.fxa = 0;
  flat.High = flat.Low;  // every value equal; highest w, fxa, enl and mop 0
  state.Bounds = flat;
  // An empty flight list gives mode 1 a count of zero to divide by.
  state.Flights.clear();
  for (int mode = 0; mode <= 16; ++mode) {
    SCOPED_TRACE(mode);
    TColorScale s;
    s.SetColorScale(mode, state);
    EXPECT_TRUE(std::isfinite(s.Factor) && std::isfinite(s.Offset));
    // These are the linear value modes; in them, values far below and far above the range must
    // land on the same colour.
    const bool valueMode = (mode >= 2 && mode <= 8) || (mode >= 10 && mode <= 12);
    if (valueMode) {
      EXPECT_EQ(s.ValueColor(-1000), s.ValueColor(1000));  // one colour
    }
  }
}

// Legends show in views 4, 5 and 7 for modes 1 to 12, 14 and 15, and never in view 6; labelled
// legends are twelve X wide and the others eight.
TEST_F(ColorScaleTest, LegendShownPerModeAndWiderForLabelledLegends) {
  const QFontMetrics fm(TestFont());
  const int narrow = fm.horizontalAdvance(QStringLiteral("XXXXXXXX"));
  const int wide = fm.horizontalAdvance(QStringLiteral("XXXXXXXXXXXX"));
  for (int mode = 0; mode <= 16; ++mode) {
    SCOPED_TRACE(mode);
    const bool shown = (mode >= 1 && mode <= 12) || mode == 14 || mode == 15;
    for (int view : {4, 5, 7}) EXPECT_EQ(TColorScale::LegendEnabled(mode, view), shown);
    EXPECT_FALSE(TColorScale::LegendEnabled(mode, 6));
    const bool labelled = mode == 1 || mode == 9 || mode == 14 || mode == 15;
    EXPECT_EQ(TColorScale::LegendWidth(mode, fm), labelled ? wide : narrow);
  }
  EXPECT_TRUE(TColorScale::HasLegendCursor(cmAltitude));
  EXPECT_FALSE(TColorScale::HasLegendCursor(cmFixAccuracy));
}

// Colours of real flights: positions, time bands, task legs, only-task, selection.
class TrackColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start times 36000, 36060 and 36120 s, so the flights differ slightly in time.
    for (int i = 0; i < 3; ++i) owned.push_back(GliderFlight(36000 + 60 * i));
    for (auto& f : owned) flights.push_back(f.get());
  }
  std::vector<std::unique_ptr<TFlight>> owned;
  std::vector<TFlight*> flights;
};

TEST_F(TrackColorTest, FlightsTakeEvenHuePositions) {
  TFlightViewState state = StateOf(flights);
  TColorScale s;
  s.SetColorScale(cmMultiple, state);
  // With three flights, position 0 takes hue 0, position 1 takes 1/3 and position 2 takes 2/3.
  for (int pos = 0; pos < 3; ++pos) {
    const TTrackColorer c(s, state, *flights[size_t(pos)], pos, 0);
    EXPECT_EQ(c.FixColor(10), HueToColor(pos / 3.0));
  }
  TFlightViewState one = StateOf({flights[0]});
  s.SetColorScale(cmMultiple, one);
  // A single flight takes position 0, hue 0.
  EXPECT_EQ(TTrackColorer(s, one, *flights[0], 0, 0).FixColor(10), 0x0000FFu);  // red
}

TEST_F(TrackColorTest, TimeBandsAlternateEveryTimeInc) {
  TFlightViewState state = StateOf({flights[0]});
  state.Settings.TimeInc = 600;
  TColorScale s;
  s.SetColorScale(cmTime, state);
  const TTrackColorer c(s, state, *flights[0], 0, 0);
  const TFlight& f = *flights[0];
  const uint32_t red = HueToColor(0), blue = HueToColor(-1.0 / 3);
  // A step of 97 samples fixes across the whole flight. Example: tsec 36000 gives 36000 % 1200 =
  // 0, within the first 600 s of a 1200 s cycle, so blue.
  for (int i = 0; i < f.Count(); i += 97) {
    const int t = f.Fix(i).tsec % 1200;
    EXPECT_EQ(c.FixColor(i), t <= 600 ? blue : red) << f.Fix(i).tsec;
  }
  // A step of 0 does not divide by it.
  state.Settings.TimeInc = 0;
  EXPECT_EQ(TColorScale::ModeValue(f.Fix(5), cmTime, 0), 0);
}

// Reached points at t0+600, t0+1200 and t0+1800 make two legs; fixes before the start and after
// the finish take OutsideTaskColor.
TEST_F(TrackColorTest, TaskLegsAndOutsideTheTask) {
  TFlight& f = *flights[0];
  const int t0 = f.Fix(0).tsec;
  SetReachedPoints(f, {{t0 + 600, "Start"}, {t0 + 1200, "TP1"}, {t0 + 1800, "Finish"}});
  TFlightViewState state = StateOf({&f});
  TColorScale s;
  s.SetColorScale(cmTask, state);
  const TTrackColorer c(s, state, f, 0, 0);
  // Finds the first fix at or after tsec, or the last fix when none is that late.
  auto at = [&](int tsec) {
    for (int i = 0; i < f.Count(); ++i)
      if (f.Fix(i).tsec >= tsec) return i;
    return f.Count() - 1;
  };
  const uint32_t silver = state.Settings.OutsideTaskColor;
  EXPECT_EQ(c.FixColor(at(t0 + 10)), silver);
  EXPECT_EQ(c.FixColor(at(t0 + 700)), RainbowColor(0, 3));
  EXPECT_EQ(c.FixColor(at(t0 + 1300)), RainbowColor(1, 3));
  EXPECT_EQ(c.FixColor(at(t0 + 1900)), silver);  // after the finish

  // Only-task: any mode colours the fixes outside the task silver.
  state.Settings.ColorizeOnlyTask = true;
  s.SetColorScale(cmAltitude, state);
  const TTrackColorer alt(s, state, f, 0, 0);
  EXPECT_EQ(alt.FixColor(at(t0 + 10)), silver);
  EXPECT_NE(alt.FixColor(at(t0 + 900)), silver);
}

// Markers 100 and 200 are inclusive ends: fix 150 is red, while 99 and 201 take the silver
// 0xC0C0C0.
TEST_F(TrackColorTest, SelectionModeRedBetweenTheMarkers) {
  TFlight& f = *flights[0];
  f.SetMarker1(100);
  f.SetMarker2(200);
  TFlightViewState state = StateOf({&f});
  TColorScale s;
  s.SetColorScale(cmSelection, state);
  const TTrackColorer c(s, state, f, 0, 0);
  EXPECT_EQ(c.FixColor(150), 0x0000FFu);
  EXPECT_EQ(c.FixColor(99), 0xC0C0C0u);
  EXPECT_EQ(c.FixColor(201), 0xC0C0C0u);
}

// Flight 0 gets a competition id and flight 1 a glider id; the third flight has neither and shows
// "?". Three reached points give a "Before" box plus two leg boxes.
TEST_F(TrackColorTest, LabelledLegendBoxes) {
  TFlight& f = *flights[0];
  f.Header().CompetitionId = QStringLiteral("X1");
  flights[1]->Header().GliderId = QStringLiteral("D-1234");
  SetReachedPoints(f, {{f.Fix(300).tsec, "Start"}, {f.Fix(900).tsec, "TP1"}, {f.Fix(1500).tsec, "Finish"}});
  TFlightViewState state = StateOf(flights);
  TColorScale s;
  auto texts = [&](int mode) {
    s.SetColorScale(mode, state);
    QStringList out;
    for (const TLegendBox& b : s.LegendBoxes(state)) out << b.Text;
    return out.join(QLatin1Char('|'));
  };
  EXPECT_EQ(texts(cmMultiple), QStringLiteral("X1|D-1234|?"));
  EXPECT_EQ(texts(cmGpsStatus), QStringLiteral("GPS Bad|Engine/Tow|GPS Ok|Circ.Left|Circ.Right"));
  EXPECT_EQ(texts(cmAirspace), QStringLiteral("OK|Inside|No Alt.|Notam"));
  EXPECT_EQ(texts(cmTask), QStringLiteral("Before|1.Leg|2.Leg"));
  // The third box is the second leg, matching the colour that TTrackColorer gives it.
  EXPECT_EQ(s.LegendBoxes(state)[2].Color, RainbowColor(1, 3));
  EXPECT_EQ(texts(cmAltitude), QString());
}

// Draws legend and cursor for every mode, including the unlabelled and cursorless ones, into a
// fresh white image each time.
TEST_F(TrackColorTest, LegendsDrawEveryModeWithoutFailing) {
  TFlight& f = *flights[0];
  SetReachedPoints(f, {{f.Fix(300).tsec, "Start"}, {f.Fix(900).tsec, "TP1"}, {f.Fix(1500).tsec, "Finish"}});
  TFlightViewState state = StateOf(flights);
  QImage img(80, 300, QImage::Format_ARGB32);
  for (int mode = 0; mode <= 16; ++mode) {
    SCOPED_TRACE(mode);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(TestFont());
    TColorScale s;
    s.SetColorScale(mode, state);
    s.DrawLegend(p, img.rect(), state);
    s.DrawLegendCursor(p, img.height(), state);
    EXPECT_FALSE(s.Adaptive);  // switched off again after drawing
  }
}

}  // namespace
