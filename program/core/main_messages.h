// Private messages of the main window. Every window, dialog and worker that
// needs the frame to refresh something posts one of these; the frame handles
// each by its number. They are posted QEvents at QEvent::User + the message
// offset, so the numbers stay those of the message table.
#pragma once

#include <QEvent>
#include <cstdint>

class QObject;

enum TMainMessage : int {
  UM_POSTSTARTUP = 0x004,
  UM_CHILDACTIVATED = 0x008,
  UM_UPDATEACTIONS = 0x009,
  UM_REFRESHMAPS = 0x00E,
  UM_REFRESHGRAPHS = 0x00F,
  UM_WAYPOINTSCHANGED = 0x010,
  UM_RECREATEOPENDIALOG = 0x011,
  UM_UPDATEZOOMBOX = 0x012,
  UM_UPDATEWPORIGIN = 0x013,
  UM_OPTIMIZEPROGRESS = 0x014,
  UM_OPTIMIZEPANEL = 0x015,
  UM_REFRESHFLIGHTS = 0x019,
  UM_VM2DOWNLOAD = 0x01B,
  UM_VM2RELOAD = 0x01C,
  UM_STATUSPROGRESS1 = 0x01D,
  UM_AIRSPACEREFRESH = 0x01E,
  UM_STATUSPROGRESS2 = 0x020,
  UM_STATUSPROGRESS3 = 0x023,
  UM_PHOTOSCHANGED = 0x025,
  UM_FLIGHTCHANGED = 0x026,
  UM_RELOADCONTEST = 0x029,
  UM_WEATHERPROGRESS = 0x02B,
  UM_WEATHERAVAILABLE = 0x02C,
  UM_WEATHERREFRESH = 0x02D,
  UM_WINDPROGRESS = 0x02F,
  UM_PFDPROGRESS = 0x030,
  UM_PLANDATAPROGRESS = 0x031,
  UM_CONTESTLOADED = 0x032,  // posted by the frame to a competition window
};

// Posted by a map window to itself on resize (collapsed to one); an offset
// of the same table, but not a message of the main window.
inline constexpr int UM_MAPRESIZED = 0x00A;

// Posted by the buffered paint control to itself: redraw once the queued
// events are handled. A number of its own, outside the table.
inline constexpr int UM_PAINTWIN_REDRAW = 3751;

// The change codes of a flight: the numbers of the messages its owner
// windows receive, counted from 1024, the first private message number (the
// event type is QEvent::User + code - 1024).
enum TFlightChangeCode : int {
  UM_FIXCHANGED = 1024,
  UM_ALTITUDECHANGED = 1025,
  UM_TIMEZONECHANGED = 1026,
  UM_MARKERSCHANGED = 1030,
  // The options changed, or the task evaluation changed what the flight
  // shows of its task.
  UM_FLIGHTSETTINGSCHANGED = 1035,
  UM_STATISTICSCHANGED = 1036,
};

// Layers named by the flags of UM_REFRESHFLIGHTS.
enum TRefreshFlightsFlag : intptr_t {
  rfVectorMaps = 1,
  rfRasterAndWeather = 2,  // raster maps, satellite tiles and weather
  rfWaypoints = 4,
  rfAirspace = 8,
};

// The event type of a message.
constexpr QEvent::Type MainMessageType(TMainMessage message) noexcept {
  return static_cast<QEvent::Type>(static_cast<int>(QEvent::User) + static_cast<int>(message));
}
// The message of an event type; -1 when the type is not one of ours.
int MainMessageOf(QEvent::Type type) noexcept;

// A posted message with its two parameters (pointer-sized, as the parameters
// of a window message are).
class TMainEvent final : public QEvent {
 public:
  TMainEvent(TMainMessage message, intptr_t wParam, intptr_t lParam) noexcept
      : QEvent(MainMessageType(message)), FMessage(message), FWParam(wParam), FLParam(lParam) {}

  TMainMessage Message() const noexcept { return FMessage; }
  intptr_t WParam() const noexcept { return FWParam; }
  intptr_t LParam() const noexcept { return FLParam; }

 private:
  TMainMessage FMessage;
  intptr_t FWParam;
  intptr_t FLParam;
};

// True for the messages of which only one copy may wait in the queue.
bool IsCoalescedMessage(TMainMessage message) noexcept;

// Posts a message to the receiver; any thread. A coalesced message first
// removes the copies still queued for that receiver; UM_REFRESHFLIGHTS ORs
// their flags into the new copy so that no requested layer is lost.
void PostMainMessage(QObject* receiver, TMainMessage message, intptr_t wParam = 0, intptr_t lParam = 0);

// The flags a UM_REFRESHFLIGHTS event stands for, taken once: the receiver's
// handler calls this so that a later post starts from nothing again.
intptr_t TakeRefreshFlightsFlags(QObject* receiver, intptr_t eventFlags);
