// GPX: waypoints and routes into a container, a track into IGC lines, and
// the list of the track's flights. The first byte chooses the reading.
#include "core/app_error.h"
#include "fuzz_support.h"
#include "planning/gpx_stream.h"
#include "planning/route.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  TWpContainer wps;
  TRteContainer rtes(&wps);
  TDuplicateMode mode = dmAddAll;
  try {
    switch (data[0] % 3) {
      case 0: TGPXStream::LoadData(bytes, mode, nullptr, -1, &wps); break;
      case 1: {
        QStringList lines;
        TGPXStream::LoadData(bytes, mode, &lines, data[0] / 3 % 4 - 1, nullptr);
        break;
      }
      default: (void)ListGpxFlightsData(bytes); break;
    }
  } catch (const EAppError&) {
  }
  return 0;
}
