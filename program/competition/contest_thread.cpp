/*
 * Runs a class publish off the main thread in two ways: TContestThread runs it for the publish
 * dialog, and AutoPublish runs it from the main window's idle step. Both hold the contest's Lock
 * around Publish20 and set their progress handler on the main thread. Both log exceptions rather
 * than let them leave the worker. The dialog's thread reports its end through PostPublishStep. The
 * automatic job swaps OnProgress for its run and puts the old handler back afterwards.
 * RunningThreads counts dialog threads from their construction until their objects are destroyed.
 */
#include "competition/contest_thread.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <atomic>

#include "binding/host_thrd.h"
#include "competition/competition_hooks.h"
#include "competition/contest_win.h"
#include "core/app_error.h"
#include "competition/publish_support.h"
#include "core/call_queue.h"
#include "core/log_writer.h"

namespace {

// Raised in each TContestThread constructor and lowered when that object is destroyed, so a thread
// still counts until its deleteLater has run.
std::atomic<int> RunningThreads{0};
IContestWin* GCurrentWin = nullptr;

void LogFailure(const QString& text, const QString& message) {
  LogValues(QStringLiteral("rp2.log"), text, {message});
}

}  // namespace

IContestWin* CurrentContestWin() noexcept { return GCurrentWin; }
void SetCurrentContestWin(IContestWin* window) noexcept { GCurrentWin = window; }

TPublishHooks& PublishHooks() noexcept {
  // Created on first use and shared program-wide; its members stay empty until the shell fills
  // them.
  static TPublishHooks hooks;
  return hooks;
}

void PostPublishStep(QObject* dialogObject, IPublishDialog* dialog, int wParam, intptr_t lParam) {
  TCallQueue* main = MainThreadCalls();
  // Without a main-thread call queue or a dialog, nothing is posted.
  if (!main || !dialog) return;
  main->Post([object = QPointer<QObject>(dialogObject), dialog, wParam, lParam] {
    if (object) dialog->UMPublishStep(wParam, lParam);
  });
}

// --- TContestThread

TContestThread::TContestThread(QObject* dialogObject, IPublishDialog* dialog, TContest::TProgressEvent progress,
                               TContest* contest, IContestWin* window)
    : FDialogObject(dialogObject),
      FDialog(dialog),
      FProgress(std::move(progress)),
      FContest(contest),
      FWindow(window) {
  RunningThreads.fetch_add(1);
  // The object is moved to the application's thread so the deleteLater requested at finished is
  // handled by the main event loop rather than by the thread that just ended.
  if (const QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
    moveToThread(app->thread());
  QObject::connect(this, &QThread::finished, this, &QObject::deleteLater);
  QObject::connect(this, &QObject::destroyed, [] { RunningThreads.fetch_sub(1); });
  // start() comes last, so the run sees every field and connection already set up.
  start();
}

int TContestThread::Running() noexcept { return RunningThreads.load(); }

void TContestThread::SetProgress(int percent, const QString& text) {
  FPercent = percent;
  FText = text;
}

void TContestThread::ReportProgress() {
  // The cancel flag and handler are read on the main thread when the report arrives, so a report
  // queued before a cancel is dropped.
  if (!FContest->PublishCancelled && FContest->OnProgress)
    FContest->OnProgress(FContest, static_cast<uint8_t>(FPercent), FText);
}

void TContestThread::Execute() {
  TCHostThrd registration;  // the library knows this thread while it publishes
  bool result = false;
  {
    // The lock is held for the whole publish and released before PostPublishStep queues the end,
    // so the dialog is not told while the class is still held.
    QMutexLocker hold(&FContest->Lock);
    OnMainThread([this] { FContest->OnProgress = FProgress; });
    try {
      result = FContest->Publish20(FWindow, this);
    } catch (const EAppError& e) {
      LogFailure(QStringLiteral("Publish failed"), e.Message());
    } catch (const std::exception& e) {
      LogFailure(QStringLiteral("Publish failed"), QString::fromUtf8(e.what()));
    }
  }
  // A cancelled publish posts nothing; otherwise lParam carries the result, which is 0 also when
  // Publish20 threw.
  if (!FContest->PublishCancelled) PostPublishStep(FDialogObject, FDialog, 1, result ? 1 : 0);
}

TContestThread* StartPublishThread(TContest& contest, QObject* dialogObject, IPublishDialog* dialog,
                                   IContestWin* window, TContest::TProgressEvent progress) {
  return new TContestThread(dialogObject, dialog, std::move(progress), &contest, window);
}

// --- Automatic publishing

bool TContest::AutoPublish(IContestWin* window, TProgressEvent progress) {
  // AvtoPublishTime is an interval in seconds compared as a day fraction: 300 needs more than
  // 300/86400 ≈ 0.00347 days since LastPublishTime. Zero or a negative value means off.
  if (AvtoPublishTime <= 0) return false;
  if (!(ContestNow() - LastPublishTime > AvtoPublishTime / 86400.0)) return false;
  // A publish holding the class makes this one skip.
  if (!Lock.tryLock()) return true;
  // The lock is only probed here. The job locks it again itself and waits if another publish took
  // it in between.
  Lock.unlock();
  try {
    // The job, not this call, waits for the lock, so the idle step on the main thread does not
    // block on it.
    TCThread* job = TCThread::CreateAnonymousThread([this, window, progress] {
      const auto selector = [](bool on) {
        OnMainThread([on] {
          if (PublishHooks().EnableClassSelector) PublishHooks().EnableClassSelector(on);
        });
      };
      // The class selector stays off for the whole run. It is switched back on even after a failed
      // publish, because exceptions are caught inside.
      selector(false);
      TProgressEvent old;
      {
        QMutexLocker hold(&Lock);
        OnMainThread([&] {
          old = OnProgress;
          OnProgress = progress;
        });
        try {
          Publish20(window, nullptr);
        } catch (const EAppError& e) {
          LogFailure(QStringLiteral("Automatic publish failed"), e.Message());
        } catch (const std::exception& e) {
          LogFailure(QStringLiteral("Automatic publish failed"), QString::fromUtf8(e.what()));
        }
        // The previous handler is restored before the lock is released.
        OnMainThread([&] { OnProgress = old; });
      }
      selector(true);
    });
    job->start();
  } catch (const std::exception& e) {
    // Only a failure to create or start the job makes the call report nothing due.
    LogFailure(QStringLiteral("Automatic publish not started"), QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

bool AutoPublishWindow(IContestWin& window, TContest::TProgressEvent progress) {
  TContest* contest = window.Contest();
  // Without an open class, or while working offline, nothing is due.
  if (!contest || window.Offline()) return false;
  return contest->AutoPublish(&window, std::move(progress));
}
