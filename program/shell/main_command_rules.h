// The rules behind the main window's commands that need no window: the
// options dialog's start page and scale, the save dialog's extension, the
// zoom box's items and the cockpit's instrument layout.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "shell/toolbar_states.h"

// The options dialog's page for the active child: a waypoints-and-tasks
// window on its task page 12; a map window by its view (map 1, graph 3,
// statistics 4, 3D 2); else 0.
int OptionsPageFor(TChildKind kind, uint8_t view, bool taskPage) noexcept;
// The scale number n of 1:n of a map at ppi pixels per inch whose vertical
// scale is kyPixelsPerRad; 0 without a scale.
int OptionsScale(int ppi, double kyPixelsPerRad) noexcept;

// The extension of the index-th (1-based) pattern of a "description|pattern|"
// filter: from the pattern's last "." on, at most 5 characters ("*.csv;*.txt"
// gives ".txt"); a pattern without "." gives its first characters; "*" or
// nothing gives "". A last pattern with no closing "|" is read to its end.
QString SaveFilterExtension(const QString& filter, int index);

// The zoom box's items for a map window's view: on the map page the fit
// texts (a flight window: "Fit Flight" with a current flight, "Fit Flights"
// with more than one), "Fit Task", the distances with the unit and two
// scales; on the graph page percentages and durations; otherwise none.
QStringList ZoomBoxItems(uint8_t view, bool flightWindow, bool hasCurrentFlight, int flightCount,
                         const QString& distanceUnit);

