#include "core/cthread.h"

#include "core/call_queue.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>

#include "binding/host_thrd.h"
#include "core/vector_state.h"

namespace {

thread_local TCThread* CurrentThread = nullptr;
std::atomic<int> Registrations{0};
// Self-freeing job threads not yet freed.
std::atomic<int> AnonymousAlive{0};
std::atomic<bool> Closing{false};

// The library registration of one job run; counted while it lives.
class TJobRegistration {
 public:
  TJobRegistration() : FHost(std::make_unique<TCHostThrd>()) { Registrations.fetch_add(1); }
  ~TJobRegistration() {
    FHost.reset();
    Registrations.fetch_sub(1);
  }
  TJobRegistration(const TJobRegistration&) = delete;
  TJobRegistration& operator=(const TJobRegistration&) = delete;

 private:
  std::unique_ptr<TCHostThrd> FHost;
};

bool OnMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

}  // namespace

// --- TCProgress

TCProgress::TCProgress(TProgressProc progressProc, bool sync) : FProgressProc(std::move(progressProc)), FSync(sync) {}

bool TCProgress::Progress(int64_t iCount, int64_t iSize) {
  if (iSize == 0) return true;
  if (iSize < 0 || FLastSize < 0) {
    FLastCount = iCount;
    FLastSize = iSize;
  } else {
    FLastCount = std::max(FLastCount, iCount);
    FLastSize = std::max(FLastSize, iSize);
  }
  if (!FProgressProc) return true;
  if (!FSync || OnMainThread()) {
    FProgressProc(FLastCount, FLastSize);
    return true;
  }
  // The main thread reads the counts when it runs the call; an exception of
  // the procedure comes back to this thread.
  if (TCallQueue* main = MainThreadCalls()) main->PostAndWait([this] { FProgressProc(FLastCount, FLastSize); });
  return true;
}

// --- TCThread

TCThread::TCThread() = default;

TCThread::TCThread(TJob threadProc) : FProc(std::move(threadProc)) {}

TCThread::~TCThread() {
  // The platform thread goes first, then the bridge it may still name.
  Join();
}

void TCThread::Join() {
  wait();
  // Pairs with the end of run(): the job's last writes are seen here (Qt's
  // own wait orders them too, but out of sight of the race checker).
  (void)FRunDone.load(std::memory_order_acquire);
}

TCThread* TCThread::CreateAnonymousThread(TJob threadProc) {
  auto* thread = new TCThread();
  thread->FProc = std::move(threadProc);
  // Freed by the application's thread, whoever created the job.
  if (const QCoreApplication* app = QCoreApplication::instance(); app && thread->thread() != app->thread())
    thread->moveToThread(app->thread());
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  AnonymousAlive.fetch_add(1);
  QObject::connect(thread, &QObject::destroyed, [] { AnonymousAlive.fetch_sub(1); });
  return thread;
}

TCThread* TCThread::CreateAnonymousThreadProgress(TJob threadProc, TProgressProc progressProc) {
  TCThread* thread = CreateAnonymousThread(std::move(threadProc));
  thread->FProgress = std::make_unique<TCProgress>(std::move(progressProc), false);
  return thread;
}

ICProgress* TCThread::AnonProgress() noexcept { return CurrentThread ? CurrentThread->FProgress.get() : nullptr; }

int TCThread::LiveRegistrations() noexcept { return Registrations.load(); }

int TCThread::LiveAnonymousThreads() noexcept { return AnonymousAlive.load(); }

void TCThread::run() {
  // The thread inherits the state of its starter, who may have painted.
  ClearUpperVectorState();
  CurrentThread = this;
  try {
    Execute();
  } catch (...) {
    // Dropped with the thread, as the platform's thread wrapper does.
  }
  CurrentThread = nullptr;
  FRunDone.store(true, std::memory_order_release);
}

void TCThread::Execute() {
  TJobRegistration registration;
  if (FProc) FProc();
}

// --- Closing flag

bool ApplicationClosing() noexcept { return Closing.load(); }

void SetApplicationClosing(bool closing) noexcept { Closing.store(closing); }
