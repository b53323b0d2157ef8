#include "competition/rp_db_util.h"

#include <QRegularExpression>
#include <cmath>

#include "binding/sqlite_key_values.h"
#include "binding/sqlite_statement.h"
#include "core/number_utils.h"

namespace {

constexpr TDateTime NoDate = -16384;

QByteArray Format(TDateTime serial, const char* pattern) {
  const QDateTime dt = SerialToDateTime(serial, Qt::UTC);
  if (!dt.isValid()) return {};
  return dt.toString(QLatin1String(pattern)).toLatin1();
}

}  // namespace

QByteArray FormatServiceDateTime(TDateTime dateTime) { return Format(dateTime, "yyyy-MM-dd HH:mm:ss"); }

QByteArray FormatServiceDate(TDateTime date) { return Format(std::trunc(date), "yyyy-MM-dd"); }

bool ParseServiceDateTime(const QString& text, TDateTime& dateTime) {
  static const QRegularExpression Shape(
      QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
  const QRegularExpressionMatch m = Shape.match(text);
  if (!m.hasMatch()) return false;
  const auto part = [&](int i) { return m.captured(i).isEmpty() ? 0 : m.captured(i).toInt(); };
  return TryEncodeDateTimeParts(part(1), part(2), part(3), part(4), part(5), part(6), 0, dateTime);
}

void AddDateTimeColumn(TCSQLiteKeyValuePairList& values, const QString& column, TDateTime dateTime) {
  values.AddDateTime(column, QString::fromLatin1(FormatServiceDateTime(dateTime == 0 ? NoDate : dateTime)));
}

void AddDateColumn(TCSQLiteKeyValuePairList& values, const QString& column, TDateTime date) {
  values.AddDate(column, QString::fromLatin1(FormatServiceDate(date == 0 ? NoDate : date)));
}

TDateTime ReadDateTimeColumn(TCSQLiteStatement& statement, const QString& column) {
  TDateTime value = 0;
  return ParseServiceDateTime(statement.FieldAsDateTime(column), value) ? value : 0;
}

TDateTime ReadDateColumn(TCSQLiteStatement& statement, const QString& column) {
  TDateTime value = 0;
  return ParseServiceDateTime(statement.FieldAsDate(column), value) ? value : 0;
}

double TimeToDaySeconds(TDateTime dateTime) noexcept {
  if (FloatEqual(dateTime, NoDate)) return -1.0;
  return (dateTime - std::floor(dateTime)) * 86400;
}

TDateTime DaySecondsToTime(TDateTime date, double seconds) noexcept {
  return seconds >= 0 ? date + seconds / 86400 : NoDate;
}
