// Raster maps as start-up installs them: the catalogue, the map layer, the
// Tools menu's dialog and raster files opened like any other file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include "core/app_paths.h"
#include "core/setting.h"
#include "mapdata/raster_formats.h"
#include "mapviews/map_layers.h"
#include "shell/main_form.h"

namespace {

bool WriteBmp(const QString& path) {
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::yellow);
  QFile f(path);
  const QByteArray bytes = EncodeBmp32(image);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(MainFormRasterMaps, OpenedFilesJoinTheCatalogueAndTheDialogShowsOnce) {
  QTemporaryDir dir;
  SetDataRootOverride(dir.filePath(QStringLiteral("data")));
  QDir().mkpath(GetLogsDir());
  const QString a = dir.filePath(QStringLiteral("a.bmp")), b = dir.filePath(QStringLiteral("b.jpg"));
  ASSERT_TRUE(WriteBmp(a));
  ASSERT_TRUE(WriteBmp(b));  // the content does not matter until it is drawn
  {
    TSettingValues settings;
    TMainForm form(settings);
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(MapPainters().Of(mlRasterMaps), nullptr);
    QAction* command = form.findChild<QAction*>(QStringLiteral("RasterMaps"));
    ASSERT_NE(command, nullptr);

    // Every raster-map dialog that comes up is counted and confirmed.
    int shown = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          d && d->objectName() == u"TRasterMapDialog") {
        ++shown;
        d->accept();
      }
    });
    answer.start(10);
    form.OpenFiles(a + QChar(1) + b + QChar(1), false);
    EXPECT_EQ(shown, 1);
    command->trigger();
    EXPECT_EQ(shown, 2);
  }
  // Saved at shutdown with both maps.
  QFile catalogue(GetMdsFilePath());
  ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(catalogue.readAll());
  EXPECT_TRUE(text.contains(a)) << text.toStdString();
  EXPECT_TRUE(text.contains(b)) << text.toStdString();
  EXPECT_EQ(MapPainters().Of(mlRasterMaps), nullptr);
  SetDataRootOverride(QString());
}

}  // namespace
