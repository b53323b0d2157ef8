// A flight log read for the pilot editor: records thinned and parsed for the
// pilot, glider and recorder fields.
#include <cstdlib>

#include "competition/pilot_from_log.h"
#include "flights/igc_string_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  TIgcStringList lines;
  lines.SetIgcText(fuzz::Bytes(data, size));
  const TFlightLogPilot pilot = PilotFromFlightLogLines(lines);
  if (pilot.LastName.size() > 255 + 1 && pilot.GivenName.isEmpty()) std::abort();
  // The one-text form splits into the same thinned lines.
  PilotFromFlightLogLines(QStringList{QString::fromLatin1(fuzz::Bytes(data, size))});
  return 0;
}
