// The .igcx flight container (photo archive + flight archive) through the
// loader's bytes-in twin, then the IGC it held.
#include "core/app_error.h"
#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "flights/flight_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(QStringLiteral("fuzz.igcx"));
  try {
    LoadFlightFromIgcxData(flight.Lines(), fuzz::Bytes(data, size), QStringLiteral("fuzz.igcx"));
    flight.ParseIgc(ffNoRecalc);
  } catch (const EAppError&) {
  }
  return 0;
}
