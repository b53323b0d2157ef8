// What the main window hands the waypoints-and-tasks windows beyond their
// own commands: the download progress of the weather products, and the
// Tasks menu's "Task to SD card" that the active one fills.
#pragma once

#include <cstdint>
#include <functional>

#include "core/main_messages.h"

class QMdiArea;
class QMenu;
class TWpTaskWin;

// UM_WINDPROGRESS, UM_PFDPROGRESS or UM_PLANDATAPROGRESS (WParam: percent in
// bits 0-7, area 8-15, level or product 16-23; LParam: -4..-1 the quarter
// of the work, -5 done, -6 failed) to every waypoints-and-tasks window of
// the area. Never raises.
void WxProductProgressToWindows(const QMdiArea& area, TMainMessage message, intptr_t wParam, intptr_t lParam);

// Appends the submenu "Task to SD card" (object name "EditShareTask") to the
// menu; each time the menu opens, the active window (null: none) fills it
// with the removable drives, else it is emptied and disabled.
QMenu* AddShareTaskMenu(QMenu& menu, std::function<TWpTaskWin*()> active);
