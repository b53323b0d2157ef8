// The zipped waypoint file (.qzpx): a pictures archive followed by a points
// archive holding "points.qzp". Zip tools that read from the end see only
// the points archive.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include "core/ansi_text.h"
#include "core/save_file.h"
#include "core/app_error.h"
#include "core/image_utils.h"
#include "planning/pics_dir.h"
#include "planning/wp_container.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("WpContainer", text); }

[[noreturn]] void Damaged(const QString& detail) {
  throw EAppError(Tr("The zip archive is damaged (%1).").arg(detail));
}

// Where the pictures archive ends; a file without one is damaged.
qsizetype PicturesArchiveEnd(const QByteArray& bytes) {
  const qsizetype end = FirstArchiveEnd(bytes);
  if (end < 0) Damaged(Tr("no end record"));
  return end;
}

// The file of a picture name inside the pictures folder; empty for a name
// that would leave it.
QString PicturePath(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (n.isEmpty() || QDir::isAbsolutePath(n)) return {};
  n = QDir::cleanPath(n);
  if (n == QLatin1String("..") || n.startsWith(QLatin1String("../")) || n == QLatin1String(".")) return {};
  return PicsDir() + QLatin1Char('/') + n;
}

// The last part of an archive entry name, or empty when it is no plain file
// name with an extension.
QString PlainEntryName(const QString& entryName) {
  QString n = entryName;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  n = n.section(QLatin1Char('/'), -1);
  if (n == QLatin1String(".") || n == QLatin1String("..") || !n.contains(QLatin1Char('.'))) return {};
  for (QChar c : n)
    if (c.unicode() < 0x20 || c == u':') return {};
  return n;
}

bool SamePicture(const QString& path, const QByteArray& data) {
  QFile file(path);
  if (file.size() != data.size() || !file.open(QIODevice::ReadOnly)) return false;
  QCryptographicHash md5(QCryptographicHash::Md5);
  if (!md5.addData(&file)) return false;
  return md5.result() == QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

void WriteBytes(const QString& fileName, const QByteArray& bytes) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file))
    throw EAppError(Tr("Cannot write file \"%1\": %2").arg(fileName, file.errorString()));
}

}  // namespace

void TWpContainer::SaveQzpx(const QString& fileName) {
  // The pictures of every waypoint the text will hold.
  const bool all = SelectedCount() == 0;
  TZipEntryList pictures;
  QStringList used;
  QHash<TWp*, QString> previous;
  for (const auto& wp : FItems) {
    if (!(wp->Selected || all)) continue;
    previous.insert(wp.get(), wp->ExportedPics);
    QStringList names;
    for (const QString& name : wp->Pics.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString path = PicturePath(name);
      if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QByteArray data = file.readAll();
      const QString archiveName = MakePictureName(name, used);
      pictures.push_back({QStringLiteral("Pics/") + archiveName, data});
      names << archiveName;
    }
    wp->ExportedPics = names.join(QLatin1Char(';'));
  }
  QByteArray bytes;
  QStringList lines;
  try {
    bytes = ZipListToStream(pictures);
    const QString text = SaveToStrings(lines, QString(), false, false);
    bytes += ZipListToStream({{QStringLiteral("points.qzp"), text.toUtf8()}});
  } catch (...) {
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) it.key()->ExportedPics = it.value();
    throw;
  }
  // The archive names belong to this archive only: the user's own files keep
  // naming the pictures as they are.
  for (auto it = previous.cbegin(); it != previous.cend(); ++it) it.key()->ExportedPics = it.value();
  WriteBytes(fileName, bytes);
}

void TWpContainer::LoadQzpx(const QString& fileName, TDuplicateMode& mode) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(Tr("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  const QByteArray bytes = file.readAll();
  file.close();
  try {
    LoadQzpxData(bytes, mode);
  } catch (const EAppError& e) {
    // The archive's own complaint does not say which file the user opened.
    throw EAppError(Tr("Cannot open file \"%1\": %2").arg(fileName, e.Message()));
  }
}

void TWpContainer::LoadQzpxData(const QByteArray& bytes, TDuplicateMode& mode) {
  const qsizetype split = PicturesArchiveEnd(bytes);
  TZipEntryList pictures = UnzipStreamToList(bytes.left(split));
  QByteArray text;
  const QByteArray rest = bytes.mid(split);
  if (!rest.isEmpty()) {
    const TZipEntryList points = UnzipStreamToList(rest);
    if (!points.empty()) text = points.front().Data;
  } else {
    // A single archive: its own "points.qzp", when it has one.
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
      if (it->Name == QLatin1String("points.qzp")) {
        text = it->Data;
        pictures.erase(it);
        break;
      }
    }
  }

  const QString dir = PicsDir();
  if (!QDir().mkpath(dir)) throw EAppError(Tr("Cannot create folder \"%1\".").arg(dir));
  TPictureRenames renames;
  for (const TZipEntry& e : pictures) {
    const QString plain = PlainEntryName(e.Name);
    if (plain.isEmpty()) continue;
    QString name = plain;
    if (QFileInfo::exists(dir + QLatin1Char('/') + name)) {
      if (SamePicture(dir + QLatin1Char('/') + name, e.Data)) continue;
      name = QStringLiteral("Copy of ") + plain;
      renames.insert(plain, name);
    }
    const QString target = dir + QLatin1Char('/') + name;
    if (!QFileInfo::exists(target)) WriteBytes(target, e.Data);
  }
  QString content = QString::fromUtf8(text);
  if (content.startsWith(QChar(0xFEFF))) content.remove(0, 1);
  LoadLines(SplitTextLines(content), mode, &renames);
}
