// The vector map as start-up installs it: the program's terrain, the world
// overview painter, and .cit files opened like any other file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "cit_writer.h"
#include "core/app_paths.h"
#include "core/setting.h"
#include "flights/flight_hooks.h"
#include "mapdata/vm2_container.h"
#include "mapviews/map_layers.h"
#include "shell/main_form.h"

using citwriter::Rad;

TEST(MainFormVectorMaps, StartUpInstallsTerrainAndOpenedMapsJoinTheList) {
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
    ASSERT_NE(form.VectorMaps(), nullptr);
    ASSERT_NE(ProgramFlightServices().Terrain, nullptr);
    EXPECT_NE(MapPainters().Of(mlWorldOverview), nullptr);
    const double lon = Rad(14) + f.AltDx, lat = Rad(46) - f.AltDy / 2 + f.AltDy / 2;
    EXPECT_EQ(ProgramFlightServices().Terrain->GetElevation(true, lon, lat), -16384.0f);

    form.OpenFiles(path + QChar(1), false);
    EXPECT_TRUE(form.VectorMaps()->ContainerFiles().contains(path));
    EXPECT_EQ(form.VectorMaps()->CellCount(), 1);
    // Half a grid step east and north of the first sample: the mean of four samples.
    EXPECT_FLOAT_EQ(ProgramFlightServices().Terrain->GetElevation(true, lon, lat), 300.0f);
    EXPECT_NEAR(MapPainters().Elevation(lon, lat, false), 300.0, 1e-9);
    EXPECT_EQ(ProgramFlightServices().Terrain->GetElevation(true, Rad(40.5), Rad(10.2)), -16384.0f);
  }
  EXPECT_EQ(MapPainters().Of(mlWorldOverview), nullptr);
  EXPECT_FALSE(MapPainters().Elevation);
  SetDataRootOverride(QString());
}
