#include "competition/list_values.h"

#include <QLocale>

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
