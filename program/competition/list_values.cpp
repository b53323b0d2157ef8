#include "competition/list_values.h"

#include <QLocale>
#include <charconv>
#include <cmath>

#include "contests/contest_results.h"
#include "core/rounding.h"

TNameOrder::TNameOrder() : FCollator(QLocale()) { FCollator.setCaseSensitivity(Qt::CaseInsensitive); }

int64_t Thousandths(double value) noexcept { return RoundToInt64(value * 1000); }

QString PointsText(double points) {
  QString text = FormatScore(points, 2);
  const QString point = QLocale().decimalPoint();
  if (point != QLatin1String(".")) text.replace(QLatin1Char('.'), point);
  return text;
}

QString ShortestDecimal(double value) {
  // Plain digits ("300000", not "3e+05") for every value a result holds.
  const double magnitude = std::fabs(value);
  const bool plain = value == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
  char buf[400];
  const auto r = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                       : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general);
  return QString::fromLatin1(buf, r.ptr - buf);
}

QString QuotedText(const QString& text) {
  QString inner = text;
  inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}
