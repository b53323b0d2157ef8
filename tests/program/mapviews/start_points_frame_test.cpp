/*
 * Tests the start-points frame and the dialog that adds a start. The frame loads a task's setting
 * and start list into its own copies and edits only those, leaving the task's list for its owner
 * to update. Deletion, the multi-start check and adding through the replaceable EditStart callback
 * are traced on a task with five starts. The add dialog is driven by real key presses into its
 * waypoint combo, which completes without regard to case, copies the match into the name field and
 * beeps when nothing matches. Accepting trims the name and takes the chosen waypoint's position.
 */
#include "mapviews/start_points_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "find_child.h"

namespace {

// Positions are held in radians; this converts degrees.
constexpr double kDeg = 3.14159265358979323846 / 180;

std::unique_ptr<TTaskPoint> Start(const QString& name) {
  auto p = std::make_unique<TTaskPoint>();
  p->Name = name;
  p->Lat = 46 * kDeg;
  return p;
}

TEST(StartPointsFrame, LoadsOnceEditsItsOwnCopies) {
  TTask task;
  task.Setting.MultiStart = true;
  for (const char* n : {"S1", "S2", "S3", "S4", "S5"}) task.Starts.Add(Start(QLatin1String(n)));
  TFrmStartPoints frame;
  frame.LoadSetting(&task.Setting);
  frame.LoadStarts(&task.Starts);
  // Loading the same list again replaces the copy rather than appending to it: 5 rows, not 10.
  frame.LoadStarts(&task.Starts);
  ASSERT_EQ(Child<QListWidget>(frame, "ListStarts")->count(), 5);
  EXPECT_EQ(frame.Starts().Count(), 5);
  EXPECT_TRUE(Child<QListWidget>(frame, "ListStarts")->isEnabled());

  // Three selected go, exactly those.
  for (int row : {0, 2, 4}) Child<QListWidget>(frame, "ListStarts")->item(row)->setSelected(true);
  frame.DelStartBtnClick();
  ASSERT_EQ(frame.Starts().Count(), 2);
  EXPECT_EQ(frame.Starts().GetStart(0)->Name, "S2");
  EXPECT_EQ(frame.Starts().GetStart(1)->Name, "S4");
  EXPECT_EQ(Child<QListWidget>(frame, "ListStarts")->count(), 2);
  EXPECT_EQ(task.Starts.Count(), 5);  // the task's own list waits for its owner

  // Unchecking keeps the list and disables it.
  Child<QCheckBox>(frame, "CheckMultiStart")->click();
  EXPECT_FALSE(frame.Setting().MultiStart);
  EXPECT_FALSE(Child<QListWidget>(frame, "ListStarts")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(frame, "AddStartBtn")->isEnabled());
  EXPECT_EQ(frame.Starts().Count(), 2);

  // Adding through the dialog; a cancelled one adds nothing.
  Child<QCheckBox>(frame, "CheckMultiStart")->click();
  // The first add confirms and the second is cancelled, so 2 + 1 = 3 starts, with the new one
  // last.
  bool confirm = true;
  frame.EditStart = [&](TTaskPoint& p) {
    p.Name = QStringLiteral("New");
    return confirm;
  };
  frame.AddStartBtnClick();
  confirm = false;
  frame.AddStartBtnClick();
  ASSERT_EQ(frame.Starts().Count(), 3);
  EXPECT_EQ(Child<QListWidget>(frame, "ListStarts")->item(2)->text(), "New");

  // A null setting hides the multi-start panel.
  frame.LoadSetting(nullptr);
  EXPECT_TRUE(Child<QWidget>(frame, "PanelCheck")->isHidden());
}

class AddStartDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    TDuplicateMode mode = dmAddAll;
    int i = 0;
    // Latitudes step by 0.1 degree: Zell 47, Abtenau 47.1, aBbach 47.2, Achental 47.3.
    for (const char* n : {"Zell", "Abtenau", "aBbach", "Achental"}) {
      auto wp = std::make_unique<TWp>();
      wp->Name = QLatin1String(n);
      wp->Lat = (47 + 0.1 * i) * kDeg;
      wp->Lon = (13 + 0.1 * i++) * kDeg;
      wps.AddWp(std::move(wp), mode);
    }
  }
  // Each character is sent as its own key press carrying that text and no key code, as typing
  // would arrive.
  void Type(TAddStartDlg& dialog, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(Child<QComboBox>(dialog, "WpCombo")->lineEdit(), &press);
    }
  }
  TWpContainer wps;
};

TEST_F(AddStartDialog, TypingSearchesTheWaypointsWithoutCase) {
  TTaskPoint point;
  TAddStartDlg dialog(point, &wps);
  int beeps = 0;
  dialog.Beep = [&] { ++beeps; };
  // "ab" matches Abtenau, shown in its own case, with the untyped "tenau" selected. A further "b"
  // rules Abtenau out, and aBbach matches.
  Type(dialog, QStringLiteral("ab"));
  EXPECT_EQ(Child<QComboBox>(dialog, "WpCombo")->currentText(), "Abtenau");
  EXPECT_EQ(Child<QLineEdit>(dialog, "NameEdit")->text(), "Abtenau");
  EXPECT_EQ(Child<QComboBox>(dialog, "WpCombo")->lineEdit()->selectedText(), "tenau");
  Type(dialog, QStringLiteral("b"));
  EXPECT_EQ(Child<QComboBox>(dialog, "WpCombo")->currentText(), "aBbach");
  EXPECT_EQ(beeps, 0);
  // "abbx" matches nothing: one beep, and both the combo and the name keep aBbach.
  Type(dialog, QStringLiteral("x"));
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(Child<QComboBox>(dialog, "WpCombo")->currentText(), "aBbach");
  EXPECT_EQ(Child<QLineEdit>(dialog, "NameEdit")->text(), "aBbach");

  Child<QLineEdit>(dialog, "NameEdit")->setText(QStringLiteral("  Gate A "));
  dialog.accept();
  EXPECT_EQ(point.Name, "Gate A");
  // 47.2 degrees is aBbach's latitude, so the position comes from the chosen waypoint even though
  // the name was overwritten.
  EXPECT_NEAR(point.Lat, 47.2 * kDeg, 1e-4);
  EXPECT_TRUE(point.Zone.IsEqualScheme(0));
}

}  // namespace
