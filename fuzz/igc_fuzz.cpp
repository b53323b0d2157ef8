// IGC text as a user's .igc file reaches it: split into lines, parsed and
// recalculated with every flag a load uses.
#include "core/app_error.h"
#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(QStringLiteral("fuzz.igc"));
  flight.Lines().SetIgcText(fuzz::Bytes(data, size));
  try {
    flight.ParseIgc(ffNetto | ffAltCorrection | ffBoundsWind | ffSun | ffTerrain | ffMaxGain | ffTask | ffValidate);
  } catch (const EAppError&) {
  }
  return 0;
}
