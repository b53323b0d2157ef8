// The weather tables: areas, days, product fields, wind levels, PFD types
// and the provider texts.
#include <cmath>

#include "core/conversions.h"
#include "weather/wx_areas.h"
#include "weather/wx_container.h"

namespace cloud {

namespace {

struct Area {
  const char* key;
  int32_t parent;
  const char* topMeteo;  // null: TopMeteo has no such area
  const char* skySight;
  double westDeg, northDeg, eastDeg, southDeg;  // SkySight's default rectangle
};

// In area order. Parents group the areas: 0 Europe, 1 southern Africa,
// 2 the Americas, 3 Australia, New Zealand and Japan.
constexpr Area kAreas[kWxAreaCount] = {
    {"eurp", 0, "eu", "EUROPE", -24.1, 65.5, 37.5, 35.3},
    {"afri", 1, "na", "SA", 9.6, -17.0, 34.3, -36.8},
    {"eusa", 2, "usa", "EAST_US", -97.5, 51.3, -66.2, 22.9},
    {"eaus", 3, nullptr, "EAST_AUS", 129.7, -18.4, 155.4, -45.1},
    {"wusa", 2, nullptr, "WEST_US", -130.6, 51.4, -86.8, 23.3},
    {"waus", 3, nullptr, "WA", 111.4, -22.2, 124.2, -36.9},
    {"arge", 2, nullptr, "ARGENTINA", -79.0, -29.1, -57.2, -49.6},
    {"braz", 2, nullptr, "BRAZIL", -65.78, 2.71, -31.97, -34.81},
    {"cusa", 2, nullptr, "CENTRAL_US", -122.59, 59.71, -84.65, 36.77},
    {"nzle", 3, nullptr, "NZ", 164.19, -32.84, 180.59, -50.18},
    {"jpan", 3, nullptr, "JAPAN", 126.53, 47.5, 149.35, 26.97},
};

constexpr const char* kDayKeys[kWxDayCount] = {"yes", "tod", "tom", "dat"};

struct Field {
  const char* topMeteo;
  const char* skySight;
};

// "" where the provider does not deliver the field.
constexpr Field kFields[kWxFieldCount] = {
    {"6710", "blwindU"},  {"6711", "blwindV"},    // planning wind
    {"9647", "wind500mU"}, {"9677", "wind500mV"},  // wind level 2
    {"9308", "U_4000"},   {"9608", "V_4000"},     // level 3
    {"9310", "U_6000"},   {"9610", "V_6000"},     // level 4
    {"9312", "U_8000"},   {"9612", "V_8000"},     // level 5
    {"9314", "U_14000"},  {"9614", "V_14000"},    // level 6
    {"9007", "hwcrit"},                           // convection height
    {"9040", "potfd"},    {"9041", "potfd"},      // PFD types 0, 1
    {"9042", ""},         {"9043", ""},           // PFD types 2, 3
    {"", ""},                                     // daily convection maximum (computed)
    {"", ""},             {"", ""},   {"", ""}, {"", ""},  // daily PFD totals (computed)
    {"", "wblmaxmin"},                            // wind level 2, W
    {"", "W_4000"},       {"", "W_6000"}, {"", "W_8000"}, {"", "W_14000"},
};

bool ValidArea(int32_t area) noexcept { return area >= 0 && area < kWxAreaCount; }

const char* ByProvider(int32_t provider, const char* topMeteo, const char* skySight) {
  return provider == kWxTopMeteo ? topMeteo : provider == kWxSkySight ? skySight : "";
}

}  // namespace

CWxRect CWxRect::Empty() noexcept {
  constexpr double kTwoPi = 6.283185307179586;
  return CWxRect{kTwoPi, -kTwoPi, -kTwoPi, kTwoPi};
}

CString WxAreaDayKey(int32_t area, int32_t day) {
  if (!ValidArea(area) || day < 0 || day >= kWxDayCount) return CString();
  return CString::Formatted("%s-%s", kAreas[area].key, kDayKeys[day]);
}

double ParseWxDateTime(const CString& text) {
  if (text.Size() < 10) return 0.0;
  const char* t = text.c_str();
  const int32_t year = ParseInt(t, 0, 4);
  const int32_t month = ParseInt(t, 4, 2);
  const int32_t day = ParseInt(t, 6, 2);
  const int32_t hour = ParseInt(t, 8, 2);
  double date = 0.0;
  if (!EncodeDate(year, month, day, date)) date = 0.0;
  return date + hour / 24.0;
}

int32_t CWxContainer::AreaCount(int32_t provider) noexcept {
  return provider == kWxTopMeteo ? kWxTopMeteoAreaCount : provider == kWxSkySight ? kWxAreaCount : 0;
}

int32_t CWxContainer::GetParentArea(int32_t child) noexcept {
  return ValidArea(child) ? kAreas[child].parent : child;
}

void CWxContainer::GetChildAreas(int32_t provider, int32_t parent, std::vector<int32_t>& areas) {
  areas.clear();
  const int32_t count = provider == kWxTopMeteo ? kWxTopMeteoAreaCount : kWxAreaCount;
  for (int32_t area = 0; area < count; ++area)
    if (kAreas[area].parent == parent) areas.push_back(area);
}

int32_t CWxContainer::GetAreaUtcOffset(int32_t area, double dateTime) const {
  return FCallbacks.UtcOffsetHours(area, dateTime);
}

int32_t CWxContainer::GetZoneShift(int32_t area) noexcept {
  const int32_t parent = GetParentArea(area);
  return parent == 2 ? 6 : parent == 3 ? -9 : 0;
}

int32_t CWxContainer::GetMidnightOffset(int32_t utcHour, int32_t area) noexcept {
  const int32_t z = GetZoneShift(area);
  // 64 bits: any hour the program passes stays clear of overflow; the
  // remainder keeps the dividend's sign, as the program expects.
  return static_cast<int32_t>((static_cast<int64_t>(z) - utcHour + 119) % 24) + 1;
}

CString CWxContainer::GetProductName(int32_t provider, int32_t field) {
  if (field < 0 || field >= kWxFieldCount) return CString();
  return CString(ByProvider(provider, kFields[field].topMeteo, kFields[field].skySight));
}

CString CWxContainer::GetRegionCode(int32_t provider, int32_t area) {
  if (provider == kWxTopMeteo && area >= 0 && area < kWxTopMeteoAreaCount) return CString(kAreas[area].topMeteo);
  if (provider == kWxSkySight && ValidArea(area)) return CString(kAreas[area].skySight);
  return CString();
}

bool CWxContainer::GetProductFieldsForPfd(int32_t pfd, int32_t& single, int32_t& daily) noexcept {
  if (pfd < 0 || pfd >= kWxPfdTypeCount) return false;
  single = kWxFieldPfdFirst + pfd;
  daily = kWxFieldPfdDailyFirst + pfd;
  return true;
}

bool CWxContainer::GetPfdFromProductField(int32_t field, int32_t& pfd) noexcept {
  if (field >= kWxFieldPfdFirst && field < kWxFieldPfdFirst + kWxPfdTypeCount) {
    pfd = field - kWxFieldPfdFirst;
    return true;
  }
  if (field >= kWxFieldPfdDailyFirst && field < kWxFieldPfdDailyFirst + kWxPfdTypeCount) {
    pfd = field - kWxFieldPfdDailyFirst;
    return true;
  }
  return false;
}

bool CWxContainer::GetProductFieldsForWind(int32_t level, int32_t& u, int32_t& v, int32_t& w) noexcept {
  if (level < 2 || level > 6) return false;
  u = 2 * level - 2;
  v = 2 * level - 1;
  w = level + 20;
  return true;
}

bool CWxContainer::GetStatusGroupForWind(int32_t level, int32_t& group) noexcept {
  if (level < 2 || level > 6) return false;
  group = level + 5;
  return true;
}

CString CWxContainer::GetGridTableName(int32_t provider) { return CString(ByProvider(provider, "Grid", "SkySightGrid")); }
CString CWxContainer::GetStatusTableName(int32_t provider) {
  return CString(ByProvider(provider, "Status", "SkySightStatus"));
}
CString CWxContainer::GetApiVersion(int32_t provider) { return CString(ByProvider(provider, "v2", "v1")); }
CString CWxContainer::GetEntryExtension(int32_t provider) { return CString(ByProvider(provider, ".xml", ".nc")); }

CWxRect CWxContainer::SkySightDefaultRect(int32_t area) noexcept {
  if (!ValidArea(area)) return CWxRect::Empty();
  const Area& a = kAreas[area];
  return CWxRect{a.westDeg * kWxDegToRad, a.northDeg * kWxDegToRad, a.eastDeg * kWxDegToRad, a.southDeg * kWxDegToRad};
}

}  // namespace cloud
