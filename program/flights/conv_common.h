// Pieces of IGC text shared by the recorder-log converters: coordinates in
// the B-record layout, altitudes and extension values in fixed widths, and
// big- and little-endian reads from a byte buffer that never read past it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace conv {

// Latitude "DDMMmmm" + N/S and longitude "DDDMMmmm" + E/W from thousandths
// of a minute (1/60000 degree), negative south and west.
QString LatFromMilliMin(int64_t v);
QString LonFromMilliMin(int64_t v);
// The same from degrees, rounded to thousandths of a minute; a value that is
// not finite counts 0.
QString LatFromDeg(double deg);
QString LonFromDeg(double deg);
// "B" + hhmmss (hours mod 24) + latitude + longitude (thousandths of a
// minute) + validity + the two altitudes (Alt5), in one piece.
QString BRecord(int tsec, int64_t latMilliMin, int64_t lonMilliMin, char validity, int64_t aa, int64_t ga);
// "%5.5d", or "-" + four digits when negative.
QString Alt5(int64_t m);
// An extension value in its width: zero-padded when non-negative, else a
// minus sign and width - 1 digits.
QString ExtValue(int64_t v, int width);
// Upper-case hex pairs.
QString HexPairs(QByteArrayView bytes);
// Latin-1 text of the bytes up to the first NUL.
QString CText(QByteArrayView bytes);
// Nearest integer (ties to even); 0 for a value that is not finite or too large.
int64_t RoundOrZero(double v) noexcept;

// Thousandths of a minute of degrees, rounded; 0 for a value that is not finite.
inline int64_t MilliMinOfDeg(double deg) { return RoundOrZero(deg * 60000); }

// The whole file; raises EAppError naming the file when it cannot be read.
QByteArray ReadLogFile(const QString& path);

}  // namespace conv
