/*
 * Tests the task options dialog, which edits a working copy of a task over its zone, options,
 * starts, task and share pages. Cancel must leave the task equal to a copy taken before, and OK
 * must keep the edits of every page, including pages already left. The dialog also keeps itself on
 * screen and is returned by Current while it is open. A competition hook can remove the starts
 * page, and the share page renders the working copy's QR code and copies its JSON on a click. The
 * map form's Modify Zone menu item opens the dialog on the zone under the pointer, and only while
 * a task is edited on the map view.
 */
#include "mapviews/task_options_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>
#include <memory>

#include "modal_answer.h"
#include "core/setting.h"
#include "map_fixture.h"
#include "mapviews/oz_set_frame.h"
#include "mapviews/route_edit_frame.h"
#include "mapviews/start_points_frame.h"
#include "mapviews/task_set_frame.h"
#include "planning/task.h"
#include "widgets/enh_string_grid.h"
#include "task_fixtures.h"
#include "find_child.h"

namespace {

using task_test::kDeg;

// Four points that return to the first, with a name so that a change of name can be detected.
std::unique_ptr<TTask> FourPoints() {
  auto task = task_test::TaskThrough({{46.0, 14.0}, {46.4, 14.6}, {45.9, 15.1}, {46.0, 14.0}});
  task->Name = QStringLiteral("Thursday");
  return task;
}

// Everything a user can change on the pages, compared.
void ExpectSame(const TTask& a, const TTask& b) {
  EXPECT_TRUE(a.IsEqual(&b, true, true));
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Count(), b.Count());
  EXPECT_EQ(a.Starts.Count(), b.Starts.Count());
  EXPECT_TRUE(a.Setting.IsEqual(b.Setting));
}

class TaskOptionsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    task = FourPoints();
    // Copied before any dialog runs, so it holds the task as it was.
    before.Assign(task.get(), TTaskContext::Current());
  }
  TSettingValues settings;
  std::unique_ptr<TTask> task;
  TTask before;
};

TEST_F(TaskOptionsDialog, OpensOnTheZoneOfAPointOrOnTheTask) {
  {
    // The third argument picks where the dialog opens: 2 opens the zone page with point 2 chosen,
    // and -1 opens the route edit page. A position far off screen is moved back onto it.
    TTaskOptions dialog(settings, QPoint(5000, 5000), 2, *task, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Task Properties");
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl")->currentWidget(), Child<TFrameOzSet>(dialog, "FrmOzSet"));
    EXPECT_EQ(Child<QComboBox>(*Child<TFrameOzSet>(dialog, "FrmOzSet"), "OzCombo")->currentIndex(), 2);
    EXPECT_EQ(TTaskOptions::Current(), &dialog);
    EXPECT_GE(dialog.x(), 0);
    EXPECT_GE(dialog.y(), 0);
  }
  // Current is cleared once the dialog's scope ends.
  EXPECT_EQ(TTaskOptions::Current(), nullptr);
  TTaskOptions dialog(settings, QPoint(-500, -500), -1, *task, nullptr);
  EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl")->currentWidget(), Child<TRouteEditFrame>(dialog, "RouteEdit"));
  EXPECT_EQ(dialog.pos(), QPoint(0, 0));  // never off screen
}

TEST_F(TaskOptionsDialog, CancelAfterEditsOnEveryPageLeavesTheTask) {
  TTaskOptions dialog(settings, QPoint(), 1, *task, nullptr);
  Child<QLineEdit>(*Child<TFrameOzSet>(dialog, "FrmOzSet"), "R1Edit")->setText(QStringLiteral("9km"));
  // R1EditExit applies the typed radius to the working copy, as the OK test shows with 12 km.
  Child<TFrameOzSet>(dialog, "FrmOzSet")->R1EditExit();
  dialog.ShowPage(TTaskOptions::pgOptions);
  Child<QLineEdit>(*Child<TTaskSet>(dialog, "MiscFrame"), "NameEdit")->setText(QStringLiteral("Other"));
  dialog.ShowPage(TTaskOptions::pgStarts);
  Child<TFrmStartPoints>(dialog, "FrmStarts")->EditStart = [](TTaskPoint& p) {
    p.Name = QStringLiteral("S");
    return true;
  };
  Child<TFrmStartPoints>(dialog, "FrmStarts")->AddStartBtnClick();
  dialog.ShowPage(TTaskOptions::pgTask);
  // Deleting row 2 leaves 3 of the 4 points, in the working copy only.
  Child<TEnhStringGrid>(*Child<TRouteEditFrame>(dialog, "RouteEdit"), "RteGrid")->SetRow(2);
  Child<TRouteEditFrame>(dialog, "RouteEdit")->BtnDelClick();
  ASSERT_EQ(dialog.WorkingCopy().Count(), 3);
  dialog.ShowPage(TTaskOptions::pgShare);
  dialog.ShowPage(TTaskOptions::pgZone);
  dialog.reject();
  ExpectSame(*task, before);
}

// The three dialogs run in turn on the same task, each starting from what the previous OK wrote,
// so the point count stays 3 in the second block.
TEST_F(TaskOptionsDialog, OkKeepsEditsOfPagesLeftBehind) {
  {
    // Points edited, then the options page.
    TTaskOptions dialog(settings, QPoint(), -1, *task, nullptr);
    Child<TEnhStringGrid>(*Child<TRouteEditFrame>(dialog, "RouteEdit"), "RteGrid")->SetRow(2);
    Child<TRouteEditFrame>(dialog, "RouteEdit")->BtnDelClick();
    dialog.ShowPage(TTaskOptions::pgOptions);
    // A spin value of 30 is stored as a bonus of 0.3.
    Child<QSpinBox>(*Child<TTaskSet>(dialog, "MiscFrame"), "BonusSpin")->setValue(30);
    dialog.accept();
    EXPECT_EQ(task->Count(), 3);
    EXPECT_FLOAT_EQ(task->Setting.Bonus, 0.3f);
  }
  {
    // A zone edited, then the task page.
    TTaskOptions dialog(settings, QPoint(), 1, *task, nullptr);
    Child<QLineEdit>(*Child<TFrameOzSet>(dialog, "FrmOzSet"), "R1Edit")->setText(QStringLiteral("12km"));
    Child<TFrameOzSet>(dialog, "FrmOzSet")->R1EditExit();
    dialog.ShowPage(TTaskOptions::pgTask);
    dialog.accept();
    // "12km" becomes 12000, so r1 is held in metres.
    EXPECT_EQ(task->Point(1)->Zone.r1, 12000);
    EXPECT_EQ(task->Count(), 3);
  }
  {
    // Starts added, the page left and shown again, then OK.
    TTaskOptions dialog(settings, QPoint(), -1, *task, nullptr);
    dialog.ShowPage(TTaskOptions::pgStarts);
    // Toggles multi-start; the frame test shows the add button disabled while it is off.
    Child<QCheckBox>(*Child<TFrmStartPoints>(dialog, "FrmStarts"), "CheckMultiStart")->click();
    Child<TFrmStartPoints>(dialog, "FrmStarts")->EditStart = [](TTaskPoint& p) {
      p.Name = QStringLiteral("Gate");
      return true;
    };
    Child<TFrmStartPoints>(dialog, "FrmStarts")->AddStartBtnClick();
    // Leaving the page and coming back keeps the added start, because the page is not reloaded
    // from the task.
    dialog.ShowPage(TTaskOptions::pgShare);
    dialog.ShowPage(TTaskOptions::pgStarts);
    EXPECT_EQ(Child<TFrmStartPoints>(dialog, "FrmStarts")->Starts().Count(), 1);
    dialog.accept();
    ASSERT_EQ(task->Starts.Count(), 1);
    EXPECT_EQ(task->Starts.GetStart(0)->Name, "Gate");
  }
}

TEST_F(TaskOptionsDialog, HangAndParaglidingCompetitionsHaveNoStartPage) {
  // The hooks are global, and they are reset below so that later tests get the defaults.
  TTaskDialogCompetition& competition = TaskDialogCompetition();
  int applied = 0;
  competition.IsHangOrParaglider = [] { return true; };
  competition.ApplyAccessMode = [&](QWidget*) { ++applied; };
  {
    TTaskOptions dialog(settings, QPoint(), 0, *task, nullptr);
    EXPECT_EQ(dialog.Page(TTaskOptions::pgStarts), nullptr);
    // Without starts, four pages remain, and zone index 0 still opens the zone page.
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl")->count(), 4);
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl")->currentWidget(), Child<TFrameOzSet>(dialog, "FrmOzSet"));
    dialog.accept();
  }
  competition = TTaskDialogCompetition();
  // ApplyAccessMode ran once while the hooks were set, for the one dialog opened then.
  EXPECT_EQ(applied, 1);
  TTaskOptions dialog(settings, QPoint(), 0, *task, nullptr);
  EXPECT_NE(dialog.Page(TTaskOptions::pgStarts), nullptr);
}

TEST_F(TaskOptionsDialog, SharePageShowsAndCopiesTheWorkingCopysCode) {
  TTaskOptions dialog(settings, QPoint(), -1, *task, nullptr);
  Child<TEnhStringGrid>(*Child<TRouteEditFrame>(dialog, "RouteEdit"), "RteGrid")->SetRow(2);
  Child<TRouteEditFrame>(dialog, "RouteEdit")->BtnDelClick();
  dialog.ShowPage(TTaskOptions::pgShare);
  // With a point deleted, the working copy's JSON differs from the task's, so the checks show the
  // page uses the copy.
  const QString json = dialog.WorkingCopy().GetQRJson();
  EXPECT_NE(json, task->GetQRJson());
  EXPECT_TRUE(json.contains(QLatin1String("\"version\":2")));
  EXPECT_TRUE(json.contains(QLatin1String("\"CLASSIC\"")));
  // The expected image has the label's size, a white background and the working copy's QR code
  // painted on it; the label's pixmap must match it pixel for pixel.
  QImage expected(Child<QLabel>(dialog, "ImageQR")->size(), QImage::Format_RGB32);
  expected.fill(Qt::white);
  dialog.WorkingCopy().PaintQRCode(expected);
  EXPECT_EQ(Child<QLabel>(dialog, "ImageQR")->pixmap().toImage().convertToFormat(QImage::Format_RGB32), expected);

  // A known text goes in first, so the later check cannot pass on old clipboard content.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  const QPoint middle = Child<QLabel>(dialog, "ImageQR")->rect().center();
  // Releasing the left button over the code's centre copies the JSON.
  QMouseEvent release(QEvent::MouseButtonRelease, middle, Child<QLabel>(dialog, "ImageQR")->mapToGlobal(middle), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Child<QLabel>(dialog, "ImageQR"), &release);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), json);
}

// "Modify Zone" in the map's context menu, while a task is edited on the map.
class ModifyZone : public TMapFormFixture {
 protected:
  // Points are placed by pixel through the form's transform, so the pointer can be aimed at them.
  void SetUp() override {
    TMapFormFixture::SetUp();
    const TMapTransformNumbers& v = Form->Numbers();
    task = std::make_unique<TTask>();
    for (const QPoint& p : {QPoint(300, 350), QPoint(600, 350), QPoint(450, 200)})
      task->AddNewPoint(QStringLiteral("P%1").arg(p.x()), v.Lat(p.y()), v.Lon(p.x()));
    // A cylinder: the pointer over the centre is inside whatever the leg directions.
    task->Point(1)->Zone.a1 = 3.14159265358979323846;
    task->Point(1)->Zone.r1 = 3000;
    task->Recalc(TTaskContext::Current());
    // Counts the edits the form reports, which should happen only when the dialog is accepted.
    Form->FOnTaskEdited = [this] { ++edited; };
  }
  // Moves the pointer, lets the form prepare its context menu, and reports whether Modify Zone is
  // visible.
  bool MenuShownAt(QPoint p) {
    Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    Form->ChildPopupPopup();
    return Form->PopupModifyOz->isVisible();
  }
  std::unique_ptr<TTask> task;
  int edited = 0;
};

TEST_F(ModifyZone, ShownOnlyInsideAZoneWhileEditingAndEditsTheCopy) {
  EXPECT_FALSE(MenuShownAt(QPoint(600, 350)));  // not editing
  Form->StartRouteEdit(task.get(), true, false);
  // Editing may fit the view to the task: the point's pixel now.
  const TTaskPoint* p1 = Form->EditTask()->Point(1);
  // The point's pixel is recomputed from the edited copy through the current transform and rounded
  // to whole pixels.
  const QPoint centre(static_cast<int>(std::lround(Form->Numbers().X(p1->Lon))),
                      static_cast<int>(std::lround(Form->Numbers().Y(p1->Lat))));
  EXPECT_TRUE(MenuShownAt(centre));
  EXPECT_EQ(Form->ZonePoint(), 1);
  // 400 pixels below the centre lies outside the zone, so the item stays hidden.
  EXPECT_FALSE(MenuShownAt(centre + QPoint(0, 400)));

  // Shown again at the centre, since the previous call moved the pointer out of the zone.
  ASSERT_TRUE(MenuShownAt(centre));
  const int r1 = Form->EditTask()->Point(1)->Zone.r1;
  {
    // TModalAnswer handles the modal dialog that trigger opens: it checks the zone page for point
    // 1, changes the radius and cancels, so the copy keeps its r1 and no edit is reported.
    TModalAnswer answer([](QWidget* modal) {
      auto* dialog = qobject_cast<TTaskOptions*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(Child<QTabWidget>(*dialog, "PageControl")->currentWidget(), Child<TFrameOzSet>(*dialog, "FrmOzSet"));
      EXPECT_EQ(Child<TFrameOzSet>(*dialog, "FrmOzSet")->PointIndex(), 1);
      Child<QLineEdit>(*Child<TFrameOzSet>(*dialog, "FrmOzSet"), "R1Edit")->setText(QStringLiteral("4321m"));
      Child<TFrameOzSet>(*dialog, "FrmOzSet")->R1EditExit();
      dialog->reject();
    });
    Form->PopupModifyOz->trigger();
  }
  EXPECT_EQ(Form->EditTask()->Point(1)->Zone.r1, r1);
  EXPECT_EQ(edited, 0);
  {
    TModalAnswer answer([](QWidget* modal) {
      auto* dialog = qobject_cast<TTaskOptions*>(modal);
      ASSERT_NE(dialog, nullptr);
      Child<QLineEdit>(*Child<TFrameOzSet>(*dialog, "FrmOzSet"), "R1Edit")->setText(QStringLiteral("4321m"));
      Child<TFrameOzSet>(*dialog, "FrmOzSet")->R1EditExit();
      // Accepted this time, so the radius reaches the edited copy and one edit is reported.
      dialog->accept();
    });
    Form->PopupModifyOz->trigger();
  }
  EXPECT_EQ(Form->EditTask()->Point(1)->Zone.r1, 4321);
  EXPECT_EQ(edited, 1);

  // Switching the view hides the item, checked without moving the pointer.
  Form->SetView(1);
  Form->ChildPopupPopup();
  EXPECT_FALSE(Form->PopupModifyOz->isVisible());  // only on the map view
}

}  // namespace
