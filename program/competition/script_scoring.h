// Scoring by the class's scripts: a day's script gets the day's task, the
// nominal parameters and every entry in the interpreter's variables and its
// scored values come back into the entries; the total script gets every
// contestant's day points and may rewrite totals, day points and discards;
// the totals are then ranked. A script that fails to compile or run is shown
// to the user, who may correct it and run it again; nothing of a failed run
// reaches the entries.
//
// Scripts come from downloaded competitions and run unasked: only in the
// interpreter's sandbox with the API registered here, within a step budget
// and a heap limit of their own (a script that loops or grabs memory ends
// in the error dialog, never holding the main thread). Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "competition/competition_hooks.h"

namespace pascalscript {
class CompileCache;
class Registrar;
}  // namespace pascalscript

// A failed compile or run as the error dialog shows it.
struct TScriptErrorInfo {
  QString Module;    // the script's program name, or the unit whose registration failed
  int Position = -1; // 0-based character index in the script's text (lines joined by CR LF); -1 none
  int Line = 0;      // 1-based line of the position; 0 none
  QString Message;
  bool Runtime = false;  // false: found while compiling
  // "Error in %s (%d)\r%s" with module, position and message (translated).
  QString Text() const;
};

// What the user answers to a failed script.
class IScriptErrorView {
 public:
  virtual ~IScriptErrorView() = default;
  // Shows the script's lines with the error; true ("Run again") with the
  // lines as the user left them, false (Cancel).
  virtual bool RunAgain(QStringList& lines, const TScriptErrorInfo& error) = 0;
};

// The installed view (not owned); without one every failed script is
// cancelled. Main thread.
IScriptErrorView* ScriptErrorView() noexcept;
IScriptErrorView* SetScriptErrorView(IScriptErrorView* view) noexcept;

// Limits of one scoring run.
struct TScriptLimits {
  int64_t Steps = 50'000'000;               // statements, loop passes and calls
  int64_t HeapBytes = int64_t(256) << 20;   // growth of the script's data
};

class TScriptScoring final : public IContestScoring {
 public:
  TScriptScoring();
  ~TScriptScoring() override;

  // The day's script when its index names one of the class's scripts:
  // info lines emptied, the script run until it succeeds or the user
  // cancels (or at once when the class does not show script errors), and
  // after a success the values read back. Never for a final day.
  void RunDayScript(TContestDay& day) override;
  // Sums of the valid days, the total script over them, then total ranks.
  void ComputeTotals(TContest& contest) override;

  TScriptLimits Limits;
  // Compiles answered from the cache (tests and benchmarks).
  uint64_t CacheHits() const;

  // The interfaces of the two kinds of script, as the interpreter asks for
  // the unit "SYSTEM" (other units get nothing).
  static void RegisterDayScriptApi(pascalscript::Registrar& r);
  static void RegisterTotalScriptApi(pascalscript::Registrar& r);

 private:
  std::shared_ptr<pascalscript::CompileCache> FCache;
};

// Installs an error view for the scope's life.
class TScriptErrorViewScope {
 public:
  explicit TScriptErrorViewScope(IScriptErrorView* view) noexcept : FPrevious(SetScriptErrorView(view)) {}
  ~TScriptErrorViewScope() { SetScriptErrorView(FPrevious); }
  TScriptErrorViewScope(const TScriptErrorViewScope&) = delete;
  TScriptErrorViewScope& operator=(const TScriptErrorViewScope&) = delete;

 private:
  IScriptErrorView* FPrevious;
};

// Installs a scoring for the scope's life (start-up keeps one for the run).
class TScriptScoringScope {
 public:
  explicit TScriptScoringScope(TScriptScoring& scoring) noexcept : FPrevious(SetContestScoring(&scoring)) {}
  ~TScriptScoringScope() { SetContestScoring(FPrevious); }
  TScriptScoringScope(const TScriptScoringScope&) = delete;
  TScriptScoringScope& operator=(const TScriptScoringScope&) = delete;

 private:
  IContestScoring* FPrevious;
};
