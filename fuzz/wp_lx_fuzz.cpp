// The binary waypoint files of the LX family: DA4 and the three ATT sizes.
// The first byte chooses the variant; short inputs are padded so that the
// records themselves, not only the size check, are reached.
#include "core/app_error.h"
#include "fuzz_support.h"
#include "planning/route.h"
#include "planning/wp_container.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  static const int codes[] = {2, 3, 4, 5};
  static const int sizes[] = {25500, 12000, 12300, 12400};
  const int v = data[0] % 4;
  QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  if (data[0] & 0x80) bytes = bytes.leftJustified(sizes[v], '\0');
  TWpContainer wps;
  TRteContainer rtes(&wps);
  TDuplicateMode mode = dmAddAll;
  try {
    wps.LoadLxData(bytes, codes[v], mode);
  } catch (const EAppError&) {
  }
  return 0;
}
