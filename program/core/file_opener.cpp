#include "core/file_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <array>
#include <charconv>
#include <cstring>

#include "core/prompt.h"

namespace {

QString Ext(const QString& path) { return QFileInfo(path).suffix().toLower(); }

bool ExtIn(const QString& path, std::initializer_list<const char*> exts) {
  const QString ext = Ext(path);
  for (const char* e : exts)
    if (ext == QLatin1String(e)) return true;
  return false;
}

// Case-insensitive search of an 8-bit text in a file.
bool FileContains(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.readAll().toLower().contains(text.toLower());
}

qint64 FileSize(const QString& path) {
  const QFileInfo info(path);
  return info.exists() ? info.size() : -1;
}

// Windows-1252 bytes 0x80-0x9F; the rest is Latin-1.
QString DecodeAnsi(const char* bytes, size_t count) {
  static constexpr std::array<char16_t, 32> kHigh = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString text;
  text.reserve(static_cast<qsizetype>(count));
  for (size_t i = 0; i < count; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    text.append(b >= 0x80 && b < 0xA0 ? QChar(kHigh[b - 0x80]) : QChar(b));
  }
  return text;
}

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

int FlightFileKind(const QString& path) {
  const QString ext = Ext(path);
  if (ext == QLatin1String("igc") || ext == QLatin1String("gac")) return 1;
  if (ext == QLatin1String("trk")) return 6;
  if (ExtIn(path, {"fil", "lxn", "sdi"})) return 2;
  if (ext == QLatin1String("lo4")) return FileSize(path) == 98304 ? 3 : 0;
  if (ext == QLatin1String("log")) {
    const qint64 size = FileSize(path);
    if (size == 73836) return 4;
    return size == 74136 || size == 74236 ? 5 : 0;
  }
  if (ext == QLatin1String("ctc")) return 8;
  if (ext == QLatin1String("igcx")) return 12;
  if (ext == QLatin1String("gpx")) return FileContains(path, "trk") ? 11 : 0;
  return 0;
}

int WpFileKind(const QString& path) {
  const QString ext = Ext(path);
  const qint64 size = FileSize(path);
  if (ext == QLatin1String("da4")) return size == 25500 ? 2 : 0;
  if (ext == QLatin1String("qzp")) return 1;
  if (ext == QLatin1String("qzpx")) return 15;
  if (ext == QLatin1String("json")) return 17;
  if (ext == QLatin1String("att")) return size == 12300 ? 4 : size == 12400 ? 5 : size == 12000 ? 3 : 0;
  if (ext == QLatin1String("wpz")) return 7;
  if (ext == QLatin1String("dat"))
    return QFileInfo::exists(QFileInfo(path).dir().filePath(QStringLiteral("winpilot.tsk"))) ? 13 : 6;
  static constexpr std::array<std::pair<const char*, int>, 5> kPlain = {
      {{"dbt", 8}, {"ndb", 9}, {"cdb", 10}, {"wht", 11}, {"grw", 12}}};
  for (const auto& [e, kind] : kPlain)
    if (ext == QLatin1String(e)) return kind;
  if (ext == QLatin1String("gpx")) return FileContains(path, "rte") || FileContains(path, "wpt") ? 14 : 0;
  return 0;
}

bool IsAirspaceFileName(const QString& path) {
  return ExtIn(path, {"car", "ver", "txt", "air", "sua", "hns", "qzb"});
}
bool IsCitFileName(const QString& path) { return ExtIn(path, {"cit"}); }
bool IsRasterMapFileName(const QString& path) {
  return ExtIn(path, {"qmp", "cmr", "bmp", "jpg", "jpeg", "mds"});
}
bool IsMulFileName(const QString& path) { return ExtIn(path, {"mul"}); }
bool IsContestContainerFileName(const QString& path) { return ExtIn(path, {"qzcx"}); }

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
    const char* bytes = record.constData();
    const size_t nameLen = strnlen(bytes, 34);
    float lat = 0;
    float lon = 0;
    uint16_t status = 0;
    // The file is little-endian, as is every machine this runs on.
    std::memcpy(&lat, bytes + 34, 4);
    std::memcpy(&lon, bytes + 38, 4);
    std::memcpy(&status, bytes + 42, 2);
    text += QStringLiteral("Name: ") + DecodeAnsi(bytes, nameLen) + QStringLiteral("; Lat:") + FixedText(lat, 9) +
            QStringLiteral("; Lon:") + FixedText(lon, 9) + QStringLiteral("; Status:") + QString::number(status) +
            QLatin1Char('\n');
  }
  const QFileInfo info(path);
  const QString outName = info.dir().filePath(info.completeBaseName() + QStringLiteral(".txt"));
  QSaveFile output(outName);
  if (!output.open(QIODevice::WriteOnly)) return {};
  output.write(text.toUtf8());
  return output.commit() ? outName : QString();
}
