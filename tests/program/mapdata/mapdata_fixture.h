// A private data folder (with its logs folder) for one test, and helpers to
// put synthetic map files into it.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cit_writer.h"
#include "core/app_paths.h"
#include "core/image_utils.h"
#include "mapdata/srtm_data.h"
#include "mapdata/vm2_container.h"

class MapDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    SetDataRootOverride(FTemp.filePath(QStringLiteral("data")));
    QDir().mkpath(GetLogsDir());
    QDir().mkpath(Maps());
    QDir().mkpath(Cache());
    QDir().mkpath(Hgt());
  }
  void TearDown() override { SetDataRootOverride(QString()); }

  QString Data() const { return GetDataDir(); }
  QString Maps() const { return FTemp.filePath(QStringLiteral("maps")); }
  QString Cache() const { return FTemp.filePath(QStringLiteral("cache")); }
  QString Hgt() const { return GetDataDir() + QStringLiteral("hgt"); }

  TVM2ContainerPlaces Places() const {
    TVM2ContainerPlaces p;
    p.DataDir = Data();
    p.CacheDir = Cache();
    p.NoWorldDownload = true;
    return p;
  }
  std::unique_ptr<TVM2Container> NewContainer() const {
    auto c = std::make_unique<TVM2Container>(Places());
    c->FoldersFromStore = false;
    c->SetFolders({Maps()});
    return c;
  }
  static QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QString CitLog() const { return ReadText(GetLogsDir() + QStringLiteral("/cit.log")); }

  static bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  }
  // A 3" SRTM archive for the cell whose south-west corner is (lonDeg, latDeg).
  bool WriteSrtm(int lonDeg, int latDeg, const std::function<int16_t(int, int)>& sample) const {
    return WriteBytes(Hgt() + u'/' + TSRTMData::CellFileName(lonDeg, latDeg, false),
                      ZipListToStream({{QStringLiteral("cell.hgt"), citwriter::HgtSamples(1201, sample)}}));
  }

  QTemporaryDir FTemp;
};
