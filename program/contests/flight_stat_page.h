// The statistics page of a flight: general data, the declared task with its
// evaluation, the largest gain of height and the statistics tables, drawn as
// text lines on any paint device. Also the stepping between the task points
// a flight reached and the test which of them it missed.
#pragma once

#include <QRect>
#include <QString>
#include <cstdint>

#include "planning/header_band.h"

class QPainter;
class TFlight;
class TStatistics;
class TTask;
struct TTaskContext;

struct TStatPageOptions {
  uint32_t HeaderColor = StatHeaderColor();  // band of the section headers, 0x00BBGGRR
  bool GeneralAndTask = true;       // general data and the declared task
  bool Statistics = true;           // gain of height and the statistics tables
};

// The declared task of a flight; nullptr when the flight has none attached.
TTask* FlightDeclaredTask(TFlight& flight);

// Draws the page from y down at the left edge; y comes back below the last
// line, width as -(|width| + left). taskRect gets the top and bottom of the
// task section. stats is the whole flight's statistics, computed again over
// the soaring window when the flight marks them stale.
void DrawStatistics(TFlight& flight, TStatistics& stats, QPainter& canvas, int left, int& width, int& y,
                    const TStatPageOptions& options, QRect* taskRect = nullptr);

// The badge and diploma evaluation of the flight between the left and right
// edges from y down, given the flight's largest gain of height and its
// declared task; nothing when the flight's results are not the contest
// results or no goal is met.
void DrawBadgeLines(TFlight& flight, QPainter& canvas, int left, int right, int& y);

// The statistics of the part of the flight between its two markers, leg by
// leg from top down (the markers and the task points reached between them);
// nothing when both markers are on one fix or the flight has no declared
// task attached. width comes back as from TTask::DrawLegStatistics.
void DrawSelectionStatistics(TFlight& flight, QPainter& canvas, int left, int& width, int& top);

// The fix of the previous (next) task point the evaluated route reached,
// counted from the time of fix i; i itself when there is none.
int FindPreviousTaskPoint(TFlight& flight, int i);
int FindNextTaskPoint(TFlight& flight, int i);
// True when the recorded fix of every reached point lies in its zone (line
// zones: crossed toward the next fix); else the missed names joined by ", ".
bool GetMissedTaskPoints(TFlight& flight, QString& missed, const TTaskContext& ctx);
