// The watchdog of the shutdown: when the destruction of the main window has
// not finished in time (a container waiting for a hung worker), it runs the
// update action and ends the process with exit code 0.
#pragma once

#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// An action that runs at most once, whoever asks first (the watchdog or the
// end of the destruction).
class TOnceAction {
 public:
  explicit TOnceAction(std::function<void()> action = {}) : FAction(std::move(action)) {}
  bool IsSet() const noexcept { return static_cast<bool>(FAction); }
  // Runs the action unless it ran already; true when it ran now.
  bool Run();

 private:
  std::function<void()> FAction;
  std::once_flag FOnce;
};

class TForceCloseThread final : public QThread {
 public:
  // Ends the process (never returns in the program; tests record the code).
  using TExit = std::function<void(int code)>;

  // Waits timeoutMs (15 s in the program); action may be null.
  TForceCloseThread(int timeoutMs, std::shared_ptr<TOnceAction> action, TExit exitProcess = {});
  // Asks the thread to end and waits for it: the normal end of a shutdown.
  ~TForceCloseThread() override;

  // Asks the thread to end without waiting.
  void RequestEnd();
  // True once the time ran out (the action ran and the process was ended).
  bool Fired() const;

 protected:
  void run() override;

 private:
  int FTimeoutMs;
  std::shared_ptr<TOnceAction> FAction;
  TExit FExit;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FEndRequested = false;
  bool FFired = false;
};
