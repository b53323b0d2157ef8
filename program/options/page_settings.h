// The page settings of every printout: orientation, header and footer,
// margins, the route and graph layout, the page kinds printed for flights
// and competitions, the waypoint columns, the task options and texts, and
// the columns of the competition result pages. One object for the whole
// program, stored in the settings group "PageSet".
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class QSettings;

// Columns of the competition result pages.
enum TCnPrintItem : uint8_t {
  cnRank, cnName, cnCid, cnReg, cnHcap, cnTakeOff, cnLanding, cnStart, cnFinish, cnDuration, cnSpeed,
  cnDis, cnPenalty, cnPoints, cnTotal, cnCountry, cnGtype, cnRankTotal, cnFrID, cnBirth, cnCCl,
  // A stored character outside the alphabet: a column without width or content.
  cnNone = 255,
};
using TCnPrintSet = std::vector<uint8_t>;

// Stored columns: one character per column, "0".."9" then "A".."Z" by value.
QString EncodeColumns(const TCnPrintSet& columns);
TCnPrintSet DecodeColumns(const QString& text);

// Page-kind bits of the print sets.
enum TPrintKindBit : int {
  pkRoute = 0, pkStatistics, pkBarogram, pkGpsAltitude, pkVario, pkNetto, pkTaskSpeed, pkGroundSpeed,
  pkAirSpeed, pkFixAccuracy, pkEnl, pkTask, pkResults,
};
inline constexpr uint16_t kFlightPrintDefault = 7, kContestPrintDefault = 1u << pkResults;
// The captions offered for the bits (translated).
QString PrintKindCaption(int bit);

struct TPageSettings {
  int Orientation = 2;  // 0 portrait, 1 landscape, 2 automatic
  bool Header = true;
  bool Footer = false;
  // Left, top, right, bottom, hundredths of a millimetre.
  std::array<int32_t, 4> Margins = {1000, 1000, 1000, 1000};
  float RouteStep = 0.95f;  // share of the page between neighbouring route tiles
  bool RouteFit = true;
  bool RouteSel = false;
  int32_t RouteScale = 500000;  // denominator of 1:n
  int GraphRows = 2;
  bool GraphSel = false;
  uint16_t PrintSet = kFlightPrintDefault;
  uint16_t ContestPrintSet = kContestPrintDefault;  // never stored
  uint16_t WpListSet = 49;
  uint16_t TaskOpt = 239;
  QStringList TaskNote;
  QString HeaderRight, FooterLeft, FooterRight;
  TCnPrintSet ContestDaySet = DefaultDayColumns();
  TCnPrintSet ContestTotalSet = DefaultTotalColumns();

  static TCnPrintSet DefaultDayColumns();
  static TCnPrintSet DefaultTotalColumns();

  // Reads the group "PageSet"; a missing value or one of another type keeps
  // the setting as it was.
  void Load(QSettings& store);
  // Writes every value (the competition print set excepted) over the stored ones.
  void Save(QSettings& store) const;

  // The route step as the tile walk uses it: within 0.5..1.
  double SafeRouteStep() const noexcept;
  // Graph rows as the layout uses them: within 1..4.
  int SafeGraphRows() const noexcept;
};
