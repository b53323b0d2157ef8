// The program's own mouse cursors of the map windows (waypoint, leg, insert,
// delete, the eight edge arrows, zoom in and out, the grabbing hand), drawn
// in code, and the choice of cursor for the paint window's state.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>

#include "widgets/paint_win.h"

// The screen cursor codes.
enum TMapCursor : int {
  CURSORWPT = 100,
  CURSORLEG = 101,
  CURSORINS = 102,
  CURSORDEL = 103,
  ARROW_T = 104,
  ARROW_B = 105,
  ARROW_L = 106,
  ARROW_R = 107,
  ARROW_TL = 108,
  ARROW_TR = 109,
  ARROW_BL = 110,
  ARROW_BR = 111,
  ZOOMUP = 112,
  ZOOMDOWN = 113,
  CURSORHAND = 114,
};

inline constexpr int kFirstMapCursor = CURSORWPT, kLastMapCursor = CURSORHAND;

// The picture (32 x 32, transparent around the figure) and hot spot of a
// cursor code; a null image for codes outside 100..114.
struct TCursorPicture {
  QImage Image;
  QPoint HotSpot;
};
const TCursorPicture& MapCursorPicture(int code);

// The cursor of a code; the standard arrow for codes outside 100..114.
QCursor MapCursor(int code);

// The cursor code for the paint window's state (panning, an auto-scroll
// edge); 0 for the states that show the standard arrow.
int MapCursorForState(TCursorState state) noexcept;
