#include "competition/ridgepost_files.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/image_utils.h"
#include "core/log_writer.h"
#include "core/save_file.h"
#include "core/scrambler.h"

namespace {

const QString kLog = QStringLiteral("rp2.log");

// The last part of a name from outside, "/" or "\" separated; empty when
// that part is no plain file name.
QString PlainPart(const QString& name) {
  QString leaf = name;
  const qsizetype cut = std::max(leaf.lastIndexOf(u'/'), leaf.lastIndexOf(u'\\'));
  if (cut >= 0) leaf = leaf.mid(cut + 1);
  return IsPlainFileName(leaf) ? leaf : QString();
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file)) {
    LogValues(kLog, QStringLiteral("Flight not saved"), {QStringLiteral("path=") + path, file.errorString()});
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace

QByteArray ReadFlightListCache(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray line = file.readAll();
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return DecryptStr(line, TScramblerKeyUse::FlightListCache);
}

bool WriteFlightListCache(const QString& path, const QByteArray& reply) {
  return WriteWhole(path, EncryptStr(reply, TScramblerKeyUse::FlightListCache) + "\r\n");
}

bool SaveFetchedFlight(const QString& folder, const QString& serviceName, const QByteArray& content) {
  const QString name = PlainPart(serviceName);
  if (name.isEmpty()) {
    LogValues(kLog, QStringLiteral("Flight name refused"), {serviceName});
    return false;
  }
  if (!name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    return WriteWhole(JoinPlainFileName(folder, name), content);
  bool any = false;
  try {
    for (const TZipEntry& entry : UnzipStreamToList(content)) {
      if (entry.Name.endsWith(u'/')) continue;
      const QString leaf = PlainPart(entry.Name);
      if (leaf.isEmpty()) {
        LogValues(kLog, QStringLiteral("Flight name refused"), {entry.Name});
        continue;
      }
      any = WriteWhole(JoinPlainFileName(folder, leaf), entry.Data) || any;
    }
  } catch (const EAppError& e) {
    LogValues(kLog, QStringLiteral("Flight archive unreadable"), {name, e.Message()});
  }
  return any;
}

