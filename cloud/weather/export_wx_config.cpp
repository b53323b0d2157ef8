// Exports of the weather display settings record (plain owned: the handle is
// the record). A null record reads as zero and ignores writes.
#include "core/export_util.h"
#include "weather/wx_config.h"

using namespace cloud;

namespace {

CWxConfig* Config(HostObj config) noexcept { return static_cast<CWxConfig*>(config); }

}  // namespace

HOST_EXPORT HostObj Host_new_CWxConfig(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CWxConfig()); });
}

HOST_EXPORT void Host_delete_CWxConfig(HostObj config) { delete Config(config); }

HOST_EXPORT void Host_CWxConfig_CheckArgs(HostObj config) {
  if (CWxConfig* c = Config(config)) c->CheckArgs();
}

#define WX_CONFIG_VALUE(Name, Type)                                                  \
  HOST_EXPORT Type Host_CWxConfig_##Name##_get(HostObj config) {                    \
    const CWxConfig* c = Config(config);                                             \
    return c ? c->Name : Type{};                                                     \
  }                                                                                  \
  HOST_EXPORT void Host_CWxConfig_##Name##_set(HostObj config, Type value) {        \
    if (CWxConfig* c = Config(config)) c->Name = value;                              \
  }

// Stored as 16-bit 0 or 1; any non-zero value reads as true.
#define WX_CONFIG_TRUTH(Name)                                                        \
  HOST_EXPORT HostBool Host_CWxConfig_##Name##_get(HostObj config) {                \
    const CWxConfig* c = Config(config);                                             \
    return c && c->Name != 0 ? 1 : 0;                                                \
  }                                                                                  \
  HOST_EXPORT void Host_CWxConfig_##Name##_set(HostObj config, HostBool value) {    \
    if (CWxConfig* c = Config(config)) c->Name = value != 0 ? 1 : 0;                 \
  }

WX_CONFIG_VALUE(Hour, int32_t)
WX_CONFIG_VALUE(PlanHour, int32_t)
WX_CONFIG_VALUE(PfdHour, int32_t)
WX_CONFIG_VALUE(Transparency, int32_t)
WX_CONFIG_VALUE(PilotFactor, double)
WX_CONFIG_VALUE(MinConvHgt, double)
WX_CONFIG_VALUE(Provider, int32_t)
WX_CONFIG_VALUE(WindType, int32_t)
WX_CONFIG_VALUE(HeightType, int32_t)
WX_CONFIG_VALUE(PfdType, int32_t)
WX_CONFIG_TRUTH(AnimateWind)
WX_CONFIG_TRUTH(DrawWind)
WX_CONFIG_TRUTH(DrawPfd)
WX_CONFIG_TRUTH(DrawHeight)
WX_CONFIG_TRUTH(DrawWaves)
WX_CONFIG_TRUTH(HeightInFeet)
