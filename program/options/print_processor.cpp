/*
 * Turns the active child window (a flight, a task map, a waypoint list or a contest) into numbered
 * pages for printing, a preview or direct painting. PreparePages counts the pages for the current
 * kind and records where each flight section ends (FRoutePages, FLastStatPage). DrawPage then
 * sends a 1-based page number to the route, statistics, graph, task, waypoint or contest drawing.
 * Page geometry comes from the IPrinterDevice through UpdateMetrics, which derives FPrintable from
 * the margins and the header and footer bands. Any orientation change has to be followed by
 * UpdateMetrics, and PreparePages has to run before DrawPage because it sets FPageCount. Jobs are
 * bracketed by BeginJob and EndJob, with one job per section when the orientation is automatic.
 */
#include "options/print_processor.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "contests/flight_stat_page.h"
#include "core/color_symbols.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_stats.h"
#include "flightviews/flight_graph.h"
#include "flightviews/flight_graph_view.h"
#include "flightviews/flight_stat_view.h"
#include "flightviews/flight_win.h"
#include "flightviews/phase_list.h"
#include "mapviews/wp_task_win.h"
#include "options/print_drawing.h"
#include "planning/stat_list.h"
#include "planning/task.h"
#include "widgets/paint_win.h"

using namespace print_drawing;

namespace {

// The radius together with kMetersPerInch turns a map scale into printer pixels per radian in
// ComputeRouteScale.
constexpr double kEarthRadiusM = 6370775.0198391363;
constexpr double kMetersPerInch = 0.0254;
// The tile walk never yields more pages than this (a scale typed as 1:1).
constexpr int kMaxTiles = 2000;

// Scales the 32-bit fields at the byte offsets by a factor (line widths to printer pixels).
template <size_t N>
void ScaleFields(std::array<uint8_t, N>& record, std::initializer_list<size_t> offsets, int factor) {
  // Each offset must leave four bytes inside the record; memcpy reads the field at any byte
  // offset, so alignment does not matter. For example, a stored width of 2 with factor 4 becomes
  // 8.
  for (size_t at : offsets) {
    int32_t v = 0;
    std::memcpy(&v, record.data() + at, 4);
    v *= factor;
    std::memcpy(record.data() + at, &v, 4);
  }
}

}  // namespace

// --- Printer device

TPageMetrics TQPrinterDevice::Metrics() const {
  // The page size comes from the full rectangle; the offsets are the unprintable edge, which is
  // where the paint rectangle starts within the full one. Both axes use the one resolution the
  // printer reports.
  const int dpi = FPrinter.resolution();
  const QPageLayout layout = FPrinter.pageLayout();
  const QRect full = layout.fullRectPixels(dpi);
  const QRect paint = layout.paintRectPixels(dpi);
  return {full.width(), full.height(), paint.x() - full.x(), paint.y() - full.y(), dpi, dpi};
}

void TQPrinterDevice::SetLandscape(bool landscape) {
  // A printer that refuses the orientation keeps its own; the metrics follow it.
  FPrinter.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool TQPrinterDevice::Landscape() const { return FPrinter.pageLayout().orientation() == QPageLayout::Landscape; }

// The stored metrics are for portrait; landscape swaps width and height, the two offsets and the
// two resolutions, so 2480 by 3508 becomes 3508 by 2480.
TPageMetrics TFixedPrinter::Metrics() const {
  TPageMetrics m = FPortrait;
  if (FLandscape) {
    std::swap(m.PageWidth, m.PageHeight);
    std::swap(m.OffsetX, m.OffsetY);
    std::swap(m.DpiX, m.DpiY);
  }
  return m;
}

// --- Processor

TPrintProcessor::TPrintProcessor(TPageSettings& page, TSettingValues& settings, IPrinterDevice& device, QWidget* child)
    : FPage(page), FSettings(settings), FDevice(device), FChild(child), FStats(std::make_unique<TStatistics>()) {
  // The margin setters check against FMetrics, so the metrics are read at once; without an
  // installed device UpdateMetrics returns early and FMetrics keeps its default.
  UpdateMetrics();
}

TPrintProcessor::~TPrintProcessor() = default;

// This is null when the child is not a TFlightWin, which makes every flight routine return early.
TFlightWin* TPrintProcessor::FlightWindow() const { return qobject_cast<TFlightWin*>(FChild.data()); }

QString TPrintProcessor::Caption() const { return FChild ? FChild->windowTitle() : QString(); }

// The order of the checks decides the kind: a contest is checked first, then the two map window
// kinds, and only then the flight window.
TPrintout TPrintProcessor::Kind() const {
  if (ContestWindow && ContestSource.Contest) return TPrintout::Contest;
  if (!FChild) return TPrintout::None;
  // The task page (or the map) before the waypoint list: the map answers both.
  if (IsWpTaskWinOfKind(FChild, 2)) return TPrintout::TaskSheets;
  if (IsWpTaskWinOfKind(FChild, 1)) return TPrintout::WpList;
  return FlightWindow() ? TPrintout::Flight : TPrintout::None;
}

// Margins are in hundredths of a millimetre, 2540 to the inch: 1000 at 300 dpi gives 1000 / 2540 *
// 300 = 118.1, rounded to 118.
int TPrintProcessor::Pixels(int hmm, int dpi) const noexcept { return Round(hmm / 2540.0 * dpi); }

// FPageCount is the total from the last PreparePages.
QString TPrintProcessor::PageText(int page) const { return Tr("Page %1 of %2").arg(page).arg(FPageCount); }

// --- Settings with rules

void TPrintProcessor::SetGraphRows(int rows) {
  // Only 1 to 4 rows are accepted; a value equal to the current one does not mark the settings as
  // changed.
  if (rows >= 5 || rows < 1 || rows == FPage.GraphRows) return;
  FPage.GraphRows = rows;
  FChanged = true;
}

// The comparison is exact, so any different float counts as a change.
void TPrintProcessor::SetRouteStep(float step) {
  if (step == FPage.RouteStep) return;
  FPage.RouteStep = step;
  FChanged = true;
}

// The edge index is 0 for left, 1 for top, 2 for right and 3 for bottom, as the four setters use
// it. UpdateMetrics runs even when nothing changed, so FPrintable always follows the stored
// margins.
bool TPrintProcessor::StoreMargin(size_t edge, int hmm, bool accepted) {
  // A refused margin leaves the stored one as it was.
  if (!accepted) return false;
  if (FPage.Margins[edge] != hmm) FChanged = true;
  FPage.Margins[edge] = hmm;
  UpdateMetrics();
  return true;
}

// The left margin must reach at least the unprintable offset and must leave more than itself plus
// 40 mm (4000) of width before the right margin. At 300 dpi, a 2480 px page, offset 50 and a right
// margin of 118 px: 2000 gives 236 px, which is at least 50, and 2480 - 118 - 50 = 2312 exceeds
// Pixels(6000) = 709, so it is stored.
bool TPrintProcessor::SetLeftMargin(int hmm) {
  const TPageMetrics& m = FMetrics;
  const int right = Pixels(FPage.Margins[2], m.DpiX);
  return StoreMargin(0, hmm,
                     Pixels(hmm, m.DpiX) >= m.OffsetX && m.PageWidth - right - m.OffsetX > Pixels(hmm + 4000, m.DpiX));
}

// The page width less this margin plus 40 mm must exceed the left margin less the offset, and the
// page width must be at least this margin less the offset.
bool TPrintProcessor::SetRightMargin(int hmm) {
  const TPageMetrics& m = FMetrics;
  const int left = Pixels(FPage.Margins[0], m.DpiX);
  return StoreMargin(2, hmm,
                     m.PageWidth - Pixels(hmm + 4000, m.DpiX) > left - m.OffsetX &&
                         m.PageWidth >= Pixels(hmm, m.DpiX) - m.OffsetX);
}

// The top margin must lie strictly beyond the offset, and more than the margin plus 40 mm of
// height must remain above the bottom margin.
bool TPrintProcessor::SetTopMargin(int hmm) {
  const TPageMetrics& m = FMetrics;
  const int bottom = Pixels(FPage.Margins[3], m.DpiY);
  return StoreMargin(1, hmm,
                     Pixels(hmm, m.DpiY) > m.OffsetY && m.PageHeight - bottom - m.OffsetY > Pixels(hmm + 4000, m.DpiY));
}

bool TPrintProcessor::SetBottomMargin(int hmm) {
  const TPageMetrics& m = FMetrics;
  const int top = Pixels(FPage.Margins[1], m.DpiY);
  return StoreMargin(3, hmm,
                     m.PageHeight - Pixels(hmm + 4000, m.DpiY) > top - m.OffsetY &&
                         m.PageHeight >= Pixels(hmm, m.DpiY) - m.OffsetY);
}

// Contest windows keep a print selection of their own, separate from the flight selection.
uint16_t TPrintProcessor::GetPrintSet() const noexcept {
  return ContestWindow ? FPage.ContestPrintSet : FPage.PrintSet;
}

void TPrintProcessor::SetPrintSet(uint16_t set) {
  // An empty selection falls back to the contest default, or to the route page alone for flights.
  if (set == 0) set = ContestWindow ? kContestPrintDefault : uint16_t(1u << pkRoute);
  uint16_t& target = ContestWindow ? FPage.ContestPrintSet : FPage.PrintSet;
  if (target != set) FChanged = true;
  target = set;
}

// --- Metrics and fonts

QFont TPrintProcessor::PrinterFont(int points) const {
  // Points become pixels at the vertical resolution: 10 pt at 600 dpi is 83.3, so 83 px. Both max
  // calls keep a zero resolution from giving a zero size.
  QFont font(FontFamily);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, Round(points / 72.0 * std::max(1, FMetrics.DpiY))));
  return font;
}

// The font is the printer font times the preview scale, so 83 px at scale 0.2 becomes 17 px; it
// never drops below 1 px.
void TPrintProcessor::ScaleFont(QFont& font, int points, double scale) const {
  const QFont printer = PrinterFont(points);
  font.setFamily(printer.family());
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, Round(printer.pixelSize() * scale)));
}

// Without an installed device the metrics, bands and FPrintable keep their previous values. The
// header band is 4/3 of a 14 pt line and the footer band one 10 pt line.
void TPrintProcessor::UpdateMetrics() {
  if (!FDevice.Installed()) return;
  FMetrics = FDevice.Metrics();
  FHeaderBand = QFontMetrics(PrinterFont(14)).height() * 4 / 3;
  FFooterBand = QFontMetrics(PrinterFont(10)).height();
  const TPageMetrics& m = FMetrics;
  const auto px = [](int hmm, int dpi) { return hmm / 2540.0 * dpi; };
  // FPrintable is measured from the corner of the printable area, so each margin loses the offset:
  // a 1000 margin at 300 dpi is 118.1 px, and less an offset of 50 that gives left = 68.
  int left = Round(px(FPage.Margins[0], m.DpiX) - m.OffsetX);
  int right = Round(m.PageWidth - px(FPage.Margins[2], m.DpiX) - m.OffsetX);
  int top = Round(px(FPage.Margins[1], m.DpiY) - m.OffsetY);
  int bottom = Round(m.PageHeight - px(FPage.Margins[3], m.DpiY) - m.OffsetY);
  // The header and footer bands are taken from inside the margins, so pages with bands have less
  // room for content.
  if (FPage.Header) top += FHeaderBand;
  if (FPage.Footer) bottom -= FFooterBand;
  FPrintable = Edges(left, top, right, bottom);
}

// Orientation 0 is portrait and 1 is landscape; any other value is automatic, and the argument
// then picks the side.
void TPrintProcessor::ApplyOrientation(bool landscapeWhenAuto) {
  const int o = FPage.Orientation;
  FDevice.SetLandscape(o == 1 || (o != 0 && landscapeWhenAuto));
  UpdateMetrics();
}

// --- Counting and dispatch

int TPrintProcessor::PreparePages() {
  FPageCount = 0;
  FWpNameWidth = -1;
  UpdateMetrics();
  switch (Kind()) {
    case TPrintout::None:
      return 0;
    case TPrintout::Contest:
      ApplyOrientation(false);
      FPageCount = CountContestPages();
      return FPageCount;
    case TPrintout::TaskSheets:
      ApplyOrientation(false);
      // Two or more selected tasks print as a list; a single task prints one page, or two when bit
      // 9 of TaskOpt is set.
      FPageCount = SelectedTasks().size() >= 2 ? CountTaskListPages() : (FPage.TaskOpt & (1u << 9)) ? 2 : 1;
      return FPageCount;
    case TPrintout::WpList: {
      ApplyOrientation(false);
      const int n = static_cast<int>(WaypointRows().size());
      const int m = WpItemsPerPage();
      // This rounds up: 45 rows at 20 per page gives (45 + 19) / 20 = 3 pages.
      FPageCount = (n + m - 1) / m;
      return FPageCount;
    }
    case TPrintout::Flight:
      break;
  }
  // Flight sections follow the bit order of PrintSet from pkRoute to pkEnl: route pages, then
  // statistics pages, then one page for each other set bit.
  FRoutePages = 0;
  FLastStatPage = 0;
  const uint16_t set = FPage.PrintSet;
  int count = 0;
  for (int bit = pkRoute; bit <= pkEnl; ++bit) {
    if (!(set & (1u << bit))) continue;
    if (bit == pkRoute) {
      count += CountRoutePages();
    } else if (bit == pkStatistics) {
      // Statistics are counted in portrait, because the number of phase rows per page depends on
      // the printable height.
      ApplyOrientation(false);
      const int n = CountStatPages();
      count += n;
      // pkRoute comes before pkStatistics in the loop, so FRoutePages is already set here. With 3
      // route pages and 5 statistics pages, FLastStatPage is 8 and the graphs start at page 9.
      FLastStatPage = FRoutePages + n;
    } else {
      ++count;
    }
  }
  // Without statistics the boundary falls on the route end, so every page after the route is a
  // graph page.
  if (!(set & (1u << pkStatistics))) FLastStatPage = FRoutePages;
  FPageCount = count;
  return count;
}

// This has to run before each page is drawn so that the metrics match that section's orientation:
// route pages use the route choice, statistics are portrait, and graphs are landscape when the
// orientation is automatic.
void TPrintProcessor::PreparePage(int page) {
  if (Kind() != TPrintout::Flight) {
    // Task sheets, waypoint lists and competition pages: portrait when automatic.
    ApplyOrientation(false);
    return;
  }
  const uint16_t set = FPage.PrintSet;
  if ((set & (1u << pkRoute)) && page <= FRoutePages) ChooseRouteOrientation();
  else if ((set & (1u << pkStatistics)) && page <= FLastStatPage) ApplyOrientation(false);
  else ApplyOrientation(true);
}

void TPrintProcessor::DrawPage(QPainter& canvas, const QRect& rect, int page, double yOff, double xOff, double scale,
                               bool print) {
  // Page numbers outside 1 to FPageCount draw nothing.
  if (page < 1 || page > FPageCount) return;
  switch (Kind()) {
    case TPrintout::None:
      return;
    case TPrintout::Contest:
      // Contest and task maps pass false, so their track width stays unscaled while printing.
      DrawContestPage(canvas, rect, page, print ? PrintRouteRecord(false) : PreviewRoute(), yOff, xOff, scale);
      return;
    case TPrintout::TaskSheets:
      DrawTaskPage(canvas, rect, page, print ? PrintRouteRecord(false) : PreviewRoute(), yOff, xOff, scale);
      return;
    case TPrintout::WpList:
      DrawWpListPage(canvas, rect, page, yOff, xOff, scale);
      return;
    case TPrintout::Flight:
      break;
  }
  // These are the same section tests as PreparePage uses, so the page drawn matches the
  // orientation chosen for it.
  const uint16_t set = FPage.PrintSet;
  if ((set & (1u << pkRoute)) && page <= FRoutePages)
    DrawRoutePage(canvas, rect, page, print ? PrintRouteRecord() : PreviewRoute(), yOff, xOff, scale);
  else if ((set & (1u << pkStatistics)) && page <= FLastStatPage)
    DrawStatPage(canvas, rect, page, yOff, xOff, scale);
  else
    DrawGraphPage(canvas, rect, page, print ? PrintGraphRecord() : PreviewGraph(), yOff, xOff, scale);
}

// During DrawPreviewPage, FPreviewRecords points at the caller's records; at any other time the
// screen settings are used.
TRouteDrawRecord TPrintProcessor::PreviewRoute() const {
  return FPreviewRecords ? FPreviewRecords->Route : FSettings.DrawRouteV3;
}

std::array<int32_t, 8> TPrintProcessor::PreviewGraph() const {
  return FPreviewRecords ? FPreviewRecords->Graph : FSettings.DrawGraph;
}

// An empty sheet means there is nothing to print or no device; otherwise the sheet is measured
// after PreparePage has set the orientation of that page.
TPreviewSheet TPrintProcessor::PrepareSheet(int page) {
  if (Kind() == TPrintout::None || !FDevice.Installed()) return {};
  PreparePage(page);
  const TPageMetrics& m = FMetrics;
  return {m.PageWidth, m.PageHeight, m.OffsetX, m.OffsetY, m.DpiX, FPrintable};
}

void TPrintProcessor::DrawPreviewPage(QPainter& canvas, const QRect& rect, int page, double yOff, double xOff,
                                      double scale, const TPreviewRecords& records) {
  if (page < 1 || page > FPageCount) return;
  const uint16_t set = FPage.PrintSet;
  // This repeats DrawPage's section tests to tell whether the page is a graph page.
  const bool graphPage = Kind() == TPrintout::Flight && !((set & (1u << pkRoute)) && page <= FRoutePages) &&
                         !((set & (1u << pkStatistics)) && page <= FLastStatPage);
  const TFix grid = FSettings.GridInc;
  // On graph previews that do not use the settings, the grid increment is cleared for this one
  // draw and put back afterwards. FPreviewRecords holds the address of the caller's records only
  // until DrawPage returns.
  if (graphPage && !records.UseSettings) FSettings.GridInc = TFix{};
  FPreviewRecords = &records;
  canvas.save();
  DrawPage(canvas, rect, page, yOff, xOff, scale, false);
  canvas.restore();
  FPreviewRecords = nullptr;
  FSettings.GridInc = grid;
}

// Pixels become points at 72 per inch: 2480 px at 300 dpi is 595.2 pt.
QSizeF TPrintProcessor::PageSizePt(int page) {
  if (Kind() == TPrintout::None) return {};
  PreparePage(page);
  if (FMetrics.DpiX <= 0 || FMetrics.DpiY <= 0) return {};
  return QSizeF(FMetrics.PageWidth * 72.0 / FMetrics.DpiX, FMetrics.PageHeight * 72.0 / FMetrics.DpiY);
}

void TPrintProcessor::PaintPage(QPainter& painter, const QRect& pageRect, int page) {
  // Pages are counted on first use, so a page number can be painted without an explicit
  // PreparePages.
  if (FPageCount == 0) PreparePages();
  if (page < 1 || page > FPageCount) return;
  PreparePage(page);
  const TPageMetrics& m = FMetrics;
  if (m.PageWidth <= 0 || m.PageHeight <= 0) return;
  // The whole sheet is fitted into pageRect with its aspect kept: a 600 by 850 rectangle and a
  // 2480 by 3508 page give min(0.2419, 0.2423) = 0.2419.
  const double scale = std::min(pageRect.width() / double(m.PageWidth), pageRect.height() / double(m.PageHeight));
  // FPrintable is measured from the printable corner, so the unprintable offset, scaled, is added
  // back to place it on the sheet.
  const double xOff = pageRect.x() + m.OffsetX * scale;
  const double yOff = pageRect.y() + m.OffsetY * scale;
  // Placed as the preview places it, so both show the same pixels.
  const QRect rect(pageRect.x() + Round(scale * (FPrintable.left() + m.OffsetX)),
                   pageRect.y() + Round(scale * (FPrintable.top() + m.OffsetY)), Round(scale * FPrintable.width()),
                   Round(scale * FPrintable.height()));
  painter.save();
  DrawPage(painter, rect, page, yOff, xOff, scale, false);
  painter.restore();
}

// --- Print jobs

TRouteDrawRecord TPrintProcessor::PrintRouteRecord(bool flightRoute) const {
  // DpiX * 0.3 / 25.4 is 0.3 mm in printer pixels, which is 7.09, rounded to 7, at 600 dpi. Fields
  // 40, 48 and 52 are multiplied by that number and field 44 by 0.1 mm in pixels.
  TRouteDrawRecord record = FSettings.DrawRouteV3;
  // Task maps leave the track width (offset 40) as it is: they draw no flight.
  if (flightRoute) ScaleFields(record, {40}, Round(FMetrics.DpiX * 0.3 / 25.4));
  ScaleFields(record, {48, 52}, Round(FMetrics.DpiX * 0.3 / 25.4));
  ScaleFields(record, {44}, Round(FMetrics.DpiX * 0.1 / 25.4));
  return record;
}

// The graph pens use the same factors: at 300 dpi, entry 5 is multiplied by 4 (3.54 rounded) and
// entries 6 and 7 by 1 (1.18 rounded).
std::array<int32_t, 8> TPrintProcessor::PrintGraphRecord() const {
  std::array<int32_t, 8> record = FSettings.DrawGraph;
  record[5] *= Round(FMetrics.DpiX * 0.3 / 25.4);
  record[6] *= Round(FMetrics.DpiX * 0.1 / 25.4);
  record[7] *= Round(FMetrics.DpiX * 0.1 / 25.4);
  return record;
}

namespace {
// "Volantis - <title>.pdf" in the folder, numbered while the name is taken.
QString JobFileName(const QString& folder, QString title) {
  // Path separators, colons and control characters become underscores, so the title stays a single
  // file name inside the folder.
  for (QChar& c : title)
    if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control) c = u'_';
  const QDir dir(folder);
  QString name = dir.filePath(QStringLiteral("Volantis - %1.pdf").arg(title));
  // Numbering starts at 2 and stops at the first free name, so an existing "… x.pdf" leads to "… x
  // (2).pdf".
  for (int n = 2; QFileInfo::exists(name); ++n) name = dir.filePath(QStringLiteral("Volantis - %1 (%2).pdf").arg(title).arg(n));
  return name;
}
}  // namespace

// The output file name is replaced only for PDF output with JobFiles set. OnJob hears the title
// and the page range before painting begins; a false result means the painter did not start and
// nothing is printed.
bool TPrintProcessor::BeginJob(QPrinter& printer, QPainter& painter, const QString& title, int first, int last) {
  printer.setDocName(title);
  if (JobFiles && printer.outputFormat() == QPrinter::PdfFormat) printer.setOutputFileName(JobFileName(FJobFolder, title));
  if (OnJob) OnJob(title, first, last);
  return painter.begin(&printer);
}

// Output that is not PDF, or has no file name, is counted as success without any check.
bool TPrintProcessor::EndJob(QPrinter& printer, QPainter& painter) {
  painter.end();
  if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return true;
  // The PDF writer does not report failed writes (a full disk): a file that
  // does not end as a PDF ends is broken, and is not left as if printed.
  QFile file(printer.outputFileName());
  // The end marker is looked for in the last 16 bytes; a file of 16 bytes or less counts as
  // broken.
  bool whole = file.open(QIODevice::ReadOnly) && file.size() > 16;
  if (whole) {
    file.seek(file.size() - 16);
    whole = file.read(16).contains("%%EOF");
  }
  file.close();
  if (whole) return true;
  const QString name = printer.outputFileName();
  QFile::remove(name);
  FJobFailed = true;
  PromptTell(TPromptKind::Error, Tr("The printout could not be written to %1.").arg(name));
  return false;
}

// A new sheet comes before every page except the first. The pages are drawn at scale 1 with no
// offset, since FPrintable is already in printer pixels.
void TPrintProcessor::PrintRange(QPrinter& printer, QPainter& painter, int from, int to) {
  for (int page = from; page <= to; ++page) {
    if (page > from) printer.newPage();
    DrawPage(painter, FPrintable, page, 0, 0, 1, true);
  }
}

void TPrintProcessor::PrintPages(QPrinter& printer, int first, int last) {
  if (Kind() == TPrintout::None) return;
  // Pens are thin and thick in printer pixels only while a job runs.
  struct TPens {
    int& thin;
    int& thick;
    ~TPens() { thin = thick = 1; }
  } pens{FThinPen, FThickPen};
  PreparePages();
  FJobFailed = false;
  // The thin pen is 0.2 mm and the thick pen 0.3 mm: at 600 dpi they are 5 and 7 pixels, and never
  // less than 1.
  FThinPen = std::max(1, Round(FMetrics.DpiX * 0.2 / 25.4));
  FThickPen = std::max(1, Round(FMetrics.DpiX * 0.3 / 25.4));
  // The requested range is clipped to the counted pages; a range left empty prints nothing.
  first = std::max(first, 1);
  last = std::min(last, FPageCount);
  const TPrintout kind = Kind();
  if (first > last || kind == TPrintout::None) return;
  const QString chosen = printer.outputFileName();
  // Per-job files go to the folder of the chosen output file, or to the documents location when no
  // file was chosen.
  FJobFolder = chosen.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                : QFileInfo(chosen).absolutePath();
  if (kind == TPrintout::Flight) PrintFlight(printer, first, last);
  else if (kind == TPrintout::TaskSheets) PrintPlain(printer, Tr("Task description"), first, last);
  else if (kind == TPrintout::WpList) PrintPlain(printer, Tr("Waypoint List"), first, last);
  else PrintPlain(printer, Caption(), first, last);
  // BeginJob replaced the output name for each job, so the user's choice is put back.
  if (JobFiles) printer.setOutputFileName(chosen);
}

void TPrintProcessor::PrintPlain(QPrinter& printer, const QString& title, int first, int last) {
  ApplyOrientation(false);
  QPainter painter;
  if (!BeginJob(printer, painter, title, first, last)) return;
  PrintRange(printer, painter, first, last);
  EndJob(printer, painter);
}

// With automatic orientation each section becomes a job of its own with its own orientation;
// otherwise a single job holds every page in the fixed orientation.
void TPrintProcessor::PrintFlight(QPrinter& printer, int first, int last) {
  const bool automatic = FPage.Orientation == 2;
  const uint16_t set = FPage.PrintSet;
  const QString caption = Caption();
  QPainter painter;
  int p = first;
  bool sheetUsed = false;
  if (!automatic) {
    ApplyOrientation(false);
    if (!BeginJob(printer, painter, caption, first, last)) return;
  }
  // One section: its own job in automatic orientation, else the next sheets.
  const auto section = [&](int to, const QString& name, const std::function<void()>& orient) {
    if (automatic) {
      orient();
      if (!BeginJob(printer, painter, caption + QStringLiteral(" - ") + name, p, to)) return false;
    } else if (sheetUsed) {
      printer.newPage();
    }
    PrintRange(printer, painter, p, to);
    sheetUsed = true;
    p = to + 1;
    if (automatic) EndJob(printer, painter);
    return true;
  };
  bool ok = true;
  // The route section is printed only when the range starts inside it: with first = 4 and 3 route
  // pages, printing begins with statistics.
  if ((set & (1u << pkRoute)) && FRoutePages >= p)
    ok = section(std::min(last, FRoutePages), Tr("route"), [this] { ChooseRouteOrientation(); });
  if (ok && (set & (1u << pkStatistics)) && FLastStatPage >= p && p <= last)
    ok = section(std::min(last, FLastStatPage), Tr("statistics"), [this] { ApplyOrientation(false); });
  // The graphs take whatever is left of the range after route and statistics.
  if (ok && FPageCount >= p && last >= p) ok = section(last, Tr("graphs"), [this] { ApplyOrientation(true); });
  // In fixed orientation the single job is closed here; in automatic mode every section has
  // already closed its own.
  if (painter.isActive()) EndJob(printer, painter);
}

// --- Shared drawing

void TPrintProcessor::DrawHeader(QPainter& canvas, const QRect& rect, double scale, const QString& title,
                                 const QString& text) {
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(QPen(Qt::black, FThickPen));
  QFont font;
  ScaleFont(font, 14, scale);
  font.setBold(true);
  font.setItalic(true);
  canvas.setFont(font);
  const QFontMetrics fm(font);
  // The header sits above rect in the band UpdateMetrics reserved: the rule a third of a line
  // above the top, and the text one line above the rule.
  const int y = rect.top() - fm.height() / 3;
  const int top = y - fm.height();
  TextOut(canvas, rect.left(), top, title);
  font.setBold(false);
  canvas.setFont(font);
  // The second text is right-aligned by subtracting its width from the right edge.
  TextOut(canvas, RightOf(rect) - QFontMetrics(font).horizontalAdvance(text), top, text);
  canvas.drawLine(rect.left(), y, RightOf(rect), y);
  canvas.restore();
}

void TPrintProcessor::DrawFooter(QPainter& canvas, const QRect& rect, double scale, const QString& left,
                                 const QString& right) {
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(Qt::black);
  QFont font;
  ScaleFont(font, 10, scale);
  canvas.setFont(font);
  // The footer text starts at the bottom edge, in the footer band below the content.
  TextOut(canvas, rect.left(), BottomOf(rect), left);
  TextOut(canvas, RightOf(rect) - QFontMetrics(font).horizontalAdvance(right), BottomOf(rect), right);
  canvas.restore();
}

void TPrintProcessor::DrawFlightInfo(QPainter& canvas, const TFlight* flight, double scale, QRect& rect) {
  if (!flight) return;
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(Qt::black);
  QFont regular;
  ScaleFont(regular, 10, scale);
  QFont bold = regular;
  bold.setBold(true);
  const int h = QFontMetrics(regular).height();
  // Values start after the width of the bold "Glider: ", so all three values line up in one
  // column.
  const int valueX = rect.left() + QFontMetrics(bold).horizontalAdvance(Tr("Glider") + QStringLiteral(": "));
  const TFlightHeader& hd = flight->Header();
  QString date;
  // FlightDate counts days from 30 December 1899, and only its whole part is used; zero or a
  // negative value leaves the date empty.
  if (hd.FlightDate > 0)
    date = QLocale().toString(QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(hd.FlightDate))),
                              QLocale::LongFormat);
  QString glider = hd.GliderType;
  // Type and id are joined with a space only when both are present.
  if (!hd.GliderId.isEmpty()) glider += (glider.isEmpty() ? QString() : QStringLiteral(" ")) + hd.GliderId;
  const std::pair<QString, QString> lines[] = {
      {Tr("Date") + u':', date}, {Tr("Pilot") + u':', hd.Pilot}, {Tr("Glider") + u':', glider}};
  int y = rect.top();
  for (const auto& [label, value] : lines) {
    canvas.setFont(bold);
    TextOut(canvas, rect.left(), y, label);
    canvas.setFont(regular);
    TextOut(canvas, valueX, y, value);
    y += h;
  }
  canvas.restore();
  // The map or graph begins a third of a line below the block.
  const int shift = QFontMetrics(PrinterFont(10)).height() * 10 / 3;
  FPrintable.setTop(FPrintable.top() + shift);
  rect.setTop(rect.top() + 2 * h + h * 4 / 3);
}

// --- Route pages

int TPrintProcessor::CountRoutePages() {
  FRoutePages = 0;
  if (!FlightWindow()) return 0;
  // The orientation is chosen first, because both the scale and the tile count depend on the
  // printable size.
  ChooseRouteOrientation();
  ComputeRouteScale();
  FRoutePages = LocateRouteTile(0);
  return FRoutePages;
}

void TPrintProcessor::ChooseRouteOrientation() {
  // In automatic mode both orientations are measured. Portrait wins when fitting is off and
  // landscape needs as many tiles or more, or when portrait gives a smaller scale number, that is
  // a larger map. With fitting on, 1:80000 portrait against 1:100000 landscape keeps portrait.
  if (FPage.Orientation != 2) {
    FDevice.SetLandscape(FPage.Orientation == 1);
  } else {
    FDevice.SetLandscape(false);
    UpdateMetrics();
    const int np = ComputeRouteScale();
    const int cp = LocateRouteTile(0);
    FDevice.SetLandscape(true);
    UpdateMetrics();
    const int nl = ComputeRouteScale();
    const int cl = LocateRouteTile(0);
    if ((!FPage.RouteFit && cl >= cp) || np < nl) FDevice.SetLandscape(false);
  }
  UpdateMetrics();
}

int TPrintProcessor::ComputeRouteScale() {
  TFlightWin* w = FlightWindow();
  // Bounds are radians, which cos and the 500 m half-width below rely on. A selection reads the
  // window's visible area by inverting its transform: screen = N + K * coordinate.
  South = North = West = East = 0;
  if (w && FPage.RouteSel) {
    const TMapTransformNumbers v = w->Numbers();
    const QSize client = w->ClientSize();
    if (v.Valid()) {
      North = -v.Ny / v.Ky;
      South = client.height() / v.Ky + North;
      West = -v.Nx / v.Kx;
      East = client.width() / v.Kx + West;
    }
  } else if (w && w->FlightCount() > 0) {
    const TFlightBounds& b = w->State().Bounds;
    South = b.Low.la;
    North = b.High.la;
    West = b.Low.lo;
    East = b.High.lo;
  }
  // c shortens longitudes to true distance at the middle latitude.
  const double c = std::cos((South + North) / 2);
  const double W = FPrintable.width(), H = FPrintable.height();
  // This is pixels per radian at a scale of 1:1, the earth radius in inches times the resolution.
  const double pixelsPerRadian = FMetrics.DpiX * kEarthRadiusM / kMetersPerInch;
  int n = FPage.RouteScale > 0 ? FPage.RouteScale : 500000;
  if (FPage.RouteFit && W > 0 && H > 0) {
    // k is radians per pixel, chosen so the taller or the wider extent fits with a 10% reserve,
    // from the 0.9.
    double k = std::max(std::abs(North - South) / H, c * std::abs(East - West) / W) / 0.9;
    // The negated test catches both zero and NaN.
    if (!(k > 0)) {
      // A route without extent prints as a 1 km square around it.
      const double half = 500.0 / kEarthRadiusM;
      South -= half;
      North += half;
      West -= half / std::max(c, 1e-6);
      East += half / std::max(c, 1e-6);
      k = std::max(std::abs(North - South) / H, c * std::abs(East - West) / W) / 0.9;
    }
    // With k = 1e-6 radians per pixel at 300 dpi, pixelsPerRadian is 7.52e10, so n comes to about
    // 75245.
    n = std::max(1, Round(k * pixelsPerRadian));
    // The fitted scale is written back to the page settings and counts as the route scale from
    // then on.
    FPage.RouteScale = n;
    // Sy is negative, so northern latitudes come out higher on the page.
    Sy = -1 / k;
  } else {
    Sy = -pixelsPerRadian / n;
  }
  // Sx is positive and scaled by the latitude factor, so east is to the right.
  Sx = -c * Sy;
  return n;
}

// Tiles are walked column by column, with x outside and y inside, each step being the route step
// times the page size from a start with a 5% reserve. A target of 0, or one past the end, returns
// the tile count; a reached target returns with Xoff and Yoff set for that tile.
int TPrintProcessor::LocateRouteTile(int target) {
  const double s = FPage.SafeRouteStep();
  const double W = FPrintable.width(), H = FPrintable.height();
  const double L = FPrintable.left(), T = FPrintable.top(), R = RightOf(FPrintable), B = BottomOf(FPrintable);
  if (W <= 0 || H <= 0 || !std::isfinite(Sx) || !std::isfinite(Sy) || Sy == 0) return 0;
  // A route of one tile is centred, also when that tile is the target.
  if (target == 1 && LocateRouteTile(0) == 1) return 1;
  int i = 0;
  Xoff = (0.05 + s) * W + L - Sx * West;
  do {
    Xoff -= W * s;
    Yoff = (0.05 + s) * H + T - Sy * North;
    do {
      Yoff -= H * s;
      ++i;
      if (i == target) return i;
    } while (B <= Sy * South + Yoff && i < kMaxTiles);
  } while (R <= Sx * East + Xoff && i < kMaxTiles);
  // A single tile is centred on the route instead of starting at the reserve.
  if (i == 1) {
    Xoff = L + W / 2 - Sx * (West + East) / 2;
    Yoff = T + H / 2 - Sy * (North + South) / 2;
  }
  return i;
}

void TPrintProcessor::DrawRoutePage(QPainter& canvas, const QRect& rect, int page, const TRouteDrawRecord& layers,
                                    double yOff, double xOff, double scale) {
  TFlightWin* w = FlightWindow();
  if (!w) return;
  // Printing draws without antialiasing, as the printer does its own.
  const bool aa = FSettings.VecMap.UseAA;
  FSettings.VecMap.UseAA = false;
  canvas.save();
  QRect area = rect;
  if (FPage.Header) DrawHeader(canvas, area, scale, Tr("Route"), Caption());
  // The flight information block is drawn only when exactly one flight is shown.
  if (w->FlightCount() == 1) DrawFlightInfo(canvas, w->GetFlight(0), scale, area);
  QFont font;
  ScaleFont(font, 8, scale);
  canvas.setFont(font);
  if (w->LegendShown()) {
    const int lw = QFontMetrics(font).horizontalAdvance(QStringLiteral("XXXXXXXX"));
    // The legend strip is eight "X" widths wide on the right; the legend fills 7/8 of it and a
    // frame is drawn around the whole strip.
    w->DrawLegendInto(canvas, Edges(RightOf(area) - lw * 7 / 8, area.top(), RightOf(area), BottomOf(area)));
    canvas.setPen(QPen(Qt::black, FThickPen));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(Edges(RightOf(area) - lw, area.top(), RightOf(area), BottomOf(area)));
    area.setWidth(area.width() - lw);
    // The new right edge is turned back into printer pixels, (x - xOff) / scale, so that
    // ComputeRouteScale fits the map into the narrower area.
    FPrintable.setRight(Round((RightOf(area) - xOff) / scale) - 1);
  }
  MapArea = area;
  // The scale is computed again after the area has shrunk; with fitting on, this stores a new
  // RouteScale.
  const int n = ComputeRouteScale();
  LocateRouteTile(page);
  canvas.save();
  canvas.setClipRect(area);
  TMapTransformNumbers view;
  // The printer-pixel transform, scaled to the canvas and moved by the offsets, maps radians onto
  // this canvas.
  view.Kx = scale * Sx;
  view.Ky = scale * Sy;
  view.Nx = scale * Xoff + xOff;
  view.Ny = scale * Yoff + yOff;
  // An invalid view skips the map, while the frame and the footer are still drawn.
  if (view.Valid()) w->DrawThrough(canvas, area, 1, n, layers, view);
  canvas.restore();
  if (FPage.Footer)
    DrawFooter(canvas, area, scale, Tr("Scale") + QStringLiteral(" 1:") + QString::number(n), PageText(page));
  canvas.setPen(QPen(Qt::black, FThickPen));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(area);
  canvas.restore();
  UpdateMetrics();
  FSettings.VecMap.UseAA = aa;
}

// --- Statistics pages

int TPrintProcessor::CountStatPages() {
  TFlightWin* w = FlightWindow();
  TFlight* flight = w ? w->ActiveFlight() : nullptr;
  if (!flight) return 0;
  int n = 0;
  // Flight statistics fill two pages. A task page is added only for a declared task of more than
  // two points, and leg pages number one less than the result count: 5 results give 4 leg pages.
  if (FSettings.FltStat) n += 2;
  TTask* task = FlightDeclaredTask(*flight);
  const bool bigTask = task && task->Count() > 2;
  if (FSettings.TskStat && bigTask) ++n;
  if (FSettings.LegStat && bigTask && task->Result) n += std::max(0, task->Result->Count() - 1);
  return n + CountPhasePages();
}

namespace {
TPhaseListView* PhaseListOf(TFlightWin& w) {
  TPhaseListView* list = w.StatView() ? w.StatView()->PhaseList() : nullptr;
  // The list fills when the statistics page is first shown; a printout may come first.
  if (list && list->Model().rowCount() == 0 && w.ActiveFlight()) w.UpdatePhaseList();
  return list;
}

std::vector<int> SelectedPhaseRows(TPhaseListView& list) {
  std::vector<int> rows;
  if (QItemSelectionModel* sel = list.selectionModel())
    for (const QModelIndex& index : sel->selectedRows()) rows.push_back(index.row());
  // Sorting prints the selected rows in model order, whatever order they were selected in.
  std::sort(rows.begin(), rows.end());
  return rows;
}
}  // namespace

namespace {
bool HasLegStatistics(const TTask& task) {
  // Leg statistics count as present only when every result row carries Stat.
  if (!task.Result || task.Result->Count() == 0) return false;
  for (int i = 0; i < task.Result->Count(); ++i)
    if (!task.Result->Row(i)->Stat) return false;
  return true;
}
}  // namespace

// A row is 1.2 lines of the 8 pt printer font: 66 px gives 79, and never less than 1.
int TPrintProcessor::PhaseRowHeight() { return std::max(1, Round(QFontMetrics(PrinterFont(8)).height() * 1.2)); }

// One row per page is kept for the column header, and at least one data row fits.
int TPrintProcessor::PhaseRowsPerPage() { return std::max(1, FPrintable.height() / PhaseRowHeight() - 1); }

int TPrintProcessor::CountPhasePages() {
  TFlightWin* w = FlightWindow();
  if (!FSettings.PhaseStat || !w) return 0;
  TPhaseListView* list = PhaseListOf(*w);
  if (!list) return 0;
  const int selected = static_cast<int>(SelectedPhaseRows(*list).size());
  // With fewer than two rows selected, every row of the list is printed.
  const int rows = selected >= 2 ? selected : list->Model().rowCount();
  const int per = PhaseRowsPerPage();
  // This rounds up: 45 rows at 30 per page is 2 pages; an empty list gives none.
  return (rows + per - 1) / per;
}

std::vector<int> TPrintProcessor::PhaseRowsOfPage(int phasePage) {
  std::vector<int> rows;
  TFlightWin* w = FlightWindow();
  TPhaseListView* list = w ? PhaseListOf(*w) : nullptr;
  if (!list) return rows;
  std::vector<int> order = SelectedPhaseRows(*list);
  // The order falls back to all rows, as in CountPhasePages, so the counted pages and the drawn
  // slices match.
  if (order.size() < 2) {
    order.resize(static_cast<size_t>(list->Model().rowCount()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  }
  const size_t per = static_cast<size_t>(PhaseRowsPerPage());
  // Phase page i takes order[i * per] onward, up to per rows.
  for (size_t i = static_cast<size_t>(std::max(0, phasePage)) * per; i < order.size() && rows.size() < per; ++i)
    rows.push_back(order[i]);
  return rows;
}

QString TPrintProcessor::StatPageTitle(int page) {
  // k is the 0-based index within the statistics section; the phase pages come last. With flight
  // and task statistics on, 3 legs and 1 phase page: k 0 and 1 are flight, 2 is task, 3 to 5 are
  // legs and 6 is phase.
  const int k = page - FRoutePages - 1;
  const int n = CountStatPages(), phases = CountPhasePages();
  if (k >= n - phases) return Tr("Phase statistics");
  // Without flight statistics, j starts at 2 so the same numbering holds.
  int j = FSettings.FltStat ? k : k + 2;
  if (j == 0) return Tr("Flight statistics");
  if (j == 1) return Tr("Flight statistics") + QStringLiteral(" 2");
  // Without task statistics, index 2 belongs to a leg page, so j skips past it.
  if (!FSettings.TskStat) ++j;
  return j == 2 ? Tr("Task statistics") : Tr("Leg statistics");
}

void TPrintProcessor::DrawStatPage(QPainter& canvas, const QRect& rect, int page, double yOff, double xOff,
                                   double scale) {
  TFlightWin* w = FlightWindow();
  TFlight* flight = w ? w->ActiveFlight() : nullptr;
  if (!flight) return;
  const int k = page - FRoutePages - 1;
  const int n = CountStatPages(), phases = CountPhasePages();
  const QString title = StatPageTitle(page);
  canvas.save();
  QFont font;
  ScaleFont(font, 10, scale);
  canvas.setFont(font);
  canvas.setPen(Qt::black);
  canvas.setClipRect(rect);
  // The phase test is the same as in StatPageTitle, so the title and the content agree.
  if (k >= n - phases) {
    DrawPhasePage(canvas, rect, k - (n - phases), scale);
  } else {
    // After the TskStat shift the first leg page has j = 3 and passes 1 to DrawLegStatistics.
    int j = FSettings.FltStat ? k : k + 2;
    int y = rect.top();
    int width = rect.width();
    if (j <= 1) {
      TStatPageOptions options;
      options.HeaderColor = static_cast<uint32_t>(FSettings.StatHeaderColor);
      options.GeneralAndTask = j == 0;
      options.Statistics = j == 1;
      DrawStatistics(*flight, *FStats, canvas, rect.left(), width, y, options);
    } else {
      if (!FSettings.TskStat) ++j;
      // A leg page whose task has no leg statistics prints its title only.
      if (TTask* task = FlightDeclaredTask(*flight); task && HasLegStatistics(*task))
        task->DrawLegStatistics(*flight, canvas, y, width, rect.left(), j - 2);
    }
  }
  canvas.restore();
  // Header and footer are drawn after the restore, outside the clip that held the content to rect.
  if (FPage.Header) DrawHeader(canvas, rect, scale, title, Caption());
  if (FPage.Footer) DrawFooter(canvas, rect, scale, QString(), PageText(page));
  canvas.save();
  canvas.setPen(QPen(Qt::black, FThickPen));
  canvas.drawLine(rect.left(), BottomOf(rect), RightOf(rect), BottomOf(rect));
  canvas.restore();
}

void TPrintProcessor::DrawPhasePage(QPainter& canvas, const QRect& rect, int phasePage, double scale) {
  TFlightWin* w = FlightWindow();
  TPhaseListView* list = w ? PhaseListOf(*w) : nullptr;
  if (!list) return;
  QFont font;
  ScaleFont(font, 8, scale);
  QHeaderView* header = list->header();
  TPhaseListModel& model = list->Model();
  // Visible columns in their shown order, widths shared out over the page.
  std::vector<int> columns, widths;
  int sum = 0;
  // Columns follow the header's visual order through logicalIndex; hidden ones are skipped and
  // each width counts as at least 1.
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    if (header->isSectionHidden(logical)) continue;
    columns.push_back(logical);
    const int width = std::max(1, header->sectionSize(logical));
    widths.push_back(width);
    sum += width;
  }
  if (columns.empty() || sum <= 0) return;
  const int rowH = Round(scale * PhaseRowHeight());
  const uint32_t headerColor = static_cast<uint32_t>(FSettings.StatHeaderColor);
  const auto drawRow = [&](int top, const QColor& fill, const std::function<QString(int column)>& text) {
    double x = rect.left();
    for (size_t c = 0; c < columns.size(); ++c) {
      // Each column takes its on-screen share of the page width: 100 of 400 on 1600 px gives 400.
      // Both edges are rounded from the running x, so neighbouring cells meet without gaps.
      const double cw = widths[c] * static_cast<double>(rect.width()) / sum;
      const QRect cell(Round(x), top, Round(x + cw) - Round(x), rowH);
      if (fill.isValid()) canvas.fillRect(cell, fill);
      // Cut to the cell: PDF output does not clip text the way the screen does.
      const QString shown = canvas.fontMetrics().elidedText(QStringLiteral(" ") + text(columns[c]), Qt::ElideRight,
                                                            cell.width());
      DrawLargeText(canvas, cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
      x += cw;
    }
  };
  canvas.setPen(Qt::black);
  QFont bold = font;
  bold.setBold(true);
  canvas.setFont(bold);
  drawRow(rect.top(), Bgr(headerColor), [&](int column) {
    return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  });
  canvas.setFont(font);
  const std::vector<int> rows = PhaseRowsOfPage(phasePage);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int top = rect.top() + Round(scale * PhaseRowHeight() * (static_cast<double>(i) + 1));
    // Odd rows are shaded with the header colour lightened; even rows are left unfilled.
    const QColor fill = i % 2 ? Bgr(LightenColor(headerColor, 80)) : QColor();
    const TPhaseRow& row = model.Row(rows[i]);
    // Columns beyond kPhaseColumns print as blanks.
    drawRow(top, fill, [&](int column) { return column < kPhaseColumns ? row.Texts[static_cast<size_t>(column)] : QString(); });
  }
}

// --- Graph pages

bool TPrintProcessor::SelectGraphForPage(int page) {
  // The page number is matched against the page order of PreparePages to find which graph bit it
  // belongs to.
  TFlightWin* w = FlightWindow();
  FGraphKind = -1;
  if (!w || !w->GraphView() || w->FlightCount() == 0) return false;
  const uint16_t set = FPage.PrintSet;
  int c = 0, found = -1;
  for (int bit = pkRoute; bit <= pkEnl && found < 0; ++bit) {
    if (!(set & (1u << bit))) continue;
    // Route adds its page count, statistics jumps to FLastStatPage, and every other set bit takes
    // one page.
    if (bit == pkRoute) c += FRoutePages;
    else if (bit == pkStatistics) c = FLastStatPage;
    else if (++c == page) found = bit;
  }
  // Pages outside the graph bits, and a page with no bit at all (found stays -1), are rejected.
  if (found < pkBarogram) return false;
  const int kind = found - pkBarogram;
  TFlightGraph& graph = w->GraphView()->Graph();
  const int shown = graph.GraphType;
  // The graph type is switched for a moment so that GetGraphValue reads values of the printed
  // kind; the shown type is put back below.
  graph.GraphType = kind;
  const TFlightBounds& b = w->State().Bounds;
  // A selection prints only the visible time span, worked out from the scroll position and the
  // view's transform.
  if (FPage.GraphSel && graph.Kx > 0) {
    const double scrolled = w->GraphView()->ScrollBar() ? w->GraphView()->ScrollBar()->value() : 0;
    TMin = (scrolled - graph.Nx) / graph.Kx;
    TMax = w->GraphView()->Picture()->width() / graph.Kx + TMin;
  } else {
    TMin = b.Low.tsec;
    TMax = b.High.tsec;
  }
  VMin = graph.GetGraphValue(b.Low);
  VMax = graph.GetGraphValue(b.High);
  graph.GraphType = shown;
  // Equal values or times would divide by zero: one unit more each side.
  if (!(TMax > TMin)) {
    TMin -= 1;
    TMax += 1;
  }
  if (!std::isfinite(VMin) || !std::isfinite(VMax)) VMin = VMax = 0;
  if (VMin > VMax) std::swap(VMin, VMax);
  if (!(VMax > VMin)) {
    VMin -= 1;
    VMax += 1;
  }
  FGraphKind = kind;
  return true;
}

// Each of the rows shows (TMax - TMin) / rows of the flight. With 3 rows, 2800 px left after the
// reserves and a span of 3600 s, Gx = 3 * 2800 / 3600 = 2.33 px/s. Gy spreads each row's height
// less 2.4 font heights over the value range and is negative so higher values come out higher.
// GyOff puts VMax 1.2 font heights below the top.
int TPrintProcessor::ComputeGraphTransform(int leftReserve, int rightReserve) {
  const int rows = FPage.SafeGraphRows();
  const double W = FPrintable.width(), H = FPrintable.height();
  const double f = PrinterFont(10).pixelSize();
  Gx = rows * (W - leftReserve - rightReserve) / (TMax - TMin);
  const int g2 = Round(std::abs(f * 2.4));
  Gy = -(H / rows - g2) / (VMax - VMin);
  GxOff = FPrintable.left() - Gx * TMin + leftReserve;
  const int g1 = Round(std::abs(f * 1.2));
  GyOff = g1 + FPrintable.top() - Gy * VMax;
  return g1;
}

void TPrintProcessor::DrawGraphPage(QPainter& canvas, const QRect& rect, int page, std::array<int32_t, 8> pens,
                                    double yOff, double xOff, double scale) {
  TFlightWin* w = FlightWindow();
  if (!w || !SelectGraphForPage(page)) return;
  TFlightGraph& graph = w->GraphView()->Graph();
  canvas.save();
  QRect area = rect;
  const QString title = PrintKindCaption(FGraphKind + pkBarogram);
  if (FPage.Header) DrawHeader(canvas, area, scale, title, Caption());
  if (w->FlightCount() == 1) DrawFlightInfo(canvas, w->GetFlight(0), scale, area);
  QFont font;
  ScaleFont(font, 10, scale);
  canvas.setFont(font);
  // The reserve is measured with the printer font because the transform is in printer pixels,
  // while axisW uses the scaled font of the canvas.
  const int a = QFontMetrics(PrinterFont(10)).horizontalAdvance(QStringLiteral("XXXXXXXX"));
  ComputeGraphTransform(a, 0);
  const int axisW = QFontMetrics(font).horizontalAdvance(QStringLiteral("XXXXXXXX"));
  const int shown = graph.GraphType;
  graph.GraphType = FGraphKind;
  if (w->LegendShown()) {
    // With a legend, the transform also keeps 7/8 of the reserve free on the right.
    ComputeGraphTransform(a, a * 7 / 8);
    w->DrawLegendInto(canvas, Edges(RightOf(area) - axisW * 7 / 8, area.top(), RightOf(area), BottomOf(area)));
    canvas.setPen(QPen(Qt::black, FThickPen));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(Edges(RightOf(area) - axisW, area.top(), RightOf(area), BottomOf(area)));
    area.setWidth(area.width() - axisW);
  }
  const int rows = FPage.SafeGraphRows();
  const int T = area.top(), B = BottomOf(area);
  for (int i = 0; i < rows; ++i) {
    // The rows split the area evenly by integer division, so the last row ends exactly at the
    // bottom.
    const int rowTop = T + (B - T) * i / rows, rowBottom = T + (B - T) * (i + 1) / rows;
    const QRect row = Edges(area.left() + axisW, rowTop, RightOf(area), rowBottom);
    // Row i moves down by i row heights and back in time by i / rows of the span, so each row
    // carries on where the one above stopped.
    const double ny = scale * GyOff + double(B - T) * i / rows + yOff;
    const double ky = scale * Gy;
    const double nx = scale * (GxOff - (TMax - TMin) * i * Gx / rows) + xOff;
    const double kx = scale * Gx;
    canvas.save();
    canvas.setClipRect(row);
    graph.DrawGraph(canvas, row, pens, ny, ky, nx, kx);
    canvas.restore();
    canvas.setPen(QPen(Qt::black, FThickPen));
    if (i > 0) canvas.drawLine(area.left(), rowTop, RightOf(area), rowTop);
    const QRect axis = Edges(area.left(), rowTop, area.left() + axisW, rowBottom);
    canvas.save();
    canvas.setClipRect(axis.adjusted(0, 0, 1, 1));
    graph.DrawGraphAxe(canvas, axis, pens, ny, ky);
    canvas.restore();
  }
  if (FPage.Footer) DrawFooter(canvas, area, scale, QString(), PageText(page));
  canvas.setPen(QPen(Qt::black, FThickPen));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(area);
  canvas.restore();
  // The shown graph type is put back, and UpdateMetrics undoes the FPrintable shift made by
  // DrawFlightInfo.
  graph.GraphType = shown;
  UpdateMetrics();
}
