#include "core/setting_defaults.h"

#include <cstring>

#include "core/binary_record.h"
#include "core/unit_settings.h"

TFix DefaultGridInc() noexcept {
  TFix f;
  f.la = f.lo = 11.0;
  f.tsec = -1;
  f.aa = f.ga = -1.0f;
  f.enl = f.fxa = -1;
  f.w = f.net = -1.0f;
  f.gsp = f.tas = f.sot = -1.0f;
  f.index = 3;
  f.mop = f.acz = f.oat = -1;
  f.tea = -1.0f;
  return f;
}

TFix DefaultUnitVal() noexcept { return TUnitSettings::DefaultUnitFactors(); }

TFix DefaultMinVal() noexcept {
  TFix f;
  f.w = f.net = -5.0f;
  return f;
}

TFix DefaultMaxVal() noexcept {
  TFix f;
  f.aa = f.ga = 4000.0f;
  f.enl = 1000;
  f.fxa = 100;
  f.w = f.net = 5.0f;
  f.gsp = f.tas = f.sot = 69.444443f;  // 250 km/h
  f.mop = f.acz = f.oat = 1000;
  f.tea = 4000.0f;
  return f;
}

TAltColorTable DefaultAltColors() noexcept {
  static constexpr uint32_t kLow[] = {
      0x55715B, 0x518364, 0x4D956E, 0x5AA686, 0x67B89E, 0x74C9B6, 0x81DBCE, 0x8EEDE6, 0x9CFFFF, 0x90ECF3,
      0x84D9E7, 0x78C6DB, 0x6CB4CF, 0x60A1C3, 0x548FB7, 0x487CAB, 0x3C6A9F, 0x4D76A5, 0x5F83AC, 0x7190B3,
      0x839CBA, 0x94A9C0, 0xA6B6C7, 0xB8C2CE, 0xCACFD5, 0xDCDCDC, 0xE3E3E3, 0xEAEAEA, 0xF1F1F1, 0xF8F8F8};
  TAltColorTable t;
  t.fill(0xFFFFFF);
  std::memcpy(t.data(), kLow, sizeof kLow);
  return t;
}

TColumnInts ColumnWidthsDefault() noexcept {
  TColumnInts c;
  c.fill(-100);
  return c;
}

TColumnInts ColumnOrderDefault() noexcept {
  TColumnInts c;
  for (int i = 0; i < 32; ++i) c[static_cast<size_t>(i)] = i;
  return c;
}

namespace {

struct TDrawDefaults {
  uint8_t flags[5];
  int32_t colors[6];
  int32_t values[6];
  uint8_t tail[4];  // bytes 56, 57, 59, 60
};

TRouteDrawRecord MakeDraw(const TDrawDefaults& d) noexcept {
  TRouteDrawRecord r{};
  TRecordWriter w(r);
  for (int i = 0; i < 5; ++i) r[static_cast<size_t>(i)] = d.flags[i];
  for (int i = 0; i < 6; ++i) w.Put<int32_t>(8 + 4 * i, d.colors[i]);
  for (int i = 0; i < 6; ++i) w.Put<int32_t>(32 + 4 * i, d.values[i]);
  r[56] = d.tail[0];
  r[57] = d.tail[1];
  r[59] = d.tail[2];
  r[60] = d.tail[3];
  return r;
}

constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGrey = 0x808080, kSilver = 0xC0C0C0,
                  kPurple = 0x800080;

}  // namespace

TRouteDrawRecord DefaultDrawRoute() noexcept {
  return MakeDraw({{1, 1, 1, 1, 1}, {kRed, kBlue, kRed, kGrey, kSilver, kPurple}, {0, 1, 2, 1, 1, 1}, {1, 1, 0, 1}});
}

TRouteDrawRecord DefaultDraw3d() noexcept {
  return MakeDraw(
      {{1, 0, 0, 0, 0}, {kSilver, kBlue, kRed, kGrey, kSilver, kPurple}, {0, 0, 1, 0, 1, 1}, {0, 0, 0, 0}});
}

TAirspaceStyleRecord DefaultAirspaceStyles() noexcept {
  static constexpr int32_t kAqua = 0xFFFF00, kGreen = 0x008000;
  static constexpr int32_t kColors[16] = {kRed,  kRed,  kGreen, kGreen, kRed,  kAqua,  kRed,  kBlue,
                                          kBlue, kBlue, kGrey,  kGrey,  kGrey, kGrey, kGrey, kGrey};
  TAirspaceStyleRecord r{};
  TRecordWriter w(r);
  w.Put<int32_t>(0, 1944);
  w.Put<double>(8, 6096.0);  // hide above, m
  for (int k = 0; k < 16; ++k) {
    const int e = 16 + 12 * k;
    w.Put<int32_t>(e + 4, kColors[k]);
    w.Put<int16_t>(e + 8, 1);  // width
    w.Put<uint8_t>(e + 10, 20);
  }
  r[208] = 1;
  return r;
}
