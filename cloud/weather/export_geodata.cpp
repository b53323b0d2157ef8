// Exports of the geodata: the .qzb-to-OpenAir conversion and the magnetic
// declination. No exception leaves them (airspace arrays raise one when
// copied or compared).
#include "core/export_util.h"
#include "core/streams.h"
#include "weather/airspace_container.h"
#include "weather/mag_var.h"

using namespace cloud;

namespace {

CStreamBase* Stream(HostObj stream) noexcept { return stream ? FromHandle<CStreamBase>(stream) : nullptr; }

// The one-byte object of the declination exports.
struct CMagVarHandle {
  char placeholder = 0;
};

}  // namespace

HOST_EXPORT HostBool Host_CCompRPost_ConvertQzbToOpenAir(HostObj, HostObj qzbStream, HostObj outStream) {
  return Shielded<HostBool>(0, [&]() -> HostBool {
    CHeldRef<CAirspaceContainer> container(new CAirspaceContainer());
    int32_t error = 0;
    if (!container->ReadQzb(Stream(qzbStream), &error)) return 0;
    if (!outStream) return 0;
    return container->WriteOpenAir(Stream(outStream)) ? 1 : 0;
  });
}

HOST_EXPORT HostObj Host_new_CMagVar(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CMagVarHandle()); });
}

HOST_EXPORT void Host_delete_CMagVar(HostObj magVar) { delete static_cast<CMagVarHandle*>(magVar); }

HOST_EXPORT double Host_CMagVar_Declination(HostObj, double lat, double lon, double height, double date) {
  return Shielded<double>(-16384.0, [&] { return CMagVar::Declination(lat, lon, height, date); });
}

HOST_EXPORT void Host_CMagVar_Clear(HostObj) {
  Shielded([] { CMagVar::Clear(); });
}
