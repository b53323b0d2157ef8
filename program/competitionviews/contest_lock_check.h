// The competition window's link to the scoring service: a worker of each
// window that checks the class lock every 60 s. It signs in with the stored
// login, claims a free class on the first check, applies the class list with
// its lock holders, fetches the flights pilots uploaded into the competition
// folder's "Ridgepost Files", and tells the user when someone else edits,
// when a newer version was published, when the competition is archived,
// when the program is too old, or when there is no connection (offering to
// work offline).
//
// Threads: the check runs on the worker (a TCThread). Everything that reads
// or changes the window, and every question, runs on the main thread through
// OnMain: the call is queued there and the worker waits on an answer it can
// abandon. Stop (the window's destructor) sets the stop flag, answers every
// pending call with its cancel value and joins the worker; a queued call that
// runs after Stop does nothing. The wait between checks uses no CPU and ends
// at once on Stop or CheckNow.
#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "competition/ridgepost_files.h"
#include "core/rp_login.h"

class QWidget;
class TCThread;
class TContestWin;

// The questions and notices of a check; the answer is the modal result.
enum class TLockQuestion {
  NoConnection,  // 1 "Work offline", 2 "Read only"
  Outdated,      // OK
  NewerVersion,  // 1 "Reload now", else cancel
  LockLost,      // 1 "Details", else close
};

// What one check found, for the window and the tests.
struct TLockCheckResult {
  bool Connected = true;
  bool ReachedService = false;  // Hello succeeded
  bool Archived = false;
  bool NewerVersion = false;
  bool Outdated = false;
  bool Claimed = false;  // the lock was claimed in this check
};

class TContestLockCheck {
 public:
  explicit TContestLockCheck(TContestWin& window);
  ~TContestLockCheck();
  TContestLockCheck(const TContestLockCheck&) = delete;
  TContestLockCheck& operator=(const TContestLockCheck&) = delete;

  // Starts the worker once; checkConnection asks the probe before each check.
  void Start(bool checkConnection);
  bool Started() const noexcept { return FThread != nullptr; }
  // Ends the worker: pending main-thread calls get their cancel values, the
  // check in progress ends at its next step, the thread is joined. Main thread.
  void Stop();
  // The next check starts now (a class was loaded).
  void CheckNow();
  // The wait looks at the clock again (tests that move ClockMs).
  void Wake();
  // Back to "no check reached the service yet" (a class was loaded).
  void ResetCheckCount() noexcept;
  int CheckCount() const;
  // Checks finished so far.
  int ChecksDone() const;

  // Runs call on the main thread and waits for its result; cancelValue when
  // the check was stopped before or while it ran. Worker thread.
  int OnMain(std::function<int()> call, int cancelValue);

  // --- Set before Start (main thread); each empty one has the program's own.
  // The connection probe (GetLatestVersion).
  std::function<uint16_t()> Probe;
  // The stored login of the production or test server (LoadRPLogin over
  // the program's settings store, read on the worker).
  std::function<bool(bool test, TRPLogin& login)> LoginSource;
  // Milliseconds of a steady clock.
  std::function<int64_t()> ClockMs;
  // The questions (main thread): text → modal result. None: message boxes.
  std::function<int(TLockQuestion kind, const QString& text)> Ask;
  // A desktop notice (header, text, ms). None: the main window's.
  std::function<void(const QString& header, const QString& text, int ms)> Alert;
  // Opens a link (the permissions page). None: the desktop's browser.
  std::function<void(const QString& url)> OpenUrl;
  // Called on the main thread after each check.
  std::function<void(const TLockCheckResult&)> OnChecked;
  // Milliseconds between checks.
  int64_t IntervalMs = 60000;

 private:
  struct TAnswer;
  struct TSnapshot;
  void Run();
  bool Stopping() const;
  // One check (the worker's).
  void TokenCheck();
  void WaitForNextCheck();
  // The no-connection question; true when the check goes on.
  void AskConnection();
  int AskUser(TLockQuestion kind, const QString& text);

  TContestWin& FWindow;
  bool FCheckConnection = false;
  std::unique_ptr<TCThread> FThread;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FStop = false;
  bool FKick = false;
  int FCheckCount = 0;
  int FChecksDone = 0;
  int64_t FDueMs = -1;  // ClockMs when the next check is due; -1: IntervalMs after the wait starts
  std::vector<std::shared_ptr<TAnswer>> FPending;
};

// Replaces the trailing "(…)" note of a caption with note (none: removed,
// with the blank before it); without a note a blank and note are appended.
QString CaptionWithNote(const QString& caption, const QString& note);
void SetCaptionNote(QWidget& form, const QString& note);
