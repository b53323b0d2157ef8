#include "core/removable_drives.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

IDriveProvider*& CurrentProvider() {
  static TSystemDriveProvider system;
  static IDriveProvider* current = &system;
  return current;
}

// The sysfs "removable" flag of a block device ("/dev/sdb1"); a partition
// takes its disk's flag.
bool RemovableDevice(const QByteArray& device) {
  const QString name = QFileInfo(QString::fromLocal8Bit(device)).fileName();
  if (name.isEmpty() || !device.startsWith("/dev/")) return false;
  QString dir = QStringLiteral("/sys/class/block/") + name;
  if (QFileInfo::exists(dir + QStringLiteral("/partition"))) dir = QFileInfo(dir).canonicalFilePath() + QStringLiteral("/..");
  QFile flag(dir + QStringLiteral("/removable"));
  if (!flag.open(QIODevice::ReadOnly)) return false;
  return flag.readAll().trimmed() == "1";
}

}  // namespace

std::vector<TDrive> TSystemDriveProvider::RemovableDrives() const {
  std::vector<TDrive> drives;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady() && RemovableDevice(volume.device()))
      drives.push_back({volume.rootPath(), volume.name().toUpper()});
  return drives;
}

IDriveProvider& DriveProvider() { return *CurrentProvider(); }

IDriveProvider* SetDriveProvider(IDriveProvider* provider) {
  IDriveProvider* previous = CurrentProvider();
  CurrentProvider() = provider;
  return previous;
}
