// SRTM cell archives (3" and 1"), as the terrain look-ups read them.
#include <QDir>
#include <QFile>

#include "fuzz_support.h"
#include "mapdata/srtm_data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  static const QString dir = QDir::tempPath() + QStringLiteral("/volantis-hgt-fuzz-%1").arg(QCoreApplication::applicationPid());
  QDir().mkpath(dir);
  for (const QString& name : {QStringLiteral("/N46E014.hgt.zip"), QStringLiteral("/N46E014.zip")}) {
    QFile f(dir + name);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  TSRTMData srtm(dir);
  const double lon = 14.37 * M_PI / 180, lat = 46.81 * M_PI / 180;
  srtm.GetAltAt(lon, lat);
  srtm.GetAltAt1Arc(lon, lat);
  srtm.GetAltAt(14 * M_PI / 180, 47 * M_PI / 180);
  return 0;
}
