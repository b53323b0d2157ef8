/*
 * Helpers for competition data: hashes computed by the cloud client over bytes, text, a stream or
 * a file, JSON string escaping, the folder and container path of a downloaded competition, and
 * time-zone offsets. The hash functions all funnel into HashOfBytes, which lends the bytes to a
 * memory stream and returns an empty string on any failure. ContestFolderName makes a bounded file
 * name and marks every altered name with a hash of the wanted one, and ContestContainerPath builds
 * on it. GetTimeZoneOffset rounds GetTimeZoneOffsetSec's result to whole hours.
 */
#include "competition/data_utils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <limits>

#include "binding/cloud_client.h"
#include "binding/streams.h"
#include "core/ansi_text.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "core/rounding.h"

namespace {

// Room for the hash suffix and ".qzcx" within the 255 bytes of a file name.
constexpr qsizetype MaxFolderNameBytes = 200;

}  // namespace

// --- Hashes

QString HashOfBytes(const QByteArray& bytes) {
  // The memory stream takes an int32 length, so larger buffers give an empty hash.
  if (bytes.size() > std::numeric_limits<int32_t>::max()) return {};
  TCStreamPtrMemory stream;  // attaches the bytes, no copy
  // A nonzero result means the stream did not accept the bytes.
  if (stream.SetContentPtr(bytes.constData(), static_cast<int32_t>(bytes.size())) != 0) return {};
  QString hash;
  return TCCloud::GetStreamHash(&stream, hash) ? hash : QString();
}

QString HashOfStream(QIODevice* stream) {
  // The stream is rewound, so the hash covers the whole content whatever position it was at; a
  // stream that cannot seek gives an empty hash.
  if (!stream || !stream->isReadable() || !stream->seek(0)) return {};
  return HashOfBytes(stream->readAll());
}

// The text is hashed as its Windows-1252 bytes.
QString HashOfText(const QString& text) { return HashOfBytes(EncodeWindows1252(text)); }

QString HashOfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return HashOfStream(&file);
}

// --- JSON text

QByteArray EscapeJsonText(const QString& text) {
  static const char Hex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(text.size() + 8);
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    switch (c) {
      case 8: out += "\\b"; continue;
      case 9: out += "\\t"; continue;
      case 10: out += "\\n"; continue;
      case 12: out += "\\f"; continue;
      case 13: out += "\\r"; continue;
      case u'"': out += "\\\""; continue;
      case u'/': out += "\\/"; continue;
      case u'\\': out += "\\\\"; continue;
      default: break;
    }
    if (c < 32 || c >= 128) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(c >> shift) & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// --- Where a downloaded competition is kept

QString ContestFolderName(const QString& competitionName, bool test) {
  const QString wanted = test ? QStringLiteral("Test - ") + competitionName : competitionName;
  QString name = SanitizeFileName(wanted);
  // A leading "." would hide the folder, or make it "." or "..".
  for (qsizetype i = 0; i < name.size() && name[i] == QLatin1Char('.'); ++i) name[i] = QLatin1Char('-');
  if (name.isEmpty()) name = QStringLiteral("-");
  // Characters are dropped from the end until the UTF-8 form fits 200 bytes; a high surrogate left
  // at the end goes too, so no half pair remains.
  while (name.toUtf8().size() > MaxFolderNameBytes) {
    name.chop(1);
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
  }
  // Any change from the wanted name adds the first eight hex digits of its SHA-256, so different
  // names that sanitise to the same text still usually get different folders.
  if (name != wanted) {
    const QByteArray hash = QCryptographicHash::hash(wanted.toUtf8(), QCryptographicHash::Sha256).toHex();
    name += QLatin1String(" (") + QString::fromLatin1(hash.left(8)) + QLatin1Char(')');
  }
  return name;
}

QString ContestContainerPath(const QString& competitionName, bool test) {
  const QString name = ContestFolderName(competitionName, test);
  // The container sits in a folder of the same name: <dir>/<name>/<name>.qzcx.
  return GetMyCompetitionsDir() + QLatin1Char('/') + name + QLatin1Char('/') + name + QStringLiteral(".qzcx");
}

// --- Time zones

int32_t OffsetHours(int32_t seconds) noexcept { return static_cast<int32_t>(RoundToInt64(seconds / 3600.0)); }

int32_t GetTimeZoneOffsetSec(const QString& zoneName, TDateTime dateTime) {
  // Only the shape of a zone name: the name comes from the competition's
  // data and names a file of the system's zone database.
  static const QRegularExpression Shape(QStringLiteral("^[A-Za-z0-9_+-]+(/[A-Za-z0-9_+-]+)*$"));
  // A name of another shape yields an invalid zone, which ends in offset 0 below.
  const QTimeZone zone = Shape.match(zoneName).hasMatch() ? QTimeZone(zoneName.toUtf8()) : QTimeZone();
  // The serial's fields are read as UTC and then taken as wall time in the zone, so the offset is
  // the one in force at that local time, daylight saving included.
  const QDateTime fields = SerialToDateTime(dateTime, Qt::UTC);
  const QDateTime local = zone.isValid() && fields.isValid() ? QDateTime(fields.date(), fields.time(), zone) : QDateTime();
  // An unknown zone or an invalid serial is logged and counts as UTC.
  if (!local.isValid()) {
    WriteLog(QStringLiteral("rp2.log"), QStringLiteral("Unknown time zone \"%1\": offset 0").arg(zoneName));
    return 0;
  }
  return local.offsetFromUtc();
}

int32_t GetTimeZoneOffset(const QString& zoneName, TDateTime dateTime) {
  // The seconds rounded to whole hours: -18000 gives -5.
  return OffsetHours(GetTimeZoneOffsetSec(zoneName, dateTime));
}
