#include "mapviews/task_set_frame.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "../../support/scoped_locale.h"
#include "planning/task.h"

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
  EXPECT_EQ(frame.BonusSpin->value(), 10);
  EXPECT_FALSE(frame.MaxPtsSpin->isEnabled());
  EXPECT_TRUE(frame.RadioUseFixes->isChecked());
  frame.BeforePtsSpin->setValue(50);
  EXPECT_EQ(frame.BeforePtsSpin->value(), 8);

  frame.IsRandomCheck->setChecked(true);
  frame.DoChange();
  EXPECT_TRUE(frame.MaxPtsSpin->isEnabled());
  EXPECT_TRUE(frame.RadioUseWaypoints->isChecked());
  EXPECT_TRUE(frame.RadioMinLast->isChecked());
  EXPECT_FALSE(frame.DistanceRadios->isEnabled());
  EXPECT_FALSE(frame.RadioMinNext->isEnabled());
  EXPECT_FALSE(frame.MinFinishAltEdit->isEnabled());

  frame.BonusSpin->setValue(25);
  frame.NameEdit->setText(QStringLiteral("Sunday"));
  frame.NearDisEdit->setText(QStringLiteral("0.8km"));
  frame.NearAltEdit->setText(QStringLiteral("rubbish"));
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
  const TScopedLocale german(TScopedLocale::German());
  TTask task;
  task.Setting.NearDis = 1500;
  TTaskSet frame;
  frame.LoadTask(&task);
  EXPECT_EQ(frame.NearDisEdit->text(), QStringLiteral("1,5km"));
  for (const char* typed : {"2,5km", "2.5km", "2,5"}) {
    frame.NearDisEdit->setText(QString::fromLatin1(typed));
    frame.SaveTask();
    EXPECT_FLOAT_EQ(task.Setting.NearDis, 2500) << typed;
  }
  EXPECT_TRUE(task.Setting.GetFullText().contains(QStringLiteral("NearDis=2.5km")))
      << task.Setting.GetFullText().toStdString();
}

TEST(TaskSetFrame, BonusRoundTripsAsPercent) {
  TTask task;
  task.Setting.Bonus = 0.1f;
  TTaskSet frame;
  frame.LoadTask(&task);
  EXPECT_EQ(frame.BonusSpin->value(), 10);
  frame.SaveTask();
  EXPECT_FLOAT_EQ(task.Setting.Bonus, 0.1f);
}

TEST(TaskSetFrame, ParagliderCheckLaysOutAtOnce) {
  TTask task;
  TTaskSet frame;
  frame.LoadTask(&task);
  EXPECT_FALSE(frame.RandomGB->isHidden());
  frame.CheckShortest->click();
  EXPECT_TRUE(task.Setting.Short);
  EXPECT_TRUE(frame.RandomGB->isHidden());
  EXPECT_TRUE(frame.GroupMissed->isHidden());
  EXPECT_TRUE(frame.CheckShortest->isChecked());
  frame.CheckShortest->click();
  EXPECT_FALSE(task.Setting.Short);
  EXPECT_FALSE(frame.RandomGB->isHidden());
  frame.LoadTask(nullptr);  // changes nothing
  EXPECT_EQ(frame.Task(), &task);
}

}  // namespace
