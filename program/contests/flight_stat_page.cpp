/*
 * Draws the flight statistics page onto a QPainter: general information, the declared task with
 * its result table and verdicts, then flight statistics, each line placed by a writer that
 * advances the caller's y. The same file builds a selection task between the two markers, draws
 * badge lines, steps between fixes of task-point rows, and lists turn points not rounded.
 * Statistics are recalculated only while the flight flags them stale, and the selection task is
 * rebuilt only while its own flag is set; each flag is cleared after its rebuild. Task data comes
 * from the flight's declared task only when it is a TDeclaredTask.
 */
#include "contests/flight_stat_page.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <cmath>
#include <vector>

#include "core/coordinates.h"
#include "core/date_utils.h"
#include "core/display_numbers.h"
#include "core/large_text.h"
#include "core/distance.h"
#include "core/number_utils.h"
#include "core/text_utils.h"
#include "core/units.h"
#include "flights/flight.h"
#include "contests/badge_eval.h"
#include "contests/contest_flight_results.h"
#include "flights/flight_stats.h"
#include "planning/declared_task.h"
#include "planning/task.h"

namespace {

// Texts are looked up under the "TFlight" translation context, so this page shares the flight's
// translations.
QString Tr(const char* text) { return QCoreApplication::translate("TFlight", text); }
QString Hms(int sec) { return SecToTimeStr(sec, QStringLiteral("hh:nn:ss")); }
// A time of day "hh:nn"; "---" for none (negative).
QString Hm(int sec) { return sec < 0 ? QStringLiteral("---") : SecToTimeStr(sec, QStringLiteral("hh:nn")); }
// Metres with no decimals, passed as float, then turned into the user's number form.
QString Alt(double m) {
  return ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(m)));
}

// The colour value holds red in the low byte and blue in bits 16 to 23; for example 0x0000FF gives
// pure red.
QColor Bgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The drawing position of the page: one line after another.
struct TPageWriter {
  QPainter& cnv;
  int x;
  // Page edge; x is the indented text column, and header bands start here instead.
  int left;
  int width;
  // A reference, so every line drawn moves the caller's y as well.
  int& y;
  // Line height, the font's height as DrawStatistics sets it.
  int h;
  QColor header;

  // Empty text still advances one line, so blank rows keep their place; text is drawn with its
  // baseline at y plus the font ascent.
  void Line(const QString& text) {
    if (!text.isEmpty()) DrawLargeText(cnv, QPointF(x, y + cnv.fontMetrics().ascent()), text);
    y += h;
  }
  void Blank(int n = 1) { y += n * h; }
  void Header(const QString& text) {
    // abs lets a negative width, as DrawStatistics leaves it, still give the band's extent; the
    // band spans the width less the indent.
    cnv.fillRect(QRect(left, y, std::abs(width) - (x - left), h), header);
    QFont f = cnv.font();
    f.setBold(true);
    cnv.setFont(f);
    Line(text);
    // Bold is reset so only the header line is bold.
    f.setBold(false);
    cnv.setFont(f);
  }
};

// The fallback is the caller's object and must outlive the returned reference.
const TTaskContext& ContextOf(TFlight& flight, TTaskContext& fallback) {
  if (auto* d = dynamic_cast<TDeclaredTask*>(&flight.DeclaredTask())) return d->Context().Task;
  return fallback;
}

// Builds nine text cells per row (header first), measures each column's widest cell, then draws
// the columns aligned.
void DrawResultTable(TPageWriter& w, TFlight& flight, const TTask& task) {
  const TStatList& res = *task.Result;
  const int last = res.Count() - 1;
  // When the speed section covers the whole task, rows are numbered 1, 2, ...; otherwise e.g.
  // SSIndex 1, ESIndex 3, last 4 gives labels P), SS), 1), ES), P).
  const bool plain = task.SSIndex <= 0 && task.ESIndex >= last;
  std::vector<QStringList> rows;
  rows.push_back({Tr("Points") + QStringLiteral(":"), Tr("Latitude/Longitude"), Tr("Dis."), Tr("Alt."), Tr("Time"),
                  Tr("Duration"), Tr("Speed"), Tr("Wind"), Tr("WindComp")});
  for (int n = 0; n <= last; ++n) {
    const TStatPoint& p = *res.Row(n);
    const QString name = p.TaskPoint ? p.TaskPoint->Name : QString();
    QString label;
    if (plain)
      label = QString::number(n + 1) + QStringLiteral(") ") + name;
    else if (n == task.SSIndex)
      label = QStringLiteral("SS) ") + name;
    else if (n == task.ESIndex)
      label = QStringLiteral("ES) ") + name;
    else if (n > task.SSIndex && n < task.ESIndex)
      label = QString::number(n - task.SSIndex) + QStringLiteral(") ") + name;
    else
      label = QStringLiteral("P) ") + name;
    // A row without a task point shows position 0/0.
    const double lat = p.TaskPoint ? p.TaskPoint->Lat : 0, lon = p.TaskPoint ? p.TaskPoint->Lon : 0;
    // The first row and rows with no positive distance show "---".
    QStringList row{label, LatToStr(lat) + QStringLiteral("  ") + LonToStr(lon),
                    n > 0 && p.Dis > 0 ? FormatDistance(QStringLiteral("%.1f"), true, p.Dis) : QStringLiteral("---"),
                    Alt(p.Alt), Hms(p.Time)};
    if (n > 0) {
      // Duration is the time from the previous row to this one.
      row << Hms(SecDiff24h(res.Row(n - 1)->Time, p.Time)) << FormatSpeed(QStringLiteral("%.2f"), true, p.Speed);
    } else {
      row << QStringLiteral("---") << QStringLiteral("---");
    }
    // The wind component is -WindSpeed × cos(course - wind direction): a course equal to the wind
    // direction gives -WindSpeed, the opposite course +WindSpeed.
    if (IsWindShown(p.WindDir, p.WindSpeed)) {
      const double crs = p.TaskPoint ? p.TaskPoint->CrsIn : 0;
      row << FormatWind(p.WindDir, p.WindSpeed, false, true)
          << FormatSpeed(QStringLiteral("%.0f"), false, static_cast<float>(-p.WindSpeed * std::cos(crs - p.WindDir)));
    } else {
      row << QString() << QString();
    }
    // The name stays as written; the other cells are numbers in the user's form.
    for (qsizetype c = 1; c < row.size(); ++c) row[c] = ToDisplayNumber(row[c]);
    rows.push_back(row);
  }
  const QFontMetrics fm = w.cnv.fontMetrics();
  const int gap = fm.horizontalAdvance(QStringLiteral("  "));
  // Nine columns; every data row has five fixed cells plus two duration/speed and two wind cells.
  std::vector<int> widths(9, 0);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 9; ++c) {
      // Label cells are measured with "M) " in front, leaving room beyond the widest label.
      const QString t = c == 0 && r > 0 ? QStringLiteral("M) ") + rows[r][0] : rows[r][c];
      widths[c] = std::max(widths[c], fm.horizontalAdvance(t));
    }
  for (const QStringList& row : rows) {
    int cx = w.x;
    for (int c = 0; c < 9; ++c) {
      if (!row[c].isEmpty()) DrawLargeText(w.cnv, QPointF(cx, w.y + fm.ascent()), row[c]);
      // The column position advances for empty cells too, keeping columns aligned.
      cx += widths[c] + gap;
    }
    w.y += w.h;
  }
}

void DrawTaskSection(TPageWriter& w, TFlight& flight, TTask* task) {
  const QString type = task ? task->TypeText : QString();
  w.Header(type.isEmpty() ? Tr("Declared Task") : Tr("Declared Task") + QStringLiteral(" - ") + type);
  if (!task || task->Count() == 0) {
    w.Line(Tr("No task specified"));
    return;
  }
  // The declaration date is moved by the flight's time zone, in days (86400 s each); takeoff is
  // the flight date's day plus the takeoff seconds.
  const double decl = task->DeclDate + flight.TimeZone() / 86400.0;
  const double takeoff = std::floor(flight.Header().FlightDate) + flight.TakeOff().tsec / 86400.0;
  // Valid only when a declaration date is set and takeoff is not before it, with a tolerance of
  // 5e-11 days.
  w.Line(takeoff + 5e-11 >= decl && task->DeclDate > 0 ? Tr("Declaration is valid.")
                                                        : Tr("Declaration is NOT VALID!"));
  w.Line(Tr("Date/Time") + QStringLiteral(": ") +
         (task->DeclDate > 0 ? QLocale().toString(SerialToDateTime(decl, Qt::UTC), QLocale::ShortFormat)
                             : Tr("Unknown")));
  if (task->Setting.RandomOrder) {
    // The task sheet names the mandatory points and the points to choose from.
    QRect sheet(w.x, w.y, std::abs(w.width) - (w.x - w.left), 0);
    double rowHeight = 0;
    task->DrawTaskTable(w.cnv, sheet, 1, 2, static_cast<float>(QFontInfo(w.cnv.font()).pixelSize()), 0, rowHeight);
    w.y = sheet.top();
  } else {
    w.Line(Tr("Type") + QStringLiteral(": ") + ToDisplayNumber(task->TypeText));
    if (task->Setting.TaskTime > 0) w.Line(Tr("Task time") + QStringLiteral(": ") + Hms(task->Setting.TaskTime));
    w.Line(Tr("Task distance") + QStringLiteral(": ") + ToDisplayNumber(task->GetDistanceText()));
    w.Blank(2);
  }
  // Without result rows there is nothing to tabulate.
  if (!task->Result || task->Result->Count() == 0) {
    w.Line(Tr("No valid start found"));
    return;
  }
  DrawResultTable(w, flight, *task);
  w.Blank();
  // Lives in this frame because ctx may refer to it.
  TTaskContext fallback;
  const TTaskContext& ctx = ContextOf(flight, fallback);
  QString missed;
  QString verdict = GetMissedTaskPoints(flight, missed, ctx) ? Tr("All reached turn points rounded ok.")
                                                             : Tr("Points %1 not rounded ok.").arg(missed);
  verdict += QStringLiteral(" ") + (task->IsFinished() ? Tr("Task completed.") : Tr("Task not finished."));
  w.Line(verdict);
  const TStatList& res = *task->Result;
  const TStatPoint& first = *res.Row(0);
  const TStatPoint& lastRow = *res.Row(res.Count() - 1);
  // Durations show at least the task time: max(span, TaskTime), so a timed task finished early
  // still shows its full task time.
  const int span = lastRow.Time - first.Time;
  QString line = Tr("Distance") + QStringLiteral(": ") + FormatDistance(QStringLiteral("%.1f"), true, res.Score) +
                 QStringLiteral(", ") + Tr("Duration") + QStringLiteral(": ") +
                 Hms(std::max(span, static_cast<int>(task->Setting.TaskTime))) + QStringLiteral(", ") + Tr("Speed") +
                 QStringLiteral(": ") + FormatSpeed(QStringLiteral("%.2f"), true, first.Speed);
  // Triangle speed only for a finished five-point triangle; span > 0 keeps the division defined.
  if (task->IsFinished() && task->Count() == 5 && task->IsTriangle && span > 0)
    line += QStringLiteral(", ") + Tr("Speed over triangle") + QStringLiteral(": ") +
            FormatSpeed(QStringLiteral("%.2f"), true, task->TriDis / span);
  w.Line(ToDisplayNumber(line));
  // The speed-section line appears only when the section starts after the first point or ends
  // before the last.
  if (task->SSIndex > 0 || task->ESIndex < task->Count() - 1) {
    const int ssTime = task->SSFinishTime - task->SSStartTime;
    std::vector<double> perFix(static_cast<size_t>(flight.Count()));
    const double lc = task->GetLeadingCoefficient(&flight, perFix, NoValue, ctx);
    // Distance left to the end of the speed section, clamped at 0.
    const float toEss = static_cast<float>(std::max(0.0, task->GetSpeedSectionLength(ctx) - task->SSDistance));
    w.Line(ToDisplayNumber(QStringLiteral("Speed section distance: ") +
           FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(task->SSDistance)) + QStringLiteral(", ") +
           Tr("Duration") + QStringLiteral(": ") + Hms(std::max(ssTime, static_cast<int>(task->Setting.TaskTime))) +
           QStringLiteral(", ") + Tr("Speed") + QStringLiteral(": ") +
           FormatSpeed(QStringLiteral("%.2f"), true, static_cast<float>(task->SSSpeed)) + QStringLiteral(", ") +
           QStringLiteral("Distance to ESS: ") + FormatDistance(QStringLiteral("%.1f"), true, toEss) +
           QStringLiteral(", Leading coefficient: ") + FormatValue(QStringLiteral("%.2f"), lc)));
  }
}

}  // namespace

// nullptr when the flight's declared task is not a TDeclaredTask.
TTask* FlightDeclaredTask(TFlight& flight) {
  auto* d = dynamic_cast<TDeclaredTask*>(&flight.DeclaredTask());
  return d ? &d->Task() : nullptr;
}

void DrawStatistics(TFlight& flight, TStatistics& stats, QPainter& canvas, int left, int& width, int& y,
                    const TStatPageOptions& options, QRect* taskRect) {
  const QFontMetrics fm = canvas.fontMetrics();
  // The text column is indented by the width of two spaces.
  TPageWriter w{canvas, left + fm.horizontalAdvance(QStringLiteral("  ")), left, width, y, fm.height(),
                Bgr(options.HeaderColor)};
  // Recomputed over the fixes from soaring begin to soaring end, only when stale and the flight
  // has fixes.
  if (flight.StatsStale && flight.Count() > 0) {
    stats.Calculate(&flight, flight.Fix(flight.GetSoaringBegin()).tsec, flight.Fix(flight.GetSoaringEnd()).tsec);
    flight.StatsStale = false;
  }
  const TFlightHeader& hd = flight.Header();
  if (options.GeneralAndTask) {
    w.Header(Tr("General information"));
    w.Line(Tr("Date of flight") + QStringLiteral(":  ") +
           QLocale().toString(SerialToDateTime(hd.FlightDate, Qt::UTC).date(), QLocale::ShortFormat));
    w.Line(Tr("File integrity") + QStringLiteral(":  ") + ValidationResultName(flight.ValidationResult()));
    w.Blank();
    const std::pair<const char*, QString> people[] = {{"Pilot name", hd.Pilot},
                                                      {"Glider type", hd.GliderType},
                                                      {"Competition class", hd.CompetitionClass},
                                                      {"Registration", hd.GliderId},
                                                      {"Competition number", hd.CompetitionId}};
    for (const auto& [label, value] : people) w.Line(Tr(label) + QStringLiteral(":  ") + value);
    w.Blank();
    const TFix& to = flight.TakeOff();
    const TFix& ld = flight.Landing();
    w.Line(Tr("Takeoff:  %1 at %2").arg(Hms(to.tsec), Alt(to.aa)) + QStringLiteral(" (") +
           Tr("Sunrise:  %1").arg(Hm(flight.Sunrise())) + QStringLiteral(")"));
    if (flight.Count() > 0) {
      const TFix& sb = flight.Fix(flight.GetSoaringBegin());
      const TFix& se = flight.Fix(flight.GetSoaringEnd());
      w.Line(Tr("Soaring begin:  %1 at %2").arg(Hms(sb.tsec), Alt(sb.aa)));
      w.Line(Tr("Soaring end:  %1 at %2").arg(Hms(se.tsec), Alt(se.aa)));
    }
    w.Line(Tr("Landing:  %1 at %2").arg(Hms(ld.tsec), Alt(ld.aa)) + QStringLiteral(" (") +
           Tr("Sunset:  %1").arg(Hm(flight.Sunset())) + QStringLiteral(")"));
    w.Line(Tr("Duration") + QStringLiteral(":  ") + Hms(ld.tsec - to.tsec));
    if (flight.EngineTime() > 0) w.Line(Tr("Engine time") + QStringLiteral(":  ") + Hms(flight.EngineTime()));
    w.Blank();
    // taskRect spans from here over the task section and its two blank lines.
    const int taskTop = y;
    DrawTaskSection(w, flight, FlightDeclaredTask(flight));
    w.Blank(2);
    if (taskRect) *taskRect = QRect(left, taskTop, std::abs(width), y - taskTop);
  }
  if (options.Statistics) {
    w.Header(Tr("Flight statistics"));
    int low = -1, high = -1;
    const double gain = flight.GetMaxAltitudeGain(&low, &high);
    // Shown only for a positive gain with both fix indices found.
    if (gain > 0 && low >= 0 && high >= 0) {
      const TFix& l = flight.Fix(low);
      const TFix& h = flight.Fix(high);
      w.Line(Tr("Maximum altitude gained: %1, low point %2 at %3, high point %4 at %5")
                 .arg(Alt(gain), Alt(l.aa), Hms(l.tsec), Alt(h.aa), Hms(h.tsec)));
    }
    // DrawStat gets a copy, so the caller's width is changed only by the last line.
    int statWidth = width;
    stats.DrawStat(canvas, w.x, 63, y, statWidth);
  }
  // Width comes back negated and widened by left: e.g. left 10, width 500 gives -510.
  width = -(std::abs(width) + left);
}

// Does nothing unless the flight's results are TContestResults; gain fixes are passed only for a
// positive gain.
void DrawBadgeLines(TFlight& flight, QPainter& canvas, int left, int right, int& y) {
  auto* results = dynamic_cast<TContestResults*>(&flight.Results());
  if (!results) return;
  TBadgeDetail detail;
  detail.DeclaredTask = FlightDeclaredTask(flight);
  int low = -1, high = -1;
  if (flight.GetMaxAltitudeGain(&low, &high) > 0) {
    detail.GainLow = low;
    detail.GainHigh = high;
  }
  detail.HeaderColor = StatHeaderColor();
  results->Badges().ShowStat(canvas, left, right, y, detail);
}

void DrawSelectionStatistics(TFlight& flight, QPainter& canvas, int left, int& width, int& top) {
  auto* declared = dynamic_cast<TDeclaredTask*>(&flight.DeclaredTask());
  if (!declared) return;
  // Marker order does not matter; equal markers or markers outside the fixes draw nothing.
  int lo = std::min(flight.GetMarker1(), flight.GetMarker2());
  int hi = std::max(flight.GetMarker1(), flight.GetMarker2());
  if (lo == hi || lo < 0 || hi >= flight.Count()) return;
  TTask& sel = declared->SelectionTask();
  if (flight.SelectionStatsStale) {
    const TTaskContext& ctx = declared->Context().Task;
    sel.Clear();
    sel.Result = std::make_unique<TStatList>();
    // A row reaching a new point of the selection task at a fix.
    const auto add = [&](const QString& name, double lat, double lon, const TStatPoint* copyOf, const TFix* fix) {
      TTaskPoint* tp = sel.AddNewPoint(name, lat, lon);
      TStatPoint* row = sel.Result->Add();
      if (copyOf) row->Assign(copyOf);
      if (fix) {
        row->FixIndex = fix->index;
        row->Time = fix->tsec;
        row->Alt = fix->aa;
        row->LegLat = fix->la;
        row->LegLon = fix->lo;
      }
      row->TaskPoint = tp;
      return row;
    };
    // The scoring position of a row: its leg end, else its point.
    const auto scoring = [](const TStatPoint& r, double& lat, double& lon) {
      // LegLat or LegLon equal to 1000 counts as unset, and the task point's position is used
      // instead.
      lat = r.LegLat != 1000 ? r.LegLat : (r.TaskPoint ? r.TaskPoint->Lat : 0);
      lon = r.LegLon != 1000 ? r.LegLon : (r.TaskPoint ? r.TaskPoint->Lon : 0);
    };
    // The fix copies get their indices set because add records fix->index into the row.
    TFix low = flight.Fix(lo), high = flight.Fix(hi);
    low.index = lo;
    high.index = hi;
    TStatPoint* previous = add(QCoreApplication::translate("TFlight", "Marker1"), low.la, low.lo, nullptr, &low);
    previous->Dis = 0;
    const TTask& own = declared->Task();
    bool first = true;
    // Copies rows strictly between the marker times; only the first copied row's distance is
    // replaced by the distance from Marker1 to its scoring position, later rows keep theirs.
    for (int k = 0; own.Result && k < own.Result->Count(); ++k) {
      const TStatPoint& src = *own.Result->Row(k);
      if (src.Time <= low.tsec || src.Time >= high.tsec || !src.TaskPoint) continue;
      TStatPoint* row = add(src.TaskPoint->Name, src.TaskPoint->Lat, src.TaskPoint->Lon, &src, nullptr);
      if (first) {
        double lat = 0, lon = 0;
        scoring(src, lat, lon);
        float dist = 0, course = 0;
        GetDistanceBearing(low.la, low.lo, lat, lon, dist, course);
        row->Dis = dist;
        first = false;
      }
      previous = row;
    }
    double lat = 0, lon = 0;
    // Marker2's distance is measured from the last row's scoring position, which is Marker1 itself
    // when no row was copied.
    scoring(*previous, lat, lon);
    TStatPoint* last = add(QCoreApplication::translate("TFlight", "Marker2"), high.la, high.lo, nullptr, &high);
    float dist = 0, course = 0;
    GetDistanceBearing(lat, lon, high.la, high.lo, dist, course);
    last->Dis = dist;
    // Recalc renews the points' legs; the rows keep the flown distances.
    std::vector<float> flown;
    for (int k = 0; k < sel.Result->Count(); ++k) flown.push_back(sel.Result->Row(k)->Dis);
    sel.Recalc(ctx);
    for (int k = 0; k < sel.Result->Count(); ++k) sel.Result->Row(k)->Dis = flown[static_cast<size_t>(k)];
    // Speeds are computed from the restored distances, then the corrected speeds.
    sel.Result->CalcSpeeds(0);
    sel.Result->CalcCorrectedSpeeds();
    sel.StatsDirty = true;
    flight.SelectionStatsStale = false;
  }
  sel.DrawLegStatistics(flight, canvas, top, width, left, -1);
}

// Returns the fix of the last row, in row order, timed before fix i; i itself when none or no
// task. An index outside the fixes compares against time 0.
int FindPreviousTaskPoint(TFlight& flight, int i) {
  TTask* task = FlightDeclaredTask(flight);
  if (!task || !task->Result) return i;
  const int t = i >= 0 && i < flight.Count() ? flight.Fix(i).tsec : 0;
  int found = -1;
  for (int k = 0; k < task->Result->Count(); ++k)
    if (task->Result->Row(k)->Time < t) found = task->Result->Row(k)->Time;
  return found < 0 ? i : flight.FindFixByTime(found);
}

// Returns the fix of the first row, in row order, timed after fix i, else i.
int FindNextTaskPoint(TFlight& flight, int i) {
  TTask* task = FlightDeclaredTask(flight);
  if (!task || !task->Result) return i;
  const int t = i >= 0 && i < flight.Count() ? flight.Fix(i).tsec : 0;
  for (int k = 0; k < task->Result->Count(); ++k)
    if (task->Result->Row(k)->Time > t) return flight.FindFixByTime(task->Result->Row(k)->Time);
  return i;
}

// True when no row misses its zone, also when there is no task or result; rows without a point or
// with a fix index outside the flight are skipped, not counted as missed.
bool GetMissedTaskPoints(TFlight& flight, QString& missed, const TTaskContext& ctx) {
  missed.clear();
  TTask* task = FlightDeclaredTask(flight);
  if (!task || !task->Result) return true;
  QStringList names;
  for (int k = 0; k < task->Result->Count(); ++k) {
    const TStatPoint& p = *task->Result->Row(k);
    if (!p.TaskPoint || p.FixIndex < 0 || p.FixIndex >= flight.Count()) continue;
    const TFix& fix = flight.Fix(p.FixIndex);
    float excess = 0;
    bool inside;
    if (p.TaskPoint->Zone.LineOnly) {
      // Line zones are tested on the segment from the row's fix to the next fix, or from the
      // previous fix when it is the last one.
      const int other = p.FixIndex + 1 < flight.Count() ? p.FixIndex + 1 : p.FixIndex - 1;
      if (other < 0) continue;
      const TFix& a = other > p.FixIndex ? fix : flight.Fix(other);
      const TFix& b = other > p.FixIndex ? flight.Fix(other) : fix;
      inside = task->LineCrossing(a, b, excess, *p.TaskPoint, ctx) >= 0;
    } else {
      inside = task->InZoneMaxAlt(fix, *p.TaskPoint, excess, ctx) >= 0;
    }
    if (!inside) names << p.TaskPoint->Name;
  }
  missed = names.join(QStringLiteral(", "));
  return names.isEmpty();
}
