// Platform helpers for processes: ending stale instances of the program.
#pragma once

#include <QString>

// Ends (SIGTERM) every process of the same user, other than the calling one,
// whose executable is programName: its full path when programName is
// absolute, else its file name compared without regard to case. Returns the
// result of the last termination; false when none was attempted.
bool KillZombieProcesses(const QString& programName);

// The cloud library's symbol file is kept packed between runs.
// Packs symbolPath into packedPath (one entry) and deletes the symbol file;
// false when there is none or on any error (the symbol file then stays).
bool PackCloudSymbols(const QString& symbolPath, const QString& packedPath);
// Extracts the first entry of packedPath to symbolPath and deletes the
// packed file; whether the symbol file exists afterwards.
bool UnpackCloudSymbols(const QString& symbolPath, const QString& packedPath);
// The same on the data folder's files.
bool PackCloudSymbols();
bool UnpackCloudSymbols();
// Appends "Native C++ exception:" and the text to the file (created when
// missing); true on success.
bool AppendNativeCrashStack(const QString& text, const QString& fileName);
