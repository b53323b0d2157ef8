/*
 * Tests of the waypoints-and-tasks window, each on windows that the fixture's Open builds over
 * small in-memory files. Each test drives a window by sending synthetic key and mouse events
 * straight to its widgets or by calling its methods. It then checks the containers, the list
 * views, the status bar, the clipboard and the prompts asked. Answers pushed onto the scripted
 * prompt before an action are used, in order, by the questions that action asks. ExpectCopiesAgree
 * is the shared check that the three copies of the selected task have not drifted apart.
 */
#include "mapviews/wp_task_win.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>

#include "modal_answer.h"
#include "mapviews/route_edit_frame.h"
#include "mapviews/task_options_dialog.h"
#include "widgets/enh_string_grid.h"
#include "widgets/paint_win.h"
#include "wp_task_win_fixture.h"
#include "widgets/drag_formats.h"
#include "find_child.h"

namespace {

using namespace wptask_test;

// The names are in alphabetical order, so a list sorted by name shows these rows in the order
// given, and a row number equals the index that task slots use.
const std::vector<TWpDef> kFour = {
    {"ALPHA", 46.00, 14.00}, {"BRAVO", 46.10, 14.20}, {"CHARLIE", 45.90, 14.30}, {"DELTA", 46.20, 13.90}};

class WpTaskWin : public WpTaskWinFixture {
 protected:
  // Only a press is sent, with no release, and it goes to the target directly, so it does not
  // depend on keyboard focus; sendEvent delivers it before returning.
  void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &e);
  }
  // The caller passes the held buttons: LeftButton while dragging, NoButton on a release. The
  // event's own button is left except for moves, which carry none.
  void Mouse(TWpTaskWin* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    TPaintWin* pb = w->PaintWindow();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The position is in the paint window's own pixels; the global position is derived from it so
    // both agree.
    QMouseEvent e(type, QPointF(p), QPointF(pb->mapToGlobal(p)), button, buttons, mods);
    QApplication::sendEvent(pb, &e);
  }
  // Projects through the window's current numbers and rounds to the nearest pixel, so the point is
  // only valid until the zoom or centre changes.
  QPoint ScreenOf(TWpTaskWin* w, const TWp* wp) {
    return QPoint(static_cast<int>(std::lround(w->Numbers().X(wp->Lon))),
                  static_cast<int>(std::lround(w->Numbers().Y(wp->Lat))));
  }
  // The predicate is true just for the listed rows; a linear find per row is enough for these few
  // rows.
  void SelectRows(TVirtualListView* lv, std::vector<int> rows) {
    lv->SelectRows([&](int r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); });
  }
  // The container's task, the window's current task and the edited copy tell the same task.
  void ExpectCopiesAgree(TWpTaskWin* w, const char* after) {
    // Labels any failure below with the step that caused it.
    SCOPED_TRACE(after);
    const int index = w->SelectedTaskIndex();
    // An ASSERT here returns only from this helper, so the calling test goes on with its next
    // step.
    ASSERT_GE(index, 0);
    // A fresh task loaded from the container, compared against the window's current task.
    const auto stored = ContainerTask(*w, index);
    EXPECT_TRUE(stored->IsEqual(&w->Task(), true, true)) << stored->GetRouteText().toStdString() << " vs "
                                                         << w->Task().GetRouteText().toStdString();
    // On the map the edited copy may hold a point that follows the pointer, which is no part of the task.
    if (w->View() == kMapView) {
      // The edited copy without any point that follows the pointer; null would mean there is no
      // edited copy on the map.
      const auto settled = w->SettledEditTask();
      ASSERT_NE(settled, nullptr);
      EXPECT_TRUE(settled->IsEqual(&w->Task(), true, true))
          << settled->GetRouteText().toStdString() << " vs " << w->Task().GetRouteText().toStdString();
    }
  }
};

TEST_F(WpTaskWin, ViewsChoosePages) {
  TWpTaskWin* w = Open(kFour, {}, 2);
  EXPECT_FALSE(IsWpTaskWinOfKind(w, 0));
  EXPECT_TRUE(Child<QWidget>(*w, "PageEdit")->isVisibleTo(w));
  // SetView(2) first so that each code is a real change of view; both 0 and 1 end on the map with
  // page kind 2.
  for (uint8_t code : {0, 1}) {
    w->SetView(2);
    w->SetView(code);
    EXPECT_EQ(w->View(), kMapView);
    EXPECT_EQ(w->PageKind(), 2);
    EXPECT_TRUE(w->PaintWindow()->isVisibleTo(w));
    EXPECT_TRUE(Child<QWidget>(*w, "Panel1")->isVisibleTo(w));
    EXPECT_TRUE(IsWpTaskWinOfKind(w, 1) && IsWpTaskWinOfKind(w, 2));
    EXPECT_FALSE(IsWpTaskWinOfKind(w, 0));
  }
  w->SetPageKind(1);
  w->SetView(3);
  EXPECT_TRUE(Child<TFrameWpList>(*w, "FrmWpList")->isVisibleTo(w));
  EXPECT_FALSE(Child<QWidget>(*w, "Panel1")->isVisibleTo(w));
  EXPECT_TRUE(Child<TFrameWpList>(*w, "FrmWpList")->lv->header()->isVisibleTo(w));
  EXPECT_TRUE(Child<TFrameWpList>(*w, "FrmWpList")->lv->ShowSortArrow());
  EXPECT_TRUE(IsWpTaskWinOfKind(w, 1));
  EXPECT_FALSE(IsWpTaskWinOfKind(w, 2));
  QWidget plain;
  // A widget that is not a waypoints-and-tasks window is of no kind.
  EXPECT_FALSE(IsWpTaskWinOfKind(&plain, 1));
}

// The task's slots are CHARLIE, ALPHA, BRAVO, CHARLIE, so DELTA is the only selected waypoint no
// task uses.
TEST_F(WpTaskWin, NoToAllKeepsUsedWaypointsAndDeletesTheUnused) {
  // ALPHA and BRAVO are used by the task, DELTA by none.
  TWpTaskWin* w = Open(kFour, {{2, 0, 1, 2}}, 3, 1);
  SelectRows(Child<TFrameWpList>(*w, "FrmWpList")->lv, {0, 1, 3});  // ALPHA, BRAVO, DELTA by name
  // Yes confirms the deletion; NoToAll then answers the tasks question for ALPHA and also for
  // BRAVO, so only two questions are asked.
  prompt.Push(mrYes);
  prompt.Push(mrNoToAll);
  w->DeleteSelectedWaypoints();
  ASSERT_EQ(prompt.Questions.size(), 2u);
  EXPECT_EQ(prompt.Questions[1], "Waypoint ALPHA is used in tasks.\nDelete all associated tasks?");
  // Four minus DELTA leaves three; the task survives with all its points.
  EXPECT_EQ(w->WpContainer()->Count(), 3);
  EXPECT_EQ(w->WpContainer()->FindByName(QStringLiteral("DELTA")), nullptr);
  EXPECT_NE(w->WpContainer()->FindByName(QStringLiteral("ALPHA")), nullptr);
  EXPECT_NE(w->WpContainer()->FindByName(QStringLiteral("BRAVO")), nullptr);
  EXPECT_EQ(w->RteContainer()->Count(), 1);
  EXPECT_EQ(Child<TFrameWpList>(*w, "FrmWpList")->lv->SelectedCount(), 0);
  EXPECT_EQ(Child<TFrameWpList>(*w, "FrmWpList")->lv->ItemCount(), 3);
}

TEST_F(WpTaskWin, CopyWritesTheClipboardOncePerSelection) {
  TWpTaskWin* w = Open(kFour, {}, 3, 1);
  SelectRows(Child<TFrameWpList>(*w, "FrmWpList")->lv, {1, 2});
  int writes = 0;
  // Counts clipboard writes, so repeated copies of an unchanged selection can be seen to write
  // once.
  QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [&] { ++writes; });
  Key(Child<TFrameWpList>(*w, "FrmWpList")->lv, Qt::Key_C, Qt::ControlModifier);
  Key(Child<TFrameWpList>(*w, "FrmWpList")->lv, Qt::Key_C, Qt::ControlModifier);
  // Ctrl+Insert is the other copy shortcut and must not write again either.
  Key(Child<TFrameWpList>(*w, "FrmWpList")->lv, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(writes, 1);
  // Each row ends with CRLF, so two rows split into three parts, the last empty.
  const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].isEmpty());
  for (const QString& line : lines.mid(0, 2)) EXPECT_EQ(line.split(QLatin1Char('\t')).size(), 9) << line.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("BRAVO\t")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("CHARLIE\t")));
}

TEST_F(WpTaskWin, StatusShowsSelectedAndTotal) {
  TWpTaskWin* w = Open(kFour, {}, 3, 1);
  SelectRows(Child<TFrameWpList>(*w, "FrmWpList")->lv, {0, 3});
  auto* host = qobject_cast<QMainWindow*>(w->window());
  auto* panel = host->statusBar()->findChild<QLabel*>(QStringLiteral("WpSelectionPanel"));
  ASSERT_NE(panel, nullptr);
  // Both counts are right-aligned to four characters.
  EXPECT_EQ(panel->text(), "Selected:    2, Total:    4");
}

TEST_F(WpTaskWin, DroppedTasksBringTheirMissingWaypoints) {
  // The source's tasks use all four waypoints; the target has only ALPHA, so a drop must bring
  // BRAVO, CHARLIE and DELTA.
  TWpTaskWin* from = Open(kFour, {{0, 1, 2, 0}, {0, 3, 1, 0}}, 4);
  TWpTaskWin* to = Open({{"ALPHA", 46.00, 14.00}}, {}, 4);
  SelectRows(Child<TFrameRteList>(*from, "FrmRteList")->lv, {0, 1});
  QMimeData data;
  data.setData(QLatin1String(kTaskDragFormat), QByteArray());
  // Only a list of a window of this program is a source.
  QMimeData foreign;
  // A payload that names some address is refused without a source list; only an empty payload from
  // a list view is taken.
  foreign.setData(QLatin1String(kTaskDragFormat), QByteArray("0x1234"));
  EXPECT_FALSE(to->AcceptsDrop(nullptr, &foreign, true, false));
  TVirtualListView stray;
  EXPECT_FALSE(to->AcceptsDrop(&stray, &data, false, true));
  QMimeData urls;
  urls.setText(QStringLiteral("file:///tmp/x.qzp"));
  EXPECT_FALSE(to->AcceptsDrop(Child<TFrameRteList>(*from, "FrmRteList")->lv, &urls, false, true));
  EXPECT_FALSE(to->AcceptsDrop(Child<TFrameRteList>(*from, "FrmRteList")->lv, &data, false, false));  // tasks go to the task list

  ASSERT_TRUE(to->DropFrom(Child<TFrameRteList>(*from, "FrmRteList")->lv, &data, false, true));
  EXPECT_EQ(to->RteContainer()->Count(), 2);
  // ALPHA is not duplicated: one present plus three brought makes four.
  EXPECT_EQ(to->WpContainer()->Count(), 4);
  EXPECT_EQ(Child<TFrameWpList>(*to, "FrmWpList")->lv->ItemCount(), 4);
  EXPECT_EQ(Child<TFrameRteList>(*to, "FrmRteList")->lv->ItemCount(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(to->RteContainer()->GetRte(i)->GetTurnpointNames(), from->RteContainer()->GetRte(i)->GetTurnpointNames());
  // The last dropped task becomes the selected one.
  EXPECT_EQ(to->SelectedTaskIndex(), 1);
  ExpectCopiesAgree(to, "drop");
}

TEST_F(WpTaskWin, MapSelectionFollowsTheRectangle) {
  // Style 3 is not drawn, so HIDDEN is off the map.
  settings.WpVisStyles = ~(1u << 3);  // outlandings hidden
  // A task far away, so that Shift presses here pick no task point.
  TWpTaskWin* w = Open({{"IN", 46.00, 14.00},
                        {"HIDDEN", 46.01, 14.01, 3},
                        {"HIGH", 46.02, 13.99, 40},
                        {"BEFORE", 45.99, 14.02},
                        {"EDGE", 46.03, 14.00},
                        {"FAR1", 47.00, 16.00},
                        {"FAR2", 47.10, 16.20}},
                       {{5, 6, 5}}, 4);
  TWpContainer& wps = *w->WpContainer();
  const auto wp = [&](const char* name) { return wps.FindByName(QLatin1String(name)); };
  w->FCenter.la = wp("IN")->Lat;
  w->FCenter.lo = wp("IN")->Lon;
  // Centred on IN at this scale, the 60-pixel rectangle sides span only the nearby points; FAR1
  // and FAR2 lie outside it.
  w->SetZoom(QStringLiteral("1:250000"), false);
  wp("BEFORE")->Selected = true;
  wp("HIDDEN")->Selected = true;
  Child<TFrameWpList>(*w, "FrmWpList")->RestoreSelection();
  const QPoint edge = ScreenOf(w, wp("EDGE"));
  // The rectangle's top runs exactly through EDGE.
  const QPoint a(ScreenOf(w, wp("IN")).x() - 60, edge.y()), b(ScreenOf(w, wp("IN")).x() + 60, ScreenOf(w, wp("IN")).y() + 60);
  // The inverse projection of EDGE's rounded pixel row; moving EDGE there puts it exactly on the
  // rectangle's top border.
  const double edgeLat = w->Numbers().Lat(edge.y());
  wp("EDGE")->Lat = edgeLat;
  Mouse(w, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_TRUE(w->Selecting());
  Mouse(w, QEvent::MouseMove, b, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_TRUE(wp("IN")->Selected);
  // A point on the border is outside the rectangle.
  EXPECT_FALSE(wp("EDGE")->Selected);
  EXPECT_FALSE(wp("HIGH")->Selected);
  // Points selected before the drag keep their state even though HIDDEN lies inside the rectangle.
  EXPECT_TRUE(wp("HIDDEN")->Selected);
  EXPECT_TRUE(wp("BEFORE")->Selected);
  // Back to a rectangle over nothing: what the drag selected goes, the rest stays.
  Mouse(w, QEvent::MouseMove, a + QPoint(5, 5), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_FALSE(wp("IN")->Selected);
  EXPECT_TRUE(wp("BEFORE")->Selected);
  EXPECT_TRUE(wp("HIDDEN")->Selected);
  // The map's selection changed during the drag, but the list still shows the two points chosen
  // before it.
  EXPECT_EQ(Child<TFrameWpList>(*w, "FrmWpList")->lv->SelectedCount(), 2);  // the list waits for the release
  Mouse(w, QEvent::MouseMove, b, Qt::LeftButton, Qt::ShiftModifier);
  Mouse(w, QEvent::MouseButtonRelease, b, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_FALSE(w->Selecting());
  std::vector<QString> listed;
  for (int row : Child<TFrameWpList>(*w, "FrmWpList")->lv->SelectedRows()) listed.push_back(wps.GetWp(row)->Name);
  // The list is sorted by name, so the selected rows come out alphabetically.
  EXPECT_EQ(listed, (std::vector<QString>{"BEFORE", "HIDDEN", "IN"}));
  EXPECT_EQ(w->StatusCountText(), "Selected:    3, Total:    7");

  // A Shift-click on a waypoint toggles it alone.
  Mouse(w, QEvent::MouseButtonPress, ScreenOf(w, wp("BEFORE")), Qt::LeftButton, Qt::ShiftModifier);
  Mouse(w, QEvent::MouseButtonRelease, ScreenOf(w, wp("BEFORE")), Qt::NoButton, Qt::ShiftModifier);
  EXPECT_FALSE(wp("BEFORE")->Selected);
  // Only BRAVO's own state flips; IN and HIDDEN stay, so the list count drops from three to two.
  EXPECT_EQ(Child<TFrameWpList>(*w, "FrmWpList")->lv->SelectedCount(), 2);
}

TEST_F(WpTaskWin, SeveralSelectedTasksDrawInHues) {
  TWpTaskWin* w = Open(kFour, {{0, 1, 2, 0}, {0, 3, 1, 0}, {0, 2, 3, 0}}, 4);
  SelectRows(Child<TFrameRteList>(*w, "FrmRteList")->lv, {0});
  // repaint paints at once, so the colours of the line drawn are known when it returns.
  w->PaintWindow()->repaint();
  // A single selected task gets no per-task colours.
  EXPECT_TRUE(w->TaskLineColors().empty());
  SelectRows(Child<TFrameRteList>(*w, "FrmRteList")->lv, {0, 2});
  w->PaintWindow()->repaint();
  ASSERT_EQ(w->TaskLineColors().size(), 2u);
  EXPECT_NE(w->TaskLineColors()[0].hue(), w->TaskLineColors()[1].hue());
}

// After every user action the file's task, the window's task and the edited copy agree.
TEST_F(WpTaskWin, TaskCopiesAgreeAfterEveryAction) {
  TWpTaskWin* w = Open(kFour, {{0, 1, 2, 0}, {0, 3, 1, 0}}, 4);
  ExpectCopiesAgree(w, "opening");
  // Count is of turnpoints: of slots ALPHA, BRAVO, CHARLIE, ALPHA only BRAVO and CHARLIE count.
  ASSERT_EQ(w->Task().Count(), 2);
  w->SetZoomText(QStringLiteral("1:2000000"));  // every waypoint in view
  TWpContainer& wps = *w->WpContainer();
  const auto at = [&](const char* name) { return ScreenOf(w, wps.FindByName(QLatin1String(name))); };
  const auto click = [&](QPoint p) {
    Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::NoModifier);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton, Qt::NoModifier);
  };
  // CHARLIE is turnpoint 1, counted from zero.
  click(at("CHARLIE"));  // picks the last task point
  ASSERT_EQ(w->DragPoint(), 1);
  Mouse(w, QEvent::MouseMove, at("DELTA"), Qt::NoButton, Qt::NoModifier);
  // The point is placed at DELTA, and a new point at index 2 starts following the pointer.
  click(at("DELTA"));  // drops it there and appends the next
  ExpectCopiesAgree(w, "placing a point");
  EXPECT_EQ(w->Task().Point(1)->Name, "DELTA");
  // A change of the file's waypoints while a point follows the pointer.
  const int placing = w->DragPoint();
  ASSERT_EQ(placing, 2);
  // A waypoint change must keep the point that is being placed.
  w->WmWpChange(nullptr);
  EXPECT_EQ(w->DragPoint(), placing);
  ExpectCopiesAgree(w, "a waypoint change while placing");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &escape);
  ExpectCopiesAgree(w, "Escape");
  // Escape drops the following point, leaving BRAVO and DELTA.
  EXPECT_EQ(w->EditTask()->Count(), 2);
  SelectRows(Child<TFrameRteList>(*w, "FrmRteList")->lv, {1});
  ExpectCopiesAgree(w, "selecting the other task");
  // In delete mode a click on BRAVO removes it from the other task, whose slots are ALPHA, DELTA,
  // BRAVO, ALPHA.
  w->SetDeletePointMode(true);
  click(at("BRAVO"));
  ExpectCopiesAgree(w, "deleting a point");
  w->SetView(2);
  ExpectCopiesAgree(w, "the task editor");
  w->SetView(4);
  ExpectCopiesAgree(w, "back on the map");
  w->AddTask();
  ExpectCopiesAgree(w, "adding a task");
  // Two tasks plus the added one make three.
  EXPECT_EQ(w->RteContainer()->Count(), 3);
}

// The task page's grid edits the current task; the file's task follows.
TEST_F(WpTaskWin, TaskGridEditsReachTheFilesTask) {
  // The turnpoints are BRAVO and CHARLIE.
  TWpTaskWin* w = Open(kFour, {{0, 1, 2, 0}}, 2);
  ExpectCopiesAgree(w, "opening");
  TRouteEditFrame* grid = Child<TRouteEditFrame>(*w, "RouteEdit");
  ASSERT_TRUE(grid->isVisibleTo(w));
  ASSERT_EQ(grid->Task(), &w->Task());
  // A name typed into the empty row before the finish: a new point there.
  const int name = grid->GridColumn(TRouteEditFrame::lcName);
  const int last = Child<TEnhStringGrid>(*grid, "RteGrid")->RowCount() - 1;
  ASSERT_EQ(Child<TEnhStringGrid>(*grid, "RteGrid")->Cells(name, last), "CHARLIE");
  // Lower-case input is expected to come out as DELTA, the file's waypoint.
  Child<TEnhStringGrid>(*grid, "RteGrid")->SetCells(name, 2, QStringLiteral("delta"));
  Child<TEnhStringGrid>(*grid, "RteGrid")->SetRow(2);
  // Only this call applies the typed cell; setting the cell and the row alone changes no task.
  grid->RteGridUserChanged();
  ExpectCopiesAgree(w, "typing a name");
  ASSERT_EQ(w->Task().Count(), 3);
  EXPECT_EQ(w->Task().Point(1)->Name, "DELTA");  // points are matched to the file's waypoints
  Child<TEnhStringGrid>(*grid, "RteGrid")->SetRow(1);
  // Row 1 holds BRAVO, so DELTA moves to point 0.
  grid->BtnDelClick();
  ExpectCopiesAgree(w, "deleting the first row");
  EXPECT_EQ(w->Task().Point(0)->Name, "DELTA");
  // Task properties from the task list: Cancel changes nothing.
  TModalAnswer cancel([](QWidget* modal) {
    ASSERT_NE(qobject_cast<TTaskOptions*>(modal), nullptr);
    // Rejecting the dialog is the Cancel the check below expects.
    static_cast<QDialog*>(modal)->reject();
  });
  EXPECT_FALSE(w->TaskProperties());
  ExpectCopiesAgree(w, "cancelled properties");
}

TEST_F(WpTaskWin, FileWindowMarksItselfAndAsksOnClose) {
  TWpTaskWin* w = Open(kFour, {}, 4);
  EXPECT_FALSE(w->Modified());
  w->WpContainer()->Changed();
  EXPECT_TRUE(w->Modified());
  EXPECT_TRUE(w->windowTitle().startsWith(QLatin1Char('*')));
  // The file's folder does not exist: the write fails, the window stays open.
  prompt.Push(mrYes);
  // Yes tries to save under a folder that does not exist; the failure shows one message and
  // refuses the close.
  EXPECT_FALSE(w->close());
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_TRUE(w->Modified());
  prompt.Push(mrCancel);
  EXPECT_FALSE(w->close());
  prompt.Push(mrNo);
  // No discards the changes, and the close goes ahead.
  EXPECT_TRUE(w->close());
}

}  // namespace
