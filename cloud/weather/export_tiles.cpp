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
CWxContainer* Wx(HostObj container) noexcept { return static_cast<CWxContainer*>(container); }
CVirtualCanvas* Canvas(HostObj canvas) noexcept { return static_cast<CVirtualCanvas*>(canvas); }
WxTileData* Tile(HostObj tile) noexcept { return static_cast<WxTileData*>(tile); }

HostBool Truth(bool value) noexcept { return value ? 1 : 0; }

}  // namespace

HOST_EXPORT HostObj Host_new_CWxConfig(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CWxConfig()); });
}

HOST_EXPORT void Host_delete_CWxConfig(HostObj config) { delete Config(config); }

HOST_EXPORT HostObj Host_CWxConfig_CheckArgs(HostObj config) {
  if (CWxConfig* c = Config(config)) CheckArgs(*c);
  return config;
}

HOST_EXPORT int32_t Host_CWxConfig_Hour_get(HostObj config) { return Config(config) ? Config(config)->Hour : 0; }
HOST_EXPORT void Host_CWxConfig_Hour_set(HostObj config, int32_t value) {
  if (CWxConfig* c = Config(config)) c->Hour = value;
}
HOST_EXPORT int32_t Host_CWxConfig_PlanHour_get(HostObj config) {
  return Config(config) ? Config(config)->PlanHour : 0;
}
HOST_EXPORT void Host_CWxConfig_PlanHour_set(HostObj config, int32_t value) {
  if (CWxConfig* c = Config(config)) c->PlanHour = value;
}
HOST_EXPORT int32_t Host_CWxConfig_PfdHour_get(HostObj config) { return Config(config) ? Config(config)->PfdHour : 0; }
HOST_EXPORT void Host_CWxConfig_PfdHour_set(HostObj config, int32_t value) {
  if (CWxConfig* c = Config(config)) c->PfdHour = value;
}
HOST_EXPORT int32_t Host_CWxConfig_Transparency_get(HostObj config) {
  return Config(config) ? Config(config)->Transparency : 0;
}
HOST_EXPORT void Host_CWxConfig_Transparency_set(HostObj config, int32_t value) {
  if (CWxConfig* c = Config(config)) c->Transparency = value;
}
HOST_EXPORT double Host_CWxConfig_PilotFactor_get(HostObj config) {
  return Config(config) ? Config(config)->PilotFactor : 0;
}
HOST_EXPORT void Host_CWxConfig_PilotFactor_set(HostObj config, double value) {
  if (CWxConfig* c = Config(config)) c->PilotFactor = value;
}
HOST_EXPORT double Host_CWxConfig_MinConvHgt_get(HostObj config) {
  return Config(config) ? Config(config)->MinConvHgt : 0;
}
HOST_EXPORT void Host_CWxConfig_MinConvHgt_set(HostObj config, double value) {
  if (CWxConfig* c = Config(config)) c->MinConvHgt = value;
}
HOST_EXPORT int32_t Host_CWxConfig_Provider_get(HostObj config) {
  return Config(config) ? Config(config)->Provider : 0;
}
HOST_EXPORT void Host_CWxConfig_Provider_set(HostObj config, int32_t value) {
  if (CWxConfig* c = Config(config)) c->Provider = value;
}
HOST_EXPORT int32_t Host_CWxConfig_WindType_get(HostObj config) {
  return Config(config) ? Config(config)->WindType : 0;
}
HOST_EXPORT void Host_CWxConfig_WindType_set(HostObj config, int32_t value) {
  if (CWxConfig* c = Config(config)) c->WindType = value;
}
HOST_EXPORT int32_t Host_CWxConfig_HeightType_get(HostObj config) {
  return Config(config) ? Config(config)->HeightType : 0;
}
HOST_EXPORT void Host_CWxConfig_HeightType_set(HostObj config, int32_t value) {
  if (CWxConfig* c = Config(config)) c->HeightType = value;
}
HOST_EXPORT int32_t Host_CWxConfig_PfdType_get(HostObj config) { return Config(config) ? Config(config)->PfdType : 0; }
HOST_EXPORT void Host_CWxConfig_PfdType_set(HostObj config, int32_t value) {
  if (CWxConfig* c = Config(config)) c->PfdType = value;
}
HOST_EXPORT HostBool Host_CWxConfig_AnimateWind_get(HostObj config) {
  return Config(config) ? Truth(Config(config)->AnimateWind != 0) : 0;
}
HOST_EXPORT void Host_CWxConfig_AnimateWind_set(HostObj config, HostBool value) {
  if (CWxConfig* c = Config(config)) c->AnimateWind = value ? 1 : 0;
}
HOST_EXPORT HostBool Host_CWxConfig_DrawWind_get(HostObj config) {
  return Config(config) ? Truth(Config(config)->DrawWind != 0) : 0;
}
HOST_EXPORT void Host_CWxConfig_DrawWind_set(HostObj config, HostBool value) {
  if (CWxConfig* c = Config(config)) c->DrawWind = value ? 1 : 0;
}
HOST_EXPORT HostBool Host_CWxConfig_DrawPfd_get(HostObj config) {
  return Config(config) ? Truth(Config(config)->DrawPfd != 0) : 0;
}
HOST_EXPORT void Host_CWxConfig_DrawPfd_set(HostObj config, HostBool value) {
  if (CWxConfig* c = Config(config)) c->DrawPfd = value ? 1 : 0;
}
HOST_EXPORT HostBool Host_CWxConfig_DrawHeight_get(HostObj config) {
  return Config(config) ? Truth(Config(config)->DrawHeight != 0) : 0;
}
HOST_EXPORT void Host_CWxConfig_DrawHeight_set(HostObj config, HostBool value) {
  if (CWxConfig* c = Config(config)) c->DrawHeight = value ? 1 : 0;
}
HOST_EXPORT HostBool Host_CWxConfig_DrawWaves_get(HostObj config) {
  return Config(config) ? Truth(Config(config)->DrawWaves != 0) : 0;
}
HOST_EXPORT void Host_CWxConfig_DrawWaves_set(HostObj config, HostBool value) {
  if (CWxConfig* c = Config(config)) c->DrawWaves = value ? 1 : 0;
}
HOST_EXPORT HostBool Host_CWxConfig_HeightInFeet_get(HostObj config) {
  return Config(config) ? Truth(Config(config)->HeightInFeet != 0) : 0;
}
HOST_EXPORT void Host_CWxConfig_HeightInFeet_set(HostObj config, HostBool value) {
  if (CWxConfig* c = Config(config)) c->HeightInFeet = value ? 1 : 0;
}

HOST_EXPORT int32_t Host_CWxContainer_GetDay(HostObj container, HostObj dConfig) {
  if (!Wx(container) || !Config(dConfig)) return 0;
  return Wx(container)->GetDay(*Config(dConfig));
}

HOST_EXPORT int32_t Host_CWxContainer_GetPfdColor(HostObj, double dValue, HostObj dDetails) {
  return Config(dDetails) ? static_cast<int32_t>(CWxContainer::GetPfdColor(dValue, *Config(dDetails))) : 0;
}

HOST_EXPORT int32_t Host_CWxContainer_GetWaveColor(HostObj, double dValue, HostObj dDetails) {
  return Config(dDetails) ? static_cast<int32_t>(CWxContainer::GetWaveColor(dValue, *Config(dDetails))) : 0;
}

HOST_EXPORT HostBool Host_CWxContainer_GetSchemeDetails(HostObj, HostObj dDetails, double* dMinVal, double* dMaxVal) {
  double lo = 0.0, hi = 0.0;
  if (!CWxContainer::GetSchemeDetails(Config(dDetails), lo, hi)) return 0;
  if (dMinVal) *dMinVal = lo;
  if (dMaxVal) *dMaxVal = hi;
  return 1;
}

HOST_EXPORT void Host_CWxContainer_FillVectorTile(HostObj container, int32_t X, int32_t Y, int32_t Z, HostObj dConfig,
                                                  HostObj* pWeather) {
  if (!Wx(container) || !Config(dConfig) || !pWeather) return;
  Shielded([&] {
    WxTileData* tile = Tile(*pWeather);
    Wx(container)->FillVectorTile(X, Y, Z, *Config(dConfig), tile);
    *pWeather = tile;
  });
}

HOST_EXPORT void Host_CWxContainer_PaintVectorTile(HostObj container, HostObj vcnv, HostObj pWeather, HostObj dConfig,
                                                   int32_t clr, int32_t iLeft, int32_t iTop, int32_t iRight,
                                                   int32_t iBottom) {
  if (!Wx(container) || !Canvas(vcnv) || !Tile(pWeather) || !Config(dConfig)) return;
  Shielded([&] {
    Wx(container)->PaintVectorTile(*Canvas(vcnv), *Tile(pWeather), *Config(dConfig), static_cast<uint32_t>(clr), iLeft,
                                   iTop, iRight, iBottom);
  });
}

HOST_EXPORT void Host_CWxContainer_PaintVectorTileFrame(HostObj container, HostObj vcnv, HostObj pWeather,
                                                        HostObj dConfig, int32_t iFrame, int32_t clr, double kx,
                                                        double nx, double ky, double ny) {
  if (!Wx(container) || !Canvas(vcnv) || !Tile(pWeather) || !Config(dConfig)) return;
  Shielded([&] {
    Wx(container)->PaintVectorTileFrame(*Canvas(vcnv), *Tile(pWeather), *Config(dConfig), iFrame,
                                        static_cast<uint32_t>(clr), kx, nx, ky, ny);
  });
}

HOST_EXPORT void Host_CWxContainer_FreeVectorTile(HostObj, HostObj* pWeather) {
  if (!pWeather) return;
  WxTileData* tile = Tile(*pWeather);
  CWxContainer::FreeVectorTile(tile);
  *pWeather = nullptr;
}

HOST_EXPORT int32_t Host_CWxContainer_GetFrameCount(HostObj) { return CWxContainer::GetFrameCount(); }

HOST_EXPORT HostObj Host_new_CVirtualCanvas(int32_t vpType, int32_t iPointBufferSize, int32_t iOpBufferSize) {
  return Shielded<HostObj>(
      nullptr, [&] { return static_cast<HostObj>(new CVirtualCanvas(vpType, iPointBufferSize, iOpBufferSize)); });
}

HOST_EXPORT void Host_delete_CVirtualCanvas(HostObj canvas) { delete Canvas(canvas); }

HOST_EXPORT const void* Host_CVirtualCanvas_GetOperations(HostObj canvas, int32_t* iSize, int32_t* iPntSize) {
  int32_t count = 0, pointSize = 0;
  const void* ops = Canvas(canvas) ? Canvas(canvas)->GetOperations(count, pointSize) : nullptr;
  if (iSize) *iSize = count;
  if (iPntSize) *iPntSize = pointSize;
  return ops;
}

HOST_EXPORT const void* Host_CVirtualCanvas_GetPoints(HostObj canvas, int64_t* iBytes) {
  size_t bytes = 0;
  const void* points = Canvas(canvas) ? Canvas(canvas)->GetPoints(bytes) : nullptr;
  if (iBytes) *iBytes = static_cast<int64_t>(bytes);
  return points;
}

HOST_EXPORT void Host_CVirtualCanvas_Flush(HostObj canvas) {
  if (CVirtualCanvas* c = Canvas(canvas)) c->Flush();
}
