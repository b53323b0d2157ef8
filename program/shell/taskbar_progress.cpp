#include "shell/taskbar_progress.h"

bool InitTaskbarProgress() noexcept { return false; }

bool SetTaskbarProgressState(TTaskbarProgressState) noexcept { return false; }

bool SetTaskbarProgressValue(int64_t, int64_t) noexcept { return false; }
