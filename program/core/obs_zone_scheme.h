// The default-zone scheme record: start, turnpoint and finish zone defaults
// in one 160-byte image kept byte for byte in the settings store. The
// settings hold the user's default scheme; the zone operations and the named
// scheme list live with the planning code.
#pragma once

#include <QByteArray>
#include <bit>
#include <cstddef>
#include <cstdint>

// How a zone's direction a12 is obtained. One byte; stored values outside the
// list are kept as they are.
enum TObsZoneStyle : uint8_t { ozFixed, ozSymmetric, ozNext, ozPrev, ozStart, ozUnknown };
// The zone's place in the timed section.
enum TObsZoneSpeedStyle : uint8_t { ssStart, ssPoint, ssFinish, ssUnknown };

// Task-point roles, the index of every array of a scheme.
enum TZoneRole : int { zrStart = 0, zrPoint = 1, zrFinish = 2 };

// The stored record, little-endian, laid out exactly as kept in the store.
// Booleans are bytes 0/1; padding and Dummy are kept so that a record read
// and written again is byte for byte the same.
struct TObsZoneScheme {
  TObsZoneStyle style[3] = {ozUnknown, ozUnknown, ozUnknown};
  uint8_t Pad3 = 0;
  int32_t r1[3] = {};  // metres
  int32_t r2[3] = {};  // metres
  uint8_t Pad28[4] = {};
  double a1[3] = {};      // radians
  double a2[3] = {};      // radians
  double a12[3] = {};     // radians
  float MaxAlt[3] = {};   // metres
  uint8_t LineOnly[3] = {};
  uint8_t MovePnt[3] = {};
  uint8_t Dummy[32] = {};
  uint8_t ReduceDist[3] = {};
  uint8_t Shortest[3] = {};  // kept only, read by no zone operation

  static constexpr int Size = 160;

  // All bytes zero (every style ozFixed).
  static TObsZoneScheme Cleared() noexcept;
  // A cleared record with the bytes of data over it; a shorter value (an
  // older version) leaves the later fields 0, a longer one is cut.
  static TObsZoneScheme Decode(const QByteArray& data) noexcept;
  QByteArray Encode() const;
  bool operator==(const TObsZoneScheme& rhs) const noexcept;
};

static_assert(std::endian::native == std::endian::little, "the record image is little-endian");
static_assert(sizeof(TObsZoneScheme) == TObsZoneScheme::Size);
static_assert(offsetof(TObsZoneScheme, r1) == 4 && offsetof(TObsZoneScheme, r2) == 16 &&
              offsetof(TObsZoneScheme, a1) == 32 && offsetof(TObsZoneScheme, a2) == 56 &&
              offsetof(TObsZoneScheme, a12) == 80 && offsetof(TObsZoneScheme, MaxAlt) == 104 &&
              offsetof(TObsZoneScheme, LineOnly) == 116 && offsetof(TObsZoneScheme, MovePnt) == 119 &&
              offsetof(TObsZoneScheme, Dummy) == 122 && offsetof(TObsZoneScheme, ReduceDist) == 154 &&
              offsetof(TObsZoneScheme, Shortest) == 157);

// The program's built-in default zones: FAI sectors of 3000 m (directions to
// the next point, symmetric, to the previous point; a1 pi/4).
TObsZoneScheme DefaultObsZoneScheme() noexcept;
