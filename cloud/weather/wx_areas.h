// The small numbers every weather operation addresses data by: providers,
// forecast areas, days, product fields, wind levels, PFD types and status
// groups. The tables that turn them into texts are CWxContainer's static
// members (weather/wx_container.h); this header holds the numbers and the
// two free helpers.
#pragma once

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

// Providers (eProvider).
enum : int32_t { kWxTopMeteo = 0, kWxSkySight = 1, kWxProviderCount = 2 };

// Areas 0..10 (eWxArea); TopMeteo serves only the first three.
using eWxArea = int32_t;
constexpr int32_t kWxAreaCount = 11;
constexpr int32_t kWxTopMeteoAreaCount = 3;

// Days from the container clock: 0 yesterday, 1 today, 2 tomorrow, 3 the day after.
constexpr int32_t kWxDayCount = 4;

// Product fields (eProductField) 0..26.
constexpr int32_t kWxFieldCount = 27;
enum : int32_t {
  kWxFieldPlanWindU = 0,
  kWxFieldPlanWindV = 1,
  kWxFieldConvection = 12,       // convection height
  kWxFieldPfdFirst = 13,         // hourly PFD of types 0..3: 13..16
  kWxFieldConvectionMax = 17,    // daily maximum of field 12 (computed)
  kWxFieldPfdDailyFirst = 18,    // daily PFD totals of types 0..3: 18..21 (computed)
  kWxFieldPfdSkySightScaled = 14,  // SkySight's "potfd" read for type 1 (scaled by 0.925)
};

// Wind levels 0..6; levels 2..6 have products.
constexpr int32_t kWxWindLevelCount = 7;
constexpr int32_t kWxPfdTypeCount = 4;

// Status groups 0..12 (per provider, area and day, the time a product set
// was last stored): 0 and 1 the area set, 2..5 PFD types, 7..11 wind levels,
// 12 planning data.
constexpr int32_t kWxStatusGroupCount = 13;
constexpr int32_t kWxGroupAreaLarge = 0;  // minimum product set of 5 or more fields
constexpr int32_t kWxGroupAreaSmall = 1;  // minimum product set of at most 4 fields
constexpr int32_t kWxGroupPfdFirst = 2;
constexpr int32_t kWxGroupPlanData = 12;

// The library's "no value".
constexpr double kWxNoValue = -16384.0;

// Degrees to radians, as every weather reader converts.
constexpr double kWxDegToRad = 0.017453292519943295;

// "%s-%s" of the area's and the day's key codes ("eurp-tod" for area 0,
// day 1): the key of an archive password. Empty outside areas 0..10 and
// days 0..3.
CString WxAreaDayKey(int32_t area, int32_t day);

// A forecast time stamp "YYYYMMDDHH" (characters after the tenth ignored)
// as a date serial: the date plus hour / 24. A text shorter than ten
// characters gives 0.0; an impossible date contributes 0.
double ParseWxDateTime(const CString& text);

}  // namespace cloud
