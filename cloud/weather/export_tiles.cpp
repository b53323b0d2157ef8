// Exports of the weather layer: display settings, colour scales, map tiles
// and the recording canvas. No exception leaves them; a null object does
// nothing and answers 0, false or null.
#include <algorithm>

#include "core/export_util.h"
#include "weather/virtual_canvas.h"
#include "weather/wx_config.h"
#include "weather/wx_container.h"
#include "weather/wx_tile.h"

using namespace cloud;

namespace {

// All plain owned: the handle is the object.
CWxConfig* Config(HostObj config) noexcept { return static_cast<CWxConfig*>(config); }
// static_cast checks nothing about the object's type, so each handle must really point at the
// named class. A null handle stays null, and the exports test for it before dereferencing.
CWxContainer* Wx(HostObj container) noexcept { return static_cast<CWxContainer*>(container); }
CVirtualCanvas* Canvas(HostObj canvas) noexcept { return static_cast<CVirtualCanvas*>(canvas); }
WxTileData* Tile(HostObj tile) noexcept { return static_cast<WxTileData*>(tile); }

// Turns a C++ bool into the host's truth value, 1 or 0.
HostBool Truth(bool value) noexcept { return value ? 1 : 0; }

}  // namespace

HOST_EXPORT HostObj Host_new_CWxConfig(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CWxConfig()); });
}

HOST_EXPORT void Host_delete_CWxConfig(HostObj config) { delete Config(config); }

// Runs CheckArgs on the settings when there are any, and hands back the handle it received, null
// included.
HOST_EXPORT HostObj Host_CWxConfig_CheckArgs(HostObj config) {
  if (CWxConfig* c = Config(config)) CheckArgs(*c);
  return config;
}

// A field's pair of exports; the truth values cross as one byte and are
// stored as 0 or 1.
template <class T>
T Get(HostObj config, T CWxConfig::*field) noexcept {
  // A null handle yields a value-initialised T: 0 for the numeric fields, and false for a truth
  // field, which Truth then maps to 0.
  return Config(config) ? Config(config)->*field : T{};
}
template <class T, class V>
void Set(HostObj config, T CWxConfig::*field, V value) noexcept {
  // The value is converted to the field's own type. For a truth field it is already 0 or 1 by the
  // time it gets here.
  if (CWxConfig* c = Config(config)) c->*field = static_cast<T>(value);
}

// Expands to the two exports for one field. For example, WX_CONFIG_FIELD(Hour, int32_t) gives
// Host_CWxConfig_Hour_get and Host_CWxConfig_Hour_set, both going through Get and Set above.
#define WX_CONFIG_FIELD(name, type)                                                                        \
  HOST_EXPORT type Host_CWxConfig_##name##_get(HostObj config) { return Get(config, &CWxConfig::name); } \
  HOST_EXPORT void Host_CWxConfig_##name##_set(HostObj config, type value) { Set(config, &CWxConfig::name, value); }
// Any nonzero byte from the host is stored as 1, so a value of 2 or 255 reads back as 1 through
// the getter.
#define WX_CONFIG_TRUTH(name)                                                                                       \
  HOST_EXPORT HostBool Host_CWxConfig_##name##_get(HostObj config) { return Truth(Get(config, &CWxConfig::name)); } \
  HOST_EXPORT void Host_CWxConfig_##name##_set(HostObj config, HostBool value) {                                   \
    Set(config, &CWxConfig::name, value ? 1 : 0);                                                                   \
  }

// Both macros are undefined right after this list, so a new field must be added inside it.
WX_CONFIG_FIELD(Hour, int32_t)
WX_CONFIG_FIELD(PlanHour, int32_t)
WX_CONFIG_FIELD(PfdHour, int32_t)
WX_CONFIG_FIELD(Transparency, int32_t)
WX_CONFIG_FIELD(PilotFactor, double)
WX_CONFIG_FIELD(MinConvHgt, double)
WX_CONFIG_FIELD(Provider, int32_t)
WX_CONFIG_FIELD(WindType, int32_t)
WX_CONFIG_FIELD(HeightType, int32_t)
WX_CONFIG_FIELD(PfdType, int32_t)
WX_CONFIG_TRUTH(AnimateWind)
WX_CONFIG_TRUTH(DrawWind)
WX_CONFIG_TRUTH(DrawPfd)
WX_CONFIG_TRUTH(DrawHeight)
WX_CONFIG_TRUTH(DrawWaves)
WX_CONFIG_TRUTH(HeightInFeet)

#undef WX_CONFIG_FIELD
#undef WX_CONFIG_TRUTH

HOST_EXPORT int32_t Host_CWxContainer_GetDay(HostObj container, HostObj dConfig) {
  if (!Wx(container) || !Config(dConfig)) return 0;
  return Wx(container)->GetDay(*Config(dConfig));
}

// The container handle is unused, because the colour comes from a static scale. The colour is cast
// to int32_t, so a colour with its top bit set, such as 0xFF0000FF, crosses as a negative number;
// the paint exports cast it back to uint32_t with the same bits.
HOST_EXPORT int32_t Host_CWxContainer_GetPfdColor(HostObj, double dValue, HostObj dDetails) {
  return Config(dDetails) ? static_cast<int32_t>(CWxContainer::GetPfdColor(dValue, *Config(dDetails))) : 0;
}

HOST_EXPORT int32_t Host_CWxContainer_GetWaveColor(HostObj, double dValue, HostObj dDetails) {
  return Config(dDetails) ? static_cast<int32_t>(CWxContainer::GetWaveColor(dValue, *Config(dDetails))) : 0;
}

// Config may be null here and is passed on as a pointer. The bounds are written only when
// GetSchemeDetails succeeds, and either output pointer may be null.
HOST_EXPORT HostBool Host_CWxContainer_GetSchemeDetails(HostObj, HostObj dDetails, double* dMinVal, double* dMaxVal) {
  double lo = 0.0, hi = 0.0;
  if (!CWxContainer::GetSchemeDetails(Config(dDetails), lo, hi)) return 0;
  if (dMinVal) *dMinVal = lo;
  if (dMaxVal) *dMaxVal = hi;
  return 1;
}

HOST_EXPORT void Host_CWxContainer_FillVectorTile(HostObj container, int32_t X, int32_t Y, int32_t Z, HostObj dConfig,
                                                  HostObj* pWeather) {
  // When any of the three pointers is null, nothing is filled and *pWeather is left as it was.
  if (!Wx(container) || !Config(dConfig) || !pWeather) return;
  Shielded([&] {
    // tile starts as the caller's current record, which may be null, and is handed to
    // FillVectorTile as a variable.
    WxTileData* tile = Tile(*pWeather);
    // A record made before a failure still reaches the caller, who frees it.
    struct WriteBack {
      HostObj* to;
      WxTileData*& from;
      // Runs when the lambda ends, whether by return or by exception, and copies whatever tile
      // holds at that moment back into the caller's slot.
      ~WriteBack() { *to = from; }
    } back{pWeather, tile};
    Wx(container)->FillVectorTile(X, Y, Z, *Config(dConfig), tile);
  });
}

HOST_EXPORT void Host_CWxContainer_PaintVectorTile(HostObj container, HostObj vcnv, HostObj pWeather, HostObj dConfig,
                                                   int32_t clr, int32_t iLeft, int32_t iTop, int32_t iRight,
                                                   int32_t iBottom) {
  // All four objects are required; if any of them is null, nothing is drawn. The colour arrives as
  // int32_t and is reinterpreted as uint32_t with the same bits.
  if (!Wx(container) || !Canvas(vcnv) || !Tile(pWeather) || !Config(dConfig)) return;
  Shielded([&] {
    Wx(container)->PaintVectorTile(*Canvas(vcnv), *Tile(pWeather), *Config(dConfig), static_cast<uint32_t>(clr), iLeft,
                                   iTop, iRight, iBottom);
  });
}

HOST_EXPORT void Host_CWxContainer_PaintVectorTileFrame(HostObj container, HostObj vcnv, HostObj pWeather,
                                                        HostObj dConfig, int32_t iFrame, int32_t clr, double kx,
                                                        double nx, double ky, double ny) {
  // Uses the same checks as PaintVectorTile; iFrame and the four doubles are passed through
  // unchanged.
  if (!Wx(container) || !Canvas(vcnv) || !Tile(pWeather) || !Config(dConfig)) return;
  Shielded([&] {
    Wx(container)->PaintVectorTileFrame(*Canvas(vcnv), *Tile(pWeather), *Config(dConfig), iFrame,
                                        static_cast<uint32_t>(clr), kx, nx, ky, ny);
  });
}

HOST_EXPORT void Host_CWxContainer_FreeVectorTile(HostObj, HostObj* pWeather) {
  if (!pWeather) return;
  // The record is freed through the static FreeVectorTile, and the caller's slot is then cleared,
  // so a later call through it sees null.
  WxTileData* tile = Tile(*pWeather);
  CWxContainer::FreeVectorTile(tile);
  *pWeather = nullptr;
}

// The handle is ignored, because the count comes from a static method.
HOST_EXPORT int32_t Host_CWxContainer_GetFrameCount(HostObj) { return CWxContainer::GetFrameCount(); }

// A failed construction answers null. The three sizes reach the constructor unchanged.
HOST_EXPORT HostObj Host_new_CVirtualCanvas(int32_t vpType, int32_t iPointBufferSize, int32_t iOpBufferSize) {
  return Shielded<HostObj>(
      nullptr, [&] { return static_cast<HostObj>(new CVirtualCanvas(vpType, iPointBufferSize, iOpBufferSize)); });
}

HOST_EXPORT void Host_delete_CVirtualCanvas(HostObj canvas) { delete Canvas(canvas); }

// Both counts are written even for a null canvas, as 0, and the result is then null.
HOST_EXPORT const void* Host_CVirtualCanvas_GetOperations(HostObj canvas, int32_t* iSize, int32_t* iPntSize) {
  int32_t count = 0, pointSize = 0;
  const void* ops = Canvas(canvas) ? Canvas(canvas)->GetOperations(count, pointSize) : nullptr;
  if (iSize) *iSize = count;
  if (iPntSize) *iPntSize = pointSize;
  return ops;
}

// The byte count is widened from size_t to int64_t. A null canvas answers null with 0 bytes.
HOST_EXPORT const void* Host_CVirtualCanvas_GetPoints(HostObj canvas, int64_t* iBytes) {
  size_t bytes = 0;
  const void* points = Canvas(canvas) ? Canvas(canvas)->GetPoints(bytes) : nullptr;
  if (iBytes) *iBytes = static_cast<int64_t>(bytes);
  return points;
}

HOST_EXPORT void Host_CVirtualCanvas_Flush(HostObj canvas) {
  if (CVirtualCanvas* c = Canvas(canvas)) c->Flush();
}
