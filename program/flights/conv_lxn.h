// The binary LXN log (.fil, .lxn, .sdi) to IGC lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The line written before the first fix of every converted LXN log.
inline constexpr const char* LxnConversionLine = "LQZConversion-EXE-10.76";

// Appends the IGC lines of the log; raises EAppError when the file cannot be
// read. A log cut short gives the lines of its complete records.
void ConvertLxnLog(const QString& path, QStringList& lines);
// The same from the log's bytes.
void ConvertLxnData(QByteArrayView data, QStringList& lines);
