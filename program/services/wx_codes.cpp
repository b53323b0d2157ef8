/*
 * Implements the weather manager's stateless helpers. Region keys map to areas through an ordered
 * prefix table, and areas map to continents through a fixed array. JoinList writes the library's
 * joined list text and SplitList reads it back; ParseRegions, PasswordsFromText and UserAreaFlags
 * build on SplitList to read the account's texts. The night layer turns sunrise and sunset seconds
 * into a 0..255 level through a ramp rounded half to even. The text helpers fill translated "%s"
 * formats in order, and the only shared data are constant tables.
 */
#include "services/wx_codes.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <optional>
#include <cmath>

#include "core/update_check.h"

namespace {

// Every user-facing text here is looked up in the "TopMeteo" translation context.
QString Tr(const char* text) { return QCoreApplication::translate("TopMeteo", text); }

struct TKeyArea {
  const char* Prefix;
  int Area;
};
// First match wins: "SA" must not catch a key of another table.
constexpr TKeyArea kKeyAreas[] = {{"eu_", 0},    {"na_", 1},      {"usa_", 2},     {"EUROPE", 0}, {"SA", 1},
                                  {"EAST_US", 2}, {"WEST_US", 4}, {"EAST_AUS", 3}, {"WA", 5},     {"ARGENTINA", 6}};

// Continent of areas 0..10: Europe, Africa, America, Australia.
constexpr int kContinentOfArea[] = {0, 1, 2, 3, 2, 3, 2, 2, 2, 3, 3};

// An empty item needs no quotes, so JoinList writes it as nothing between separators; a comma, a
// double quote or any code below 32 forces quotes.
bool NeedsQuotes(const QString& item) {
  if (item.isEmpty()) return false;
  for (QChar c : item)
    if (c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() < 32) return true;
  return false;
}

// Integer quotient to the nearest, a half to the even neighbour.
int DivideHalfEven(int64_t numerator, int64_t denominator) noexcept {
  // Example: 229500 / 1800 gives q 127 and r2 1800, exactly half, and q is odd, so the result is
  // 128 (229500 is 900 * 255, the ramp 15 minutes in).
  int64_t q = numerator / denominator;
  const int64_t r2 = 2 * (numerator % denominator);
  if (r2 > denominator || (r2 == denominator && (q % 2) != 0)) ++q;
  return static_cast<int>(q);
}

// 1 Sunday .. 7 Saturday (serial 0 is a Saturday).
int WeekdayOf(TDateTime serial) noexcept {
  // Floor keeps every time of a day on that day, and the double modulo keeps negative serials in
  // 0..6: serial 0 gives 7 (Saturday), serial 1 gives 1 (Sunday).
  const int64_t day = static_cast<int64_t>(std::floor(serial));
  return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

}  // namespace

QString FillS(QString format, const QStringList& values) {
  int from = 0;
  for (const QString& v : values) {
    // The search resumes after the inserted value, so a "%s" inside a value stays as is:
    // FillS("%s-%s", {"a%s", "b"}) gives "a%s-b"; extra values are ignored and surplus "%s"
    // remain.
    const int at = format.indexOf(QLatin1String("%s"), from);
    if (at < 0) break;
    format.replace(at, 2, v);
    from = at + v.size();
  }
  return format;
}

QString WeatherProviderName(int provider) {
  switch (provider) {
    case 0: return QStringLiteral("Top Meteo");
    case 1: return QStringLiteral("SkySight");
    default: return {};
  }
}

int OtherProvider(int provider) noexcept { return provider == 0 ? 1 : 0; }

int AreaOfRegionKey(const QString& key) {
  // Prefixes are tried in table order, and the first one that starts the key decides the area.
  for (const TKeyArea& row : kKeyAreas)
    if (key.startsWith(QLatin1String(row.Prefix))) return row.Area;
  return kWxNone;
}

QString AreaDisplayName(int provider, const QString& key) {
  switch (AreaOfRegionKey(key)) {
    case 0: return Tr("Europe");
    case 1: return Tr("Africa");
    case 2: return provider == 1 ? Tr("East USA") : Tr("USA");
    case 3: return Tr("East Australia");
    case 4: return Tr("West USA");
    case 5: return Tr("West Australia");
    case 6: return Tr("Argentina");
    default: return key;
  }
}

int ContinentOfArea(int area) noexcept {
  if (area < 0) return kWxNone;
  // Areas above 10 have no table entry and act as their own continent, so ChildAreas lists such an
  // area alone.
  if (area > 10) return area;
  return kContinentOfArea[area];
}

std::vector<int> ChildAreas(int provider, int continent) {
  std::vector<int> areas;
  // TopMeteo covers areas 0..2 and SkySight 0..13; since 11..13 are their own continents,
  // continent 12 for SkySight gives just area 12.
  const int last = provider == 0 ? 2 : 13;
  for (int area = 0; area <= last; ++area)
    if (ContinentOfArea(area) == continent) areas.push_back(area);
  return areas;
}

QString JoinList(const QStringList& items) {
  if (items.isEmpty()) return QStringLiteral("\"\"");
  QStringList parts;
  for (const QString& item : items) {
    if (!NeedsQuotes(item)) {
      parts << item;
      continue;
    }
    QString quoted = item;
    // Inner quotes are doubled before wrapping: a"b is written as "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    parts << QLatin1Char('"') + quoted + QLatin1Char('"');
  }
  return parts.join(QLatin1Char(','));
}

QStringList SplitList(const QString& text) {
  QStringList items;
  // Both the empty text and the empty list's form "\"\"" give no items.
  if (text.isEmpty() || text == QLatin1String("\"\"")) return items;
  QString item;
  int i = 0;
  const int n = text.size();
  while (true) {
    item.clear();
    // A quoted item reads to its closing quote, taking a doubled quote as one; example: "a,b",c
    // gives a,b and then c.
    if (i < n && text[i] == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (text[i] == QLatin1Char('"')) {
          if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      // Anything between the closing quote and the separator belongs to the item.
      while (i < n && text[i] != QLatin1Char(',')) item += text[i++];
    } else {
      while (i < n && text[i] != QLatin1Char(',')) item += text[i++];
    }
    items << item;
    // A trailing separator yields one more, empty item: "a," gives a and an empty string.
    if (i >= n) break;
    ++i;  // the separator
  }
  return items;
}

std::vector<TTopMeteoRegion> ParseRegions(const QString& text) {
  std::vector<TTopMeteoRegion> regions;
  QSet<QString> seen;
  for (const QString& item : SplitList(text)) {
    // Each region item is itself a joined list of six fields, and its four coordinates must all
    // read as numbers.
    const QStringList fields = SplitList(item);
    if (fields.size() != 6) continue;
    double values[4];
    bool numbers = true;
    for (int k = 0; k < 4 && numbers; ++k) values[k] = fields[2 + k].trimmed().toDouble(&numbers);
    // The Id is recorded only for an item that passed, so a broken item does not hide a later good
    // one with the same Id.
    if (!numbers || seen.contains(fields[0])) continue;
    seen.insert(fields[0]);
    TTopMeteoRegion r;
    r.Id = fields[0];
    r.Name = fields[1];
    r.LatTop = values[0];
    r.LonLeft = values[1];
    r.LatBottom = values[2];
    r.LonRight = values[3];
    regions.push_back(r);
  }
  return regions;
}

int LinkStatus(const TTopMeteoQuery& query) noexcept {
  // A record without regions counts as -101 whatever its Status says.
  return query.UserRegions == QLatin1String("\"\"") || query.UserRegions.isEmpty() ? -101 : query.Status;
}

QList<QPair<QString, QString>> PasswordsFromText(const QString& text) {
  QList<QPair<QString, QString>> pairs;
  for (const QString& item : SplitList(text)) {
    // Example: "ab":"pw" has its colon at index 4, so colon is 5; the key is 2 characters from
    // index 1 (ab) and the password runs from index 6 to just before the closing quote (pw).
    const int colon = item.indexOf(QLatin1Char(':')) + 1;  // position from 1, 0 for none
    if (colon <= 3) continue;
    const QString key = item.mid(1, colon - 3);
    const QString password = item.mid(colon + 1, item.size() - colon - 2);
    pairs.append({key, password});
  }
  return pairs;
}

QString JoinPasswords(const QList<QPair<QString, QString>>& passwords) {
  QStringList items;
  for (const auto& [key, password] : passwords)
    items << QLatin1Char('"') + key + QStringLiteral("\":\"") + password + QLatin1Char('"');
  return JoinList(items);
}

std::vector<bool> UserAreaFlags(int provider, const TTopMeteoQuery& query, const QString& regionsText) {
  // Flags start true only for SkySight; every provider but TopMeteo returns here, so providers
  // other than 0 and 1 get all false.
  std::vector<bool> flags(kWxAreaSlots, provider == 1);
  if (provider != 0) return flags;
  QSet<QString> known;
  for (const TTopMeteoRegion& r : ParseRegions(regionsText)) known.insert(r.Id);
  for (const QString& key : SplitUserRegions(query.UserRegions)) {
    const int area = AreaOfRegionKey(key);
    // A key counts only when the regions text holds a region with that Id and its area fits the
    // slots.
    if (known.contains(key) && area >= 0 && area < kWxAreaSlots) flags[area] = true;
  }
  return flags;
}

int NightRampAlpha(int sunriseSec, int sunsetSec, int tSec) noexcept {
  // Each ramp is 1800 seconds long: 900 seconds after sunrise gives 128 by half-even rounding.
  if (tSec - sunriseSec < 1800) return DivideHalfEven(int64_t(tSec - sunriseSec) * 255, 1800);
  if (sunsetSec - tSec < 1800) return DivideHalfEven(int64_t(sunsetSec - tSec) * 255, 1800);
  return 255;
}

int NightLevel(int s, int e, double latRad, int t) noexcept {
  // Without a sunrise or sunset the latitude alone decides: below -1 rad 255, above 1 rad 0,
  // otherwise 127.
  if (s == -1 || e == -1) {
    if (latRad < -1.0) return 255;
    if (latRad > 1.0) return 0;
    return 127;
  }
  // The sun's day may start on the UTC day before or end on the one after.
  if (s < t) {
    if (t < e) return NightRampAlpha(s, e, t);
    // Sunrise falls on this UTC day and t is at or past sunset: night.
    if (s >= 0) return 0;
    s += 86400;
    e += 86400;
  } else {
    // t is before sunrise and sunset ends within the day: night.
    if (e <= 86400) return 0;
    s -= 86400;
    e -= 86400;
  }
  return s < t && t < e ? NightRampAlpha(s, e, t) : 0;
}

QString FormatHour2(TDateTime time) {
  return QString::asprintf("%.2d", SerialToDateTime(time, Qt::UTC).time().hour());
}

QString FormatHourMinute(TDateTime time) {
  return QString::asprintf("%.2d:%.2d", SerialToDateTime(time, Qt::UTC).time().hour(), 0);
}

QString ForecastDayWord(TDateTime shown, TDateTime today) {
  const int day = WeekdayOf(shown);
  const int base = WeekdayOf(today);
  if (day == base) return Tr("Today");
  // The weekday after base, with Saturday (7) wrapping to Sunday (1).
  if (day == base % 7 + 1) return Tr("Tomorrow");
  return DayNumberName(day);
}

QString FormatOverlayTime(TDateTime time) {
  const QDateTime dt = SerialToDateTime(time, Qt::UTC);
  return QString::asprintf("%.4d-%.2d-%.2d %.2d UTC", dt.date().year(), dt.date().month(), dt.date().day(),
                           dt.time().hour());
}

QString ForecastOverlayLine(TDateTime nowUtc, int hour, TDateTime lastGenerated) {
  // A generation time more than five days either side of now gives no line.
  if (nowUtc - 5 > lastGenerated || lastGenerated > nowUtc + 5) return {};
  if (!SerialToDateTime(lastGenerated, Qt::UTC).isValid()) return {};
  // The hour is added as a fraction of a day: hour 12 adds 0.5.
  return FillS(Tr("Forecast valid for %s, generated at %s"),
               {FormatOverlayTime(nowUtc + hour / 24.0), FormatOverlayTime(lastGenerated)});
}

QStringList NoFlyingSuggestions(int n, std::mt19937& random) {
  static const char* const kTexts[] = {"Relax",         "Have a beer",          "Go fishing",      "Work on your glider",
                                       "Walk the dog",  "Prepare for tomorrow", "Clean the house", "Wash the car"};
  QStringList result;
  // Only eight texts exist, so for n above 8 none are given.
  if (n > 8) return result;
  std::uniform_int_distribution<int> pick(0, 7);
  bool used[8] = {};
  for (int k = 0; k < n; ++k) {
    // Draws again until an unused text comes up, which keeps the n texts distinct.
    int i = pick(random);
    while (used[i]) i = pick(random);
    used[i] = true;
    result << Tr(kTexts[i]);
  }
  return result;
}

bool WeatherServerServes(const QByteArray& statusReply, const QString& ownVersion) {
  const QJsonValue min = QJsonDocument::fromJson(statusReply).object().value(QStringLiteral("volantis_min_ver"));
  const std::optional<double> own = UpdateVersionNumber(ownVersion);
  // False when the reply has no numeric "volantis_min_ver" (an unreadable reply included) or the
  // version text gives no number.
  return min.isDouble() && own && *own >= min.toDouble();
}
