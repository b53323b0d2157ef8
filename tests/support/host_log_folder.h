// A private log folder for one program-side test: the cloud library's log
// points at it, through the export, while the object lives.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cloud/cloud.h"

class THostLogFolder {
 public:
  THostLogFolder() { Host_CAppLog_SetLogFolder((FDir.path() + QLatin1Char('/')).toUtf8().constData()); }
  ~THostLogFolder() { Host_CAppLog_SetLogFolder(""); }
  THostLogFolder(const THostLogFolder &) = delete;
  THostLogFolder &operator=(const THostLogFolder &) = delete;

  // The whole of one log file; empty when it does not exist.
  QByteArray Read(const char *name) const {
    QFile file(QDir(FDir.path()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  QTemporaryDir FDir;
};
