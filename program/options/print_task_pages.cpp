// Task sheets: the information sheet of the current task with its map and
// QR code, the timetable of its weather plan, and compact task lists.
#include <QDate>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/date_utils.h"
#include "core/setting.h"
#include "mapviews/wp_task_win.h"
#include "options/print_drawing.h"
#include "options/print_processor.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wx_task_plan.h"

using namespace print_drawing;

namespace {

constexpr double kEarthRadiusM = 6370775.0198391363;
constexpr double kMetersPerInch = 0.0254;
constexpr uint16_t kOzDescription = 1u << 4, kOzDescriptionLx = 1u << 8, kMap = 1u << 6, kNotes = 1u << 7,
                   kQrCode = 1u << 10;

// The byte of the route record that the task maps always clear.
constexpr size_t kTaskMapClearedByte = 60;

}  // namespace

// Null when the child window is gone or is not a waypoints-and-tasks window; callers then draw
// nothing, or count a single page.
TWpTaskWin* TPrintProcessor::WpTaskWindow() const { return qobject_cast<TWpTaskWin*>(FChild.data()); }

// With no such window the list is empty, so DrawTaskPage takes its single-task path.
std::vector<int> TPrintProcessor::SelectedTasks() const {
  const TWpTaskWin* w = WpTaskWindow();
  return w ? w->SelectedTaskRows() : std::vector<int>{};
}

// --- Counting

double TPrintProcessor::EstimateTaskHeight(const TTask& task, double scale, const QFont& font) const {
  // Rows are one title row, one more when the task has a time, six for a random order or two plus
  // the point count, and a closing row, each 1.15 line heights. For example, 4 points with no time
  // and a fixed order gives 1+2+4+1 = 8 rows, or 9.2 line heights times scale.
  const double x = QFontMetrics(font).height();
  double rows = 1;
  if (task.Setting.TaskTime > 0) rows += 1;
  rows += task.Setting.RandomOrder ? 6 : 2 + task.Count();
  rows += 1;
  double height = x * 1.15 * scale * rows;
  const uint16_t opt = FPage.TaskOpt;
  const bool oz = opt & kOzDescription, lx = opt & kOzDescriptionLx;
  // Observation-zone descriptions add one band per inner point plus one, each 0.4 line (0.8 with
  // both kinds on). A 4-point task adds 3 such bands.
  if (oz || lx) {
    const int inner = std::max(0, task.Count() - 2);
    const double f = oz && lx ? 0.8 : 0.4;
    height += x * 1.15 * f * scale * (inner + 1);
  }
  return height;
}

// Packs the estimated heights at scale 1 greedily against the printable height and returns at
// least 1, also when there is no window or route container.
int TPrintProcessor::CountTaskListPages() {
  TWpTaskWin* w = WpTaskWindow();
  if (!w || !w->RteContainer()) return 1;
  QFont font = PrinterFont(10);
  font.setBold(true);
  int pages = 1;
  double sum = 0;
  TTask task;
  for (int row : SelectedTasks()) {
    w->RteContainer()->GetTask(row, &task, false);
    const double e = EstimateTaskHeight(task, 1, font);
    // A task taller than the page starts on the page it is given, not after an empty one.
    const bool first = sum == 0;
    sum += e;
    // For example, with a printable height of 1000 and estimates of 400 each, the sums run 400,
    // 800, 1200; the third task opens page 2 with the sum restarting at 400.
    if (sum > FPrintable.height() && !first) {
      ++pages;
      sum = e;
    }
  }
  return pages;
}

// --- Drawing

void TPrintProcessor::DrawTaskPage(QPainter& canvas, const QRect& rect, int page, const TRouteDrawRecord& layers,
                                   double yOff, double xOff, double scale) {
  // With fewer than two selected rows, page 1 is the information sheet of the window's current
  // task and every other page is its timetable.
  TWpTaskWin* w = WpTaskWindow();
  if (!w) return;
  TaskLayout = {};
  const std::vector<int> selected = SelectedTasks();
  if (selected.size() < 2) {
    if (page == 1) DrawTaskInfoPage(w->Task(), FPage.TaskNote, layers, yOff, xOff, scale, rect, canvas, InactiveAirspaces, w);
    else DrawTimetablePage(w->Task(), canvas, layers, yOff, xOff, scale, rect, w);
    return;
  }
  // Walks every selected row and opens a fresh area on overflow, but draws only the rows whose
  // page counter c equals the requested page; earlier pages are walked only to find where this one
  // starts.
  canvas.save();
  if (FPage.Header) DrawHeader(canvas, rect, scale, Tr("Task List"), FPage.HeaderRight);
  QFont printer = PrinterFont(10);
  printer.setBold(true);
  QFont font;
  ScaleFont(font, 10, scale);
  font.setBold(true);
  // The printer font's pixel height scaled into canvas pixels, as DrawTaskTable takes it; the
  // height estimate also uses the printer font times scale.
  const float fontSize = static_cast<float>(std::abs(printer.pixelSize() * scale));
  const double x = QFontMetrics(printer).height();
  QRect area = rect;
  int c = 1;
  TTask task;
  for (int row : selected) {
    canvas.setFont(font);
    w->RteContainer()->GetTask(row, &task, false);
    const double h = EstimateTaskHeight(task, scale, printer);
    double e = area.top() + h;
    // A task that does not fit moves to a fresh area unless it already starts at the top, so an
    // over-tall task is drawn cut off instead of leaving an empty page.
    if (e > BottomOf(area) && area.top() != rect.top()) {
      area = rect;
      e = area.top() + h;
      ++c;
    }
    if (c == page) {
      QRect table = area;
      double rowHeight = 0;
      task.DrawTaskTable(canvas, table, FThinPen, FThinPen, fontSize, FPage.TaskOpt, rowHeight, w->WpContainer());
      // The rule sits about half a line above the task's estimated end; its y goes into
      // TaskLayout.Rules.
      const int y = Round(e - scale * 0.575 * x);
      canvas.setPen(QPen(Qt::black, FThickPen));
      canvas.drawLine(area.left(), y, RightOf(area), y);
      TaskLayout.Rules.push_back(y);
    }
    // The next task starts at the estimated end, not at where the table actually stopped.
    area = Edges(area.left(), Round(e), RightOf(area), BottomOf(area));
  }
  if (FPage.Footer) DrawFooter(canvas, rect, scale, FPage.FooterLeft, PageText(page));
  canvas.restore();
}

void TPrintProcessor::DrawSheetTable(QPainter& canvas, const QRect& rect, double scale, const QString& title,
                                     const QString& text, bool withMap,
                                     const std::function<void(QRect& area, float fontSize)>& table, QRect& rest,
                                     QRect& mapArea) {
  if (FPage.Header) DrawHeader(canvas, rect, scale, title, text);
  if (FPage.Footer) DrawFooter(canvas, rect, scale, FPage.FooterLeft, FPage.FooterRight);
  QFont font;
  ScaleFont(font, 10, scale);
  font.setBold(true);
  canvas.setFont(font);
  const float fontSize = static_cast<float>(std::abs(PrinterFont(10).pixelSize() * scale));
  // Landscape puts the table and notes left of the map.
  const bool beside = FDevice.Landscape() && withMap;
  const int l = rect.left(), r = RightOf(rect);
  // The weights leave a small gap between the table column and the map. For example, with l=0 and
  // r=2560 the table side ends at 1270 and the map starts at 1290.
  const QRect side = beside ? Edges(l, rect.top(), (l * 129 + r * 127) / 256, BottomOf(rect)) : rect;
  QRect area = side;
  // The callback moves area's top below what it drew; the table box and rest are both cut at that
  // line.
  table(area, fontSize);
  TaskLayout.Table = Edges(side.left(), side.top(), RightOf(side), area.top());
  rest = Edges(side.left(), area.top(), RightOf(side), BottomOf(side));
  // In portrait the map area equals rest, which callers use to tell the two layouts apart.
  mapArea = beside ? Edges((l * 127 + r * 129) / 256, rect.top(), r, BottomOf(rect)) : rest;
}

void TPrintProcessor::DrawTaskInfoPage(const TTask& task, const QStringList& note, const TRouteDrawRecord& layers,
                                       double yOff, double xOff, double scale, QRect rect, QPainter& canvas,
                                       const QStringList& airspaces, TMapForm* map) {
  // Works on a copy, so the caller's record stays as given.
  TRouteDrawRecord options = layers;
  options[kTaskMapClearedByte] = 0;
  TaskLayout = {};
  canvas.save();
  const uint16_t opt = FPage.TaskOpt;
  const bool withMap = (opt & kMap) && map;
  const TWpTaskWin* w = WpTaskWindow();
  QRect rest, mapArea;
  DrawSheetTable(
      canvas, rect, scale, Tr("Task Information"), FPage.HeaderRight.isEmpty() ? task.Name : FPage.HeaderRight,
      withMap,
      [&](QRect& area, float fontSize) {
        double rowHeight = 0;
        task.DrawTaskTable(canvas, area, FThinPen, FThickPen, fontSize, opt, rowHeight, w ? w->WpContainer() : nullptr);
      },
      rest, mapArea);
  // In portrait, notes and airspaces shrink rest from its bottom before the map takes what
  // remains; in landscape the map keeps its whole column.
  const bool beside = mapArea != rest;
  if (opt & kNotes) {
    const int bottom = BottomOf(rest);
    DrawNoteBlock(note, canvas, rest, scale);
    // The notes box is recorded only when the block moved rest's bottom, that is, when it drew
    // something.
    if (BottomOf(rest) != bottom) TaskLayout.Notes = Edges(rest.left(), BottomOf(rest), RightOf(rest), bottom);
  }
  DrawInactiveAirspaces(airspaces, canvas, rest, scale);
  if (withMap) DrawTaskMap(task, canvas, opt & kQrCode, options, yOff, xOff, scale, beside ? mapArea : rest, map);
  canvas.restore();
}

void TPrintProcessor::DrawTimetablePage(const TTask& task, QPainter& canvas, const TRouteDrawRecord& layers,
                                        double yOff, double xOff, double scale, QRect rect, TMapForm* map) {
  TaskLayout = {};
  // Without a plan nothing is drawn and TaskLayout stays empty.
  if (!task.Plan) return;
  canvas.save();
  const double now = WeatherLocalNow != 0 ? WeatherLocalNow : NowSerial();
  // GetStart is divided by 24 before being added to a day serial, so it counts hours; the header
  // shows the date the plan starts on.
  const QDate day = SerialToDateTime(now + task.Plan->GetStart() / 24).date();
  const uint16_t opt = FPage.TaskOpt;
  const bool withMap = (opt & kMap) && map;
  QRect rest, mapArea;
  DrawSheetTable(
      canvas, rect, scale, Tr("Timetable"),
      QStringLiteral("%1 @ %2").arg(task.GetDistanceText(), QLocale().toString(day, QLocale::ShortFormat)), withMap,
      [&](QRect& area, float fontSize) {
        double rowHeight = 0;
        task.DrawPlanTable(canvas, area, FThinPen, FThickPen, fontSize, opt, rowHeight, now);
      },
      rest, mapArea);
  // The timetable's map gets the smaller share and never a QR code.
  if (withMap) DrawTaskMap(task, canvas, false, layers, yOff, xOff, scale, mapArea, map, 0.68);
  canvas.restore();
}

void TPrintProcessor::DrawTaskMap(const TTask& task, QPainter& canvas, bool qrCode, const TRouteDrawRecord& layers,
                                  double yOff, double xOff, double scale, const QRect& rect, TMapForm* map,
                                  double share) {
  // Recorded even when the area is empty and nothing is drawn.
  TaskLayout.Map = rect;
  if (rect.width() <= 0 || rect.height() <= 0) return;
  canvas.save();
  QFont font;
  ScaleFont(font, 8, scale);
  canvas.setFont(font);
  const TTaskPoint* first = task.Point(0);
  if (!first) {
    // A task without points has no place to show: an empty frame, not a map of nowhere.
    canvas.setPen(QPen(Qt::black, FThickPen));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect);
    canvas.restore();
    return;
  }
  // One point has no bounds of its own: its place stands for them.
  double south = first->Lat, north = first->Lat, east = first->Lon, west = first->Lon;
  task.GetBounds(south, north, east, west);
  // k is radians per printer pixel, taking the larger of the width and height needs so the box
  // fits both. The east-west span is shortened by the cosine of the middle latitude, and a zero
  // span counts as one radian. For example, a 0.01 rad latitude span over 0.8 on 2000 pixels gives
  // 6.25e-6.
  const double wU = rect.width() / scale, hU = rect.height() / scale;
  const double c = std::cos((south + north) / 2);
  double a = std::abs(east - west) * c / share, b = std::abs(north - south) / 0.8;
  if (a == 0) a = 1.0;
  if (b == 0) b = 1.0;
  const double k = std::max(a / wU, b / hU);
  // Metres per printer pixel (k times the radius) divided by the paper's metres per pixel
  // (0.0254/dpi). For example, 6.25e-6 at 600 dpi gives about 940,000.
  const int denominator = std::max(1, Round(k * kEarthRadiusM * FMetrics.DpiX / kMetersPerInch));
  // sy is negative so that north lies up; sx is c/k, positive.
  const double sy = -1 / k, sx = -c * sy;
  // The offsets centre the box in rect in printer-pixel units with the preview offsets removed;
  // view adds the offsets and scale back for the canvas.
  const double xoff = (rect.left() - xOff) / scale + wU / 2 - (west + east) * sx / 2;
  const double yoff = (rect.top() - yOff) / scale + hU / 2 - sy * (north + south) / 2;
  TMapTransformNumbers view;
  view.Kx = scale * sx;
  view.Ky = scale * sy;
  view.Nx = xOff + scale * xoff;
  view.Ny = yOff + scale * yoff;
  // The printer smooths on its own.
  const bool aa = FSettings.VecMap.UseAA;
  FSettings.VecMap.UseAA = false;
  canvas.setClipRect(rect);
  if (map && view.Valid()) map->DrawThrough(canvas, rect, 1, denominator, layers, view);
  FSettings.VecMap.UseAA = aa;
  if (qrCode) {
    // The side is 3/14 of the area height, with integer division first; a height of 1400 gives
    // 300. The code goes in the top-right corner.
    const int side = rect.height() / 14 * 3;
    QImage code(side, side, QImage::Format_RGB32);
    code.fill(Qt::white);
    task.PaintQRCode(code);
    TaskLayout.Qr = QRect(RightOf(rect) - side, rect.top(), side, side);
    canvas.drawImage(TaskLayout.Qr, code);
  }
  // Clipping is turned off before the frame, so the pen's outer half is not cut away at rect's
  // edge.
  canvas.setClipping(false);
  canvas.setPen(QPen(Qt::black, FThickPen));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(rect);
  canvas.restore();
}

void TPrintProcessor::DrawInactiveAirspaces(const QStringList& names, QPainter& canvas, QRect& rect, double scale) {
  if (names.isEmpty()) return;
  DrawNoteBlock({Tr("Inactive airspaces for today:"), names.join(QStringLiteral(", "))}, canvas, rect, scale);
}

// Draws a rule on rect's bottom and fits the wrapped text in a band ending there, measured at
// rect's width with an effectively unlimited height. rect's bottom then moves 1.2 lines above the
// band, but never above its top.
void TPrintProcessor::DrawNoteBlock(const QStringList& lines, QPainter& canvas, QRect& rect, double scale) {
  if (lines.isEmpty()) return;
  canvas.save();
  QFont font;
  ScaleFont(font, 10, scale);
  canvas.setFont(font);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(QPen(Qt::black, FThinPen));
  const int gap = Round(std::abs(font.pixelSize()) * 1.2);
  canvas.drawLine(rect.left(), BottomOf(rect), RightOf(rect), BottomOf(rect));
  const QString text = lines.join(QLatin1Char('\n'));
  const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
  const QRect measured = canvas.fontMetrics().boundingRect(QRect(0, 0, std::max(1, rect.width()), 1 << 20), flags, text);
  const QRect band(rect.left(), BottomOf(rect) - measured.height(), rect.width(), measured.height());
  canvas.drawText(band, flags, text);
  canvas.restore();
  rect = Edges(rect.left(), rect.top(), RightOf(rect), std::max(rect.top(), band.top() - gap));
}
