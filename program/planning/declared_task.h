// The task declared in a flight log, as the flight sees it: read and written
// as IGC task lines, recalculated and evaluated against the flight after
// parsing. The evaluation context is taken when the object is made (main
// thread), so that a flight read elsewhere evaluates with it.
#pragma once

#include "flights/flight_hooks.h"
#include "planning/task.h"
#include "planning/task_eval.h"

class TDeclaredTask final : public IDeclaredTask {
 public:
  explicit TDeclaredTask(TTaskEvalContext ctx = TTaskEvalContext::Current()) : FContext(std::move(ctx)) {}

  TTask& Task() noexcept { return FTask; }
  const TTask& Task() const noexcept { return FTask; }
  TTaskEvalContext& Context() noexcept { return FContext; }
  // The part of the flight between its two markers, as a task of its own
  // (rebuilt by the statistics page when the flight marks it stale).
  TTask& SelectionTask() noexcept { return FSelection; }

  void Clear() override { FTask.Clear(); }
  int PointCount() const override { return FTask.Count(); }
  void ReadIGCLine(const QString& line, const QString& sourceTag) override { FTask.ReadIGCLine(line, sourceTag); }
  void SaveToIGCStrings(QStringList& lines, const QString& cPrefix, const QString& linePrefix) const override;
  // Recalculated, default zones where a zone is unknown, and the flight
  // evaluated with its task values.
  void RecalcAndEvaluate(TFlight& flight) override;

 private:
  TTask FTask;
  TTask FSelection;
  TTaskEvalContext FContext;
};
