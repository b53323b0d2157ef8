// The guarded steps of the program's start-up and the phases of its
// subsystems. A step that fails is recorded and the next one runs; every
// step that succeeds leaves its name in startup.log, so the log shows how far
// a start got. The subsystems (containers) register once with the phases they
// need; start-up steps create and load them by step name, and the shutdown
// stops their workers, saves and frees them in a fixed order.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// False from the start of start-up until its last step; background jobs
// that wait for the end of start-up read it. Any thread.
bool StartupFinished() noexcept;
void SetStartupFinished(bool finished) noexcept;

// One failed start-up step.
struct TStartupCrashReport {
  QString StepName;
  QString Message;
  QString CrashReport;  // the call stack where the failure was caught
};

class TStartupSequence {
 public:
  explicit TStartupSequence(QString logFile = QStringLiteral("startup.log"));

  // Deletes the last start's log (and test.log) and appends
  // "Starting up (" + the date and time + ")".
  void Begin();
  // Runs body. When it ends normally its log name is appended (none when
  // empty); when it raises a std::exception the problem is recorded under
  // problemName (the log name when empty) and false comes back. Any other
  // exception passes on.
  bool Step(const QString& logName, const std::function<void()>& body, const QString& problemName = {});
  // Appends a line of its own.
  void Log(const QString& text) const;
  // "--- Startup finished ---".
  void Finish() const { Log(QStringLiteral("--- Startup finished ---")); }
  void RecordProblem(const QString& stepName, const QString& message);

  const std::vector<TStartupCrashReport>& Problems() const noexcept { return FProblems; }
  // The crash reports of every problem, joined without separator.
  QString JoinedReports() const;

 private:
  QString FLogFile;
  std::vector<TStartupCrashReport> FProblems;
};

// A subsystem as start-up and shutdown see it. Every phase may be empty.
struct TShellModule {
  QString Name;
  QString CreateStep;  // the start-up step that creates it
  QString LoadStep;    // the start-up step that loads it (empty: none)
  std::function<void()> Create, Load;
  // Ends and joins the module's worker threads; runs before any module is freed.
  std::function<void()> StopWorkers;
  std::function<void()> Save;
  std::function<void()> Free;
};

class TShellRegistry {
 public:
  void Add(TShellModule module);
  // Creates (loads) the modules of that step in registration order; the
  // first error passes on and the rest of that step's modules wait.
  void CreateIn(const QString& step);
  void LoadIn(const QString& step);
  bool IsCreated(const QString& name) const;

  // The shutdown phases. Each runs every module even when one fails and
  // returns "<module>: <message>" for each failure. StopWorkers and Free go
  // from the last created module to the first; Save goes in registration
  // order. Free runs once per created module.
  QStringList StopWorkers();
  QStringList SaveAll();
  QStringList FreeAll();
  // All three, in that order.
  QStringList Shutdown();

  // Names in the order their phases ran (tests and the benchmark follow it).
  std::function<void(const QString& phase, const QString& module)> OnPhase;

 private:
  struct TEntry {
    TShellModule Module;
    bool Created = false;
    int CreatedOrder = -1;
  };
  std::vector<TEntry*> CreatedLastFirst();
  QStringList Guarded(const std::vector<TEntry*>& entries, const char* phase,
                      std::function<void()> TShellModule::*member);

  std::vector<TEntry> FEntries;
  int FCreatedCount = 0;
};
