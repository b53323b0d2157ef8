// Logs converted by their makers' programs: Cambridge CAI logs (conv-cam.exe)
// and Zander logs (conv-zan.exe), looked for in the converter folder. Each
// run happens in a private temporary folder with fixed file names; the
// program gets an argument list (no shell) and a time-out after which it is
// killed, and its result is read only after it has ended.
#pragma once

#include <QString>
#include <QStringList>

#include "core/file_types.h"

// The converter programs' names, folder and availability come with the file
// kinds (core/file_types.h).

// Milliseconds a converter may run before it is killed (default 120 s).
int ConverterTimeoutMs() noexcept;
void SetConverterTimeoutMs(int ms) noexcept;

// Appends the IGC lines the CAI converter makes of the log, with the log
// itself in LBIN records; each step is written to "CAI.log". Raises
// EAppError when the log cannot be read or no result came.
void ConvertCaiLog(const QString& path, QStringList& lines);
// Appends the IGC lines the Zander converter makes of the log; raises
// EAppError when no result came.
void ConvertZanderLog(const QString& path, QStringList& lines);
