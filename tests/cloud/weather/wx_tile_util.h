// A weather cache of synthetic SkySight grids over central Europe (area 0)
// for the tile tests: every field a function of the position.
#pragma once

#include <functional>

#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "wx_test_util.h"

namespace wx_test {

// Tiles over the grids (zoom 6: lon 5.6..11.25, lat about 45..49 degrees)
// and far out over the Pacific.
constexpr int32_t kTileX = 33, kTileY = 22, kTileZoom = 6;
constexpr int32_t kPacificX = 1, kPacificY = 30;

// SkySight fields of wind level 3.
constexpr int32_t kWindLevel = 3, kUField = 4, kVField = 5, kWField = 23;

class TileCache {
 public:
  TileCache() {
    wx.SetNow(At(2024, 5, 1, 10, 5), At(2024, 5, 1, 12, 5));
    ok = wx.LoadFromFile(cloud::CString(dir.File("WX.db").c_str()), false);
    // Area 0 covers the grids (a download sets it from the first grid read).
    wx.SetAreaRect(cloud::kWxSkySight, 0,
                   cloud::CWxRect{0.0, 55 * cloud::kWxDegToRad, 20 * cloud::kWxDegToRad, 40 * cloud::kWxDegToRad});
  }
  // A 31 x 31 grid over lon 0..20, lat 40..55 degrees whose cells hold
  // value(lonDeg, latDeg), coded with the given scale.
  bool Store(int32_t field, int32_t hourOffset, const std::function<double(double, double)>& value, double scale = 0.01,
             int32_t area = 0) {
    cloud::CWxGRID g = MakeGrid(cloud::kWxSkySight, field, area, wx.Now() + hourOffset / 24.0, 31, 31);
    g.geometry.west = 0.0;
    g.geometry.east = 20 * cloud::kWxDegToRad;
    g.geometry.south = 40 * cloud::kWxDegToRad;
    g.geometry.north = 55 * cloud::kWxDegToRad;
    g.geometry.scale = scale;
    g.geometry.offset = 0.0;
    for (int32_t c = 0; c < 31; ++c)
      for (int32_t r = 0; r < 31; ++r)
        g.values[size_t(c * 31 + r)] = g.EncodeValue(value(c * 20.0 / 30, 55 - r * 15.0 / 30));
    return wx.SaveGrid(&g, 1);
  }
  bool StoreFlat(int32_t field, int32_t hourOffset, double value, double scale = 0.01) {
    return Store(
        field, hourOffset, [value](double, double) { return value; }, scale);
  }
  // Wind of (u, v) m/s, PFD, wave and convection top for the hours given.
  bool StoreWeather(int32_t hourOffset, double u, double v, double pfd, double wave, double topM) {
    return StoreFlat(kUField, hourOffset, u) && StoreFlat(kVField, hourOffset, v) &&
           StoreFlat(18, hourOffset, pfd, 0.1) && StoreFlat(kWField, hourOffset, wave) &&
           StoreFlat(12, hourOffset, topM, 1.0);
  }

  TempFolder dir;
  cloud::CWxContainer wx;
  bool ok = false;
};

// Everything on, SkySight, wind level 3, daily PFD of the 18 m class.
inline cloud::CWxConfig AllLayers() {
  cloud::CWxConfig c;
  c.Provider = cloud::kWxSkySight;
  c.WindType = kWindLevel;
  c.HeightType = 12;
  c.PfdType = 18;
  c.Transparency = 60;
  c.DrawPfd = c.DrawWind = c.AnimateWind = c.DrawHeight = 1;
  return c;
}

}  // namespace wx_test
