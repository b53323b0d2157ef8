#include "core/display_numbers.h"

#include <QLocale>

QString DisplayDecimalPoint() { return QLocale().decimalPoint(); }

QString ToDisplayNumber(const QString& text) {
  const QString point = DisplayDecimalPoint();
  if (point == QStringLiteral(".") || point.isEmpty()) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool between = text[i] == u'.' && i > 0 && i + 1 < text.size() && text[i - 1].isDigit() &&
                         text[i + 1].isDigit();
    if (between)
      out += point;
    else
      out += text[i];
  }
  return out;
}

QString FromDisplayNumber(const QString& text) {
  const QString point = DisplayDecimalPoint();
  if (point == QStringLiteral(".") || point.isEmpty()) return text;
  QString out = text;
  return out.replace(point, QStringLiteral("."));
}
