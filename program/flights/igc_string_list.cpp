#include "flights/igc_string_list.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "core/app_error.h"

namespace {

// Windows-1252 bytes 0x80..0x9F; the undefined ones keep their own value.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char EncodeChar(char16_t c) noexcept {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (Cp1252High[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

QString DecodeIgcText(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return text;
}

QByteArray EncodeIgcText(QStringView text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  char* out = bytes.data();
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = EncodeChar(text[i].unicode());
  return bytes;
}

void TIgcStringList::SetIgcText(QByteArrayView bytes) {
  clear();
  qsizetype start = 0;
  const qsizetype n = bytes.size();
  auto addLine = [&](qsizetype end) {
    QString line = DecodeIgcText(bytes.sliced(start, end - start));
    line.replace(QChar(0), QLatin1Char('_'));
    append(std::move(line));
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') continue;
    addLine(i);
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) addLine(n);
}

void TIgcStringList::LoadIgcFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(
        QCoreApplication::translate("TIgcStringList", "Cannot open file %1.").arg(QFileInfo(path).fileName()));
  const QByteArray bytes = file.readAll();
  SetIgcText(bytes);
}
