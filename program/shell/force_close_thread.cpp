#include "shell/force_close_thread.h"

#include <unistd.h>

#include <chrono>

bool TOnceAction::Run() {
  bool ran = false;
  if (!FAction) return false;
  std::call_once(FOnce, [&] {
    ran = true;
    FAction();
  });
  return ran;
}

TForceCloseThread::TForceCloseThread(int timeoutMs, std::shared_ptr<TOnceAction> action, TExit exitProcess)
    : FTimeoutMs(timeoutMs), FAction(std::move(action)), FExit(std::move(exitProcess)) {
  // The whole process goes at once: no destructors, no flushing of other threads' state.
  if (!FExit) FExit = [](int code) { ::_exit(code); };
}

TForceCloseThread::~TForceCloseThread() {
  RequestEnd();
  wait();
}

void TForceCloseThread::RequestEnd() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FEndRequested = true;
  }
  FWake.notify_all();
}

bool TForceCloseThread::Fired() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFired;
}

void TForceCloseThread::run() {
  {
    std::unique_lock<std::mutex> lock(FLock);
    if (FWake.wait_for(lock, std::chrono::milliseconds(FTimeoutMs), [this] { return FEndRequested; })) return;
    FFired = true;
  }
  if (FAction) {
    try {
      FAction->Run();
    } catch (...) {
      // the process is being ended; nothing is left to tell
    }
  }
  FExit(0);
}
