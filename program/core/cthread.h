// Background threads of the program and the general progress bridge handed
// to the cloud library. Worker threads hand results back by queued calls to
// the main thread and never touch a widget.
#pragma once

#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "binding/host_progress.h"

// The progress object cloud-library operations take.
using ICProgress = THostProgress;

// Receives (done, total) of a library operation.
using TProgressProc = std::function<void(int64_t done, int64_t total)>;

// Forwards the largest counts reported so far to a procedure, on the calling
// thread or (sync) on the main thread, and never cancels. Within one bridge
// progress never moves back and the total never shrinks, even when the
// library restarts its counts for a second phase; a negative total (a
// weather step marker) is passed on as it comes. One bridge serves one
// operation at a time.
class TCProgress final : public ICProgress {
 public:
  TCProgress(TProgressProc progressProc, bool sync);

  // Total 0 is ignored. Always true.
  bool Progress(int64_t iCount, int64_t iSize) override;

  int64_t LastCount() const noexcept { return FLastCount; }
  int64_t LastSize() const noexcept { return FLastSize; }

 private:
  TProgressProc FProgressProc;
  bool FSync;
  int64_t FLastCount = 0;
  int64_t FLastSize = 0;
};

// A background thread: a dedicated subclass overriding Execute, or an
// anonymous job running one procedure with its thread registered in the
// cloud library for the job's duration. An exception leaving the job is
// dropped with the thread: jobs catch and report their own failures.
class TCThread : public QThread {
 public:
  using TJob = std::function<void()>;

  // Not started; call start().
  TCThread();
  // A job thread the caller owns (not self-freeing): start() it; the
  // destructor waits for it.
  explicit TCThread(TJob threadProc);
  ~TCThread() override;

  // A job thread that frees itself when the job returns. The caller starts
  // it at once and does not touch it afterwards. Needs the application
  // object, whose thread frees it.
  static TCThread* CreateAnonymousThread(TJob threadProc);
  // The same with a progress bridge over progressProc that runs on the
  // worker itself; the job reaches it with AnonProgress.
  static TCThread* CreateAnonymousThreadProgress(TJob threadProc, TProgressProc progressProc);
  // The calling thread's bridge: nil on threads that are not a TCThread or
  // have none. Library calls accept nil and report nothing.
  static ICProgress* AnonProgress() noexcept;
  // Library registrations held by running jobs now.
  static int LiveRegistrations() noexcept;
  // Self-freeing job threads that have not been freed yet.
  static int LiveAnonymousThreads() noexcept;
  // Waits for the thread to end; everything it wrote is then visible here.
  void Join();

 protected:
  // The thread body. The base one registers the thread with the library,
  // runs the job and unregisters, also when the job raises.
  virtual void Execute();

 private:
  void run() final;

  TJob FProc;
  std::unique_ptr<ICProgress> FProgress;
  std::atomic<bool> FRunDone{false};
};

// Set when the main window starts to be destroyed: background work stops
// handing results to the user interface.
bool ApplicationClosing() noexcept;
void SetApplicationClosing(bool closing) noexcept;
