// A flight computer's profile file from a removable drive: any bytes are
// read as XML and the airspace and waypoint entries pointed at new files.
// Never crashes; a document it cannot use stays as it was.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "devices/handheld_upload.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  static QTemporaryDir dir;
  static const bool made = QDir(dir.path()).mkpath(QStringLiteral("Settings"));
  if (!made) return 0;
  const QString path = dir.filePath(QStringLiteral("Settings/p.xml"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  UpdateBriskoProfiles(dir.path(), {QStringLiteral("p.xml")}, QStringLiteral("b"), QStringLiteral(".qzb"));
  UpdateBriskoProfiles(dir.path(), {QStringLiteral("p.xml")}, QStringLiteral("b"), QStringLiteral(".qzp"));
  return 0;
}
