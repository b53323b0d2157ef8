// Small stateless routines of the competition data: content hashes, JSON
// text escaping, where a downloaded competition is kept, and time-zone
// offsets. None raises.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/date_utils.h"

class QIODevice;

// The cloud library's content hash: SHA-256 of the whole stream (from its
// start) in Base64 without the trailing "="; empty without a stream or when
// it cannot be read.
QString HashOfStream(QIODevice* stream);
QString HashOfBytes(const QByteArray& bytes);
// The hash of the text in Windows-1252 (as files made on Windows hash).
QString HashOfText(const QString& text);
// Empty when the file is missing or unreadable.
QString HashOfFile(const QString& path);

// The text escaped for a JSON string, pure ASCII (as UTF-8): control
// characters and everything from 128 as "\uXXXX" (one per UTF-16 unit),
// "\b \t \n \f \r", and "\" before the quotation mark, "/" and "\".
QByteArray EscapeJsonText(const QString& text);

// The folder name of a competition under "My Competitions": "Test - " before
// the name of a test competition; characters a file name cannot hold, a
// leading "." and a name too long for a file become "-" or are cut, and a
// name that needed any of that ends with a hash of the original, so two
// names never share a folder.
QString ContestFolderName(const QString& competitionName, bool test);
// "My Competitions/<name>/<name>.qzcx" of ContestFolderName.
QString ContestContainerPath(const QString& competitionName, bool test);

// The zone's offset from UTC (seconds) at the local date-time there (a day
// serial), daylight time included; 0 for a zone the system lacks (logged).
int32_t GetTimeZoneOffsetSec(const QString& zoneName, TDateTime dateTime);
// The same in whole hours (halves to even): what formats and UtcOffset keep.
int32_t GetTimeZoneOffset(const QString& zoneName, TDateTime dateTime);
// Seconds to whole hours, halves to even.
int32_t OffsetHours(int32_t seconds) noexcept;
