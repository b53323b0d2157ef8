// What the waypoint and route containers tell the windows, and the waypoint
// editor they open: small interfaces the views implement, so that the
// containers never touch a widget.
#pragma once

class TWp;

// A waypoints-and-tasks window that shows a container: marked modified on
// every change of the file.
class IWpTaskWin {
 public:
  virtual ~IWpTaskWin() = default;
  virtual void SetModified() = 0;
};

// Program-wide notices of the main window (waypoint tiles, map windows, the
// waypoint origin box).
class IWpEvents {
 public:
  virtual ~IWpEvents() = default;
  // A waypoint was added, edited or created by a task store; nullptr after a deletion.
  virtual void WaypointsChanged(TWp* wp) = 0;
  // An interactive deletion is about to free the waypoint.
  virtual void WaypointDeleting(TWp* wp) = 0;
};

// The modal waypoint editor: edits the waypoint in place and returns the
// modal result (mrOk keeps the edit).
class IWpEditor {
 public:
  virtual ~IWpEditor() = default;
  virtual int EditWaypoint(TWp& wp) = 0;
};

// The installed receivers (not owned; nullptr none). Main thread only.
IWpEvents* CurrentWpEvents() noexcept;
IWpEvents* SetCurrentWpEvents(IWpEvents* events) noexcept;
IWpEditor* CurrentWpEditor() noexcept;
IWpEditor* SetCurrentWpEditor(IWpEditor* editor) noexcept;

// Forwards to the installed receiver, when there is one.
void NotifyWaypointsChanged(TWp* wp);
void NotifyWaypointDeleting(TWp* wp);
