// What the main window asks of its document windows. Map, flight and
// competition windows implement these; the frame finds them among its MDI
// children when it handles a message, so a window closed meanwhile is simply
// not found.
#pragma once

#include <QByteArray>
#include <cstdint>

class IMapChild {
 public:
  virtual ~IMapChild() = default;
  // Drops the back buffer of the map and repaints it.
  virtual void RedrawMap() = 0;
  // A mouse button is held down on the map: no redraw now.
  virtual bool MapButtonHeld() const { return false; }
};

class IFlightChild {
 public:
  virtual ~IFlightChild() = default;
  // The 3D view takes the changed layers (TRefreshFlightsFlag bits).
  virtual void Refresh3D(intptr_t flags) = 0;
  // The graph pane renews its picture.
  virtual void RefreshGraphs() {}
  // The window's desktop record, stored under a named desktop; applying a
  // stored one (a shorter value keeps the defaults of its tail).
  virtual QByteArray SaveDesktop() const { return {}; }
  virtual void LoadDesktop(const QByteArray& record) {}
};
