/*
 * Converts between QDateTime and day serials counted from 1899-12-30, and builds the other helpers
 * on those serials: day of year, weekday, and sunrise and sunset from an approximate solar model.
 * It also parses text by a token pattern. Format settings come from a QLocale, with Qt date/time
 * patterns rewritten into the m/n picture letters. The build stamp joins the modification times of
 * the program file and of the library that holds the cloud logging function, and the program's
 * parts are computed once and cached.
 */
#include "core/date_utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <cfloat>
#include <cmath>
#include <dlfcn.h>

#include "cloud/cloud.h"
#include "core/app_error.h"

#ifndef VOLANTIS_CORE_VERSION
#define VOLANTIS_CORE_VERSION "0.0"
#endif

namespace {

constexpr int64_t MsPerDay = 86400000;
constexpr int NoValueSec = -16384;
const QDate SerialZero(1899, 12, 30);
// Serials of 0001-01-01 and 9999-12-31.
constexpr double MinSerial = -693593;
constexpr double MaxSerial = 2958466;

QString Tr(const char* text) { return QCoreApplication::translate("Globals", text); }

// A Qt date/time pattern in the picture letters of TFormatSettings (m month, n minute).
QString QtToPicture(const QString& qt) {
  QString out;
  bool quoted = false;
  for (QChar c : qt) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted) {
      out += c;
      continue;
    }
    switch (c.unicode()) {
      case 'M': out += QLatin1Char('m'); break;
      case 'm': out += QLatin1Char('n'); break;
      case 'H': out += QLatin1Char('h'); break;
      case 'A': case 'a': out += QLatin1String("ampm"); break;
      case 'P': case 'p': break;
      default: out += c;
    }
  }
  return out;
}

// Returns the first character that is not one of the letters (compared in lower case), not a space
// and not a quote. Example: "dd.mm.yyyy" gives '.'; a pattern with no such character gives the
// fallback.
QChar FirstSeparator(const QString& picture, const QString& letters, QChar fallback) {
  for (QChar c : picture)
    if (!letters.contains(c.toLower()) && !c.isSpace() && c != QLatin1Char('\'')) return c;
  return fallback;
}

TFormatSettings FromLocale(const QLocale& loc) {
  TFormatSettings fs;
  fs.DecimalSeparator = loc.decimalPoint().isEmpty() ? QLatin1Char('.') : loc.decimalPoint()[0];
  fs.ThousandSeparator = loc.groupSeparator().isEmpty() ? QLatin1Char(',') : loc.groupSeparator()[0];
  fs.ShortDateFormat = QtToPicture(loc.dateFormat(QLocale::ShortFormat));
  fs.LongDateFormat = QtToPicture(loc.dateFormat(QLocale::LongFormat));
  fs.ShortTimeFormat = QtToPicture(loc.timeFormat(QLocale::ShortFormat));
  fs.LongTimeFormat = QtToPicture(loc.timeFormat(QLocale::LongFormat));
  fs.DateSeparator = FirstSeparator(fs.ShortDateFormat, QStringLiteral("dmy"), QLatin1Char('/'));
  fs.TimeSeparator = FirstSeparator(fs.ShortTimeFormat, QStringLiteral("hnsampz"), QLatin1Char(':'));
  for (int m = 1; m <= 12; ++m) fs.LongMonthNames[m - 1] = loc.monthName(m, QLocale::LongFormat);
  // Qt numbers the days 1 = Monday to 7 = Sunday, so d % 7 puts Sunday at index 0 and Monday at 1.
  for (int d = 1; d <= 7; ++d) fs.LongDayNames[d % 7] = loc.dayName(d, QLocale::LongFormat);  // Qt: 7 = Sunday
  return fs;
}

// Integer of a text field; 0 when it is not a number.
int FieldValue(const QString& field) {
  bool ok = false;
  const int v = field.toInt(&ok, 10);
  return ok ? v : 0;
}

bool IsDateToken(const QString& tok) {
  static const QStringList Tokens = {QStringLiteral("DD"),   QStringLiteral("DDD"), QStringLiteral("DDDD"),
                                     QStringLiteral("MM"),   QStringLiteral("MMM"), QStringLiteral("MMMM"),
                                     QStringLiteral("YY"),   QStringLiteral("YYY"), QStringLiteral("YYYY"),
                                     QStringLiteral("HH"),   QStringLiteral("NN"),  QStringLiteral("SS"),
                                     QStringLiteral("ZZ"),   QStringLiteral("ZZZ"), QStringLiteral("AP"),
                                     QStringLiteral("AM"),   QStringLiteral("AMP"), QStringLiteral("AMPM")};
  return Tokens.contains(tok);
}

// Index (0-based) of the name whose first three letters match, -1 when none.
template <size_t N>
int MatchName(const std::array<QString, N>& names, const QString& text) {
  const QString head = text.left(3);
  if (head.size() < 3) return -1;
  for (size_t i = 0; i < N; ++i)
    if (names[i].left(3).toUpper() == head) return static_cast<int>(i);
  return -1;
}

// Returns the cosine of the sunrise hour angle and, through equationMin, the equation of time in
// minutes. Both are built from the day of the year: B for the equation of time, and G for a
// Fourier series of the declination in radians. A result outside -1..1 means the sun stays up or
// down all day.
double SolarHourAngleTerm(TDateTime date, double latRad, double& equationMin) {
  const double n = DayOfYearNum(date);
  const double B = (n - 81) * 2 * M_PI / 364;
  equationMin = 9.87 * std::sin(2 * B) - 7.53 * std::cos(B) - 1.5 * std::sin(B);
  const double G = n / 365.25 * 2 * M_PI;
  const double decl = 0.006918 - 0.399912 * std::cos(G) + 0.070257 * std::sin(G) - 0.006758 * std::cos(2 * G) +
                      0.000907 * std::sin(2 * G) - 0.002697 * std::cos(3 * G) + 0.00148 * std::sin(3 * G);
  constexpr double Zenith = 1.5853407372223649349;  // 90.833°: refraction and the sun's radius
  return -std::tan(decl) * std::tan(latRad) + std::cos(Zenith) / (std::cos(latRad) * std::cos(decl));
}

// Non-finite or huge values give -1, the same "no event" value the sunrise and sunset functions
// use.
int RoundSec(double sec) noexcept {
  return std::isfinite(sec) && std::fabs(sec) < 1e9 ? static_cast<int>(std::nearbyint(sec)) : -1;
}

struct TBuildParts {
  int Year = NoValueSec, Month = NoValueSec, Day = NoValueSec, Hour = NoValueSec, Minute = NoValueSec,
      Second = NoValueSec;
};

TBuildParts PartsOf(TDateTime serial) {
  TBuildParts p;
  const QDateTime dt = SerialToDateTime(serial, Qt::UTC);
  if (!dt.isValid()) return p;
  p = {dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
       dt.time().second()};
  return p;
}

const TBuildParts& BuildParts() {
  // Computed on first use and kept for the process; a later change of the file's time is not seen.
  static const TBuildParts parts = PartsOf(GetBuildDateTime());
  return parts;
}

}  // namespace

TDateTime DateTimeToSerial(const QDateTime& dt) {
  const double days = static_cast<double>(SerialZero.daysTo(dt.date()));
  const double time = static_cast<double>(dt.time().msecsSinceStartOfDay()) / MsPerDay;
  // Before day zero the time is subtracted, so 1899-12-29 06:00 gives -1 - 0.25 = -1.25, and the
  // fraction keeps the same sign as the days.
  return days >= 0 ? days + time : days - time;
}

QDateTime SerialToDateTime(TDateTime serial, Qt::TimeSpec spec) {
  if (!std::isfinite(serial) || serial < MinSerial || serial >= MaxSerial) return {};
  int64_t days = static_cast<int64_t>(std::trunc(serial));
  // The fraction's magnitude is the time of day. Example: -1.25 gives days -1 and ms 21600000
  // (06:00).
  int64_t ms = std::llround(std::fabs(serial - static_cast<double>(days)) * MsPerDay);
  // Rounding can reach a full day, as with 0.99999999999. The surplus then carries one day away
  // from zero and the time wraps to 0.
  if (ms >= MsPerDay) {
    ms -= MsPerDay;
    days += serial < 0 ? -1 : 1;
  }
  return QDateTime(SerialZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), spec);
}

TDateTime NowSerial() { return DateTimeToSerial(QDateTime::currentDateTime()); }

TDateTime NowUtcSerial() { return DateTimeToSerial(QDateTime::currentDateTimeUtc()); }

TDateTime DateOf(TDateTime serial) noexcept { return std::trunc(serial); }

int DayOfYearNum(TDateTime date) {
  const QDate d = SerialZero.addDays(static_cast<int64_t>(DateOf(date)));
  return d.dayOfYear();
}

int YearOfDate(TDateTime date) { return SerialZero.addDays(static_cast<int64_t>(DateOf(date))).year(); }

int SunriseSec(TDateTime date, double lonRad, double latRad) noexcept {
  double E = 0;
  const double c = SolarHourAngleTerm(date, latRad, E);
  if (!std::isfinite(c) || std::fabs(c) >= 1) return -1;
  const double H = std::acos(c);
  // Half a day is 43200 seconds per pi radians. Local solar noon falls at pi - lonRad, and the sun
  // rises H before it; the equation of time is removed in seconds. Example: lonRad 0, H = pi/2, E
  // = 0 gives 21600 (06:00 UTC).
  return RoundSec((M_PI - H - lonRad) * 43200 / M_PI - 60 * E);
}

int SunsetSec(TDateTime date, double lonRad, double latRad) noexcept {
  double E = 0;
  const double c = SolarHourAngleTerm(date, latRad, E);
  if (!std::isfinite(c) || std::fabs(c) >= 1) return -1;
  const double H = std::acos(c);
  return RoundSec((H + M_PI - lonRad) * 43200 / M_PI - 60 * E);
}

bool TryEncodeDateTimeParts(int year, int month, int day, int hour, int minute, int second, int msec,
                            TDateTime& result) noexcept {
  if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // From the fields directly: a local QDateTime would move times in a DST gap.
  const double days = static_cast<double>(SerialZero.daysTo(QDate(year, month, day)));
  // Computed in doubles from the fields, and the sign rule matches DateTimeToSerial, so both give
  // the same serial for the same fields.
  const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MsPerDay;
  result = days >= 0 ? days + time : days - time;
  return true;
}

TFormatSettings GetDefaultFormatSettings() { return FromLocale(QLocale::system()); }

TFormatSettings GetInvariantFormatSettings() { return FromLocale(QLocale::c()); }

TFormatSettings GetIsoFormatSettings() {
  TFormatSettings fs = GetDefaultFormatSettings();
  // Only the short date and both time pictures change; the long date picture, names and numeric
  // separators stay the user's.
  fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
  fs.DateSeparator = QLatin1Char('-');
  fs.ShortTimeFormat = QStringLiteral("hh:nn:ss");
  fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
  fs.TimeSeparator = QLatin1Char(':');
  return fs;
}

TFormatSettings GetDotFormatSettings() {
  TFormatSettings fs = GetDefaultFormatSettings();
  fs.DecimalSeparator = QLatin1Char('.');
  return fs;
}

TDateTime StrToDateTimeFmt(const QString& format, const QString& text) {
  return StrToDateTimeFmt(format, text, GetDefaultFormatSettings());
}

TDateTime StrToDateTimeFmt(const QString& format, const QString& text, const TFormatSettings& fs) {
  const QString f = format.toUpper();
  QString t = text.toUpper();
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
  enum { NoMarker, Am, Pm } marker = NoMarker;

  auto take = [&t](qsizetype n) {
    const QString s = t.left(n);
    t.remove(0, s.size());
    return s;
  };
  auto number = [&take](qsizetype n) { return FieldValue(take(n).trimmed()); };
  auto yearNumber = [&take](qsizetype n) {
    const QString s = take(n);
    return s.contains(QLatin1Char(' ')) ? 0 : FieldValue(s);
  };

  qsizetype i = 0;
  // Pattern and text are upper-cased, so tokens and names match in any case. The text is consumed
  // from the front as the pattern advances.
  while (i < f.size() - 1) {
    if (!QStringView(u"ADHMNPSYZ").contains(f[i])) {
      // A non-token pattern character drops one text character, but the last text character is
      // never dropped this way.
      if (t.size() > 1) t.remove(0, 1);  // a separator
      ++i;
      continue;
    }
    QString tok(f[i]);
    qsizetype j = i + 1;
    while (j < f.size() && IsDateToken(tok + f[j])) tok += f[j++];
    i = j;
    // A lone letter, or any token once the text is used up, consumes nothing.
    if (tok.size() < 2 || t.isEmpty()) continue;

    // Example: pattern "DD.MM.YYYY" on "05.03.2024" reads day 5, drops '.', reads month 3, drops
    // '.', then reads year 2024.
    if (tok == QLatin1String("DD")) day = number(2);
    else if (tok == QLatin1String("DDD")) take(3);
    else if (tok == QLatin1String("DDDD")) {
      if (const int d = MatchName(fs.LongDayNames, t); d >= 0) take(fs.LongDayNames[d].size());
    } else if (tok == QLatin1String("MM")) month = number(2);
    else if (tok == QLatin1String("MMM")) {
      if (const int m = MatchName(fs.LongMonthNames, t); m >= 0) month = m + 1;
      // MMM always consumes three characters, matched or not. MMMM and DDDD consume a whole name
      // only when one matches.
      take(3);
    } else if (tok == QLatin1String("MMMM")) {
      if (const int m = MatchName(fs.LongMonthNames, t); m >= 0) {
        month = m + 1;
        take(fs.LongMonthNames[m].size());
      }
    } else if (tok == QLatin1String("YY")) {
      const int century = QDate::currentDate().year() / 100 * 100;
      const int yy = yearNumber(2);
      // Example with the current year 2024 and a window of 50: "12" gives 2012 and "87" gives
      // 1987.
      year = yy < fs.TwoDigitYearCenturyWindow ? century + yy : century - 100 + yy;
    } else if (tok == QLatin1String("YYYY")) year = yearNumber(4);
    else if (tok == QLatin1String("HH")) hour = number(2);
    else if (tok == QLatin1String("NN")) minute = number(2);
    else if (tok == QLatin1String("SS")) second = number(2);
    else if (tok == QLatin1String("ZZ") || tok == QLatin1String("ZZZ")) msec = number(3);
    else if (tok == QLatin1String("AP")) marker = take(1) == QLatin1String("A") ? Am : Pm;
    else if (tok.startsWith(QLatin1String("AM"))) marker = take(2) == QLatin1String("AM") ? Am : Pm;
    // YYY consumes nothing.
  }
  // 12 AM is midnight and 12 PM noon.
  if (marker == Pm && hour < 12) hour += 12;
  if (marker == Am && hour == 12) hour = 0;

  TDateTime result = 0;
  // Any invalid part, such as a year read as 0 from text containing a blank, makes the whole
  // result 0.
  return TryEncodeDateTimeParts(year, month, day, hour, minute, second, msec, result) ? result : 0;
}

int ParseHHMMSS(QString& text) {
  const QString head = text.left(6);
  int v[3] = {0, 0, 0};
  for (qsizetype i = 0; i < 6; ++i) {
    // Only ASCII digits pass: isDigit accepts other Unicode digits, and those lie above '9'. The
    // text is unchanged when this throws.
    if (i >= head.size() || !head[i].isDigit() || head[i].unicode() > '9')
      throw EConvertError(Tr("'%1' is not a valid time").arg(head));
    v[i / 2] = v[i / 2] * 10 + (head[i].unicode() - '0');
  }
  text.remove(0, 6);
  // Example: "123045rest" gives 12*3600 + 30*60 + 45 = 45045 and leaves "rest".
  return v[0] * 3600 + v[1] * 60 + v[2];
}

QString SecToHHMMSSText2(int seconds) {
  if (seconds == NoValueSec) return {};
  const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
  // Widened before llabs so that the smallest int has a magnitude. Hours are not limited to two
  // digits. Example: -3725 gives "-010205".
  const int64_t s = std::llabs(static_cast<int64_t>(seconds));
  return sign + QStringLiteral("%1%2%3")
                    .arg(s / 3600, 2, 10, QLatin1Char('0'))
                    .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'))
                    .arg(s % 60, 2, 10, QLatin1Char('0'));
}

TDateTime SecToDateTime(int seconds) noexcept {
  return seconds == NoValueSec ? DBL_MAX : seconds / 86400.0;
}

QString DayNumberName(int n) {
  static const char* const Names[] = {
      QT_TRANSLATE_NOOP("Globals", "Sunday"),   QT_TRANSLATE_NOOP("Globals", "Monday"),
      QT_TRANSLATE_NOOP("Globals", "Tuesday"),  QT_TRANSLATE_NOOP("Globals", "Wednesday"),
      QT_TRANSLATE_NOOP("Globals", "Thursday"), QT_TRANSLATE_NOOP("Globals", "Friday"),
      QT_TRANSLATE_NOOP("Globals", "Saturday")};
  if (n <= 0) return {};
  // Example: 8 gives Sunday, because (8 - 1) % 7 is 0.
  return Tr(Names[(n - 1) % 7]);
}

namespace {
// 1 (Sunday) .. 7 (Saturday).
int DayOfWeek(TDateTime date) {
  const int64_t days = static_cast<int64_t>(DateOf(date));
  // 1899-12-30 was a Saturday.
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}
}  // namespace

QString DayOfWeekName(TDateTime date) { return DayNumberName(DayOfWeek(date)); }

QString ShortDayOfWeekName(TDateTime date) {
  static const char* const Names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return QLatin1String(Names[DayOfWeek(date) - 1]);
}

TDateTime FileLinkTime(const QString& path) {
  const QFileInfo info(path);
  // -1 means missing, so callers that add to it still get a negative serial near day zero.
  if (path.isEmpty() || !info.exists()) return -1;
  const QDateTime utc = info.lastModified().toUTC();
  return utc.isValid() ? DateTimeToSerial(utc) : -1;
}

TDateTime GetBuildDateTime() {
  // Without an application object, the executable path is read from the /proc/self/exe link.
  const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                   : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  // 1.0 / 12 of a day is two hours.
  return FileLinkTime(exe) + 1.0 / 12;
}

TDateTime GetCloudBuildDateTime() {
  Dl_info info{};
  QString path;
  // dladdr finds the shared object containing the cloud logging function. If that fails the path
  // stays empty, and FileLinkTime returns -1.
  if (dladdr(reinterpret_cast<void*>(&Host_CAppLog_GetLevel), &info) != 0 && info.dli_fname != nullptr)
    path = QString::fromLocal8Bit(info.dli_fname);
  return FileLinkTime(path) + 1.0 / 12;
}

int GetBuildYear() { return BuildParts().Year; }
int GetBuildMonth() { return BuildParts().Month; }
int GetBuildDay() { return BuildParts().Day; }
int GetBuildHour() { return BuildParts().Hour; }
int GetBuildMinute() { return BuildParts().Minute; }
int GetBuildSecond() { return BuildParts().Second; }

QString BuildPartsText(TDateTime serial) {
  const TBuildParts p = PartsOf(serial);
  // For an invalid serial, all six parts are -16384.
  return QStringLiteral("%1.%2.%3.%4.%5.%6").arg(p.Year).arg(p.Month).arg(p.Day).arg(p.Hour).arg(p.Minute).arg(p.Second);
}

QString GetBuildStamp() {
  const TBuildParts& p = BuildParts();
  const QString program =
      QStringLiteral("%1.%2.%3.%4.%5.%6").arg(p.Year).arg(p.Month).arg(p.Day).arg(p.Hour).arg(p.Minute).arg(p.Second);
  return QStringLiteral(VOLANTIS_CORE_VERSION "_") + program + QLatin1Char('_') +
         BuildPartsText(GetCloudBuildDateTime());
}
