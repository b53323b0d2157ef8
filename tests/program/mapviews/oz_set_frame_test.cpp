/*
 * Tests for the observation-zone editor frame, TFrameOzSet. Each test builds a task with Line,
 * loads it into the frame at one point index and calls the frame's handlers directly: edit exits,
 * combo changes and button clicks. It then checks the frame's working copy. The fixture makes
 * MapWindow return nullptr, so every test runs with no map window. Edits land in WorkingCopy and
 * reach the loaded task only when SaveTask is called.
 */
#include "mapviews/oz_set_frame.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <memory>

#include "core/setting.h"
#include "planning/task.h"
#include "task_fixtures.h"
#include "find_child.h"

namespace {

using task_test::kDeg;

// Builds n points named P0, P1, … at 46°, 46.1°, … latitude and 14° longitude. It recalculates the
// task so zones and legs are set before the frame sees it.
std::unique_ptr<TTask> Line(int n) {
  auto task = std::make_unique<TTask>();
  for (int i = 0; i < n; ++i) task->AddNewPoint(QStringLiteral("P%1").arg(i), (46 + 0.1 * i) * kDeg, 14 * kDeg);
  task->Recalc(TTaskContext::Current());
  return task;
}

class OzSetFrame : public ::testing::Test {
 protected:
  void SetUp() override { frame.MapWindow = [] { return nullptr; }; }
  // Calls OzComboChange itself after setting the index rather than depending on the combo's
  // signal, so the frame switches its current point before the next check.
  void Select(int point) {
    Child<QComboBox>(frame, "OzCombo")->setCurrentIndex(point);
    frame.OzComboChange();
  }
  // Reads the frame's working copy, not the loaded task, so assertions see edits that are not yet
  // saved.
  TTaskPoint& P(int i) const { return *frame.WorkingCopy().Point(i); }
  TSettingValues settings;
  // Declared after settings, so the settings the frame is built from already exist when it is
  // constructed.
  TFrameOzSet frame{settings};
};

TEST_F(OzSetFrame, RadiiMustStayOrderedAndReadable) {
  auto task = Line(3);
  // The outer radius r1 starts at 1000 and the inner r2 at 500; every accepted edit must keep r1
  // above r2.
  task->Point(1)->Zone.r1 = 1000;
  task->Point(1)->Zone.r2 = 500;
  frame.LoadTask(task.get(), 1);
  ASSERT_EQ(frame.PointIndex(), 1);
  struct TCase {
    bool Outer;
    const char* Text;
    int R1, R2;
  };
  // The cases run in order, each starting from the previous result. "2km" raises r1 to 2000, after
  // which "2000m" for r2 equals r1 and is refused. "1.5" in the distance unit then sets r2 to
  // 1500, and the final "1500m" for r1 equals r2 and is refused.
  const TCase cases[] = {
      {true, "500m", 1000, 500},    // equal to r2: refused
      {true, "-1", 1000, 500},      // negative
      {true, "wide", 1000, 500},    // unreadable
      {true, "2km", 2000, 500},
      {false, "2000m", 2000, 500},  // equal to r1: refused
      {false, "-5m", 2000, 500},
      {false, "1.5", 2000, 1500},   // the distance unit
      {true, "1500m", 2000, 1500},
  };
  for (const TCase& c : cases) {
    QLineEdit* edit = c.Outer ? Child<QLineEdit>(frame, "R1Edit") : Child<QLineEdit>(frame, "R2Edit");
    edit->setText(QLatin1String(c.Text));
    if (c.Outer)
      frame.R1EditExit();
    else
      frame.R2EditExit();
    EXPECT_EQ(P(1).Zone.r1, c.R1) << c.Text;
    EXPECT_EQ(P(1).Zone.r2, c.R2) << c.Text;
  }
  // The last R1 text was refused, so the edit shows the kept 2000 m in its display form.
  EXPECT_EQ(Child<QLineEdit>(frame, "R1Edit")->text(), "2km");  // rewritten in its display form
  EXPECT_EQ(task->Point(1)->Zone.r1, 1000);  // the caller's task waits for SaveTask
  frame.SaveTask();
  EXPECT_EQ(task->Point(1)->Zone.r1, 2000);
}

TEST_F(OzSetFrame, SpeedSectionChoicesAdjustTheOtherPoints) {
  auto task = Line(10);
  frame.LoadTask(task.get(), 0);
  // Resets all ten points to ssPoint before applying the marks, so each scenario starts from the
  // same state.
  const auto set = [&](std::initializer_list<std::pair<int, TObsZoneSpeedStyle>> marks) {
    for (int i = 0; i < 10; ++i) P(i).Zone.SpeedStyle = ssPoint;
    for (const auto& [i, s] : marks) P(i).Zone.SpeedStyle = s;
  };
  // The style enum value doubles as the combo index.
  const auto choose = [&](int point, TObsZoneSpeedStyle style) {
    Select(point);
    Child<QComboBox>(frame, "SpeedCombo")->setCurrentIndex(style);
    frame.SpeedComboChange();
  };
  const auto expect = [&](int start, int finish, const char* what) {
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(P(i).Zone.SpeedStyle, i == start ? ssStart : i == finish ? ssFinish : ssPoint) << what << " " << i;
  };
  set({{5, ssStart}, {8, ssFinish}});
  // A finish at 3 lies before the start at 5, so the start falls back to point 0.
  choose(3, ssFinish);
  expect(0, 3, "finish before the section");
  set({{5, ssStart}, {8, ssFinish}});
  choose(2, ssStart);
  expect(2, 8, "start moves, finish kept");
  set({{5, ssStart}});
  choose(7, ssStart);
  // With no finish marked, the finish goes to the last point, 9.
  expect(7, 9, "no finish: the last point");
  set({{4, ssStart}, {7, ssFinish}});
  choose(4, ssPoint);
  // Clearing the start at 4 moves it to point 0 and keeps the finish at 7.
  expect(0, 7, "the start gone: point 0");
}

TEST_F(OzSetFrame, ParagliderZonesAreCylindersWithOneLineCheck) {
  auto task = Line(3);
  // Recalc is run again after switching Setting.Short so the zones follow the new mode.
  task->Setting.Short = true;
  task->Recalc(TTaskContext::Current());
  frame.LoadTask(task.get(), 1);
  for (int i = 0; i < 3; ++i) {
    Select(i);
    EXPECT_EQ(P(i).Zone.Style, ozSymmetric);
    EXPECT_EQ(Child<QComboBox>(frame, "A1Edit")->currentText(), "180") << i;
    // Only the last point, index 2, enables the line check.
    EXPECT_EQ(Child<QCheckBox>(frame, "LineCheck")->isEnabled(), i == 2) << i;
  }
  Select(1);
  EXPECT_EQ(Child<QComboBox>(frame, "DirectionCombo")->currentText(), "Symmetrical");
  EXPECT_TRUE(Child<QComboBox>(frame, "DirectionCombo")->isHidden());
}

TEST_F(OzSetFrame, PreviewExtentFollowsTheRadiusWithoutAMapWindow) {
  auto task = Line(2);
  task->Point(0)->Zone.r1 = 20000;
  task->Point(1)->Zone.r1 = 500;
  task->Point(1)->Zone.a1 = 3.14159265358979;
  frame.LoadTask(task.get(), 0);
  // With r1 20000 at point 0 the extent is 60000, three times the radius. At point 1, r1 of 500
  // still gives 10000, the same value seen before any load.
  EXPECT_DOUBLE_EQ(frame.PreviewExtentM(), 60000);
  const TMapTransformNumbers v = frame.PreviewTransform(QSize(300, 200));
  // Ky scales the constant by the 200-pixel height over the 60000 m extent, negative because
  // screen y grows downward.
  EXPECT_NEAR(v.Ky, -(200 * 6370775.0198391363) / 60000, 1e-6);
  // The selected point sits at the centre of the 300×200 preview.
  EXPECT_NEAR(v.X(P(0).Lon), 150, 1e-6);
  EXPECT_NEAR(v.Y(P(0).Lat), 100, 1e-6);
  Select(1);
  EXPECT_DOUBLE_EQ(frame.PreviewExtentM(), 10000);
  // Drawn with no map window: the task alone on white.
  QImage image(300, 200, QImage::Format_RGB32);
  QPainter painter(&image);
  frame.PaintPreview(painter, image.size());
  painter.end();
  // Stops at the first non-white pixel; any such pixel means something was drawn.
  bool drawn = false;
  for (int y = 0; y < image.height() && !drawn; ++y)
    for (int x = 0; x < image.width() && !drawn; ++x) drawn = image.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_TRUE(drawn);
}

TEST_F(OzSetFrame, DefaultButtonOnlyForAChangedZone) {
  auto task = Line(3);
  // The zones start equal to the default scheme, so the default button begins disabled.
  task->ApplyDefaultZones(settings.DefScheme);
  frame.LoadTask(task.get(), 1);
  EXPECT_FALSE(Child<QPushButton>(frame, "DefaultBtn")->isEnabled());
  Child<QLineEdit>(frame, "R1Edit")->setText(QStringLiteral("7km"));
  frame.R1EditExit();
  EXPECT_TRUE(Child<QPushButton>(frame, "DefaultBtn")->isEnabled());
  frame.DefaultBtnClick();
  EXPECT_FALSE(Child<QPushButton>(frame, "DefaultBtn")->isEnabled());
  EXPECT_TRUE(P(1).Zone.IsEqualScheme(1, settings.DefScheme));
}

TEST_F(OzSetFrame, SaveBeforeLoadDoesNothing) {
  // SaveTask with no task loaded leaves the working copy empty.
  frame.SaveTask();
  EXPECT_EQ(frame.WorkingCopy().Count(), 0);
  EXPECT_DOUBLE_EQ(frame.PreviewExtentM(), 10000);
}

}  // namespace
