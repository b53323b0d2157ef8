#include "mapviews/drive_transfer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStorageInfo>

#include "core/image_utils.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "planning/task.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TWpTaskWin", text); }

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

QString MakeTransferFileName(const QDateTime& time, int random) {
  const QDate d = time.date();
  const QTime t = time.time();
  return QString::asprintf("%.4d%.2d%.2d_%.2d%.2d%.2d_%.5d.xml", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                           t.second(), std::clamp(random, 0, 99999));
}

QString DriveCaption(const TDrive& drive) { return QStringLiteral("%1 (%2)").arg(drive.Root, drive.Label.toUpper()); }

QString CopyTaskToDrive(const TTask& task, const QString& root) {
  const QString name = MakeTransferFileName(QDateTime::currentDateTime(),
                                            static_cast<int>(QRandomGenerator::global()->bounded(100000)));
  const QString folder = QDir::cleanPath(root + QStringLiteral("/Transfer"));
  const QString path = folder + QLatin1Char('/') + QFileInfo(name).completeBaseName() + QStringLiteral(".zip");
  bool ok = false;
  try {
    QBuffer document;
    document.open(QIODevice::ReadWrite);
    if (task.SaveToTransferXML(document)) {
      const QByteArray zip = ZipListToStream({{QStringLiteral("ResidentFlash/Settings/") + name, document.data()}});
      if (QDir().mkpath(folder)) {
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.write(zip) == zip.size() && CommitWhole(file);
      }
    }
  } catch (...) {
    ok = false;
  }
  ok = ok && QFileInfo::exists(path);
  if (ok)
    PromptTell(TPromptKind::Information, Tr("Task copied successfully."));
  else
    PromptTell(TPromptKind::Error, Tr("Error accessing %1.").arg(QDir::toNativeSeparators(path)));
  return ok ? path : QString();
}
