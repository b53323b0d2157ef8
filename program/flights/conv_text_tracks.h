// Track logs of hand-held receivers: CouTraCi binary tracks (.ctc) and
// Garmin text tracks (.trk), to IGC lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Clears the lines and fills them from the track; raises EAppError when the
// file cannot be read.
void ConvertCouTraCiLog(const QString& path, QStringList& lines);
void ConvertCouTraCiData(QByteArrayView data, QStringList& lines);

// Appends the lines of the track. Raises EAppError when the file cannot be
// read or its units line names a coordinate system other than latitude and
// longitude.
void ConvertGarminTrack(const QString& path, QStringList& lines);
// `fileName` names the track in the coordinate-system error.
void ConvertGarminText(const QStringList& text, const QString& fileName, QStringList& lines);
// The same from the bytes of a track file.
void ConvertGarminData(QByteArrayView data, const QString& fileName, QStringList& lines);

// Coordinate modes of Garmin text: 0 unknown, 1 decimal degrees, 2 degrees
// and decimal minutes, 3 degrees, minutes and seconds.
// A coordinate ("N4612.345", "E01512.000", "-12.5") in radians; 0 for an
// empty or unreadable text and in mode 0.
double GarminCoordToRad(const QString& text, int mode);
