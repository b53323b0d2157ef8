// The vector map as start-up installs it: the program's terrain, the world
// overview painter, and .cit files opened like any other file.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include "cit_writer.h"
#include "modal_answer.h"
#include "core/app_paths.h"
#include "core/setting.h"
#include "flights/flight_hooks.h"
#include "mapdata/vm2_container.h"
#include "mapviews/map_layers.h"
#include "mapviews/shades_form.h"
#include "mapviews/vector_map_dialog.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

using citwriter::Rad;

// The data root points into the temporary folder, and the logs folder is created there before the
// form starts.
TEST(MainFormVectorMaps, StartUpInstallsTerrainAndOpenedMapsJoinTheList) {
  QTemporaryDir dir;
  SetDataRootOverride(dir.filePath(QStringLiteral("data")));
  QDir().mkpath(GetLogsDir());
  citwriter::File f;
  // A single cell with nine altitude samples, written as a .cit file for opening later.
  f.AddCell(14, 92).Alt = {100, 200, 300, 400, 500, 600, 700, 800, 900};
  const QString path = dir.filePath(QStringLiteral("alps.cit"));
  ASSERT_TRUE(f.Write(path));
  {
    TSettingValues settings;
    TMainForm form(settings);
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(form.Commands().Maps->VectorMaps(), nullptr);
    ASSERT_NE(ProgramFlightServices().Terrain, nullptr);
    EXPECT_NE(MapPainters().Of(mlWorldOverview), nullptr);
    // The two AltDy/2 terms cancel, so lat is exactly Rad(46), and lon is one AltDx east of
    // Rad(14).
    const double lon = Rad(14) + f.AltDx, lat = Rad(46) - f.AltDy / 2 + f.AltDy / 2;
    // Before the file is opened, the terrain has no data there and answers -16384.
    EXPECT_EQ(ProgramFlightServices().Terrain->GetElevation(true, lon, lat), -16384.0f);

    {
      // Opened maps bring up the "Vector Maps" dialog once.
      int shown = 0;
      TModalAnswer answer([&](QWidget* modal) {
        shown += qobject_cast<TVectorMapDialog*>(modal) != nullptr;
        static_cast<QDialog*>(modal)->reject();
      });
      // The path ends with character 1, which makes it a one-file open list; the dialog is
      // rejected, yet the file still joins the list.
      form.OpenFiles(path + QChar(1), false);
      EXPECT_EQ(shown, 1);
    }
    EXPECT_TRUE(form.Commands().Maps->VectorMaps()->ContainerFiles().contains(path));
    EXPECT_EQ(form.Commands().Maps->VectorMaps()->CellCount(), 1);
    // Half a grid step east and north of the first sample: the mean of four samples.
    EXPECT_FLOAT_EQ(ProgramFlightServices().Terrain->GetElevation(true, lon, lat), 300.0f);
    EXPECT_NEAR(MapPainters().Elevation(lon, lat, false), 300.0, 1e-9);
    // A point far outside the one cell again gets the no-data value.
    EXPECT_EQ(ProgramFlightServices().Terrain->GetElevation(true, Rad(40.5), Rad(10.2)), -16384.0f);
  }
  // Destroying the form removes the world overview painter and clears the elevation function.
  EXPECT_EQ(MapPainters().Of(mlWorldOverview), nullptr);
  EXPECT_FALSE(MapPainters().Elevation);
  // Clearing the override lets later tests use the default data root.
  SetDataRootOverride(QString());
}

TEST(MainFormVectorMaps, ToolsOpensTheDialogShiftAltNTheShadingAndClearCacheReloads) {
  QTemporaryDir dir;
  SetDataRootOverride(dir.filePath(QStringLiteral("data")));
  QDir().mkpath(GetLogsDir());
  citwriter::File f;
  f.AddCell(14, 92).Alt = {100, 200, 300, 400, 500, 600, 700, 800, 900};
  const QString path = dir.filePath(QStringLiteral("alps.cit"));
  ASSERT_TRUE(f.Write(path));
  {
    TSettingValues settings;
    TMainForm form(settings);
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(form.Commands().Maps->VectorMaps(), nullptr);
    QAction* tools = nullptr;
    // Finds the Tools menu by its text among the menu bar's top-level actions.
    for (QAction* menu : form.menuBar()->actions())
      if (menu->text() == QStringLiteral("&Tools")) tools = menu;
    ASSERT_NE(tools, nullptr);
    QAction* vectorMaps = form.Action(QStringLiteral("VectorMaps"));
    ASSERT_NE(vectorMaps, nullptr);
    EXPECT_TRUE(tools->menu()->actions().contains(vectorMaps));
    EXPECT_EQ(vectorMaps->text(), QStringLiteral("&Vector Maps"));
    QString title;
    {
      TModalAnswer answer([&](QWidget* modal) {
        title = modal->windowTitle();
        static_cast<QDialog*>(modal)->reject();
      });
      vectorMaps->trigger();
    }
    EXPECT_EQ(title, QStringLiteral("Vector Maps"));

    QAction* shades = form.Action(QStringLiteral("ActionEasterEggSetShadeParams"));
    ASSERT_NE(shades, nullptr);
    EXPECT_EQ(shades->shortcut(), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_N));
    {
      TModalAnswer answer([&](QWidget* modal) {
        title = qobject_cast<TShadesForm*>(modal) ? modal->windowTitle() : QString();
        static_cast<QDialog*>(modal)->reject();
      });
      shades->trigger();
    }
    EXPECT_EQ(title, QStringLiteral("Shading"));

    {
      // The vector map dialog that opening the file brings up is simply rejected.
      TModalAnswer answer([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
      form.OpenFiles(path + QChar(1), false);
    }
    ASSERT_EQ(form.Commands().Maps->VectorMaps()->CellCount(), 1);
    // The reload starts afresh from the map folders: the opened file is no longer listed.
    PostMainMessage(&form, UM_VM2RELOAD);
    // Two reload requests are queued back to back; only the state after both is checked.
    PostMainMessage(&form, UM_VM2RELOAD);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(form.Commands().Maps->VectorMaps()->CellCount(), 0);
    EXPECT_TRUE(form.Commands().Maps->VectorMaps()->ContainerFiles().isEmpty());
  }
  SetDataRootOverride(QString());
}
