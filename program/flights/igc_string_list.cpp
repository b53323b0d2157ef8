#include "flights/igc_string_list.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <bit>
#include <cstring>

#include "core/ansi_text.h"
#include "core/app_error.h"

namespace {

// Eight bytes at a time: a log of a long flight is a few megabytes of short lines.
constexpr uint64_t Ones = 0x0101010101010101ull;
constexpr uint64_t Highs = 0x8080808080808080ull;

uint64_t Load8(const char* p) noexcept {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// High bit of each zero byte; exact for the lowest one.
constexpr uint64_t ZeroBytes(uint64_t w) noexcept { return (w - Ones) & ~w & Highs; }

constexpr bool LittleEndian = std::endian::native == std::endian::little;

// Index of the next CR or LF at or after i, or n.
qsizetype FindLineEnd(const char* p, qsizetype i, qsizetype n) noexcept {
  if constexpr (LittleEndian) {
    for (; i + 8 <= n; i += 8) {
      const uint64_t w = Load8(p + i);
      const uint64_t m = ZeroBytes(w ^ (Ones * '\n')) | ZeroBytes(w ^ (Ones * '\r'));
      if (m) return i + std::countr_zero(m) / 8;
    }
  }
  for (; i < n; ++i)
    if (p[i] == '\n' || p[i] == '\r') return i;
  return n;
}

// True when every byte is ASCII and none is 0: lines then need no patching.
bool PlainAscii(const char* p, qsizetype n) noexcept {
  uint64_t high = 0, zero = 0;
  qsizetype i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = Load8(p + i);
    high |= w;
    zero |= ZeroBytes(w);
  }
  for (; i < n; ++i) {
    high |= static_cast<unsigned char>(p[i]);
    zero |= p[i] == 0;
  }
  return !(high & Highs) && !zero;
}

}  // namespace

void TIgcStringList::SetIgcText(QByteArrayView bytes) {
  clear();
  const char* p = bytes.data();
  const qsizetype n = bytes.size();
  const bool plain = PlainAscii(p, n);
  qsizetype start = 0;
  auto addLine = [&](qsizetype end) {
    const QByteArrayView raw = bytes.sliced(start, end - start);
    if (plain) {
      append(QString::fromLatin1(raw));
      return;
    }
    QString line = DecodeWindows1252(raw);
    if (raw.contains('\0')) line.replace(QChar(0), QLatin1Char('_'));
    append(std::move(line));
  };
  for (qsizetype i = FindLineEnd(p, 0, n); i < n; i = FindLineEnd(p, i, n)) {
    addLine(i);
    if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
    start = ++i;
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
