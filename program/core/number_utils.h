// Numeric helpers of graphs and records: float comparison and classes, axis
// grid steps, composite record ids and the record header of database rows.
#pragma once

#include <QString>
#include <cstdint>

class QPainter;

// |a - b| < 5e-11.
bool FloatEqual(double a, double b) noexcept;
int MinOf3(int a, int b, int c) noexcept;
// angleRad = atan2(a, b), length = sqrt(a² + b²); both -16384 (no value) when a or b is -16384.
void VectorToPolar(double& angleRad, double& length, double a, double b) noexcept;
// Whether a wind (direction rad, speed m/s) is worth showing: both set and
// at least 0.5 km/h. A weaker one shows as 0 in every unit and its direction
// tells nothing (recorders that found no wind log their last direction with
// next to no speed).
bool IsWindShown(double dirRad, double speedMps) noexcept;
// VectorToPolar of a wind's east and north components, both -16384 when the
// wind is not worth showing.
void WindToShow(double& dirRad, double& speedMps, double wx, double wy) noexcept;

// Processor class of a floating value.
enum class TFloatKind : int { Unsupported = 0, NaN = 1, Normal = 2, Infinite = 3, Zero = 4, Empty = 5, Denormal = 6 };
TFloatKind FloatKind(long double value) noexcept;
TFloatKind DoubleKind(double value) noexcept;

// Step of a value-axis grid in value units: from 1/scale up the 1-2-5 sequence
// until extent × step spans twice the text height (pixels), at most 64 steps.
double CalcGridStep(double textHeightPx, double scale, double extent) noexcept;
// The same with the height of "1" in the canvas' font.
double CalcGridStep(const QPainter& canvas, double scale, double extent);
// Step of a time axis in seconds: 30, 60, 120, 300, 600, 1200 ... until the
// step spans twice the text width (pixels); 30 for a scale that is not positive.
int CalcTimeGridStep(double textWidthPx, double pixelsPerSec) noexcept;
// The same with the width of "22:22:22" in the canvas' font.
int CalcTimeGridStep(const QPainter& canvas, double pixelsPerSec);

// parentId × 2^20 + localId.
int64_t MakeCompositeId(int64_t parentId, int64_t localId) noexcept;

// Header of a competition-database row; dates are day serials (days since 1899-12-30).
struct TRecordHeader {
  int64_t Id = 0;
  int32_t Revision = 0;
  double Created = 0;
  double Modified = 0;
};

// Id from parent and local id, revision 1, created/modified set to now when 0.
void AssignRecordId(TRecordHeader& header, int64_t parentId, int64_t localId);
void InitRecordHeader(TRecordHeader& header, int64_t id, int32_t revision, double created, double modified) noexcept;
// Modified = now, one revision more.
void TouchRecordHeader(TRecordHeader& header);
