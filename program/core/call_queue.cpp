#include "core/call_queue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <memory>

TCallQueue::TCallQueue(QObject* parent) : QObject(parent) {}

TCallQueue::~TCallQueue() {
  // Dropped calls are destroyed here, which releases waiters of PostAndWait.
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(FLock);
    dropped.swap(FCalls);
  }
}

void TCallQueue::Post(std::function<void()> call) {
  bool wake = false;
  {
    const std::lock_guard lock(FLock);
    FCalls.push_back(std::move(call));
    wake = !FWakePending;
    FWakePending = true;
  }
  // A string-named call: Qt builds and reads the event inside its own library.
  if (wake) QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

int TCallQueue::Pending() {
  const std::lock_guard lock(FLock);
  return static_cast<int>(FCalls.size());
}

void TCallQueue::Drain() {
  std::deque<std::function<void()>> calls;
  {
    const std::lock_guard lock(FLock);
    calls.swap(FCalls);
    FWakePending = false;
  }
  for (auto& call : calls) call();
}

namespace {

// The state one waiting caller shares with its queued call.
struct TWaitState {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool ran = false;
  std::exception_ptr failure;
};

// Marks the wait finished when the queued call is destroyed, run or not.
struct TFinishOnDestroy {
  explicit TFinishOnDestroy(std::shared_ptr<TWaitState> s) : state(std::move(s)) {}
  TFinishOnDestroy(const TFinishOnDestroy&) = delete;
  TFinishOnDestroy& operator=(const TFinishOnDestroy&) = delete;
  std::shared_ptr<TWaitState> state;
  ~TFinishOnDestroy() {
    const std::lock_guard lock(state->lock);
    state->finished = true;
    state->done.notify_all();
  }
};

}  // namespace

bool TCallQueue::PostAndWait(const std::function<void()>& call) {
  if (QThread::currentThread() == thread()) {
    call();
    return true;
  }
  auto state = std::make_shared<TWaitState>();
  // The only owner is the queued call: finished once it has run or is dropped.
  Post([state, finish = std::make_shared<TFinishOnDestroy>(state), &call]() mutable {
    try {
      call();
    } catch (...) {
      state->failure = std::current_exception();
    }
    state->ran = true;
    finish.reset();  // wakes the caller
  });
  std::unique_lock lock(state->lock);
  state->done.wait(lock, [&] { return state->finished; });
  if (state->failure) std::rethrow_exception(state->failure);
  return state->ran;
}

namespace {

std::mutex MainQueueLock;
QPointer<TCallQueue> MainQueue;

TCallQueue* MainQueueLocked(QCoreApplication* app) {
  if (!MainQueue) {
    auto* q = new TCallQueue();
    q->moveToThread(app->thread());
    QObject::connect(app, &QObject::destroyed, q, [q] { delete q; }, Qt::DirectConnection);
    MainQueue = q;
  }
  return MainQueue.data();
}

// Made with the application object, on its thread, so that no worker is the
// first to touch it.
void MakeMainQueue() {
  const std::lock_guard guard(MainQueueLock);
  MainQueueLocked(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(MakeMainQueue)

TCallQueue* MainThreadCalls() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  const std::lock_guard guard(MainQueueLock);
  return MainQueueLocked(app);
}
