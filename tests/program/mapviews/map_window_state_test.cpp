#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/setting.h"
#include "mapviews/map_form.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A new map window in an MDI area opens in the stored state and, resized
// by that, stores the same state back.
TEST(MapWindowStateTest, ANewChildOpensInTheStoredState) {
  struct TCase {
    uint8_t childOpen;
    bool maximized, minimized;
  };
  for (const TCase& c : {TCase{2, true, false}, TCase{1, false, true}, TCase{0, false, false}}) {
    SCOPED_TRACE(c.childOpen);
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    TSettingValues settings;
    settings.ZoomFixLat = settings.ZoomFixLon = 0;
    settings.ChildOpen = c.childOpen;
    auto* map = new TMapForm(settings);
    map->resize(300, 200);
    QMdiSubWindow* frame = area.addSubWindow(map);
    frame->show();
    Settle();
    EXPECT_EQ(frame->isMaximized(), c.maximized);
    EXPECT_EQ(frame->isMinimized(), c.minimized);
    EXPECT_EQ(settings.ChildOpen, c.childOpen);
    if (c.maximized) {
      EXPECT_GT(map->ClientSize().width(), 600);
      EXPECT_TRUE(map->Numbers().Valid());
    }
    // Only a new window takes the state: showing it again changes nothing.
    frame->showNormal();
    Settle();
    frame->hide();
    frame->show();
    Settle();
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_FALSE(frame->isMinimized());
  }
}

TEST(MapWindowStateTest, AWindowOutsideAnMdiAreaKeepsItsSize) {
  TSettingValues settings;
  settings.ChildOpen = 2;
  TMapForm map(settings);
  map.resize(400, 300);
  map.show();
  Settle();
  EXPECT_FALSE(map.isMaximized());
  EXPECT_EQ(map.size(), QSize(400, 300));
}

}  // namespace
