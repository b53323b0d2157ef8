// The JSON waypoint and task file, read and written again.
#include "fuzz_support.h"
#include "planning/qzp_json.h"
#include "planning/route.h"
#include "planning/wp_container.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  TWpContainer wps;
  TRteContainer rtes(&wps);
  if (TQzpJSON::LoadFromData(wps, fuzz::Bytes(data, size))) (void)TQzpJSON::SaveToData(wps);
  return 0;
}
