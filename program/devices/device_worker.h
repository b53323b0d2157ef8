// The connection wizard's worker: every driver call except loading and the
// capability questions runs on this thread, one request at a time. The
// request slot is a state and a text; a new request first cancels the
// running one and waits for the worker's acknowledgement. The text is the
// connection (states 2, 3), the flight request (5), the declaration (7, 8)
// or the waypoint-and-task text to send (9, 11), made by the caller so that
// the worker never walks the containers the window shows. Results go out
// through a callback on the worker thread (the wizard posts them on).
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "devices/recorder_driver.h"

class TDeviceInterface;

enum TDeviceRequest : int {
  drIdle = 0,
  drCancel = 1,
  drWatch = 2,
  drOpen = 3,
  drFlightList = 4,
  drFlight = 5,
  drDeleteAll = 6,
  drWriteDecl = 7,
  drReadDecl = 8,
  drWriteWaypoints = 9,
  drReadWaypoints = 10,
  drWriteRoutes = 11,
  drReadRoutes = 12,
  drReset = 13,
  drShutDown = 14,
};

class TDeviceWorker {
 public:
  using TResult = std::function<void(int32_t result, int state)>;
  // passMs: the pause between two passes of the loop (200 ms; tests shorten it).
  TDeviceWorker(TDeviceInterface& device, TResult result, int passMs = 200);
  ~TDeviceWorker();
  TDeviceWorker(const TDeviceWorker&) = delete;
  TDeviceWorker& operator=(const TDeviceWorker&) = delete;

  // Cancels what runs when state or text differ, then sets both.
  void RequestOperation(int state, const QString& text = QString());
  // Asks the running operation to stop and waits for the worker to be idle
  // (or ended).
  void CancelOperation();
  int State() const noexcept { return FState.load(); }
  // The request text (the declaration read by state 8 is left here).
  QString RequestText() const;

  // The driver's progress callback: forwards to the sink and asks the driver
  // to abort while a cancel is requested.
  static int32_t ProgressCallback(int32_t wParam, int32_t lParam);
  // Where progress goes (any thread); one open wizard at a time.
  static void SetProgressSink(std::function<void(int percent, int phase)> sink);

 private:
  void Run();
  void Pass();

  TDeviceInterface& FDevice;
  TResult FResult;
  int FPassMs;
  std::atomic<int> FState{0};
  mutable std::mutex FLock;
  std::condition_variable FWake, FIdle;
  QString FText;        // the request text
  QString FConnection;  // the worker's own copy of the connection text
  bool FStop = false;
  bool FEnded = false;
  bool FRequested = false;  // a request or cancel arrived during the pause
  std::thread FThread;
};
