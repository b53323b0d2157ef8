#include "shell/task_info_box.h"

#include <QCoreApplication>

#include "core/distance.h"
#include "core/units.h"
#include "planning/task.h"
#include "planning/task_point.h"

namespace {

// The leg's distance in the user's unit, its initial course and its share of the task.
TTaskInfoLine LegLine(const QString& label, const QString& name, double distM, double courseRad, double ratio) {
  TTaskInfoLine line;
  line.Label = label;
  line.Name = name;
  line.Distance = FormatDistance(QStringLiteral("%.1f"), false, static_cast<float>(distM));
  line.Bearing = FormatCourse(courseRad, false);
  if (ratio > 0) line.Share = QString::asprintf("%.1f%%", ratio * 100);
  return line;
}

}  // namespace

std::vector<TTaskInfoLine> TaskInfoLines(const TTask& task, int current) {
  std::vector<TTaskInfoLine> lines;
  const int n = task.Count();
  for (int i = 0; i < n; ++i) {
    const TTaskPoint& point = *task.Point(i);
    const QString label = (i == 0 ? QStringLiteral("S") : i == n - 1 ? QStringLiteral("F") : QString::number(i)) + u':';
    if (i == 0) {
      TTaskInfoLine first;
      first.Label = label;
      if (i != current) first.Name = point.Name;
      lines.push_back(first);
    } else {
      lines.push_back(LegLine(label, i == current ? QString() : point.Name, point.LegDis, point.CrsIn, point.LegRatio));
    }
  }
  // A closed five-point task (start and finish at one place, a triangle of
  // three turn points): the leg from the third turn point back to the first.
  if (n == 5 && task.Point(0)->Lat == task.Point(4)->Lat && task.Point(0)->Lon == task.Point(4)->Lon) {
    const TTaskPoint& from = *task.Point(3);
    const TTaskPoint& to = *task.Point(1);
    float distM = 0, courseRad = 0;
    GetDistanceBearing(from.Lat, from.Lon, to.Lat, to.Lon, distM, courseRad);
    lines.push_back(LegLine(QStringLiteral("1:"), to.Name, distM, courseRad, task.TotDis > 0 ? distM / task.TotDis : 0));
  }
  return lines;
}

QString TaskInfoLabel(const TTask& task) {
  return QCoreApplication::translate("TMainForm", "Task distance") + QStringLiteral(": ") + task.GetDistanceText() +
         u'\n' + task.TypeText;
}

QString TaskInfoHtml(const TTask& task, int current) {
  QString html = QStringLiteral("<table cellspacing=\"2\">");
  for (const TTaskInfoLine& line : TaskInfoLines(task, current))
    html += QStringLiteral("<tr><td>%1 %2</td><td align=\"right\">%3</td><td align=\"right\">%4</td><td "
                           "align=\"right\">%5</td></tr>")
                .arg(line.Label.toHtmlEscaped(), line.Name.toHtmlEscaped(), line.Distance, line.Bearing.toHtmlEscaped(),
                     line.Share);
  html += QStringLiteral("</table><p>") + TaskInfoLabel(task).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
          QStringLiteral("</p>");
  return html;
}
