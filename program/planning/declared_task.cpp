/*
 * Saves the declared task as IGC lines and recalculates it before evaluating the flight against
 * it.
 */
#include "planning/declared_task.h"

void TDeclaredTask::SaveToIGCStrings(QStringList& lines, const QString& cPrefix, const QString& linePrefix) const {
  if (FTask.Count() > 1) FTask.SaveToIGCStrings(lines, false, cPrefix, linePrefix, FContext.Task.Units);
}

void TDeclaredTask::RecalcAndEvaluate(TFlight& flight) {
  // A copy, so the stored context keeps its own IgnoreFixedPositions setting for the evaluation.
  TTaskContext plain = FContext.Task;
  plain.IgnoreFixedPositions = false;
  FTask.Recalc(plain);
  if (FTask.HasUnknownZones()) {
    FTask.ApplyDefaultZones();
    FTask.Recalc(plain);
  }
  FTask.EvaluateFlight(&flight, true, FContext);
}
