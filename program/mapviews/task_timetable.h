// The timetable of a task's weather plan: one block per plan row (the place
// and distance flown, remaining distance, speed, sunset, nearest waypoint,
// next task point, wind), the block under the pointer highlighted.
#pragma once

#include <QRect>
#include <QSize>
#include <QStringList>
#include <vector>

#include "mapviews/map_layers.h"

class QPainter;
class TTask;
struct TUnitSettings;

// Where the pointer hit the timetable at the last paint.
struct TTimetableHit {
  int Row = -1;   // plan point index of the hit block, -1 none
  int Prev = -1;  // plan point index of the block before it, -1 for the first
  QRect Rect;     // the hit block, pixels
};

// One block of the timetable: the plan point it shows and its lines, the
// title (drawn in bold) first.
struct TTimetableBlock {
  int Point = 0;  // plan point index
  QStringList Lines;
};
// The blocks of the task's plan; none without a plan.
std::vector<TTimetableBlock> TimetableBlocks(const TTask& task, const TUnitSettings& units);

// Draws the timetable of the task's plan from y (pixels) on, over the client
// rectangle, the pointer (-1, -1 for none) highlighting its block; y ends
// below the last block. Without a plan nothing is drawn and false returned.
bool PaintTimetable(QPainter& canvas, const TTask& task, const QRect& client, TTimetableHit& hit, QPoint pointer,
                    int& y, int width, const TUnitSettings& units);

// The view that shows the leg between two points (radians) with a 1.3
// margin in a client area of the size; false when the leg has no width or
// no height (the view is then left alone).
bool LegZoomNumbers(double lat1, double lon1, double lat2, double lon2, QSize client, TMapTransformNumbers& view);
