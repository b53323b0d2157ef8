#include "core/number_utils.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/binary_record.h"
#include "core/date_utils.h"

namespace {
constexpr double NoValue = -16384.0;
}  // namespace

bool FloatEqual(double a, double b) noexcept { return std::fabs(a - b) < 5e-11; }

int MinOf3(int a, int b, int c) noexcept { return std::min(a, std::min(b, c)); }

void VectorToPolar(double& angleRad, double& length, double a, double b) noexcept {
  if (a == NoValue || b == NoValue) {
    angleRad = NoValue;
    length = NoValue;
    return;
  }
  angleRad = std::atan2(a, b);
  length = std::sqrt(a * a + b * b);
}

bool IsWindShown(double dirRad, double speedMps) noexcept {
  constexpr double MinShownMps = 0.5 / 3.6;
  return dirRad != NoValue && speedMps != NoValue && speedMps >= MinShownMps;
}

void WindToShow(double& dirRad, double& speedMps, double wx, double wy) noexcept {
  VectorToPolar(dirRad, speedMps, wx, wy);
  if (!IsWindShown(dirRad, speedMps)) dirRad = speedMps = NoValue;
}

TFloatKind DoubleKind(double value) noexcept {
  switch (std::fpclassify(value)) {
    case FP_NAN: return TFloatKind::NaN;
    case FP_INFINITE: return TFloatKind::Infinite;
    case FP_ZERO: return TFloatKind::Zero;
    case FP_SUBNORMAL: return TFloatKind::Denormal;
    default: return TFloatKind::Normal;
  }
}

TFloatKind FloatKind(long double value) noexcept {
#if LDBL_MANT_DIG == 64
  // x87 extended: a set exponent without the explicit integer bit is an
  // encoding the processor refuses (unnormal, pseudo-NaN, pseudo-infinity).
  const TRecordReader bytes(&value, sizeof value);
  const uint64_t mantissa = bytes.Get<uint64_t>(0);
  const unsigned exponent = bytes.Get<uint16_t>(8) & 0x7FFF;
  if (exponent != 0 && (mantissa >> 63) == 0) return TFloatKind::Unsupported;
#endif
  switch (std::fpclassify(value)) {
    case FP_NAN: return TFloatKind::NaN;
    case FP_INFINITE: return TFloatKind::Infinite;
    case FP_ZERO: return TFloatKind::Zero;
    case FP_SUBNORMAL: return TFloatKind::Denormal;
    default: return TFloatKind::Normal;
  }
}

double CalcGridStep(double textHeightPx, double scale, double extent) noexcept {
  if (std::fabs(scale) < 1e-30) scale = 1;
  double step = 1 / scale;
  if (std::fabs(extent) < 1e-30) return step;
  static constexpr double Factors[3] = {2, 2.5, 2};  // 1, 2, 5, 10, 20, 50 ...
  for (int i = 0; i < 64 && std::fabs(extent * step) < 2 * textHeightPx; ++i) step *= Factors[i % 3];
  return step;
}

double CalcGridStep(const QPainter& canvas, double scale, double extent) {
  return CalcGridStep(QFontMetricsF(canvas.font()).boundingRect(QStringLiteral("1")).height(), scale, extent);
}

int CalcTimeGridStep(double textWidthPx, double pixelsPerSec) noexcept {
  int step = 30;
  if (!(pixelsPerSec > 0)) return step;
  while (step * pixelsPerSec < 2 * textWidthPx && step < (1 << 28)) {
    step *= 2;
    if (step == 240) step = 300;
  }
  return step;
}

int CalcTimeGridStep(const QPainter& canvas, double pixelsPerSec) {
  return CalcTimeGridStep(QFontMetricsF(canvas.font()).horizontalAdvance(QStringLiteral("22:22:22")), pixelsPerSec);
}

int64_t MakeCompositeId(int64_t parentId, int64_t localId) noexcept {
  // Unsigned arithmetic: 64-bit wrap instead of undefined overflow.
  return static_cast<int64_t>((static_cast<uint64_t>(parentId) << 20) + static_cast<uint64_t>(localId));
}

void AssignRecordId(TRecordHeader& header, int64_t parentId, int64_t localId) {
  header.Id = MakeCompositeId(parentId, localId);
  header.Revision = 1;
  const double now = NowSerial();
  if (header.Created == 0) header.Created = now;
  if (header.Modified == 0) header.Modified = now;
}

void InitRecordHeader(TRecordHeader& header, int64_t id, int32_t revision, double created,
                      double modified) noexcept {
  header = {id, revision, created, modified};
}

void TouchRecordHeader(TRecordHeader& header) {
  header.Modified = NowSerial();
  header.Revision += 1;
}
