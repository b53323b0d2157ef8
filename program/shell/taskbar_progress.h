// Progress shown on the program's taskbar button. The desktops this program
// runs on offer no such display: every call answers false and does nothing,
// exactly as without the taskbar interface.
#pragma once

#include <cstdint>

enum class TTaskbarProgressState : int { None = 0, Indeterminate = 1, Normal = 2, Error = 3, Paused = 4 };

// Whether the taskbar interface is available.
bool InitTaskbarProgress() noexcept;
// Sets the state of the progress display; false without the interface.
bool SetTaskbarProgressState(TTaskbarProgressState state) noexcept;
// done of total; done <= 0 or done == total switches the display off. False
// without the interface and whenever the display was switched off.
bool SetTaskbarProgressValue(int64_t done, int64_t total) noexcept;
