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
  // The program's language changed: what the window draws or lists from
  // translated texts of its own is made again.
  virtual void LanguageChanged() {}
};

class IFlightChild {
 public:
  virtual ~IFlightChild() = default;
  // The 3D view takes the changed layers (TRefreshFlightsFlag bits).
  virtual void Refresh3D(intptr_t flags) = 0;
  // The graph pane renews its picture.
  virtual void RefreshGraphs() {}
  // The stored display settings changed: the window takes them again
  // (colours, grid, colouring) and repaints.
  virtual void ApplyDisplaySettings() {}
  // The window's desktop record (584 bytes: placement, page, graph, colouring,
  // zoom, panes and list columns); empty when it keeps none.
  virtual QByteArray SaveDesktop() const { return {}; }
  // Applies a desktop record; false when it was not applied.
  virtual bool LoadDesktop(const QByteArray& /*record*/) { return false; }
};

// A document window that may ask before it closes (unsaved changes). The
// frame asks every such window before it closes any, so that a cancel leaves
// all of them open.
class IClosingChild {
 public:
  virtual ~IClosingChild() = default;
  // Asks the window's questions now, saving where the user says so; false
  // when the user cancelled. After true the close that follows asks nothing.
  virtual bool QueryClose() = 0;
  // Closing was called off after QueryClose answered true: the next close
  // asks again.
  virtual void CloseCancelled() = 0;
};

// A modal dialog that shows a small map (go to location, home waypoint, task
// and flight properties): the frame renews it when the map display changed.
class ISmallMapDialog {
 public:
  virtual ~ISmallMapDialog() = default;
  virtual void RenewSmallMap() = 0;
};
