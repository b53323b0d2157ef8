// The program's binary airspace file ".qzb": a 210-byte header, one 43-byte
// record per airspace and a stream of compact point records.
#pragma once

#include <QByteArray>
#include <cstdint>

class QIODevice;
class TAirspaceContainer;

inline constexpr int kQzbHeaderSize = 210;
inline constexpr int kQzbRecordSize = 43;
inline constexpr float kQzbUnit = 5.3264847e-7f;  // rad per point step

// Appends the items of a whole file. Bytes it does not accept (wrong magic,
// unknown scrambling) add nothing; offsets and lengths are checked against
// the bytes, and what would run past them ends that item or the file.
void LoadQzbBytes(TAirspaceContainer& container, const QByteArray& bytes);
// The rest of the stream from its position.
void LoadQzbStream(TAirspaceContainer& container, QIODevice& stream);

// Writes the active items into out (emptied first) and returns its size; 0
// and nothing written without an active item. The items are not changed:
// unlimited limits go out as +-32767 m, limits clamp to the 16-bit field.
// scramble 0 plain, 1 scrambled; blockSize 0 none; byteOrder 1 little-endian,
// anything else big-endian for the integer fields.
int64_t SaveToQzbBytes(const TAirspaceContainer& container, QByteArray& out, uint8_t scramble = 0,
                       int32_t blockSize = 0, uint8_t byteOrder = 1);
