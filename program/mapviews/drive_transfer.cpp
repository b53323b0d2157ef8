/*
 * Copies a task onto a removable drive. The task's transfer document is written to memory and
 * zipped as one entry under "ResidentFlash/Settings/", and the archive is saved through QSaveFile
 * into the drive's "Transfer" folder. The entry's name comes from the current time and a random
 * number, so repeated copies do not collide.
 */
#include "mapviews/drive_transfer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "core/image_utils.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "planning/task.h"

namespace {

// Uses the "TWpTaskWin" translation context, so these messages share that window's translations.
QString Tr(const char* text) { return QCoreApplication::translate("TWpTaskWin", text); }

}  // namespace

// The random number is clamped to 0..99999 and padded to five digits: 7 becomes "00007" and −5
// becomes "00000".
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
  // The archive takes the entry's name with its ".xml" replaced by ".zip".
  const QString path = folder + QLatin1Char('/') + QFileInfo(name).completeBaseName() + QStringLiteral(".zip");
  bool ok = false;
  try {
    QBuffer document;
    document.open(QIODevice::ReadWrite);
    if (task.SaveToTransferXML(document)) {
      const QByteArray zip = ZipListToStream({{QStringLiteral("ResidentFlash/Settings/") + name, document.data()}});
      if (QDir().mkpath(folder)) {
        QSaveFile file(path);
        // Success requires the open, the write of every byte, and the commit of the save file.
        ok = file.open(QIODevice::WriteOnly) && file.write(zip) == zip.size() && CommitWhole(file);
      }
    }
  } catch (...) {
    ok = false;
  }
  // The file must also exist afterwards before success is reported.
  ok = ok && QFileInfo::exists(path);
  if (ok)
    PromptTell(TPromptKind::Information, Tr("Task copied successfully."));
  else
    PromptTell(TPromptKind::Error, Tr("Error accessing %1.").arg(QDir::toNativeSeparators(path)));
  return ok ? path : QString();
}
