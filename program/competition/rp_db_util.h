// How the competition database writes dates and "no value": dates and
// date-times as fixed texts (the day serial -16384, 1855-02-20, for none),
// times of day from date-times, and the coalescing of unset values.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/date_utils.h"

class TCSQLiteKeyValuePairList;
class TCSQLiteStatement;

// "yyyy-mm-dd hh:nn:ss" (milliseconds dropped) and "yyyy-mm-dd".
QByteArray FormatServiceDateTime(TDateTime dateTime);
QByteArray FormatServiceDate(TDateTime date);
// The date (and time) of such a text; false when it does not parse.
bool ParseServiceDateTime(const QString& text, TDateTime& dateTime);

// The value under the column name; exactly 0 is stored as none (-16384).
void AddDateTimeColumn(TCSQLiteKeyValuePairList& values, const QString& column, TDateTime dateTime);
void AddDateColumn(TCSQLiteKeyValuePairList& values, const QString& column, TDateTime date);
// The column's date; NULL reads -16384, a text that does not parse 0.
TDateTime ReadDateTimeColumn(TCSQLiteStatement& statement, const QString& column);
TDateTime ReadDateColumn(TCSQLiteStatement& statement, const QString& column);

// Seconds after midnight of a date-time; -1 for none (-16384).
double TimeToDaySeconds(TDateTime dateTime) noexcept;
// The date plus the seconds; -16384 for negative seconds.
TDateTime DaySecondsToTime(TDateTime date, double seconds) noexcept;

// The default in place of an unset value (-16384, or an empty text).
class TRPDBUtil {
 public:
  static double CoalesceDouble(double value, double def) noexcept { return value == -16384 ? def : value; }
  static int32_t CoalesceInt(int32_t value, int32_t def) noexcept { return value == -16384 ? def : value; }
  static QString CoalesceText(const QString& value, const QString& def) { return value.isEmpty() ? def : value; }
};
