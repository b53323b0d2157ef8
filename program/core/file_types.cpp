#include "core/file_types.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app_error.h"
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
      case wfkDat:
        return QFileInfo::exists(QFileInfo(path).dir().filePath(QStringLiteral("winpilot.tsk"))) ? wfkDatTsk
                                                                                                  : wfkDat;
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

namespace {
uint32_t Rgb(int r, int g, int b) noexcept {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}
int R(uint32_t c) noexcept { return c & 0xFF; }
int G(uint32_t c) noexcept { return (c >> 8) & 0xFF; }
int B(uint32_t c) noexcept { return (c >> 16) & 0xFF; }

int HueComponent(double x) {
  if (x > 1) x -= std::floor(x);
  double v = x < 1.0 / 6 ? 1530 * x : x < 0.5 ? 255 : x < 2.0 / 3 ? 1020 - 1530 * x : 0;
  return static_cast<int>(RoundToInt64(std::clamp(v, 0.0, 255.0)));
}
}  // namespace

uint32_t HueToColor(double h) { return Rgb(HueComponent(h + 4.0 / 3), HueComponent(h), HueComponent(h + 2.0 / 3)); }

uint32_t HsvToColor(int hueDeg, int s, int v) {
  if (hueDeg < 0) return 0;
  if (s == 0) return Rgb(v, v, v);
  const int h = hueDeg % 360;
  const int sector = h / 60, f = h % 60;
  const int p = v - s * v / 255;
  const int q = v - s * v * f / 15300;
  const int t = v - s * v * (60 - f) / 15300;
  switch (sector) {
    case 0: return Rgb(v, t, p);
    case 1: return Rgb(q, v, p);
    case 2: return Rgb(p, v, t);
    case 3: return Rgb(p, q, v);
    case 4: return Rgb(t, p, v);
    default: return Rgb(v, p, q);
  }
}

uint32_t RainbowColor(int index, int count) { return count > 0 ? HsvToColor(index * 360 / count, 255, 255) : 0; }

uint32_t ColorToARGB(uint32_t c, uint8_t alpha) noexcept {
  return (uint32_t(alpha) << 24) | (uint32_t(R(c)) << 16) | (uint32_t(G(c)) << 8) | uint32_t(B(c));
}

uint32_t DarkenColor(uint32_t c, int amount) noexcept {
  auto d = [&](int x) { return std::max(x - amount, 0); };
  return Rgb(d(R(c)), d(G(c)), d(B(c)));
}

uint32_t LightenColor(uint32_t c, int percent) noexcept {
  // MulDiv rounds half away from zero.
  auto l = [&](int x) {
    const int n = (255 - x) * percent;
    return std::clamp(x + (n >= 0 ? (n + 50) / 100 : (n - 50) / 100), 0, 255);
  };
  return Rgb(l(R(c)), l(G(c)), l(B(c)));
}

uint32_t BlendColors(uint32_t c1, uint32_t c2, int percent) noexcept {
  auto b = [&](int x1, int x2) { return std::clamp((percent * x1 + (100 - percent) * x2) / 100, 0, 255); };
  return Rgb(b(R(c1), R(c2)), b(G(c1), G(c2)), b(B(c1), B(c2)));
}

void RotateSymbolPoints(std::array<QPoint, 18>& points, double c, int x, int y, int symSize) {
  const double s = symSize / 200.0, cs = std::cos(c), sn = std::sin(c);
  for (QPoint& p : points) {
    const double px = p.x(), py = p.y();
    p = QPoint(static_cast<int>(RoundToInt64((px * cs + py * sn) * s + x)),
               static_cast<int>(RoundToInt64((px * sn - py * cs) * s + y)));
  }
}

namespace {
constexpr int kCircle[29][2] = {{0, 0},       {-60, 43},    {-168, 60},   {-237, 44},   {-294, 6},
                                {-322, -37},  {-326, -71},  {-316, -110}, {-288, -143}, {-239, -172},
                                {-185, -183}, {-185, -151}, {-100, -209}, {-185, -259}, {-185, -232},
                                {-239, -225}, {-291, -207}, {-339, -177}, {-373, -140}, {-387, -109},
                                {-393, -76},  {-388, -40},  {-374, -7},   {-340, 34},   {-274, 69},
                                {-204, 82},   {-148, 81},   {-95, 67},    {-44, 43}};
constexpr int kCurve[14][2] = {{0, 0},     {100, 69},  {261, 135}, {410, 167}, {640, 167},
                               {640, 117}, {752, 222}, {640, 327}, {640, 277}, {516, 270},
                               {343, 232}, {239, 197}, {126, 137}, {45, 61}};
int Round(double v) { return static_cast<int>(RoundToInt64(v)); }
}  // namespace

std::vector<QPoint> CircleArrowPoints(int x, int y, bool mirrored, double size, double a) {
  const double k = size / 8, c = std::cos(a), s = std::sin(a);
  std::vector<QPoint> r;
  for (const auto& p : kCircle) {
    const double px = p[0], py = p[1];
    r.emplace_back(mirrored ? QPoint(Round(x + k * (-px * c - py * s)), Round(y + k * (py * c - px * s)))
                            : QPoint(Round(x + k * (-px * c + py * s)), Round(y + k * (-py * c - px * s))));
  }
  return r;
}

std::vector<QPoint> CurveArrowPoints(int x, int y, bool mirrored, double size, double a) {
  const double k = size / 15, c = std::cos(a), s = std::sin(a);
  std::vector<QPoint> r;
  for (const auto& p : kCurve) {
    const double px = p[0], py = p[1];
    r.emplace_back(mirrored ? QPoint(Round(x + k * (px * c - py * s)), Round(y + k * (py * c + px * s)))
                            : QPoint(Round(x + k * (px * c + py * s)), Round(y + k * (-py * c + px * s))));
  }
  return r;
}
