// The main window's map side: the Window menu's map window and the tile
// container that start-up opens and shutdown writes.
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "mapviews/map_layers.h"
#include "core/setting.h"
#include "mapdata/tile_container.h"
#include "mapviews/tile_layers.h"
#include "mapviews/map_form.h"
#include "shell/main_form.h"

namespace {

// Triggering the action is followed by processing events, so any work the trigger queued has run
// before the MDI area's window list is read.
TEST(MainFormMapTest, TheWindowMenuOpensAMapWindow) {
  TSettingValues settings;
  TMainForm main(settings);
  auto* action = main.findChild<QAction*>(QStringLiteral("NewMapWindow"));
  ASSERT_NE(action, nullptr);
  action->trigger();
  QCoreApplication::processEvents();
  const QList<QMdiSubWindow*> windows = main.mdiArea()->subWindowList();
  ASSERT_EQ(windows.size(), 1);
  auto* map = qobject_cast<TMapForm*>(windows[0]->widget());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->View(), kMapView);
  // A new map window starts in the map view, with its zoom text at 100km and valid Numbers().
  EXPECT_EQ(map->GetZoomText(), QStringLiteral("100km"));
  EXPECT_TRUE(map->Numbers().Valid());
}

TEST(MainFormTiles, StartUpOpensTheCacheAndShutdownWritesTheList) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Pointing the data root at the temporary folder makes start-up create the tile database there
  // and shutdown write the list file there.
  SetDataRootOverride(dir.path());
  {
    TSettingValues settings;
    TMainForm main(settings);
    ASSERT_NE(ProgramTiles(), nullptr);
    EXPECT_TRUE(ProgramTiles()->HasDatabase());
    EXPECT_TRUE(QFileInfo::exists(GetTilesDbPath()));
    // While the window lives, each of these five tile layers must have a painter; streaming the
    // layer names the one that failed.
    for (TMapLayer layer : {mlBaseTiles, mlSatelliteTiles, mlCustomTiles, mlWeatherTiles, mlLabelTiles})
      EXPECT_NE(MapPainters().Of(layer), nullptr) << layer;
  }
  // The override is cleared only after the block has destroyed the window, so shutdown has already
  // written into the temporary folder and freed the tile container and painters.
  SetDataRootOverride(QString());
  EXPECT_EQ(ProgramTiles(), nullptr);
  EXPECT_EQ(MapPainters().Of(mlBaseTiles), nullptr);
  QFile list(dir.filePath(QStringLiteral("tilelist.txt")));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_TRUE(list.readAll().startsWith("\xEF\xBB\xBFIGNLSTQZW\r\n"));
}

}  // namespace
