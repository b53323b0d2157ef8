// The texts and colours of the competition window's lists: the day list's
// designed columns, each day row's cells, the warning column and the
// warnings memo, and the pilot list's columns with their sort keys. Plain
// functions over the model, so the lists stay virtual (cells are made only
// when drawn) and the rules can be checked without a window.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TContestant;
class TContestDay;
class TcdEntry;

// A designed column of the day list: caption, sort key (the Tag handed to
// TContestDay::SortEntries; -1 not sortable) and width in pixels (0: fills).
struct TDayColumn {
  const char* Caption;
  int Tag;
  int Width;
};
inline constexpr int kDayColumnCount = 17;
extern const TDayColumn kDayColumns[kDayColumnCount];
// The designed indexes a class shows: all 17 for hang gliders and
// paragliders, else 12 without the speed-section, lead and discard columns.
std::vector<int> DayColumnsShown(bool hangOrPara);

// Seconds of the day as "hh:nn:ss"; empty when negative.
QString DayTimeText(double seconds);
// From a to b across midnight as "hh:nn:ss"; empty unless both are present.
QString DurationText(double a, double b);
// The cell of a designed column for an entry.
QString DayCellText(const TcdEntry& entry, int designedIndex, bool hangOrPara);
// The "Warning" cell: the short names, each followed by ", ", the last one
// without it.
QString WarningColumnText(const TcdEntry& entry);
// The memo under the list: the entry's warnings in full, lines separated by
// CR; enlThreshold and fixRate are the current day's.
QString WarningMemoText(const TcdEntry& entry, int enlThreshold, int fixRate);
// The "CN" cell of an entry without a flight is drawn light yellow.
bool FlightMissing(const TcdEntry& entry);
// Yellow lightened by 60 % (0x00BBGGRR).
uint32_t MissingFlightColor();
// The first direction of a newly chosen day column (by designed index).
int DayDefaultSortDir(int designedIndex, int listDefault);

// The pilot list: 14 columns, their contestant sort keys, and the column a
// key shows its arrow on (-1 none; the key taken modulo 128).
inline constexpr int kPilotColumnCount = 14;
QStringList PilotColumnCaptions();
int PilotColumnSortKey(int column);
int PilotColumnOfSortKey(int key);
QString PilotCellText(const TContestant& contestant, int column);
// The clipboard line of a contestant: nine TAB-separated fields + CR LF.
QString PilotClipboardLine(const TContestant& contestant);
// Incremental search: the first row from start on (wrapping to 0 when
// asked, stopping at start) whose first pilot's last name starts with the
// text, ignoring case; -1 none.
int FindPilotByPrefix(const std::vector<const TContestant*>& rows, const QString& text, int start, bool wrap);
