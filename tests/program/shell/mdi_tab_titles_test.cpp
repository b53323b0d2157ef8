// Tab texts of the tabbed document area show a window's "&" as written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

#include "shell/mdi_tab_titles.h"

namespace {

void Flush() { QCoreApplication::sendPostedEvents(); }

QMdiSubWindow* Add(QMdiArea& area, const QString& title) {
  auto* label = new QLabel(title);
  label->setWindowTitle(title);
  QMdiSubWindow* sub = area.addSubWindow(label);
  sub->show();
  Flush();
  return sub;
}

TEST(MdiTabTitles, AmpersandsStayLiteralThroughTitleChangesAndMoves) {
  QMdiArea area;
  area.setViewMode(QMdiArea::TabbedView);
  area.setTabsMovable(true);
  new TMdiTabTitles(&area);
  area.resize(600, 400);
  area.show();
  QTabBar* bar = area.findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(bar, nullptr);

  QMdiSubWindow* mine = Add(area, "My Waypoints & Tasks");
  QMdiSubWindow* map = Add(area, "Map");
  ASSERT_EQ(bar->count(), 2);
  EXPECT_EQ(bar->tabText(0), "My Waypoints && Tasks");
  EXPECT_EQ(bar->tabText(1), "Map");

  // The window marks its changes in the title.
  mine->widget()->setWindowTitle("*My Waypoints & Tasks");
  Flush();
  EXPECT_EQ(bar->tabText(0), "*My Waypoints && Tasks");
  map->setWindowTitle("A&B [*]");
  map->setWindowModified(true);
  Flush();
  EXPECT_EQ(bar->tabText(1), "A&&B *");

  // A moved tab keeps its text; the title follows its window.
  bar->moveTab(0, 1);
  Flush();
  EXPECT_EQ(bar->tabText(0), "A&&B *");
  mine->setWindowTitle("Tasks & more");
  Flush();
  EXPECT_EQ(bar->tabText(1), "Tasks && more");
  EXPECT_EQ(TMdiTabTitles::TabText(*map), "A&&B *");
}

}  // namespace
