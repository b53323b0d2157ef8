// The competition warnings frame shows thresholds in the user's units.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "competition/cn_warnings.h"
#include "mapviews/cn_warning_frame.h"
#include "find_child.h"

namespace {

TEST(CnWarningFrame, UnloadedFrameGivesTheDefaults) {
  TFrameCnWarning frame;
  const TCnWarnings& w = frame.SaveWarnings();
  // A frame that was never loaded saves the same values as a default-constructed TCnWarnings.
  EXPECT_TRUE(w.Equals(TCnWarnings()));
  EXPECT_EQ(w.HighEnl, 300);
  EXPECT_EQ(w.MaxFinAlt, 10000);
  EXPECT_EQ(w.FixRate, 10);
  EXPECT_EQ(w.MaxAltCorr, 50);
  EXPECT_TRUE(w.AsViolate);
  EXPECT_TRUE(w.ValFailed);
  EXPECT_EQ(w.MinFinAlt, 0);
  EXPECT_EQ(w.MaxAlt, 0);
  EXPECT_EQ(w.StartGsp, 0);
  EXPECT_EQ(w.AltTimeout, 0);
  EXPECT_EQ(w.MaxStartAlt, 0);
}

TEST(CnWarningFrame, EditsParseAndUnreadableTextKeepsTheValue) {
  TFrameCnWarning frame;
  TCnWarnings in;
  // 150 / 3.6 is 150 km/h in metres per second, about 41.67.
  in.MaxAlt = 3000.4;
  in.MinFinAlt = 200;
  in.StartGsp = 150 / 3.6;
  in.AltTimeout = 600;
  in.MaxStartAlt = 1200;
  in.HighEnl = 500;
  in.AsViolate = false;
  frame.LoadWarnings(in);
  TCnWarnings out;
  out.Assign(frame.SaveWarnings());
  // Unchanged apart from the shown decimals.
  EXPECT_NEAR(out.MaxAlt, 3000, 1e-6);
  EXPECT_NEAR(out.StartGsp, in.StartGsp, 1e-3);
  // Copying the rounded fields back lets Equals check that every other field survived unchanged.
  out.MaxAlt = in.MaxAlt;
  out.StartGsp = in.StartGsp;
  EXPECT_TRUE(out.Equals(in));

  // The edits accept units: 1min is 60 s, 0:05:00 is 300 s, and 1000ft is 1000 × 0.3048 = 304.8 m.
  // "lots" cannot be read, so the default of 50 stays.
  Child<QLineEdit>(frame, "EditFixRate")->setText(QStringLiteral("1min"));
  Child<QLineEdit>(frame, "EditAltTimeout")->setText(QStringLiteral("0:05:00"));
  Child<QLineEdit>(frame, "EditMaxFin")->setText(QStringLiteral("1000ft"));
  Child<QLineEdit>(frame, "EditAltCorr")->setText(QStringLiteral("lots"));
  const TCnWarnings& w = frame.SaveWarnings();
  EXPECT_EQ(w.FixRate, 60);
  EXPECT_EQ(w.AltTimeout, 300);
  EXPECT_NEAR(w.MaxFinAlt, 304.8, 1e-9);
  EXPECT_EQ(w.MaxAltCorr, 50);
}

}  // namespace
