#include "planning/pics_dir.h"

#include <QStandardPaths>

namespace {

QString& Override() {
  static QString dir;
  return dir;
}

}  // namespace

QString PicsDir() {
  if (!Override().isEmpty()) return Override();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Pics");
}

void SetPicsDirOverride(const QString& dir) {
  QString d = dir;
  while (d.size() > 1 && d.endsWith(QLatin1Char('/'))) d.chop(1);
  Override() = d;
}
