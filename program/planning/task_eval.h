// Evaluating a flight against a task: what the evaluation reads besides the
// task and the flight (an explicit context, so that any thread can evaluate
// its own task object), the visits of zones found along the flight and the
// table of visit combinations the route search scores.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/fix.h"
#include "flights/track_simplify.h"
#include "planning/task_context.h"

class IPrompt;
class TFlight;
class TTask;

// The evaluation options of the program's settings.
struct TTaskEvalSettings {
  int MaxCombTask = 10000;           // most visit combinations searched
  bool InterpolateStartTime = true;  // start time at the crossing between two fixes
  bool InterpolateFinishTime = true;
  bool UseFixForStart = false;       // free-position scoring: the start fix, not the start point
  bool UseFixForFinish = false;
  int DotFilter = 1800;              // s, longest smoothing window of the speed on task
};

// The program's instance (main thread).
TTaskEvalSettings& TaskEvalSettings() noexcept;

// Asks a running evaluation to stop; any thread may set it. The
// enumeration polls it once per step of its search.
class TCancelToken {
 public:
  virtual ~TCancelToken() = default;
  void Cancel() noexcept { FCancelled.store(true, std::memory_order_relaxed); }
  void Reset() noexcept { FCancelled.store(false, std::memory_order_relaxed); }
  virtual bool IsCancelled() const noexcept { return FCancelled.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> FCancelled{false};
};

// Everything one evaluation reads and switches besides its task and flight.
struct TTaskEvalContext {
  // Earth model, units and rules of the task; its IgnoreFixedPositions is
  // switched by this evaluation only.
  TTaskContext Task;
  TTaskEvalSettings Eval;
  // Shown the combination-limit message, on the evaluating thread (a worker
  // passes a prompt that is safe there, or none); nullptr: no message.
  IPrompt* Prompt = nullptr;
  // Stops the enumeration of a pilot-selected task; the rows built are scored.
  const TCancelToken* Cancel = nullptr;
  // Progress of the route search: percent and text ("" and 0 at the end).
  std::function<void(int percent, const QString& text)> Progress;

  // The program's current settings and prompt; call on the main thread.
  static TTaskEvalContext Current();
};

// One visit of a task point's zone by the flight.
struct TZoneListItem {
  bool Tolerance = false;  // a near miss within the task's tolerances
  int PointIndex = 0;
  int FirstFix = -1;       // start without StartOnEntry: the last fix inside
  int LastFix = -1;        // finish: the first fix inside
  uint8_t Role = 1;        // 0 start, 1 turnpoint, 2 finish
  TFixArray Fixes;         // thinned copy of the visit's fixes
  int FixesLimit = 0;      // the limit Fixes was made for; 0 before the first use

  // Fixes FirstFix..LastFix thinned to at most limit (kept per limit).
  void GetFixes(TFlight& flight, int limit);
};

// One combination of visits; an element may be empty (nullptr).
using TZoneArray = std::vector<TZoneListItem*>;

// The visits of a route search and the combinations made of them. The last
// row in use is the work row that the enumeration fills.
class TZoneTable {
 public:
  TTask* Task = nullptr;
  bool Dirty = false;      // the work row got a new element since the last commit
  bool Cancelled = false;  // the enumeration was cancelled
  int RowLength = 0;       // elements of a new row
  int Count = 1;           // rows in use, the work row included
  std::vector<TZoneArray> Rows;
  std::vector<std::unique_ptr<TZoneListItem>> Visits;  // all visits (owned)
  int MaxPoints = 0;       // pilot-selected tasks: most points
  int FixedPoints = 0;     // pilot-selected tasks: fixed points at the beginning
  int MaxComb = 10000;     // most rows committed
  const TCancelToken* Cancel = nullptr;
  TTaskContext Context;    // leg positions of the points compared

  TZoneTable(TTask* task, int rowLength, int maxComb);

  TZoneArray& WorkRow() { return Rows[static_cast<size_t>(Count - 1)]; }
  // Keeps the work row as a committed row of n elements and starts a new
  // work row with its elements; raises EAppError "Too many posibilites.
  // Calculation will take too long." past MaxComb rows. Nothing unless Dirty.
  void CommitRow(int n);
  void DeleteRow(int index);
  // Rows without elements or with an empty last element (spare rows too).
  void DeleteOpenRows();
  // The longest rows only, latest start first.
  void KeepLongestRows();
  // Every path of visits in task order, each ending after the previous one's
  // first fix (visits sorted by point, then first fix).
  void BuildOrdered(int depth, int position, int afterFix);
  // Pilot-selected sequences (visits in time order).
  void BuildSelected(int depth, int position);

  // --- Steps of the route search, in the order it runs them.
  // Appends a visit of a point.
  void AddVisit(int pointIndex, uint8_t role, int firstFix, int lastFix, bool tolerance = false);
  // Visits in time order: last fix, then first fix, then point.
  void SortVisitsByTime();
  // A real visit hides the near misses of its point next to it; a real start
  // hides every near miss of the start up to the next point's first visit
  // (with randomOrder: up to any other point's visit).
  void HideNearMisses(bool randomOrder);
  // The latest real start that the next point follows drops the start's
  // near misses before it.
  void DropNearMissesBeforeLastStart(bool randomOrder);
  // Nothing counts before the first visit of the start.
  void DropVisitsBeforeStart();
  // Of consecutive visits of the same point only the first stays; starts all stay.
  void DropRepeatedVisits();
  // The rows of every combination: pilot-selected sequences with randomOrder,
  // else the ordered paths (visits sorted by point first). The combination
  // limit's message goes to prompt (none: silent) and the rows made stay.
  void BuildCombinations(bool randomOrder, int maxPoints, int fixedPoints, IPrompt* prompt);
  // Drops the work row and every row left open.
  void DropWorkAndOpenRows();
  // Each row ends before its first visit that begins after landingFix.
  void CutRowsAfterLanding(int landingFix);
  // Pilot-selected tasks: the last `closing` task points of pointCount must
  // close a row; elsewhere in the row they are dropped.
  void KeepClosingPoints(int pointCount, int closing);

 private:
  bool PointsDiffer(int a, int b) const;
};

// Distance (m) of the route between the leg positions (kind 1) of the task's
// points; the last row with an outlanding counts the progress towards its point.
void RecalcRouteDistances(class TStatList& list, const TTask& task, const TTaskContext& ctx);
