// Copying a task onto a memory card for the handheld edition: the task's
// transfer document zipped into the card's "Transfer" folder, under the path
// inside the archive where the device looks for it.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "core/removable_drives.h"

class TTask;

// "yyyymmdd_hhnnss_NNNNN.xml" of the local time and a number 0..99999.
QString MakeTransferFileName(const QDateTime& time, int random);
// The menu caption of a drive: "root (LABEL)".
QString DriveCaption(const TDrive& drive);

// Writes "<root>/Transfer/<name>.zip" holding the one entry
// "ResidentFlash/Settings/<name>.xml" with the task's transfer document and
// tells the user the outcome; never throws. Returns the file's path when it
// was written, an empty text otherwise.
QString CopyTaskToDrive(const TTask& task, const QString& root);
