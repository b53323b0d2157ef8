#include "contests/badge_eval.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/distance.h"
#include "core/number_utils.h"
#include "core/units.h"
#include "flights/flight.h"
#include "planning/stat_list.h"
#include "planning/task.h"
#include "planning/task_point.h"

namespace {
QString Tr(const char* text) { return QCoreApplication::translate("Badges", text); }
}  // namespace

const TBadgeThreshold BadgeThresholds[10] = {
    {bsSilver, bgReleaseToLanding, 5},  {bsSilver, bgAltGain, 1000},   {bsSilver, bgDisFromRelease, 50},
    {bsGold, bgReleaseToLanding, 5},    {bsGold, bgAltGain, 3000},     {bsGold, bgDecl3Turn, 300},
    {bsDiamond, bgAltGain, 5000},       {bsDiamond, bgDeclOutReturn, 300}, {bsDiamond, bgDecl3Turn, 500},
    {bsDiploma, bgDecl3Turn, 750},
};

void TBadges::Eval(double gainM, const TTask* task) {
  double duration = 0, gain = 0, distance = 0, tri = 0, outReturn = 0;
  FFarthestFix = -1;
  if (FFlight) {
    TFlight& f = *FFlight;
    const int release = f.GetSoaringBegin();
    const int landing = std::clamp(f.LandingIndex(), 0, std::max(0, f.Count() - 1));
    if (release >= 0 && release < f.Count()) {
      const double hours = (f.Landing().tsec - f.Fix(release).tsec) / 3600.0;
      duration = hours > 0 ? hours : 0;
      const TFix& r = f.Fix(release);
      for (int i = release + 1; i <= landing && i < f.Count(); ++i) {
        float d = 0, c = 0;
        GetDistanceBearing(r.la, r.lo, f.Fix(i).la, f.Fix(i).lo, d, c);
        if (d > distance) {
          distance = d;
          FFarthestFix = i;
        }
      }
      distance /= 1000;
    }
    gain = gainM;
  }
  if (task && task->IsFinished()) {
    if (task->Shape == 7 || task->Shape == TTask::shFaiTriangle || task->Shape == TTask::shTriangle)
      tri = task->TotDis / 1000.0;
    if (task->Shape == TTask::shOutAndReturn) outReturn = task->TotDis / 1000.0;
  }
  FGoals[bgReleaseToLanding] = duration;
  FGoals[bgAltGain] = gain;
  FGoals[bgDisFromRelease] = distance;
  FGoals[bgDecl3Turn] = tri;
  FGoals[bgDeclOutReturn] = outReturn;
}

void TBadges::GetGoals(TBadgeRecords& goals) const {
  // Scopes are tried in rising rank; a goal keeps the highest one it meets.
  for (const TBadgeThreshold& t : BadgeThresholds) {
    const auto it = FGoals.find(t.goal);
    if (it == FGoals.end() || !(it->second >= t.least)) continue;
    const auto held = goals.find(t.goal);
    if (held != goals.end() && held->second.GoodFor >= t.scope) continue;
    goals[t.goal] = TBadgeRecord{t.goal, t.scope, it->second};
  }
}

QString TBadges::GoalName(TBadgeGoal goal) {
  switch (goal) {
    case bgReleaseToLanding:
      return Tr("Duration");
    case bgAltGain:
      return Tr("Gain of height");
    case bgDisFromRelease:
      return Tr("Distance");
    case bgDecl3Turn:
    case bgDeclOutReturn:
      return Tr("Declared task");
  }
  return {};
}

QString TBadges::GoodForText(const TBadgeRecord& record) {
  QString scope;
  switch (record.GoodFor) {
    case bsSilver:
      scope = Tr("Silver badge");
      break;
    case bsGold:
      scope = Tr("Gold badge");
      break;
    case bsDiamond:
      scope = Tr("Diamond on a badge");
      break;
    case bsDiploma:
      if (record.Eval == -16384)
        scope = Tr("Diploma");
      else
        scope = Tr("Diploma (%1)").arg(static_cast<int64_t>(std::trunc(record.Eval / 250)) * 250);
      break;
  }
  return Tr("Good for: ") + scope;
}

QStringList TBadges::SummaryLines() const {
  TBadgeRecords goals;
  GetGoals(goals);
  QStringList lines;
  for (const auto& [goal, record] : goals) {
    lines << GoalName(goal);
    lines << GoodForText(record);
  }
  return lines;
}

namespace {

QString TimeText(int tsec) { return SecToTimeStr(tsec, QStringLiteral("hh:nn:ss")); }
QString AltText(double m, bool unit) { return FormatAltitude(QStringLiteral("%.0f"), unit, false, static_cast<float>(m)); }
QString PosText(double latRad, double lonRad) { return LatToStr(latRad) + u"  " + LonToStr(lonRad); }
QString Dash() { return QStringLiteral("---"); }

TBadgeLine Text(const QString& text) { return {TBadgeLine::blText, {text}}; }
TBadgeLine Empty() { return {TBadgeLine::blEmpty, {}}; }

TBadgeLine HeaderRow() {
  return {TBadgeLine::blRow,
          {Tr("Points") + u':', Tr("Latitude/Longitude"), Tr("Dis."), Tr("Alt."), Tr("Time"), Tr("Duration"),
           Tr("Speed"), Tr("Wind"), Tr("WindComp")}};
}

// Wind text and the wind's component along a course (rad); both empty when the
// wind is not known.
void WindCells(double dirRad, double speedMps, double courseRad, QStringList& cells) {
  if (!IsWindShown(dirRad, speedMps)) {
    cells << QString() << QString();
    return;
  }
  cells << FormatWind(dirRad, speedMps, false, false)
        << FormatSpeed(QStringLiteral("%.0f"), false, static_cast<float>(-std::cos(courseRad - dirRad) * speedMps));
}

QColor PlatformColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

void TBadges::AddDuration(TBadgeLines& out) const {
  TFlight& f = *FFlight;
  const int b = f.GetSoaringBegin(), e = f.GetSoaringEnd();
  if (b < 0 || e < b || e >= f.Count()) return;
  const TFix& fb = f.Fix(b);
  const TFix& fe = f.Fix(e);
  out.push_back(Text(Tr("Soaring begin:  %1 at %2").arg(TimeText(fb.tsec), AltText(fb.aa, true))));
  out.push_back(Text(Tr("Soaring end:  %1 at %2").arg(TimeText(fe.tsec), AltText(fe.aa, true))));
  out.push_back(Empty());
  out.push_back(Text(Tr("Duration") + Tr(": %1").arg(TimeText(SecDiff24h(fb.tsec, fe.tsec)))));
}

void TBadges::AddGain(TBadgeLines& out, const TBadgeDetail& d) const {
  const TFlight& f = *FFlight;
  const auto valid = [&](int i) { return i >= 0 && i < f.Count(); };
  if (!valid(d.GainLow) || !valid(d.GainHigh)) return;
  const TFix& lo = f.Fix(d.GainLow);
  const TFix& hi = f.Fix(d.GainHigh);
  out.push_back(Text(Tr("Low point: %1 at %2").arg(AltText(lo.aa, true), TimeText(lo.tsec))));
  // The trailing blank is the system's own.
  out.push_back(Text(Tr("High point: %1 at %2 ").arg(AltText(hi.aa, true), TimeText(hi.tsec))));
  out.push_back(Empty());
  out.push_back(Text(Tr("Gain of height: %1").arg(AltText(FGoals.at(bgAltGain), true))));
}

void TBadges::AddDistance(TBadgeLines& out, const TBadgeRecord& record) const {
  TFlight& f = *FFlight;
  const int release = f.GetSoaringBegin();
  if (release < 0 || release >= f.Count()) return;
  // The goal is where the distance was measured, not the landing: a flight
  // that came home would otherwise show its distance between two rows at
  // the same field.
  int goal = FFarthestFix;
  if (goal <= release || goal >= f.Count()) goal = f.LandingIndex();
  if (goal <= release || goal >= f.Count()) goal = f.Count() - 1;
  const TFix& r = f.Fix(release);
  const TFix& g = f.Fix(goal);
  out.push_back(HeaderRow());
  const auto row = [&](const QString& name, const TFix& fix, bool goal) {
    QStringList cells{name, PosText(fix.la, fix.lo)};
    cells << (goal ? FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(record.Eval * 1000)) : Dash());
    cells << AltText(fix.aa, false) << TimeText(fix.tsec);
    if (goal)
      cells << TimeText(SecDiff24h(r.tsec, fix.tsec)) << FormatSpeed(QStringLiteral("%.2f"), false, fix.gsp);
    else
      cells << Dash() << Dash();
    double dir = 0, speed = 0;
    WindToShow(dir, speed, fix.wx, fix.wy);
    if (IsNoValue(dir))
      cells << Dash() << Dash();
    else
      WindCells(dir, speed, fix.trk, cells);
    out.push_back({TBadgeLine::blRow, cells});
  };
  row(Tr("Release"), r, false);
  row(Tr("Goal"), g, true);
}

void TBadges::AddDeclared(TBadgeLines& out, const TBadgeDetail& d) const {
  const TTask* task = d.DeclaredTask;
  if (!task) return;
  out.push_back(Text(Tr("Type: %1").arg(task->TypeText)));
  out.push_back(Empty());
  out.push_back(HeaderRow());
  const TStatList* list = task->Result.get();
  if (!list) return;
  const TStatPoint* prev = nullptr;
  for (int i = 0; i < list->Count(); ++i) {
    const TStatPoint* sp = list->Row(i);
    const TTaskPoint* tp = sp ? sp->TaskPoint : nullptr;
    if (!tp) continue;
    QStringList cells{QString::number(i + 1) + u") " + tp->Name, PosText(tp->Lat, tp->Lon)};
    cells << (prev && sp->Dis > 0 ? FormatDistance(QStringLiteral("%.1f"), true, sp->Dis) : Dash());
    cells << AltText(sp->Alt, false) << TimeText(sp->Time);
    if (prev)
      cells << TimeText(SecDiff24h(prev->Time, sp->Time)) << FormatSpeed(QStringLiteral("%.2f"), false, sp->Speed);
    else
      cells << Dash() << Dash();
    // The leg ending here; the first point has none and takes the one leaving it.
    const TStatPoint* next = prev ? nullptr : list->Row(i + 1);
    const TTaskPoint* from = prev ? prev->TaskPoint : tp;
    const TTaskPoint* to = prev ? tp : (next && next->TaskPoint ? next->TaskPoint : tp);
    float distM = 0, courseRad = 0;
    GetDistanceBearing(from->Lat, from->Lon, to->Lat, to->Lon, distM, courseRad);
    WindCells(sp->WindDir, sp->WindSpeed, courseRad, cells);
    out.push_back({TBadgeLine::blRow, cells});
    prev = sp;
  }
}

TBadgeLines TBadges::Lines(const TBadgeDetail& detail) const {
  TBadgeRecords goals;
  GetGoals(goals);
  TBadgeLines out;
  for (const auto& [goal, record] : goals) {
    out.push_back({TBadgeLine::blHeading, {GoalName(goal)}});
    if (FFlight) {
      switch (goal) {
        case bgReleaseToLanding:
          AddDuration(out);
          break;
        case bgAltGain:
          AddGain(out, detail);
          break;
        case bgDisFromRelease:
          AddDistance(out, record);
          break;
        case bgDecl3Turn:
        case bgDeclOutReturn:
          AddDeclared(out, detail);
          break;
      }
    }
    out.push_back(Text(GoodForText(record)));
  }
  return out;
}

void TBadges::ShowStat(QPainter& cnv, int l, int r, int& y, const TBadgeDetail& detail) const {
  TBadgeLines lines = Lines(detail);
  if (lines.empty()) return;
  // Row cells after the name are numbers, shown in the user's form.
  for (TBadgeLine& line : lines)
    if (line.Kind == TBadgeLine::blRow)
      for (qsizetype c = 1; c < line.Cells.size(); ++c) line.Cells[c] = ToDisplayNumber(line.Cells[c]);
  const QFont normal = cnv.font();
  QFont bold = normal;
  bold.setBold(true);
  const QFontMetrics fm(normal);
  const int h = fm.height();  // the height of a line of text
  const int gap = fm.horizontalAdvance(QStringLiteral("  "));
  // Columns fit every cell of every row, headers included.
  std::vector<int> widths;
  for (const TBadgeLine& line : lines) {
    if (line.Kind != TBadgeLine::blRow) continue;
    if (widths.size() < static_cast<size_t>(line.Cells.size())) widths.resize(static_cast<size_t>(line.Cells.size()), 0);
    for (qsizetype c = 0; c < line.Cells.size(); ++c)
      widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], fm.horizontalAdvance(line.Cells[c]));
  }
  const int x0 = l + gap;
  for (const TBadgeLine& line : lines) {
    switch (line.Kind) {
      case TBadgeLine::blHeading:
        cnv.fillRect(l, y, r - l, h, PlatformColor(detail.HeaderColor));
        cnv.setFont(bold);
        cnv.drawText(x0, y + fm.ascent(), line.Cells.value(0));
        cnv.setFont(normal);
        y += h;
        break;
      case TBadgeLine::blText:
        cnv.drawText(x0, y + fm.ascent(), line.Cells.value(0));
        y += h;
        break;
      case TBadgeLine::blEmpty:
        y += 2 * h;
        break;
      case TBadgeLine::blRow: {
        int x = x0;
        for (qsizetype c = 0; c < line.Cells.size(); ++c) {
          cnv.drawText(x, y + fm.ascent(), line.Cells[c]);
          x += widths[static_cast<size_t>(c)] + gap;
        }
        y += h;
        break;
      }
    }
  }
}
