#include "flights/badge_eval.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "flights/flight.h"
#include "planning/task.h"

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
        distance = std::max(distance, static_cast<double>(d));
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

void TBadges::ShowStat(QPainter& cnv, int l, int r, int& y) const {
  TBadgeRecords goals;
  GetGoals(goals);
  if (goals.empty()) return;
  const QFontMetrics fm(cnv.font());
  const int h = fm.height();
  for (const auto& [goal, record] : goals) {
    QFont bold = cnv.font();
    bold.setBold(true);
    const QFont normal = cnv.font();
    cnv.setFont(bold);
    cnv.fillRect(l, y, r - l, h, QColor(255, 255, 0));
    cnv.drawText(l, y + fm.ascent(), GoalName(goal));
    cnv.setFont(normal);
    y += h;
    cnv.drawText(l, y + fm.ascent(), GoodForText(record));
    y += h;
  }
}
