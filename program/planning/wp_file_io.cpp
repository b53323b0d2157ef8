#include "planning/wp_file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <numbers>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/save_file.h"

namespace {
QString Tr(const char* text) { return QCoreApplication::translate("WpContainer", text); }
}  // namespace

QByteArray ReadWpFileBytes(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(Tr("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EAppError(Tr("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
  return bytes;
}

QStringList ReadWpFileAnsiLines(const QString& fileName) {
  return SplitTextLines(DecodeWindows1252(ReadWpFileBytes(fileName)));
}

void WriteWpFileBytes(const QString& fileName, const QByteArray& bytes) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file))
    throw EAppError(Tr("Cannot write file \"%1\": %2").arg(fileName, file.errorString()));
}

void WriteWpFileAnsiLines(const QString& fileName, const QStringList& lines) {
  QString text;
  for (const QString& l : lines) text += l + QLatin1String("\r\n");
  WriteWpFileBytes(fileName, EncodeWindows1252(text));
}

TDegParts SplitDegrees(double rad, int64_t perDegree) noexcept {
  TDegParts p;
  p.negative = rad < 0;
  const double units = std::nearbyint(std::fabs(rad) * 180 / std::numbers::pi * static_cast<double>(perDegree));
  const int64_t v = std::isfinite(units) && units < 9e15 ? static_cast<int64_t>(units) : 0;
  p.deg = v / perDegree;
  p.rest = v % perDegree;
  return p;
}

QString FindFileAnyCase(const QString& folder, const QString& name) {
  const QDir dir(folder);
  const QString exact = dir.filePath(name);
  if (QFileInfo::exists(exact)) return exact;
  for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  return QString();
}
