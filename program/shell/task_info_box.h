// The Task Info panel's box: the legs of the task a map window edits.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TTask;

struct TTaskInfoLine {
  QString Label;  // "S:", "1:", "F:"; the current point's label only
  QString Name;   // empty for the current point
  // Right-aligned on every line after the first; empty on the first.
  QString Distance, Bearing, Share;
};

// One line per task point ("S" start, the number, "F" finish), and for a
// closed five-point task a last line "1:" with the closing leg. current: the
// point being edited (-1: none).
std::vector<TTaskInfoLine> TaskInfoLines(const TTask& task, int current);
// The label under the box: "Task distance: <distance>" and the task's kind.
QString TaskInfoLabel(const TTask& task);
// The box as rich text (a table).
QString TaskInfoHtml(const TTask& task, int current);
