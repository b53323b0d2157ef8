// The world overview's continent bitmaps, read and looked up as a segment.
#include <QDir>
#include <QFile>

#include "fuzz_support.h"
#include "mapdata/vm2_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  if (ReadBmp8(fuzz::Bytes(data, size), w, h, pixels) && pixels.size() != static_cast<size_t>(w) * h) __builtin_trap();
  // As the first segment of a world whose grid answers a look-up.
  static const QString dir = QDir::tempPath() + QStringLiteral("/volantis-cim-fuzz-%1/").arg(QCoreApplication::applicationPid());
  QDir().mkpath(dir);
  QFile f(dir + QStringLiteral("EuroAfrica.cim"));
  if (!f.open(QIODevice::WriteOnly)) return 0;
  f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  f.close();
  TVM2World world(nullptr, dir, QString(), nullptr, false);
  world.GetAltAt(true, 10 * M_PI / 180, 45 * M_PI / 180);
  return 0;
}
