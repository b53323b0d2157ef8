// The weather manager's codes and texts as plain functions: providers,
// region keys and areas, the account's access record and its text forms,
// the night ramp and the forecast-hour texts. No state, no library calls;
// every function may run on any thread.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <random>
#include <vector>

#include "core/date_utils.h"

inline constexpr int kWxNone = -16384;  // no area, no hour, no archive time
inline constexpr int kWxProviders = 2;  // 0 TopMeteo, 1 SkySight
inline constexpr int kWxAreaSlots = 14;

// "Top Meteo", "SkySight", or "" for any other provider.
QString WeatherProviderName(int provider);
// 1 for 0 and 0 for 1.
int OtherProvider(int provider) noexcept;

// The area of a region key by its prefix (case-sensitive, first match
// wins); kWxNone for a key of no known area.
int AreaOfRegionKey(const QString& key);
// The user-facing name of the key's area; the key itself when unknown.
QString AreaDisplayName(int provider, const QString& key);
// The continent (0 Europe .. 3 Australia) of area 0..10; above 10 the area
// is its own continent; kWxNone below 0.
int ContinentOfArea(int area) noexcept;
// The provider's areas (0..2 TopMeteo, 0..13 SkySight) on the continent, ascending.
std::vector<int> ChildAreas(int provider, int continent);

// The library string list's joined form: "," between items; an item with a
// comma, a double quote or a control character is quoted with its quotes
// doubled; an empty list is "\"\"".
QString JoinList(const QStringList& items);
// Reads the joined form back; "\"\"" and "" give no items.
QStringList SplitList(const QString& text);
// The region keys of an access record's UserRegions.
inline QStringList SplitUserRegions(const QString& text) { return SplitList(text); }

// One region of the weather account (degrees).
struct TTopMeteoRegion {
  QString Name;
  QString Id;
  double LonLeft = 0, LatTop = 0, LonRight = 0, LatBottom = 0;
};
// The regions text: items "Id,Name,LatTop,LonLeft,LatBottom,LonRight"; an
// item with another field count or a coordinate that is no number is
// skipped; a repeated Id keeps the first. Order as in the text.
std::vector<TTopMeteoRegion> ParseRegions(const QString& text);

// The access record of one provider as the account service delivers it.
struct TTopMeteoQuery {
  QString Username;
  int Status = -101;
  QString UserRegions = QStringLiteral("\"\"");
  double LastUpdated = 0;
  QString Passwords = QStringLiteral("\"\"");  // joined "\"key\":\"password\"" items
  QString RootUri;
  QString LastError;
};
// -101 when the record names no region, else its Status; 0 is linked.
int LinkStatus(const TTopMeteoQuery& query) noexcept;
inline bool IsLinked(const TTopMeteoQuery& query) noexcept { return LinkStatus(query) == 0; }

// Archive key and password pairs of a Passwords text: an item whose first
// colon stands at position 3 or less (from 1) is skipped; the quotes around
// key and password are dropped.
QList<QPair<QString, QString>> PasswordsFromText(const QString& text);
QString JoinPasswords(const QList<QPair<QString, QString>>& passwords);

// Flags of the user's areas (kWxAreaSlots entries): TopMeteo by the record's
// region keys that name a known region, SkySight all, others none.
std::vector<bool> UserAreaFlags(int provider, const TTopMeteoQuery& query, const QString& regionsText);

// True when the weather server's status reply (JSON) names in
// "volantis_min_ver" a number that the version text reaches.
bool WeatherServerServes(const QByteArray& statusReply, const QString& ownVersion);

// --- Night layer

// Daylight 0..255 rising over the 30 minutes after sunrise and falling over
// the 30 before sunset (seconds); halves go to the even neighbour.
int NightRampAlpha(int sunriseSec, int sunsetSec, int tSec) noexcept;
// Daylight at a point whose UTC-day sunrise and sunset are given (-1: the
// sun does not rise or set), at tSec seconds of the UTC day.
int NightLevel(int sunriseSec, int sunsetSec, double latRad, int tSec) noexcept;

// --- Texts

// The format with each "%s" in turn replaced by the next value (the
// catalogue keeps the texts in that form).
QString FillS(QString format, const QStringList& values);

// "%.2d" of the serial's hour.
QString FormatHour2(TDateTime time);
// "%.2d:00" of the serial's hour.
QString FormatHourMinute(TDateTime time);
// "Today", "Tomorrow" or the weekday of shown, as seen on day today.
QString ForecastDayWord(TDateTime shown, TDateTime today);
// "yyyy-mm-dd hh UTC".
QString FormatOverlayTime(TDateTime time);
// The map's corner line for the shown UTC time and the products' generation
// time; empty when generation lies more than five days from now.
QString ForecastOverlayLine(TDateTime nowUtc, int hour, TDateTime lastGenerated);
// n different pastimes in random order; none for n above 8.
QStringList NoFlyingSuggestions(int n, std::mt19937& random);
