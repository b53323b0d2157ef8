// The program's private drag formats. A drop carrying one is accepted only
// from a list of a window of this process: the data are indexes into that
// list, meaningless anywhere else.
#pragma once

// Parameter rows of a flight window (the rows' indexes as text).
inline constexpr char kFlightRowsFormat[] = "application/x-volantis-flight-rows";
// Tasks and waypoints of a waypoints-and-tasks window's lists.
inline constexpr char kTaskDragFormat[] = "application/x-volantis-tasks";
inline constexpr char kWaypointDragFormat[] = "application/x-volantis-waypoints";
// Day rows of a competition window (the receiver asks that window for its selection).
inline constexpr char kDayRowsFormat[] = "application/x-volantis-day-rows";
