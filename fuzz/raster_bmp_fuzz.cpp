// BMP tiles of raster maps, through our own decoder.
#include "fuzz_support.h"
#include "mapdata/raster_formats.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  DecodeBmp(fuzz::Bytes(data, size));
  return 0;
}
