/*
 * Exercises the task-settings frame against one TTask. LoadTask fills the frame's named child
 * widgets from the task, the test edits those widgets, and SaveTask writes them back into that
 * same task, so each result is read from the task that was loaded. After toggling the random-order
 * check, the test calls DoChange itself. Widgets are found by object name through Child, so
 * renaming one in the frame breaks these tests.
 */
#include "mapviews/task_set_frame.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "../../support/scoped_locale.h"
#include "planning/task.h"
#include "find_child.h"

namespace {

TEST(TaskSetFrame, RandomOrderLimitsAndForcedChoices) {
  TTask task;
  task.Setting.MaxPts = 10;
  task.Setting.AfterPts = 1;
  task.Setting.BeforePts = 2;
  task.Setting.Bonus = 0.1f;
  task.Setting.WpDis = false;
  task.Setting.MinDis = true;
  TTaskSet frame;
  frame.LoadTask(&task);
  // Bonus 0.1 shows as 10 percent. With random order off, MaxPtsSpin is disabled, and WpDis false
  // picks RadioUseFixes.
  EXPECT_EQ(Child<QSpinBox>(frame, "BonusSpin")->value(), 10);
  EXPECT_FALSE(Child<QSpinBox>(frame, "MaxPtsSpin")->isEnabled());
  EXPECT_TRUE(Child<QRadioButton>(frame, "RadioUseFixes")->isChecked());
  Child<QSpinBox>(frame, "BeforePtsSpin")->setValue(50);
  // The spin does not keep 50: with MaxPts 10 it reads back 8, and SaveTask later stores that 8
  // rather than the typed value.
  EXPECT_EQ(Child<QSpinBox>(frame, "BeforePtsSpin")->value(), 8);

  Child<QCheckBox>(frame, "IsRandomCheck")->setChecked(true);
  // Called explicitly so the forced choices below are in place before they are checked.
  frame.DoChange();
  EXPECT_TRUE(Child<QSpinBox>(frame, "MaxPtsSpin")->isEnabled());
  // Random order forces waypoint distances and RadioMinLast, and disables the distance radios and
  // the finish-altitude edit.
  EXPECT_TRUE(Child<QRadioButton>(frame, "RadioUseWaypoints")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(frame, "RadioMinLast")->isChecked());
  EXPECT_FALSE(Child<QGroupBox>(frame, "DistanceRadios")->isEnabled());
  EXPECT_FALSE(Child<QRadioButton>(frame, "RadioMinNext")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(frame, "MinFinishAltEdit")->isEnabled());

  Child<QSpinBox>(frame, "BonusSpin")->setValue(25);
  Child<QLineEdit>(frame, "NameEdit")->setText(QStringLiteral("Sunday"));
  // A km suffix is read, so 0.8km saves as 800.
  Child<QLineEdit>(frame, "NearDisEdit")->setText(QStringLiteral("0.8km"));
  // NearAlt was never set, so the 200 it keeps is the value the task came with.
  Child<QLineEdit>(frame, "NearAltEdit")->setText(QStringLiteral("rubbish"));
  frame.SaveTask();
  EXPECT_TRUE(task.Setting.RandomOrder);
  EXPECT_TRUE(task.Setting.WpDis);
  EXPECT_FALSE(task.Setting.MinDis);
  EXPECT_FLOAT_EQ(task.Setting.Bonus, 0.25f);
  EXPECT_EQ(task.Setting.BeforePts, 8);
  EXPECT_EQ(task.Name, "Sunday");
  EXPECT_FLOAT_EQ(task.Setting.NearDis, 800);
  EXPECT_FLOAT_EQ(task.Setting.NearAlt, 200);  // unreadable: kept
}

// A German user sees and types decimal commas (a typed "." is read too); the
// task's text, as task files hold it, keeps ".".
TEST(TaskSetFrame, NumberEditsInTheUsersLocale) {
  // Held to the end of the test so that loading, typing and saving all run under the German
  // locale.
  const TScopedLocale german(TScopedLocale::German());
  TTask task;
  task.Setting.NearDis = 1500;
  TTaskSet frame;
  frame.LoadTask(&task);
  EXPECT_EQ(Child<QLineEdit>(frame, "NearDisEdit")->text(), QStringLiteral("1,5km"));
  // Comma, dot and a bare number without unit must each save 2500. The streamed text names the
  // input that failed.
  for (const char* typed : {"2,5km", "2.5km", "2,5"}) {
    Child<QLineEdit>(frame, "NearDisEdit")->setText(QString::fromLatin1(typed));
    frame.SaveTask();
    EXPECT_FLOAT_EQ(task.Setting.NearDis, 2500) << typed;
  }
  // GetFullText must write the saved value with a dot, even though the German locale is still
  // active.
  EXPECT_TRUE(task.Setting.GetFullText().contains(QStringLiteral("NearDis=2.5km")))
      << task.Setting.GetFullText().toStdString();
}

TEST(TaskSetFrame, BonusRoundTripsAsPercent) {
  TTask task;
  task.Setting.Bonus = 0.1f;
  TTaskSet frame;
  frame.LoadTask(&task);
  EXPECT_EQ(Child<QSpinBox>(frame, "BonusSpin")->value(), 10);
  frame.SaveTask();
  // Loading and then saving with no edit must give exactly 0.1 back, so the percent conversion
  // must not drift.
  EXPECT_FLOAT_EQ(task.Setting.Bonus, 0.1f);
}

TEST(TaskSetFrame, ParagliderCheckLaysOutAtOnce) {
  TTask task;
  TTaskSet frame;
  frame.LoadTask(&task);
  EXPECT_FALSE(Child<QGroupBox>(frame, "RandomGB")->isHidden());
  // click, unlike setChecked, emits clicked. The task's Short flag changes at once without
  // SaveTask, and RandomGB and GroupMissed hide immediately.
  Child<QCheckBox>(frame, "CheckShortest")->click();
  EXPECT_TRUE(task.Setting.Short);
  EXPECT_TRUE(Child<QGroupBox>(frame, "RandomGB")->isHidden());
  EXPECT_TRUE(Child<QGroupBox>(frame, "GroupMissed")->isHidden());
  EXPECT_TRUE(Child<QCheckBox>(frame, "CheckShortest")->isChecked());
  Child<QCheckBox>(frame, "CheckShortest")->click();
  EXPECT_FALSE(task.Setting.Short);
  EXPECT_FALSE(Child<QGroupBox>(frame, "RandomGB")->isHidden());
  frame.LoadTask(nullptr);  // changes nothing
  // A null task is ignored, and Task() still returns the task loaded before.
  EXPECT_EQ(frame.Task(), &task);
}

}  // namespace
