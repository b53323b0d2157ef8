// How the competition database writes dates and "no value": dates and
// date-times as fixed texts (the day serial -16384, 1855-02-20, for none),
// times of day from date-times, and the coalescing of unset values.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/date_utils.h"

class TCCompRPost;
class TCJCompClassInfo;
class TCJsonArray;
class TCSQLiteKeyValuePairList;
class TCSQLiteStatement;

// Class infos in list order; the list owns them.
using TClassInfoList = std::vector<std::unique_ptr<TCJCompClassInfo>>;

// What the class-lock update needs of the competition window: the
// credentials it keeps per class (empty texts: none).
class IClassCredentials {
 public:
  virtual ~IClassCredentials() = default;
  virtual void SetCredentials(const QString& user, const QString& password, bool test, const QString& lastName,
                              const QString& firstName, const QString& token, int64_t classId) = 0;
};

// After a lock or a token check (claim), or after the user gave up the lock
// of the open class (drop).
enum class TClassLockMode { Claim, Drop };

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

  // --- The scoring service. Each operation without a client makes its own
  // (test or production service, the proxy of the settings) and frees it;
  // errors and code are the client's of the failure.
  // Releases the class lock; false when Hello or the release fails.
  static bool UnlockClass(bool test, int64_t classId, int64_t competitionId, int64_t accountId, QString& errors,
                          int32_t& code);
  // Tells the window, class by class, whose lock it is: mine (the given
  // user and names, accountIdText as token) or its lock holder's; a dropped
  // open class is cleared. Nothing without a window.
  static void UpdateClassLocks(TClassLockMode mode, bool success, const QString& accountIdText,
                               IClassCredentials* window, bool test, const TClassInfoList& classes,
                               const QString& lastName, const QString& firstName, const QString& password,
                               const QString& user, int64_t openClassId);
  // The competition container through a greeted client; an archived one
  // gets the files its waypoint and airspace links name. out is replaced
  // only on success.
  static bool DownloadContest(TCCompRPost& client, QByteArray& out, bool withWaypoints, QString& errors, int32_t& code,
                              bool archived, bool withAirspace);
  // The competition's flights as one archive, appended to out on success
  // (out is left alone on failure); flights receives the service's list.
  static bool DownloadFlights(QByteArray& out, bool test, TCJsonArray& flights, QString& errors, int32_t& code,
                              int64_t competitionId, int64_t accountId);
};
