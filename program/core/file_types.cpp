#include "core/file_types.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/rounding.h"

namespace {

QString Ext(const QString& path) { return QLatin1Char('.') + QFileInfo(path).suffix().toLower(); }

bool ExtIn(const QString& path, std::initializer_list<const char*> exts) {
  const QString e = Ext(path);
  return std::any_of(exts.begin(), exts.end(), [&](const char* x) { return e == QLatin1String(x); });
}

bool Contains(const QString& path, const char* text) {
  try {
    return FindInFile(path, QByteArray(text), false) >= 0;
  } catch (const EAppError&) {
    return false;  // the kind tests never raise
  }
}

struct TWpExt {
  int code;
  const char* ext;
};
// Detection order; size and content conditions are checked in GetWpFileType.
constexpr TWpExt kWpOrder[] = {{wfkDa4, ".da4"}, {wfkQzp, ".qzp"}, {wfkQzpx, ".qzpx"}, {wfkJson, ".json"},
                               {wfkAtt12300, ".att"}, {wfkAtt12400, ".att"}, {wfkAtt12000, ".att"},
                               {wfkWpz, ".wpz"}, {wfkDat, ".dat"}, {wfkDbt, ".dbt"}, {wfkNdb, ".ndb"},
                               {wfkCdb, ".cdb"}, {wfkWht, ".wht"}, {wfkGrw, ".grw"}, {wfkGpx, ".gpx"}};

const char* WpExtOf(int code) {
  switch (code) {
    case wfkQzp: case wfkQzpWrite: return ".qzp";
    case wfkAtt12000: case wfkAtt12300: case wfkAtt12400: return ".att";
    case wfkDat: case wfkDatTsk: return ".dat";
    default:
      for (const TWpExt& w : kWpOrder)
        if (w.code == code) return w.ext;
      return nullptr;
  }
}

}  // namespace

int64_t FileSizeByName(const QString& path) {
  const QFileInfo fi(path);
  return fi.exists() ? fi.size() : -1;
}

int GetWpFileType(const QString& path) {
  const QString e = Ext(path);
  const int64_t size = std::max<int64_t>(FileSizeByName(path), 0);
  for (const TWpExt& w : kWpOrder) {
    if (e != QLatin1String(w.ext)) continue;
    switch (w.code) {
      case wfkDa4: return size == 25500 ? wfkDa4 : wfkNone;
      case wfkAtt12300:
      case wfkAtt12400:
      case wfkAtt12000:
        return size == 12000 ? wfkAtt12000 : size == 12300 ? wfkAtt12300 : size == 12400 ? wfkAtt12400 : wfkNone;
      case wfkDat: {
        // The task file beside it, in whatever letter case the device wrote it.
        const QDir dir = QFileInfo(path).dir();
        const QStringList tasks = dir.entryList({QStringLiteral("winpilot.tsk")}, QDir::Files | QDir::Hidden);
        return tasks.isEmpty() ? wfkDat : wfkDatTsk;
      }
      case wfkGpx: return Contains(path, "rte") || Contains(path, "wpt") ? wfkGpx : wfkNone;
      default: return w.code;
    }
  }
  return wfkNone;
}

QString ChangeWpFileExt(const QString& path, int code) {
  const char* ext = WpExtOf(code);
  if (!ext) return path;
  const QFileInfo fi(path);
  const QString suffix = fi.suffix();
  const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
  return base + QLatin1String(ext);
}

int WpFileTypeToIndex(int code) noexcept {
  if (code < wfkNone || code > wfkJson) return 0;
  return code == wfkDat ? wfkWpz : code == wfkWpz ? wfkDat : code;
}

int GetFlightFileType(const QString& path, int def, const TConverterAvailability& converters) {
  const int64_t size = std::max<int64_t>(FileSizeByName(path), 0);
  if (ExtIn(path, {".igc", ".gac"})) return ffkIgc;
  if (ExtIn(path, {".trk"})) return ffkTrk;
  if (ExtIn(path, {".fil", ".lxn", ".sdi"})) return ffkFil;
  if (ExtIn(path, {".lo4"}) && size == 98304) return ffkLo4;
  if (ExtIn(path, {".log"})) {
    if (size == 73836) return ffkLog73836;
    if (size == 74136 || size == 74236) return ffkLog74136;
  }
  if (ExtIn(path, {".cai"}) && converters.Cai) return ffkCai;
  if (ExtIn(path, {".zan"}) && converters.Zander) return ffkZan;
  if (ExtIn(path, {".ctc"})) return ffkCtc;
  if (ExtIn(path, {".igcx"})) return ffkIgcx;
  if (ExtIn(path, {".gpx"}) && Contains(path, "trk")) return ffkGpx;
  return def;
}

namespace {

QString& ConverterDirOverride() {
  static QString dir;
  return dir;
}

bool IsProgram(const QString& path) {
  const QFileInfo fi(path);
  return fi.isFile() && fi.isExecutable();
}

QString ConverterPath(const char* name) { return QDir(ConverterDir()).filePath(QLatin1String(name)); }

}  // namespace

QString ConverterDir() { return ConverterDirOverride().isEmpty() ? GetConDllDir() : ConverterDirOverride(); }
void SetConverterDirOverride(const QString& dir) { ConverterDirOverride() = dir; }
bool IsCaiConverterAvailable() { return IsProgram(ConverterPath(CaiConverterName)); }
bool IsZanderConverterAvailable() { return IsProgram(ConverterPath(ZanderConverterName)); }
TConverterAvailability AvailableConverters() { return {IsCaiConverterAvailable(), IsZanderConverterAvailable()}; }

int FlightFileKind(const QString& path, int def) { return GetFlightFileType(path, def, AvailableConverters()); }

int64_t FindInFile(const QString& path, const QByteArray& text, bool caseSensitive) {
  if (path.isEmpty() || text.isEmpty()) return -1;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EAppError(QCoreApplication::translate("FileTypes", "Cannot open file \"%1\". %2").arg(path, f.errorString()));
  constexpr qint64 kBlock = 32768;
  const QByteArray needle = caseSensitive ? text : text.toUpper();
  qint64 pos = 0;
  for (;;) {
    if (!f.seek(pos)) return -1;
    QByteArray block = f.read(kBlock);
    if (block.isEmpty()) return -1;
    if (!caseSensitive) block = block.toUpper();
    // Each block is searched piece by piece between zero bytes, as text.
    qsizetype start = 0;
    while (start < block.size()) {
      qsizetype end = block.indexOf('\0', start);
      if (end < 0) end = block.size();
      const qsizetype hit = QByteArrayView(block).sliced(start, end - start).indexOf(needle);
      if (hit >= 0) return pos + start + hit;
      start = end + 1;
    }
    if (block.size() < kBlock) return -1;
    // Overlap so that an occurrence across the boundary is found.
    pos += std::max<qint64>(block.size() - needle.size(), 1);
  }
}

bool IsAirspaceFile(const QString& p) { return ExtIn(p, {".car", ".ver", ".txt", ".air", ".sua", ".hns", ".qzb"}); }
bool IsRasterMapFile(const QString& p) { return ExtIn(p, {".qmp", ".cmr", ".bmp", ".jpg", ".jpeg", ".mds"}); }
bool IsImageFile(const QString& p) { return ExtIn(p, {".jpg", ".jpeg", ".png", ".bmp"}); }
bool IsCitFile(const QString& p) { return ExtIn(p, {".cit"}); }
bool IsMulFile(const QString& p) { return ExtIn(p, {".mul"}); }
bool IsContestContainerFile(const QString& p) { return ExtIn(p, {".qzcx"}); }

const TFileFilterRow kFileFilterRows[] = {
    // Flights.
    {"IGC Format File", "*.igc"},
    {"LXN,FIL,SDI Binary File", "*.lxn;*.fil;*.sdi"},
    {"L04 LX Binary File", "*.lo4"},
    {"L0G LX Binary File", "*.log"},
    {"TRK Garmin Track File", "*.trk"},
    {"CTC CouTraCi flight file", "*.ctc"},
    {"CAI Cambridge Aero Binary File", "*.cai", TFilterNeed::Cai},
    {"ZAN Zander Binary File", "*.zan", TFilterNeed::Zander},
    {"QZCX Contest File", "*.qzcx"},
    {"MUL Multiple Flights File", "*.mul"},
    // Waypoints and tasks.
    {"QZP Volantis Waypoint File", "*.qzp"},
    {"DA4 LX Waypoint File", "*.da4"},
    {"ATT LX400 Waypoint File", "*.att"},
    {"ATT LX4000 Waypoint File", "*.att"},
    {"ATT LX4000 V6.x Waypoint File", "*.att"},
    {"WPZ Zander Waypoint File", "*.wpz"},
    {"DAT Cambridge Waypoint File", "*.dat"},
    {"DBT VolksLogger Waypoint File", "*.dbt"},
    {"NDB ILEC SN10 Waypoint File", "*.ndb"},
    {"CDB Cenfis Waypoint File", "*.cdb"},
    {"WHT Westerboer Waypoint File", "*.wht"},
    {"GRW Print Technik Waypoint File", "*.grw"},
    {"DAT WinPilot Waypoint File", "*.dat"},
    {"GPX GPS eXchange Format file", "*.gpx"},
    {"QZPX Volantis Extended Waypoint File", "*.qzpx"},
    {"QZP Volantis ANSI Waypoint File", "*.qzp"},
    {"QZPJSON Volantis Waypoint File", "*.json"},
    // Airspace.
    {"TXT OpenAir Airspace Data", "*.txt"},
    {"CAR,QZB Volantis Airspace Data", "*.car;*.qzb"},
    {"VER LX Airspace Data", "*.ver"},
    {"AIR,SUA UK Air Pilot Airspace Data", "*.air;*.sua"},
    // Maps.
    {"CIT Volantis Vector Maps", "*.cit"},
    {"CMR Volantis raster map", "*.cmr"},
    {"MDS Raster map description file", "*.mds"},
    {"QMP IFOS raster map", "*.qmp"},
    {"BMP 24-bit Bitmap", "*.bmp"},
    {"JPEG File Interchange Format", "*.jpg;*.jpeg"},
};
const int kFileFilterRowCount = static_cast<int>(std::size(kFileFilterRows));

// ".igcx" has no entry of its own; ".gac", ".tlb" and ".hns" still open
// through "All files", the command line and drops.
const TFileFilterRow kKnownFilterPatterns[] = {
    {nullptr, "*.da4;*.qzp;*.att;*.dat;*.wpz;*.dbt;*.ndb;*.cdb;*.wht;*.grw;*.gpx;*.qzpx;*.json"},
    {nullptr, "*.qzcx"},
    {nullptr, "*.igc;*.lxn;*.fil;*.sdi;*.lo4;*.log;*.trk;*.mul;*.ctc;*.igcx"},
    {nullptr, "*.cmr;*.mds;*.qmp;*.jpg;*.jpeg;*.bmp"},
    {nullptr, "*.cit"},
    {nullptr, "*.txt;*.car;*.qzb;*.ver;*.air;*.sua"},
    {nullptr, "*.cai", TFilterNeed::Cai},
    {nullptr, "*.zan", TFilterNeed::Zander},
};
const int kKnownFilterPatternCount = static_cast<int>(std::size(kKnownFilterPatterns));

QString FileOpenFilter(const TConverterAvailability& converters) {
  const auto available = [&converters](const TFileFilterRow& row) {
    return row.Needs == TFilterNeed::None || (row.Needs == TFilterNeed::Cai && converters.Cai) ||
           (row.Needs == TFilterNeed::Zander && converters.Zander);
  };
  const auto patterns = [](const TFileFilterRow& row) {
    return QString::fromLatin1(row.Patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  };
  QStringList all, entries;
  for (const TFileFilterRow& row : kKnownFilterPatterns)
    if (available(row)) all << patterns(row);
  for (const TFileFilterRow& row : kFileFilterRows) {
    if (!available(row)) continue;
    if (row.Text)
      entries << QCoreApplication::translate("FileTypes", row.Text) + QStringLiteral(" (") +
                     patterns(row).join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return QCoreApplication::translate("FileTypes", "All known formats") + QStringLiteral(" (") +
         all.join(QLatin1Char(' ')) + QStringLiteral(");;") + entries.join(QStringLiteral(";;")) +
         QStringLiteral(";;") + QCoreApplication::translate("FileTypes", "All files") + QStringLiteral(" (*)");
}

namespace {

// The waypoint rows of the table, in the dialogs' order (WpFileTypeToIndex).
const TFileFilterRow* WpFilterRow(int code) {
  static const TFileFilterRow* const first = [] {
    for (const TFileFilterRow& row : kFileFilterRows)
      if (row.Text && std::strcmp(row.Text, "QZP Volantis Waypoint File") == 0) return &row;
    return static_cast<const TFileFilterRow*>(nullptr);
  }();
  const int index = WpFileTypeToIndex(code);
  return first && index >= wfkQzp ? first + (index - wfkQzp) : nullptr;
}

QString FilterEntry(const TFileFilterRow& row) {
  return QCoreApplication::translate("FileTypes", row.Text) + QStringLiteral(" (") +
         QString::fromLatin1(row.Patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')) +
         QLatin1Char(')');
}

}  // namespace

QString WpFileSaveFilter() {
  QStringList entries;
  for (int index = wfkQzp; index <= wfkJson; ++index) entries << WpFileFilterEntry(WpFileTypeToIndex(index));
  return entries.join(QStringLiteral(";;"));
}

QString WpFileFilterEntry(int code) {
  const TFileFilterRow* row = WpFilterRow(code);
  return row ? FilterEntry(*row) : QString();
}

int WpFileSaveCode(const QString& entry, const QString& fileName) {
  int chosen = wfkNone;
  for (int code = wfkQzp; code <= wfkJson && !chosen; ++code)
    if (WpFileFilterEntry(code) == entry) chosen = code;
  const QString suffix = QFileInfo(fileName).suffix();
  if (suffix.isEmpty() || (chosen && ChangeWpFileExt(fileName, chosen).compare(fileName, Qt::CaseInsensitive) == 0))
    return chosen;
  // The first format of the typed extension in the dialogs' order.
  for (int index = wfkQzp; index <= wfkJson; ++index) {
    const int code = WpFileTypeToIndex(index);
    if (ChangeWpFileExt(fileName, code).compare(fileName, Qt::CaseInsensitive) == 0) return code;
  }
  return chosen;
}

bool TextToBool(const QString& text) noexcept {
  return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || text == u"1";
}

namespace {
QChar UpperAZ(QChar c) { return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c; }
bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
}  // namespace

QString CapitalizeName(const QString& text) {
  QString r = text;
  for (qsizetype i = 0; i < r.size(); ++i) {
    if (i == 0)
      r[i] = UpperAZ(r[i]);
    else
      r[i] = IsAsciiLetter(text[i - 1]) ? r[i].toLower() : UpperAZ(r[i]);
  }
  return r;
}

QString CapitalizeWords(const QString& text) {
  QString r = text.toLower();
  for (qsizetype i = 0; i < r.size(); ++i)
    if (i == 0 || !r[i - 1].isLetterOrNumber()) r[i] = UpperAZ(r[i]);
  return r;
}
