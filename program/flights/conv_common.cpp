#include "flights/conv_common.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app_error.h"
#include "core/rounding.h"

namespace conv {

namespace {

uint64_t Abs(int64_t v) noexcept { return v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v); }

// Writes the coordinate into buf (room for 32 characters); its length.
int PutCoord(char* buf, int64_t v, int degDigits, char pos, char neg) {
  const uint64_t a = Abs(v);
  return std::snprintf(buf, 32, "%0*llu%05llu%c", degDigits, static_cast<unsigned long long>(a / 60000),
                       static_cast<unsigned long long>(a % 60000), v < 0 ? neg : pos);
}

int PutAlt(char* buf, int64_t m) {
  return m >= 0 ? std::snprintf(buf, 32, "%05lld", static_cast<long long>(m))
                : std::snprintf(buf, 32, "-%04llu", static_cast<unsigned long long>(Abs(m)));
}

QString Coord(int64_t v, int degDigits, char pos, char neg) {
  char buf[32];
  const int n = PutCoord(buf, v, degDigits, pos, neg);
  return QString::fromLatin1(buf, n);
}

}  // namespace

int64_t RoundOrZero(double v) noexcept {
  if (!std::isfinite(v) || std::fabs(v) > 1e15) return 0;
  return RoundToInt64(v);
}

QString LatFromMilliMin(int64_t v) { return Coord(v, 2, 'N', 'S'); }
QString LonFromMilliMin(int64_t v) { return Coord(v, 3, 'E', 'W'); }
QString LatFromDeg(double deg) { return LatFromMilliMin(RoundOrZero(deg * 60000)); }
QString LonFromDeg(double deg) { return LonFromMilliMin(RoundOrZero(deg * 60000)); }

QString ExtValue(int64_t v, int width) {
  width = std::clamp(width, 1, 20);
  char buf[48];
  if (v >= 0)
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, "-%0*llu", width - 1,
                  static_cast<unsigned long long>(-(v + 1)) + 1);
  return QString::fromLatin1(buf);
}

QString Alt5(int64_t m) { return ExtValue(m, 5); }

QString BRecord(int tsec, int64_t latMilliMin, int64_t lonMilliMin, char validity, int64_t aa, int64_t ga) {
  char buf[160];
  const int64_t s = ((int64_t(tsec) % 86400) + 86400) % 86400;
  int n = std::snprintf(buf, 32, "B%02d%02d%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
  n += PutCoord(buf + n, latMilliMin, 2, 'N', 'S');
  n += PutCoord(buf + n, lonMilliMin, 3, 'E', 'W');
  buf[n++] = validity;
  n += PutAlt(buf + n, aa);
  n += PutAlt(buf + n, ga);
  return QString::fromLatin1(buf, n);
}

QString HexPairs(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toHex().toUpper()); }

QString CText(QByteArrayView bytes) {
  const qsizetype end = bytes.indexOf('\0');
  return QString::fromLatin1(end < 0 ? bytes : bytes.first(end));
}

QByteArray ReadLogFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(
        QCoreApplication::translate("TIgcStringList", "Cannot open file %1.").arg(QFileInfo(path).fileName()));
  return file.readAll();
}

}  // namespace conv
