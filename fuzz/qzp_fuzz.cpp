// The waypoint-and-task text file (.qzp) as LoadQzp reads it, and its zipped
// form (.qzpx) with pictures. The first byte chooses the form.
#include <QBuffer>

#include "core/app_error.h"
#include "fuzz_support.h"
#include "planning/wp_container.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  TWpContainer wps;
  TDuplicateMode mode = dmAddAll;
  try {
    if (data[0] & 1) {
      wps.LoadQzpxData(bytes, mode);
    } else {
      QBuffer in(&bytes);
      in.open(QIODevice::ReadOnly);
      wps.LoadFromStream(in, mode);
    }
  } catch (const EAppError&) {
  }
  return 0;
}
