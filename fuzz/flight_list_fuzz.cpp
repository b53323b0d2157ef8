// A recorder's flight list as its driver returns it: any bytes are read as
// Windows-1252 lines of comma-separated fields under a header line.
#include "core/ansi_text.h"
#include "devices/device_interface.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const TFlightList flights =
      ParseFlightList(DecodeWindows1252(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size))));
  // Every line after the header is one flight.
  if (flights.size() > size) __builtin_trap();
  return 0;
}
