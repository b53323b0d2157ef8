/*
 * Turns the competition model into the strings and colour the competition window's lists draw: the
 * day list's designed columns and their cells, the short warning column and the longer warnings
 * memo, and the pilot list's columns, sort keys, clipboard lines and name search. The designed
 * indexes 0–16 are shared by kDayColumns, DayColumnsShown, DayCellText and DayDefaultSortDir, so a
 * column added or moved must change all four together. The pilot-list functions share kPilotKeys
 * the same way. Nothing here keeps state; each call reads only the entry or contestant it is
 * given.
 */
#include "competitionviews/day_rows.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

#include "competition/cd_entry.h"
#include "competition/contestant.h"
#include "core/color_symbols.h"
#include "core/countries.h"
#include "core/date_utils.h"
#include "core/units.h"

namespace {

// Translates in the "TContestWin" context, so these captions use the window's own translation
// entries.
QString Tr(const char* text) { return QCoreApplication::translate("TContestWin", text); }

// The speed-section, lead-points and discard columns of hang gliders and paragliders.
bool HangParaColumn(int designed) {
  // The designed indexes of SS.Start, SS.Finish, SS.Distance, Lead Pts and Pts Disc in
  // kDayColumns; there are five, which leaves the other classes 12 columns.
  return designed == 4 || designed == 5 || designed == 10 || designed == 13 || designed == 14;
}

// Pilot-list column → contestant sort key.
constexpr int kPilotKeys[kPilotColumnCount] = {13, 0, 1, 3, 2, 14, 5, 9, 6, 7, 8, 10, 11, 12};

// Every item appended gets a trailing ", ", and callers remove the last separator afterwards.
void Item(QString& text, bool present, const QString& item) {
  if (present) text += item + QStringLiteral(", ");
}

}  // namespace

// SS.Distance, Lead Pts and Pts Disc carry Tag 0, the same key as CN, so choosing them sorts as CN
// does.
const TDayColumn kDayColumns[kDayColumnCount] = {
    {"", -1, 30},          {"CN", 0, 40},        {"Pilot", 1, 180},     {"Start", 2, 70},
    {"SS.Start", 9, 70},   {"SS.Finish", 10, 70}, {"Finish", 3, 70},     {"Duration", 4, 70},
    {"Speed", 6, 70},      {"Distance", 5, 70},  {"SS.Distance", 0, 50}, {"Penalties", -1, 50},
    {"Points", 7, 50},     {"Lead Pts", 0, 55},  {"Pts Disc", 0, 50},    {"Total ", 8, 50},
    {"Warning", -1, 0},
};

// Keeps the designed order, so position i of the list is the i-th visible column and its value
// indexes kDayColumns.
std::vector<int> DayColumnsShown(bool hangOrPara) {
  std::vector<int> shown;
  for (int i = 0; i < kDayColumnCount; ++i)
    if (hangOrPara || !HangParaColumn(i)) shown.push_back(i);
  return shown;
}

// The fraction is dropped before formatting: 3723.9 gives "01:02:03".
QString DayTimeText(double seconds) {
  if (seconds < 0) return {};
  return SecToTimeStr(static_cast<int>(seconds), QStringLiteral("hh:nn:ss"));
}

// Adding 86400 before the modulo keeps the result positive across midnight: a = 86000 and b = 400
// give 800, shown as "00:13:20"; equal times give "00:00:00".
QString DurationText(double a, double b) {
  if (a < 0 || b < 0) return {};
  const int d = (static_cast<int>(b) - static_cast<int>(a) + 86400) % 86400;
  return SecToTimeStr(d, QStringLiteral("hh:nn:ss"));
}

// The security items show only when validation failed, and then only the one matching the
// integrity state.
QString WarningColumnText(const TcdEntry& e) {
  QString s;
  Item(s, e.w_altitude_correction != -16384, Tr("Alt corr."));
  Item(s, e.w_takeoff_altitude != 0, Tr("Takeoff alt"));
  Item(s, e.w_no_enl != 0, Tr("No ENL"));
  Item(s, e.w_high_enl != 0, Tr("High ENL"));
  Item(s, e.w_gps_fix_rate != 0, Tr("Fix rate"));
  Item(s, e.w_max_altitude != 0, Tr("Max alt"));
  Item(s, e.w_altitude_timeout != 0, Tr("Before alt"));
  Item(s, e.w_max_ground_speed != 0, Tr("Start GSP"));
  Item(s, e.w_finish_altitude != 0, Tr("Finish alt"));
  Item(s, e.w_start_altitude != 0, Tr("Start alt"));
  Item(s, !e.w_user.isEmpty(), Tr("User Wrng"));
  Item(s, !e.w_waypoint.isEmpty(), e.w_waypoint);
  Item(s, !e.w_airspace.isEmpty(), Tr("Airspace violation found"));
  if (e.w_failed_validation != 0) {
    Item(s, e.integrity == TcdEntry::inBad, Tr("Security FAILED!"));
    Item(s, e.integrity == TcdEntry::inNotApproved, Tr("Security ???"));
  }
  // Any non-empty text ends in ", ", so it always contains a comma and chopping two characters
  // drops that final separator; an empty text stays empty.
  if (s.contains(u',')) s.chop(2);
  return s;
}

// The memo is built in groups: the security lines first, each ending in CR; then the altitude and
// speed items joined by Item; then the ENL and fix-rate items; then the user, waypoint and
// airspace texts as they are, one per line.
QString WarningMemoText(const TcdEntry& e, int enlThreshold, int fixRate) {
  const QChar cr = u'\r';
  QString s;
  if (e.w_failed_validation != 0) {
    if (e.integrity == TcdEntry::inBad) s += Tr("Security FAILED!") + cr;
    if (e.integrity == TcdEntry::inNotApproved) s += Tr("Security ???") + cr;
  }
  // Altitudes are formatted with no decimals; the correction below uses one.
  const auto alt = [](double m) { return FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(m)); };
  Item(s, e.w_altitude_correction != -16384,
       Tr("Alt correction is %s!")
           .replace(QStringLiteral("%s"), FormatAltitude(QStringLiteral("%.1f"), true, false,
                                                         static_cast<float>(e.w_altitude_correction))));
  Item(s, e.w_takeoff_altitude != 0, Tr("Takeoff altitude is ambiguous"));
  Item(s, e.w_altitude_timeout != 0,
       Tr("Maximum altitude before start %s").replace(QStringLiteral("%s"), alt(e.w_start_altitude_value)));
  Item(s, e.w_max_ground_speed != 0,
       Tr("Maximum speed on start %s")
           .replace(QStringLiteral("%s"), FormatSpeed(QStringLiteral("%.0f"), true,
                                                      static_cast<float>(e.w_max_ground_speed_value))));
  Item(s, e.w_max_altitude != 0, Tr("Maximum altitude exceeded"));
  Item(s, e.w_finish_altitude != 0,
       Tr("Finish altitude %s").replace(QStringLiteral("%s"), alt(e.w_finish_altitude_value)));
  Item(s, e.w_start_altitude != 0,
       Tr("Start altitude is %s").replace(QStringLiteral("%s"), alt(e.w_start_altitude_value)));
  // A CR closes the first group only when something has been written before it, so an entry with
  // only ENL warnings does not begin with an empty line.
  if (!s.isEmpty()) s += cr;
  Item(s, e.w_no_enl != 0, Tr("No engine noise level recording"));
  Item(s, e.w_high_enl != 0, Tr("High ENL values found (ENL>%d)").replace(QStringLiteral("%d"), QString::number(enlThreshold)));
  Item(s, e.w_gps_fix_rate != 0, Tr("Recording interval > %dsec").replace(QStringLiteral("%d"), QString::number(fixRate)));
  // The check for an existing CR avoids a doubled line break when the ENL group added nothing.
  if (!s.isEmpty() && !s.endsWith(cr)) s += cr;
  for (const QString* t : {&e.w_user, &e.w_waypoint, &e.w_airspace})
    if (!t->isEmpty()) s += *t + cr;
  // Only the last comma in the whole text becomes a space; earlier ones stay as they are.
  const int comma = s.lastIndexOf(u',');
  if (comma >= 0) s[comma] = u' ';
  return s;
}

// designed must be an index into kDayColumns; any other value gives an empty cell.
QString DayCellText(const TcdEntry& e, int designed, bool hangOrPara) {
  const TContestant* c = e.contestant;
  switch (designed) {
    case 0:
      return e.rank < 0 ? Tr("HC") : QString::number(e.rank);
    case 1:
      return c && c->Glider ? c->Glider->CompId : QString();
    case 2:
      return c ? c->GetName() : QString();
    case 3:
      return DayTimeText(e.scored_start);
    case 4:
      return DayTimeText(e.sSpeedStart);
    case 5:
      return DayTimeText(e.sSpeedFinish);
    case 6:
      return DayTimeText(e.scored_finish);
    case 7:
      // Hang gliders and paragliders measure the duration over the speed section, other classes
      // from the scored start to the scored finish.
      return hangOrPara ? DurationText(e.sSpeedStart, e.sSpeedFinish) : DurationText(e.scored_start, e.scored_finish);
    case 8:
      return e.GetScoredSpeedText();
    case 9:
      return e.GetScoredDistanceText();
    case 10:
      return e.GetSpeedSectionDistanceText();
    case 11:
      // The penalty is cut to a whole number, and zero or negative shows nothing.
      return e.penalty > 0 ? QString::number(static_cast<int64_t>(e.penalty)) : QString();
    case 12:
      return e.GetPointsText();
    case 13:
      return e.GetLeadPointsText();
    case 14:
      // Rounded to two decimals first and then written in the shortest form: 12.3456 becomes
      // "12.35" and 7.0 becomes "7".
      return QLocale().toString(std::round(e.DayPtsDiscarded * 100) / 100, 'f', QLocale::FloatingPointShortest);
    case 15:
      return c ? c->GetTotalText() : QString();
    case 16:
      return WarningColumnText(e);
    default:
      return {};
  }
}

// An entry counts as missing its flight while its status lacks the stEvaluated bit.
bool FlightMissing(const TcdEntry& e) { return (e.status & TcdEntry::stEvaluated) == 0; }

uint32_t MissingFlightColor() { return LightenColor(0x0000FFFF, 60); }

// The result is -1 for designed 0 and 6–10 and 1 for 1–5. Columns 11–16 keep the list's own
// default.
int DayDefaultSortDir(int designed, int listDefault) {
  if (designed == 0 || (designed >= 6 && designed <= 10)) return -1;
  if (designed >= 1 && designed <= 5) return 1;
  return listDefault;
}

QStringList PilotColumnCaptions() {
  return {Tr("FR"),   Tr("Given name"),   Tr("fName"), Tr("Birth date"), Tr("Country"),
          Tr("Team"), Tr("Glider type"),  Tr("HCap"),  Tr("Registration"), Tr("CN"),
          Tr("Class"), Tr("Ranklist ID"), Tr("E-mail"), Tr("Points")};
}

// Out-of-range columns give -1, the same value kDayColumns uses for columns that cannot be sorted.
int PilotColumnSortKey(int column) { return column >= 0 && column < kPilotColumnCount ? kPilotKeys[column] : -1; }

int PilotColumnOfSortKey(int key) {
  // Bits from 128 up are ignored, so 131 finds the same column as 3. Key 13 belongs to column 0
  // (FR) but returns -1, so FR never shows an arrow.
  key %= 128;
  if (key == 4 || key == 13) return -1;
  for (int i = 0; i < kPilotColumnCount; ++i)
    if (kPilotKeys[i] == key) return i;
  return -1;
}

namespace {
QString BirthDateText(const TPilot* p) {
  // A BirthDate of 0 counts as no date and gives an empty cell.
  if (!p || p->BirthDate == 0) return {};
  return QLocale().toString(SerialToDateTime(p->BirthDate).date(), QLocale::ShortFormat);
}
QString HandicapText(double h) { return QLocale().toString(h, 'f', QLocale::FloatingPointShortest); }
}  // namespace

QString PilotCellText(const TContestant& c, int column) {
  const TPilot* p = c.FirstPilot();
  const TGlider* g = c.Glider.get();
  switch (column) {
    case 0:
      return c.GetRecorders();
    case 1:
      return p ? p->GivenName : QString();
    case 2:
      return p ? p->LastName : QString();
    case 3:
      return BirthDateText(p);
    case 4: {
      if (!p) return {};
      QString name;
      // The country code is shown as it is when the table has no name for it.
      return CountryTable().TryGetName(p->Country, name) ? name : p->Country;
    }
    case 5:
      return c.team;
    case 6:
      return g ? g->ModelType : QString();
    case 7:
      // The handicap is rounded to four decimals before display: 1.23456 shows as "1.2346".
      return g ? QLocale().toString(std::round(g->Handicap * 10000) / 10000, 'f', QLocale::FloatingPointShortest)
               : QString();
    case 8:
      return g ? g->Registration : QString();
    case 9:
      return g ? g->CompId : QString();
    case 10:
      return g ? g->CompClass : QString();
    case 11:
      return p ? QString::number(p->IgcRankingListId) : QString();
    case 12:
      return p ? p->Email : QString();
    case 13:
      return c.GetTotalText();
    default:
      return {};
  }
}

// The handicap is copied without the four-decimal rounding the list applies. Country, team,
// ranking ID, e-mail and total are not copied.
QString PilotClipboardLine(const TContestant& c) {
  const TPilot* p = c.FirstPilot();
  const TGlider* g = c.Glider.get();
  const QStringList fields{c.GetRecorders(),
                           p ? p->GivenName : QString(),
                           p ? p->LastName : QString(),
                           BirthDateText(p),
                           g ? g->ModelType : QString(),
                           g ? HandicapText(g->Handicap) : QString(),
                           g ? g->Registration : QString(),
                           g ? g->CompId : QString(),
                           g ? g->CompClass : QString()};
  return fields.join(u'\t') + QStringLiteral("\r\n");
}

// A start outside the rows falls back to 0, and the loop visits each row at most once; with n = 5,
// start = 3 and wrap set, it tries rows 3, 4, 0, 1, 2. Rows that are null or have no first pilot
// never match.
int FindPilotByPrefix(const std::vector<const TContestant*>& rows, const QString& text, int start, bool wrap) {
  const int n = static_cast<int>(rows.size());
  if (n == 0 || text.isEmpty()) return -1;
  if (start < 0 || start >= n) start = 0;
  const QString prefix = text.toUpper();
  int i = start;
  do {
    const TPilot* p = rows[static_cast<size_t>(i)] ? rows[static_cast<size_t>(i)]->FirstPilot() : nullptr;
    if (p && p->LastName.toUpper().startsWith(prefix)) return i;
    ++i;
    if (i >= n) {
      if (!wrap) return -1;
      i = 0;
    }
  } while (i != start);
  return -1;
}
