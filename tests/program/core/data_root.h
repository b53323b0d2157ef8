// A private data folder for one test: the paths point into a temporary
// folder (with its logs folder) while the object lives.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/app_paths.h"

class TTestDataRoot {
 public:
  explicit TTestDataRoot(bool withLogs = true) {
    SetDataRootOverride(FDir.path() + QStringLiteral("/data"));
    QDir().mkpath(GetDataDir());
    if (withLogs) QDir().mkpath(GetLogsDir());
  }
  ~TTestDataRoot() {
    SetDataRootOverride(QString());
    SetProgramDirOverride(QString());
  }
  TTestDataRoot(const TTestDataRoot&) = delete;
  TTestDataRoot& operator=(const TTestDataRoot&) = delete;

  // A folder beside the data folder.
  QString Sibling(const QString& name) const {
    const QString path = FDir.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
  }
  static QByteArray ReadLog(const QString& name) {
    QFile f(GetLogsDir() + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private:
  QTemporaryDir FDir;
};

inline void WriteFileBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
