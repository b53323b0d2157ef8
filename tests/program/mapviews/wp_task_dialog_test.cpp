// The question where an opened waypoint file goes, and the map's waypoint items.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QUrl>

#include "mapviews/wp_task_dialog.h"
#include "planning/wp_events.h"
#include "wp_task_win_fixture.h"
#include "find_child.h"

namespace {

using wptask_test::WpTaskWinFixture;

// An empty subclass, so these tests get their own suite name while sharing the window fixture.
class WpTaskDialogTest : public WpTaskWinFixture {};

TEST_F(WpTaskDialogTest, TheChoicesFollowTheOpenWindows) {
  TWpTaskWin* one = Open({{"A", 46, 14}}, {}, kMapView);
  TWpTaskWin* two = Open({{"B", 46, 14}}, {}, kMapView);
  {
    TWpTaskDialog dialog(nullptr, nullptr, {}, QStringLiteral("x.cup"));
    // With no windows given, only codes 1, 2 and -1 are offered. One window adds code 4; a current
    // window with two windows adds 3 and 5 instead.
    EXPECT_EQ(dialog.Codes(), QList<int>({1, 2, -1}));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Open Waypoints and Tasks"));
  }
  {
    TWpTaskDialog dialog(nullptr, nullptr, {one}, QStringLiteral("x.cup"));
    EXPECT_EQ(dialog.Codes(), QList<int>({1, 2, -1, 4}));
  }
  TWpTaskDialog dialog(nullptr, one, {one, two}, QStringLiteral("x.cup"));
  EXPECT_EQ(dialog.Codes(), QList<int>({1, 2, -1, 3, 5}));
  // The box is only for the first three kinds of choice; unticked it stores nothing.
  for (int i = 0; i < Child<QComboBox>(dialog, "ComboBox1")->count(); ++i) {
    Child<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(i);
    const int code = dialog.Codes()[i];
    // The repeat box is enabled only while the chosen entry's code lies in 1..3.
    EXPECT_EQ(Child<QCheckBox>(dialog, "CheckRepeat")->isEnabled(), code >= 1 && code <= 3) << code;
  }
  // Index 2 holds code -1, so the ticked but disabled repeat box is not stored and Action reports
  // -1.
  Child<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(2);
  Child<QCheckBox>(dialog, "CheckRepeat")->setChecked(true);
  dialog.OkBtnClick();
  EXPECT_EQ(dialog.Action(), -1);
  EXPECT_FALSE(dialog.Repeat());
  // Tell me more opens a web page only.
  QList<QUrl> opened;
  // OpenUrl is replaced so the link only records the URL and no browser opens.
  dialog.OpenUrl = [&opened](const QUrl& url) { opened << url; };
  dialog.LabelMoreClick();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].scheme().startsWith(QStringLiteral("http")));
}

// Edits in place and counts what the map asked for.
class TFakeEditor : public IWpEditor {
 public:
  // Gives an unnamed waypoint a name from the call count and remembers which waypoint it edited.
  // It returns 1 on every call.
  int EditWaypoint(TWp& wp) override {
    ++Calls;
    if (wp.Name.isEmpty()) wp.Name = QStringLiteral("New %1").arg(Calls);
    Last = &wp;
    return 1;
  }
  int Calls = 0;
  TWp* Last = nullptr;
};

TEST_F(WpTaskDialogTest, TheMapOffersWaypointItemsByThePointersPlace) {
  TWpTaskWin* win = Open({{"A", 46, 14}}, {}, kMapView, 1);  // the waypoints page: no task edited
  TFakeEditor editor;
  // SetCurrentWpEditor returns the editor it replaces; it is put back at the end.
  IWpEditor* before = SetCurrentWpEditor(&editor);
  // Waypoint A's screen position, from its degrees turned into radians by kRad and then through
  // the window's transform.
  const QPoint onA = QPointF(win->Numbers().X(14 * kRad), win->Numbers().Y(46 * kRad)).toPoint();
  const auto open = [&](QPoint at) {
    // The event position is mapped from the paint window into the window's own coordinates.
    QContextMenuEvent e(QContextMenuEvent::Mouse, win->PaintWindow()->mapTo(win, at), QPoint(0, 0));
    QApplication::sendEvent(win, &e);
    // The popup is hidden after each event so the next open starts fresh.
    win->ChildPopup->hide();
  };
  open(onA);
  EXPECT_FALSE(win->WpHereItem->isVisible());
  EXPECT_TRUE(win->WpEditItem->isVisible());
  EXPECT_TRUE(win->WpRemoveItem->isVisible());
  win->WpEditItem->trigger();
  EXPECT_EQ(editor.Calls, 1);
  EXPECT_EQ(editor.Last, win->WpContainer()->GetWp(0));
  // 60 by 40 pixels away no waypoint is hit, so only the item that adds a waypoint at the pointer
  // shows.
  open(onA + QPoint(60, 40));
  EXPECT_TRUE(win->WpHereItem->isVisible());
  EXPECT_FALSE(win->WpEditItem->isVisible());
  win->WpHereItem->trigger();
  EXPECT_EQ(editor.Calls, 2);
  // The editor accepted the new waypoint, so the container now holds two.
  EXPECT_EQ(win->WpContainer()->Count(), 2);
  // A competition window takes the waypoint items away.
  win->FCompetitionOpen = [] { return true; };
  open(onA + QPoint(60, 40));
  EXPECT_FALSE(win->WpHereItem->isVisible());
  open(onA);
  EXPECT_FALSE(win->WpEditItem->isVisible());
  SetCurrentWpEditor(before);
}

}  // namespace
