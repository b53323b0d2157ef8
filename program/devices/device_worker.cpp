/*
 * Runs the connection wizard's driver calls on one background thread that polls a shared slot
 * holding a state and a text. RequestOperation fills the slot only after CancelOperation has
 * waited for the thread to acknowledge. Run calls Pass, then pauses up to FPassMs and turns a
 * cancel into idle. Pass reads the state once, makes one driver call, reports it and moves the
 * state on by compare-and-swap, so a cancel set meanwhile is not overwritten.
 */
#include "devices/device_worker.h"

#include <chrono>

#include "core/log_writer.h"
#include "devices/device_interface.h"

namespace {

// The most recently constructed worker, which the static progress callback asks about a pending
// cancel; a destructor clears it only while it still points at that worker.
std::atomic<TDeviceWorker*> g_current{nullptr};

std::mutex& SinkLock() {
  static std::mutex m;
  return m;
}

// One sink shared by all workers and guarded by SinkLock, so it may be swapped from any thread
// while a driver reports progress.
std::function<void(int, int)>& Sink() {
  static std::function<void(int, int)> sink;
  return sink;
}

}  // namespace

TDeviceWorker::TDeviceWorker(TDeviceInterface& device, TResult result, int passMs)
    : FDevice(device), FResult(std::move(result)), FPassMs(passMs) {
  g_current = this;
  FThread = std::thread([this] { Run(); });
}

TDeviceWorker::~TDeviceWorker() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
    FState = drCancel;
  }
  FWake.notify_all();
  FThread.join();
  TDeviceWorker* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

void TDeviceWorker::SetProgressSink(std::function<void(int, int)> sink) {
  std::lock_guard lock(SinkLock());
  Sink() = std::move(sink);
}

int32_t TDeviceWorker::ProgressCallback(int32_t wParam, int32_t lParam) {
  {
    std::lock_guard lock(SinkLock());
    if (Sink()) Sink()(wParam, lParam);
  }
  TDeviceWorker* worker = g_current.load();
  // With no live worker the driver is never asked to abort.
  return worker && worker->State() == drCancel ? DEV_ABORT : 0;
}

QString TDeviceWorker::RequestText() const {
  std::lock_guard lock(FLock);
  return FText;
}

void TDeviceWorker::RequestOperation(int state, const QString& text) {
  {
    std::lock_guard lock(FLock);
    // Repeating the running request does nothing, so it is not cancelled and restarted.
    if (text == FText && state == FState.load()) return;
  }
  CancelOperation();
  {
    std::lock_guard lock(FLock);
    FText = text;
    // Later operations reconnect with it even when the open itself was
    // cancelled by the next request.
    if (state == drOpen) FConnection = text;
    FState = state;
    FRequested = true;
  }
  FWake.notify_all();
}

void TDeviceWorker::CancelOperation() {
  std::unique_lock lock(FLock);
  if (FEnded) return;
  FState = drCancel;
  FRequested = true;
  FWake.notify_all();
  // Run answers the cancel once its pass ends and the pause is cut short; after the thread has
  // ended nothing would answer, hence FEnded.
  FIdle.wait(lock, [this] { return FState.load() == drIdle || FEnded; });
}

void TDeviceWorker::Run() {
  std::unique_lock lock(FLock);
  while (!FStop) {
    lock.unlock();
    try {
      Pass();
    } catch (const std::exception& e) {
      lock.lock();
      WriteLog(QStringLiteral("devices.log"), QStringLiteral("Device worker ended: %1").arg(QString::fromUtf8(e.what())));
      FEnded = true;
      FIdle.notify_all();
      return;
    }
    lock.lock();
    // A pause between passes; a request or a cancel ends it early.
    FWake.wait_for(lock, std::chrono::milliseconds(FPassMs), [this] { return FStop || FRequested; });
    FRequested = false;
    // Only a state still at cancel becomes idle; a request set after the cancel keeps its state
    // for the next pass.
    if (FState.load() == drCancel) {
      FState = drIdle;
      FIdle.notify_all();
    }
  }
  FEnded = true;
  FIdle.notify_all();
}

void TDeviceWorker::Pass() {
  const int state = FState.load();
  // finish moves to idle only while the state is still the one this pass began with; after a
  // cancel, Run does that instead.
  const auto finish = [this, state](int32_t result) {
    if (FResult) FResult(result, state);
    int expected = state;
    FState.compare_exchange_strong(expected, drIdle);
    std::lock_guard lock(FLock);
    FIdle.notify_all();
  };
  switch (state) {
    case drWatch:
      if (FDevice.Status() != 0) {
        std::lock_guard lock(FLock);
        FText = FConnection;
        int expected = drWatch;
        // The next pass reopens with the saved connection; a cancel or request that arrived
        // meanwhile wins the compare-and-swap.
        FState.compare_exchange_strong(expected, drOpen);
      }
      return;
    case drOpen: {
      QString text;
      {
        std::lock_guard lock(FLock);
        FConnection = FText;
        text = FConnection;
      }
      const int32_t r = FDevice.Open(text);
      if (FResult) FResult(r, drOpen);
      // A failed open leaves the state at drOpen, so every pass retries it and reports each
      // result.
      if (r == DEV_OK) {
        int expected = drOpen;
        FState.compare_exchange_strong(expected, drWatch);
      }
      return;
    }
    case drFlightList:
    case drWriteDecl:
    case drReadDecl:
    case drWriteWaypoints:
    case drReadWaypoints:
    case drWriteRoutes:
    case drReadRoutes: {
      // A nonzero status means the device is reopened first; if that fails the state stays and the
      // next pass tries again.
      if (FDevice.Status() != 0) {
        QString connection;
        {
          std::lock_guard lock(FLock);
          connection = FConnection;
        }
        if (FDevice.Open(connection) != DEV_OK) return;
      }
      int32_t r = DEV_NOT_AVAILABLE;
      const QString text = RequestText();
      switch (state) {
        case drFlightList: r = FDevice.ReadFlightList(); break;
        case drWriteDecl: r = FDevice.WriteDecl(text); break;
        case drReadDecl: {
          QString decl;
          r = FDevice.ReadDecl(decl);
          std::lock_guard lock(FLock);
          FText = decl;
          break;
        }
        case drWriteWaypoints: r = FDevice.WriteWaypoints(text); break;
        case drReadWaypoints: r = FDevice.ReadWaypoints(); break;
        case drWriteRoutes: r = FDevice.WriteRoutes(text); break;
        default: r = FDevice.ReadRoutes(); break;
      }
      finish(r);
      return;
    }
    case drFlight:
    case drDeleteAll: {
      // Here no reopen is tried: a nonzero status leaves the state as it is and the request waits
      // for later passes.
      if (FDevice.Status() != 0) return;
      finish(FDevice.ReadFlight(state == drFlight ? RequestText() : QStringLiteral("del_all_flights")));
      return;
    }
    case drReset:
    case drShutDown: {
      const int32_t r = state == drReset ? FDevice.Reset() : FDevice.ShutDown();
      if (r != 0) return;  // tried again in the next pass
      finish(0);
      return;
    }
    default: return;
  }
}
