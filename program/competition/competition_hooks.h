// What the competition model takes from the rest of the program: the clock
// of its record times, the waypoints a day's task points take their
// elevations from, and the scoring that runs the day and total scripts.
// Each has a "nothing known" default, so the model and its tests run
// without the windows and before a scoring engine is installed. Main thread
// only.
#pragma once

#include <functional>

#include "core/date_utils.h"

class TContest;
class TContestDay;
class TWpContainer;

// Local now as a day serial: the system clock unless a test sets another
// (an empty function restores it).
TDateTime ContestNow();
void SetContestClock(std::function<TDateTime()> now);

// The waypoints of the open competition window, else of the active
// waypoints window, else the program's own waypoint file: what the shell
// installs. Without a source, the program's own file; nullptr when none.
TWpContainer* ActiveWpContainer();
void SetActiveWpContainerSource(std::function<TWpContainer*()> source);

// The scripts of a class: a day's script run and the class totals. The
// default does nothing, so a day still ranks its entries by their points.
class IContestScoring {
 public:
  virtual ~IContestScoring() = default;
  // Runs the day's script and reads the scored values back into its
  // entries (never called for a final day).
  virtual void RunDayScript(TContestDay& day) {}
  // Totals and total ranks of the class's contestants.
  virtual void ComputeTotals(TContest& contest) {}
};

// The installed scoring (not owned); the do-nothing one when none is.
IContestScoring& ContestScoring() noexcept;
// Installs one (nullptr the default) and returns the previous one.
IContestScoring* SetContestScoring(IContestScoring* scoring) noexcept;
