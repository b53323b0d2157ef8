// SQL values of any type drawn from a fuzz input, for the targets whose input
// is a row of a cache database: an integer, a real, a text, a blob or NULL,
// written as an SQL literal made here (hex for texts and blobs), so the
// statement around it stays ours.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace fuzz {

// Reads the input front to back; past its end every value is empty.
struct TSqlInput {
  const uint8_t* Data;
  size_t Size;
  uint8_t Byte() { return Size > 0 ? (--Size, *Data++) : 0; }
  QByteArray Take(size_t n) {
    n = std::min(n, Size);
    QByteArray b(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(n));
    Data += n;
    Size -= n;
    return b;
  }

  // The next value as a literal; number receives it as an integer where it
  // has one (0 otherwise). A blob takes the rest of the input when its
  // second byte is odd (a tile, a grid).
  QString Literal(int64_t& number) {
    number = 0;
    switch (Byte() % 5) {
      case 0: return QStringLiteral("NULL");
      case 1: {
        const QByteArray b = Take(8).leftJustified(8, '\0');
        std::memcpy(&number, b.constData(), 8);
        if (Byte() % 2) number %= 1 << 20;  // near the keys the program asks for
        return QString::number(number);
      }
      case 2: {
        const QByteArray b = Take(8).leftJustified(8, '\0');
        double v = 0;
        std::memcpy(&v, b.constData(), 8);
        if (std::isnan(v)) return QStringLiteral("NULL");
        if (std::isinf(v)) return v > 0 ? QStringLiteral("9e999") : QStringLiteral("-9e999");
        number = std::fabs(v) < 1e9 ? static_cast<int64_t>(v) : 0;
        return QString::number(v, 'g', 17);
      }
      case 3: return QStringLiteral("CAST(X'%1' AS TEXT)").arg(QString::fromLatin1(Take(Byte()).toHex()));
      default: {
        const size_t n = Byte() % 2 ? Size : Byte();
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(Take(n).toHex()));
      }
    }
  }
};

}  // namespace fuzz
