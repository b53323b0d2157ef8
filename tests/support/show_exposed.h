// Shows a window and waits until the platform exposes it, so that repaint()
// paints at once and activation reaches it.
#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include "pump_until.h"

inline bool ShowExposed(QWidget& w) {
  w.show();
  const bool exposed = PumpUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); });
  QCoreApplication::processEvents();
  return exposed;
}
