#include "shell/contest_commands.h"

#include <QCoreApplication>
#include <QFileInfo>

bool ContestMayEdit(const IContestWindow& w) {
  return (w.HasCredentials() && !w.ReadOnly()) || w.OfflineMode();
}

TContestCommandState ContestCommandState(const IContestWindow* w) {
  TContestCommandState s;
  if (!w) return s;
  s.Visible = true;
  const bool mayEdit = ContestMayEdit(*w);
  s.PublishEnabled = w->ReadOnly() || mayEdit;
  s.AutoEvalChecked = w->AutoEvaluate();
  const int day = w->CurrentDay();
  const std::vector<TContestDayItem> days = w->Days();
  // Unofficial and final days are not evaluated again.
  s.AutoEvalEnabled = day >= 0 && day < static_cast<int>(days.size()) && days[static_cast<size_t>(day)].Status != 2 &&
                      days[static_cast<size_t>(day)].Status != 3;
  s.EditVisible = mayEdit;
  s.EditEnabled = mayEdit;
  return s;
}

QStringList ContestDayItems(const IContestWindow* w, int& selected) {
  QStringList items{QCoreApplication::translate("TMainForm", "Pilot list")};
  selected = 0;
  if (!w || !w->HasContest()) return items;
  for (const TContestDayItem& d : w->Days()) items << d.Date + QStringLiteral(" - ") + d.Title;
  const int day = w->CurrentDay();
  if (day >= 0 && day + 1 < items.size()) selected = day + 1;
  return items;
}

QString ContestExportName(const QString& chosen, int filterIndex, bool& fsXml) {
  QString name = chosen;
  if (QFileInfo(name).suffix().isEmpty()) name += filterIndex == 2 ? QStringLiteral(".fsdb") : QStringLiteral(".csv");
  fsXml = QFileInfo(name).suffix().toLower() == QLatin1String("fsdb");
  return name;
}
