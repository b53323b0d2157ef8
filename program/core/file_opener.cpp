#include "core/file_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <charconv>
#include <cstring>

#include "core/ansi_text.h"
#include "core/binary_record.h"
#include "core/save_file.h"
#include "core/file_types.h"
#include "core/prompt.h"

namespace {

QString Ext(const QString& path) { return QFileInfo(path).suffix().toLower(); }

QString FixedText(double value, int decimals) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return QString::fromLatin1(buf, res.ptr - buf);
}

QString CanonicalName(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

}  // namespace

QStringList SplitOpenList(const QString& text) {
  return text.split(kOpenListSeparator, Qt::SkipEmptyParts);
}

QString JoinOpenList(const QStringList& names) {
  QString text;
  for (const QString& name : names) text += name + kOpenListSeparator;
  return text;
}

// The opener's names for the kinds; the tables live with the file types.
int WpFileKind(const QString& path) { return GetWpFileType(path); }
bool IsAirspaceFileName(const QString& path) { return IsAirspaceFile(path); }
bool IsCitFileName(const QString& path) { return IsCitFile(path); }
bool IsRasterMapFileName(const QString& path) { return IsRasterMapFile(path); }
bool IsMulFileName(const QString& path) { return IsMulFile(path); }
bool IsContestContainerFileName(const QString& path) { return IsContestContainerFile(path); }

void TFileOpener::NotYetOpenable(const QString& path) {
  PromptTell(TPromptKind::Information,
             QCoreApplication::translate("TFileOpener", "Not yet openable: %1").arg(QFileInfo(path).fileName()));
}

bool TFileOpener::OpenFiles(const QString& list, bool addToRecent) {
  QStringList names = SplitOpenList(list);
  for (QString& name : names) name = QFileInfo(name).absoluteFilePath();

  TOpenSummary summary;
  bool result = false;
  for (const QString& name : names) {
    if (Ext(name) == QLatin1String("tlb")) {
      ConvertTlbFile(name);
      continue;
    }
    if (!QFileInfo::exists(name)) {
      PromptTell(TPromptKind::Error,
                 QCoreApplication::translate("TFileOpener", "Open error: %1").arg(QFileInfo(name).fileName()));
      continue;
    }
    const int flightKind = FlightFileKind(name);
    const int wpKind = WpFileKind(name);
    if (flightKind != 0 || wpKind != 0) {
      if (wpKind != 0) {
        const TOpenResult r = FTargets.OpenWaypointFile(name, wpKind);
        if (r == TOpenResult::NotYetOpenable) NotYetOpenable(name);
        if (r == TOpenResult::Opened) {
          summary.waypointFilesOpened = true;
          if (addToRecent) FTargets.AddRecentFile(name);
        }
      }
      if (flightKind != 0) {
        const TOpenResult r = FTargets.OpenFlight(name);
        if (r == TOpenResult::NotYetOpenable) NotYetOpenable(name);
        if (r == TOpenResult::Opened) {
          if (addToRecent) FTargets.AddRecentFile(name);
          summary.flightsOpened = true;
          result = true;
        }
        FTargets.TrackFileEvent(names.size() < 2 ? QStringLiteral("open_single_flight")
                                                 : QStringLiteral("open_multiple_flights"));
      }
      continue;
    }
    if (IsAirspaceFileName(name)) {
      const TOpenResult r = FTargets.AddAirspaceFile(name);
      if (r == TOpenResult::NotYetOpenable) NotYetOpenable(name);
      summary.airspaceAdded |= r == TOpenResult::Opened;
    } else if (IsCitFileName(name)) {
      const TOpenResult r = FTargets.AddVectorMap(name);
      if (r == TOpenResult::NotYetOpenable) NotYetOpenable(name);
      summary.vectorMapsAdded |= r == TOpenResult::Opened;
    } else if (IsRasterMapFileName(name)) {
      const TOpenResult r = FTargets.AddRasterMap(name);
      if (r == TOpenResult::NotYetOpenable) NotYetOpenable(name);
      summary.rasterMapsAdded |= r == TOpenResult::Opened;
    } else if (IsMulFileName(name)) {
      result = OpenMulFile(name, addToRecent);
    } else if (IsContestContainerFileName(name)) {
      const TOpenResult r = FTargets.OpenCompetition(name);
      if (r == TOpenResult::NotYetOpenable) NotYetOpenable(name);
      if (r == TOpenResult::Opened && addToRecent) FTargets.AddRecentFile(name);
      FTargets.TrackFileEvent(QStringLiteral("open_competition"));
    }
    // Anything else is not ours to open: skipped without a word.
  }
  FTargets.FinishOpening(summary);
  return result;
}

bool TFileOpener::OpenMulFile(const QString& path, bool addToRecent) {
  // Lists that name each other would open each other for ever: a list that
  // is being opened already is not opened again.
  const QString canonical = CanonicalName(path);
  if (FListsOpening.contains(canonical)) return false;
  FListsOpening.append(canonical);
  bool result = false;
  try {
    result = OpenFiles(JoinOpenList(ReadMulFileList(path)), false);
  } catch (...) {
    FListsOpening.removeAll(canonical);
    throw;
  }
  FListsOpening.removeAll(canonical);
  if (addToRecent) FTargets.AddRecentFile(path);
  return result;
}

QStringList ReadMulFileList(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  const QFileInfo self(path);
  const QDir folder = self.absoluteDir();
  const QString selfCanonical = CanonicalName(path);
  QStringList names;
  for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
    const QString item = line->trimmed();
    if (item.isEmpty()) continue;
    if (item.compare(path, Qt::CaseInsensitive) == 0 || item.compare(self.fileName(), Qt::CaseInsensitive) == 0)
      continue;
    const QString full = QFileInfo(folder, item).absoluteFilePath();
    if (!QFileInfo::exists(full) || CanonicalName(full) == selfCanonical) continue;
    names.append(full);
  }
  return names;
}

QString ConvertTlbFile(const QString& path) {
  QFile input(path);
  if (!input.open(QIODevice::ReadOnly)) return {};
  constexpr qint64 kRecordSize = 44;
  QString text;
  for (;;) {
    const QByteArray record = input.read(kRecordSize);
    if (record.size() < kRecordSize) break;
    const TRecordReader r(record);
    const QByteArrayView field = r.Slice(0, 34);
    const qsizetype zero = field.indexOf('\0');
    const float lat = r.Get<float>(34), lon = r.Get<float>(38);
    const uint16_t status = r.Get<uint16_t>(42);
    const QString name = DecodeWindows1252(zero < 0 ? field : field.first(zero));
    text += QStringLiteral("Name: ") + name + QStringLiteral("; Lat:") + FixedText(lat, 9) +
            QStringLiteral("; Lon:") + FixedText(lon, 9) + QStringLiteral("; Status:") + QString::number(status) +
            QLatin1Char('\n');
  }
  const QFileInfo info(path);
  const QString outName = info.dir().filePath(info.completeBaseName() + QStringLiteral(".txt"));
  QSaveFile output(outName);
  if (!output.open(QIODevice::WriteOnly)) return {};
  output.write(text.toUtf8());
  return CommitWhole(output) ? outName : QString();
}
