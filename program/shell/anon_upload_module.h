// The anonymous flight upload as a module of the main window's registry:
// created at start-up in the user's own runs only (never in tests), it is
// what the flight windows hand each added flight to, and it saves its hash
// list when freed.
#pragma once

#include "shell/startup_sequence.h"

TShellModule AnonUploadModule();
