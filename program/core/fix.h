// One logged position of a flight and its status flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Status flags of a fix; the ordinal is the bit number in TFixStatus.
enum TFixMode : int {
  fsNone,
  fsBad,
  fsOk,
  fsCircling,
  fsStraight,
  fsPev,
  fsLeft,
  fsRight,
  fsAir1,
  fsAir2,
  fsAir3,
  fsNoSoaring,
  fsEngineOn,
  fsFlying,
  fsWind,
};

// A set of TFixMode flags held in 32 bits, flag n in bit n (the stored layout).
class TFixStatus {
 public:
  constexpr TFixStatus() noexcept = default;
  constexpr TFixStatus(std::initializer_list<TFixMode> modes) noexcept {
    for (TFixMode m : modes) Include(m);
  }
  static constexpr TFixStatus FromBits(uint32_t bits) noexcept {
    TFixStatus s;
    s.FBits = bits;
    return s;
  }

  constexpr bool Contains(TFixMode m) const noexcept { return (FBits >> m) & 1u; }
  constexpr void Include(TFixMode m) noexcept { FBits |= 1u << m; }
  constexpr void Exclude(TFixMode m) noexcept { FBits &= ~(1u << m); }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  constexpr uint32_t Bits() const noexcept { return FBits; }
  constexpr bool operator==(const TFixStatus&) const noexcept = default;

 private:
  uint32_t FBits = 0;
};

// Kinds of per-fix data a flight log can carry.
enum TFixData : int {
  fdUnknown,
  fdTime,
  fdLat,
  fdLon,
  fdAirAlt,
  fdGpsAlt,
  fdENL,
  fdMOP,
  fdSIU,
  fdFXA,
  fdDAE,
  fdDAN,
  fdGSP,
  fdHDM,
  fdHDT,
  fdIAS,
  fdRAI,
  fdREX,
  fdTAS,
  fdTEN,
  fdTRM,
  fdTRT,
  fdVXA,
  fdVAR,
  fdWDI,
  fdWVE,
  fdWSP,
  fdACZ,
  fdOAT,
};

// One fix. -16384 in a numeric field means "no value". The layout is also the
// stored image of the per-quantity option records (unit factors, graph ranges),
// so field order and sizes are fixed.
struct TFix {
  double la = 0;       // latitude, radians
  double lo = 0;       // longitude, radians
  int32_t tsec = 0;    // time of the fix, seconds
  float aa = 0;        // pressure altitude, m
  float ga = 0;        // GNSS altitude, m
  TFixStatus status;
  int32_t enl = 0;     // engine noise level
  int32_t fxa = 0;     // fix accuracy
  float w = 0;         // vertical speed, m/s
  float gsp = 0;       // ground speed, m/s
  float tas = 0;       // true airspeed, m/s
  float hdg = 0;       // heading, radians
  float trk = 0;       // track, radians
  float d = 0;         // derived by the flight model
  int32_t index = 0;   // position in its flight; -1 / -2 are the min / max pseudo-fixes
  float gnd = 0;       // derived by the flight model
  float dot = 0;       // derived by the flight model
  float sot = 0;       // derived by the flight model
  float wx = 0;        // wind component along x, m/s
  float wy = 0;        // wind component along y, m/s
  float net = 0;       // derived by the flight model
  int32_t mop = 0;     // means-of-propulsion level
  int32_t acz = 0;     // vertical acceleration
  int32_t oat = 0;     // outside air temperature
  float tea = 0;       // derived by the flight model
};

static_assert(sizeof(TFixStatus) == 4);
static_assert(sizeof(TFix) == 112);
static_assert(offsetof(TFix, tsec) == 16 && offsetof(TFix, status) == 28 &&
              offsetof(TFix, w) == 40 && offsetof(TFix, index) == 64 &&
              offsetof(TFix, mop) == 92 && offsetof(TFix, tea) == 104);

// Pseudo-fix indexes with which extension lookups return a range bound.
inline constexpr int32_t FixIndexMin = -1;
inline constexpr int32_t FixIndexMax = -2;

// Track colours as platform colour values 0x00BBGGRR; the first matching flag wins.
uint32_t FixAirspaceColor(TFixStatus status) noexcept;
uint32_t FixStatusColor(TFixStatus status) noexcept;
