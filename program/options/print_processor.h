// The print engine: turns the active child window into pages and draws each
// page kind with one routine for the printer and the preview. A flight
// window prints route tiles, statistics pages and one page per chosen graph;
// other windows have no pages of their own here (0 pages).
//
// All drawing runs on the main thread. Page routines take (canvas, page
// rectangle, page number, y offset, x offset, scale): printing draws in
// printer pixels with scale 1 and no offset, the preview on the screen with
// the scale of screen pixels per printer pixel and the scaled unprintable
// margins as offsets.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "core/setting_defaults.h"
#include "options/page_settings.h"
#include "widgets/print_preview.h"

class QPainter;
class QPrinter;
class QWidget;
class TFlight;
class TFlightWin;
class TMapForm;
class TStatistics;
class TContest;
class TContestDay;
class TContestant;
class TcdEntry;
class TTask;
class TWp;
class TWpTaskWin;
struct TSettingValues;

// The printer's sheet in device pixels.
struct TPageMetrics {
  int PageWidth = 0, PageHeight = 0;  // the whole sheet
  int OffsetX = 0, OffsetY = 0;       // unprintable left and top edge
  int DpiX = 0, DpiY = 0;             // pixels per inch
  bool operator==(const TPageMetrics&) const noexcept = default;
};

// What the engine needs of a printer; tests fill their own.
class IPrinterDevice {
 public:
  virtual ~IPrinterDevice() = default;
  // False when there is nothing to print on: the metrics stay as they were.
  virtual bool Installed() const = 0;
  virtual TPageMetrics Metrics() const = 0;
  virtual void SetLandscape(bool landscape) = 0;
  virtual bool Landscape() const = 0;
};

// A QPrinter's page layout as metrics.
class TQPrinterDevice final : public IPrinterDevice {
 public:
  explicit TQPrinterDevice(QPrinter& printer) noexcept : FPrinter(printer) {}
  bool Installed() const override { return true; }
  TPageMetrics Metrics() const override;
  void SetLandscape(bool landscape) override;
  bool Landscape() const override;

 private:
  QPrinter& FPrinter;
};

// A sheet of fixed metrics (portrait; landscape swaps the sides): page
// counts without a system printer, tests and benchmarks.
class TFixedPrinter final : public IPrinterDevice {
 public:
  // A4 at 600 dpi with 5 mm unprintable on every edge by default.
  explicit TFixedPrinter(const TPageMetrics& portrait = {4961, 7016, 118, 118, 600, 600}) noexcept
      : FPortrait(portrait) {}
  bool Installed() const override { return true; }
  TPageMetrics Metrics() const override;
  void SetLandscape(bool landscape) override { FLandscape = landscape; }
  bool Landscape() const override { return FLandscape; }

 private:
  TPageMetrics FPortrait;
  bool FLandscape = false;
};

// What a competition window hands its printout: the engine objects it
// shows (the shell fills it; the print engine sits beside the competition
// views, not above them).
struct TContestPrintSource {
  TContest* Contest = nullptr;
  TContestDay* Day = nullptr;  // the current day; none: the totals
  bool PilotsPage = false;
  TMapForm* Map = nullptr;     // draws the day's task on its sheet
};

// Kinds of printout by active window.
enum class TPrintout { None, Flight, TaskSheets, WpList, Contest };

// Where the last task sheet put its parts (canvas pixels; empty: not drawn).
struct TTaskSheetLayout {
  QRect Table, Notes, Map, Qr;
  // The rules under the tasks of a task-list page (y).
  std::vector<int> Rules;
};

class TPrintProcessor : public IPrintProcessor {
 public:
  // page: the program's page settings, shared by every processor (not
  // owned); settings: the option values; device: the printer (not owned);
  // child: the window to print (the flight window or anything else).
  TPrintProcessor(TPageSettings& page, TSettingValues& settings, IPrinterDevice& device, QWidget* child);
  ~TPrintProcessor() override;

  // --- IPrintProcessor
  int PreparePages() override;
  void PaintPage(QPainter& painter, const QRect& pageRect, int page) override;
  void PrintPages(QPrinter& printer, int first, int last) override;
  QSizeF PageSizePt(int page) override;
  TPreviewSheet PrepareSheet(int page) override;
  bool LastJobFailed() const override { return FJobFailed; }
  // Graph pages drawn with built-in records leave out the settings' grid steps.
  void DrawPreviewPage(QPainter& canvas, const QRect& rect, int page, double yOff, double xOff, double scale,
                       const TPreviewRecords& records) override;

  // Without a system printer every print job becomes its own PDF beside the
  // printer's output file: "Volantis - <title>.pdf", numbered when it exists.
  bool JobFiles = false;
  // Called as each print job begins (title, first and last page).
  std::function<void(const QString& title, int first, int last)> OnJob;

  // --- Settings with rules
  TPageSettings& Page() noexcept { return FPage; }
  void SetGraphRows(int rows);       // only 1..4
  void SetRouteStep(float step);
  bool SetLeftMargin(int hmm);       // hundredths of a millimetre; false: refused
  bool SetTopMargin(int hmm);
  bool SetRightMargin(int hmm);
  bool SetBottomMargin(int hmm);
  // The print set of the active window's kind; an empty set becomes Route
  // (flight) or Results (competition).
  uint16_t GetPrintSet() const noexcept;
  void SetPrintSet(uint16_t set);
  bool Changed() const noexcept { return FChanged; }
  // Competition windows print their own set; the shell tells the processor.
  bool ContestWindow = false;
  TContestPrintSource ContestSource;

  // --- Metrics
  void UpdateMetrics();
  void ApplyOrientation(bool landscapeWhenAuto);
  const TPageMetrics& Metrics() const noexcept { return FMetrics; }
  // The printable rectangle, printer pixels from the printable origin.
  QRect Printable() const noexcept { return FPrintable; }
  int HeaderBand() const noexcept { return FHeaderBand; }
  int FooterBand() const noexcept { return FFooterBand; }

  // --- Counting and dispatch
  TPrintout Kind() const;
  int PageCount() const noexcept { return FPageCount; }
  int RoutePages() const noexcept { return FRoutePages; }
  int LastStatPage() const noexcept { return FLastStatPage; }
  // Orientation and metrics of a page.
  void PreparePage(int page);
  // Draws any page: the right routine for its number.
  void DrawPage(QPainter& canvas, const QRect& rect, int page, double yOff, double xOff, double scale, bool print);

  // --- Route pages
  int CountRoutePages();
  void ChooseRouteOrientation();
  // Box and transform; the scale denominator.
  int ComputeRouteScale();
  // Tile count, the transform offsets left at target (0: none).
  int LocateRouteTile(int target);
  void DrawRoutePage(QPainter& canvas, const QRect& rect, int page, const TRouteDrawRecord& layers, double yOff,
                     double xOff, double scale);
  // The route transform of the last computation: x = Sx * lon + Xoff, y = Sy * lat + Yoff.
  double Sx = 0, Sy = 0, Xoff = 0, Yoff = 0;
  // The map area of the last route page drawn (canvas pixels).
  QRect MapArea;
  // The route box (rad).
  double South = 0, North = 0, West = 0, East = 0;

  // --- Statistics pages
  int CountStatPages();
  int CountPhasePages();
  int PhaseRowHeight();
  int PhaseRowsPerPage();
  void DrawStatPage(QPainter& canvas, const QRect& rect, int page, double yOff, double xOff, double scale);
  void DrawPhasePage(QPainter& canvas, const QRect& rect, int phasePage, double scale);
  // The rows printed on a phase page (indexes of the list's rows).
  std::vector<int> PhaseRowsOfPage(int phasePage);
  QString StatPageTitle(int page);

  // --- Graph pages
  // Kind (0..8) and ranges of a page; false when it is no graph page.
  bool SelectGraphForPage(int page);
  int GraphKind() const noexcept { return FGraphKind; }
  double TMin = 0, TMax = 0, VMin = 0, VMax = 0;
  int ComputeGraphTransform(int leftReserve, int rightReserve);
  void DrawGraphPage(QPainter& canvas, const QRect& rect, int page, std::array<int32_t, 8> pens, double yOff,
                     double xOff, double scale);
  // The graph transform: x = Gx * time + GxOff, y = Gy * value + GyOff.
  double Gx = 0, Gy = 0, GxOff = 0, GyOff = 0;

  // --- Task sheets (the waypoints-and-tasks window's task page or map)
  TWpTaskWin* WpTaskWindow() const;
  // Task-list rows selected in the window, in list order.
  std::vector<int> SelectedTasks() const;
  int CountTaskListPages();
  // The printed height of the task's table (canvas pixels of the scale) in
  // the current canvas font.
  double EstimateTaskHeight(const TTask& task, double scale, const QFont& font) const;
  void DrawTaskPage(QPainter& canvas, const QRect& rect, int page, const TRouteDrawRecord& layers, double yOff,
                    double xOff, double scale);
  // map: the window whose map shows the task (none: no map).
  void DrawTaskInfoPage(const TTask& task, const QStringList& note, const TRouteDrawRecord& layers, double yOff,
                        double xOff, double scale, QRect rect, QPainter& canvas, const QStringList& airspaces,
                        TMapForm* map);
  void DrawTimetablePage(const TTask& task, QPainter& canvas, const TRouteDrawRecord& layers, double yOff, double xOff,
                         double scale, QRect rect, TMapForm* map);
  // The task's box fills at most the share of the area (0.8 the task, 0.68 the plan).
  void DrawTaskMap(const TTask& task, QPainter& canvas, bool qrCode, const TRouteDrawRecord& layers, double yOff,
                   double xOff, double scale, const QRect& rect, TMapForm* map, double share = 0.8);
  void DrawInactiveAirspaces(const QStringList& names, QPainter& canvas, QRect& rect, double scale);
  // A task sheet's header, footer and table (drawn by table from the area's
  // top): left of the map in landscape, else across the top; the area below
  // the table and the map's area come back.
  void DrawSheetTable(QPainter& canvas, const QRect& rect, double scale, const QString& title, const QString& text,
                      bool withMap, const std::function<void(QRect& area, float fontSize)>& table, QRect& rest,
                      QRect& mapArea);
  // The lines word-wrapped at rect's bottom above a rule; rect's bottom moves above them.
  void DrawNoteBlock(const QStringList& lines, QPainter& canvas, QRect& rect, double scale);
  TTaskSheetLayout TaskLayout;
  // Never filled for the waypoints-and-tasks window: the block stays away there.
  QStringList InactiveAirspaces;
  // The weather's local date-time the timetable's hours count from (days; 0: now).
  double WeatherLocalNow = 0;

  // --- Waypoint list pages
  // Rows of the active container to print: the selected ones when at least
  // two are selected, else all, in list order.
  std::vector<int> WaypointRows() const;
  int WpRowWidth(uint16_t columns) const;
  int WpRowHeight() const;
  int WpItemsPerPage() const;
  void DrawWpListPage(QPainter& canvas, const QRect& rect, int page, double yOff, double xOff, double scale);
  // The cell text of a waypoint column (bit 0..9).
  static QString WpCellText(const TWp& wp, int column);
  // The blocks and column widths of the last page drawn (printer pixels).
  int WpBlocks = 0;
  std::vector<int> WpColumnWidths;

  // --- Competition pages
  int ContestColumnWidth(int item) const;
  int ContestRowHeight() const;
  int ContestRowsPerPage() const;
  // The columns printed: the day set with a current day or off the pilots
  // page, else the total set.
  const TCnPrintSet& ContestColumns() const;
  int CountContestPages();
  void DrawContestPage(QPainter& canvas, const QRect& rect, int page, const TRouteDrawRecord& layers, double yOff,
                       double xOff, double scale);
  static QString ContestHeaderText(int item);
  // Cells of an entry (day items) and of its contestant (the rest).
  QString EntryCellText(const TcdEntry& entry, int item) const;
  static QString ContestantCellText(const TContestant& contestant, int item);
  // What the last result page drew: the rows' pilots, the comment lines,
  // the table and its column widths (canvas pixels).
  QStringList ContestRowNames, ContestComments;
  QString ContestTitle;
  QRect ContestTable;
  std::vector<int> ContestWidths;

  // --- Shared drawing
  // The family asked for; an unknown one falls back to the system's sans font.
  QString FontFamily = QStringLiteral("Tahoma");
  void ScaleFont(QFont& font, int points, double scale) const;
  QFont PrinterFont(int points) const;
  void DrawHeader(QPainter& canvas, const QRect& rect, double scale, const QString& title, const QString& text);
  void DrawFooter(QPainter& canvas, const QRect& rect, double scale, const QString& left, const QString& right);
  // Date, pilot and glider; rect's top moves below the block.
  void DrawFlightInfo(QPainter& canvas, const TFlight* flight, double scale, QRect& rect);
  // "Page %d of %d".
  QString PageText(int page) const;
  // The route record with its line widths in printer pixels (a flight's
  // route also its track width).
  TRouteDrawRecord PrintRouteRecord(bool flightRoute = true) const;

 private:
  TFlightWin* FlightWindow() const;
  QString Caption() const;
  int Pixels(int hmm, int dpi) const noexcept;
  bool StoreMargin(size_t edge, int hmm, bool accepted);
  void PrintFlight(QPrinter& printer, int first, int last);
  bool BeginJob(QPrinter& printer, QPainter& painter, const QString& title, int first, int last);
  void PrintRange(QPrinter& printer, QPainter& painter, int from, int to);
  // Ends the job; false (after telling the user and removing the broken
  // file) when a PDF could not be written whole.
  bool EndJob(QPrinter& printer, QPainter& painter);
  std::array<int32_t, 8> PrintGraphRecord() const;
  // The records a screen page draws with: the preview's, else the settings'.
  TRouteDrawRecord PreviewRoute() const;
  std::array<int32_t, 8> PreviewGraph() const;
  void PrintPlain(QPrinter& printer, const QString& title, int first, int last);

  TPageSettings& FPage;
  TSettingValues& FSettings;
  IPrinterDevice& FDevice;
  QPointer<QWidget> FChild;
  bool FChanged = true;
  TPageMetrics FMetrics;
  QRect FPrintable;
  int FHeaderBand = 0, FFooterBand = 0;
  int FPageCount = 0, FRoutePages = 0, FLastStatPage = 0;
  int FGraphKind = -1;
  mutable int FWpNameWidth = -1;
  const TPreviewRecords* FPreviewRecords = nullptr;  // while a preview page draws
  bool FJobFailed = false;  // the widest waypoint name, printer pixels (-1: not measured)
  int FThinPen = 1, FThickPen = 1;
  QString FJobFolder;
  std::unique_ptr<TStatistics> FStats;
};
