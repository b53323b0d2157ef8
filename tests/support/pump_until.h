// Waits on the main thread for what arrives through its event loop (queued
// calls, posted events, socket and timer events, deferred deletions): the
// events run until the condition holds, bounded as WaitUntil is.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <functional>

#include "wait_until.h"

inline void PumpEventsOnce() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kWaitLimitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return condition();
    PumpEventsOnce();
    QThread::msleep(1);
  }
  return true;
}

// Runs the events for a while: for checks that something does NOT happen
// (a late second delivery, a request that must not be repeated).
inline void RunEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    PumpEventsOnce();
    QThread::msleep(1);
  }
}
