/*
 * Resolves the pictures folder, allowing a process-wide override, and checks a user-given picture
 * name against a folder before it is opened.
 */
#include "planning/pics_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

// A function-local static, so the override exists on first use; empty means no override.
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

QString PictureToOpen(const QString& name, const QString& folder) {
  QString n = name.trimmed();
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (n.isEmpty() || folder.isEmpty() || n.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return {};
  static const QStringList kPictures{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                     QStringLiteral("bmp"), QStringLiteral("gif")};
  const QFileInfo file(QDir::isAbsolutePath(n) ? n : QDir(folder).filePath(n));
  const QString base = QFileInfo(folder).canonicalFilePath();
  const QString path = file.canonicalFilePath();  // empty when missing; links resolved
  // Canonical paths resolve links, so a link inside the folder that points outside fails this
  // prefix test; the appended "/" stops a sibling such as "Pics2" from matching "Pics".
  if (base.isEmpty() || path.isEmpty() || !path.startsWith(base + QLatin1Char('/'))) return {};
  if (!QFileInfo(path).isFile() || !kPictures.contains(QFileInfo(path).suffix().toLower())) return {};
  return path;
}
