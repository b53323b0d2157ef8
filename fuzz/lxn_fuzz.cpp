// The binary LXN log (.fil, .lxn) to IGC lines.
#include "core/app_error.h"
#include "flights/conv_lxn.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  QStringList lines;
  try {
    ConvertLxnData(QByteArrayView(data, static_cast<qsizetype>(size)), lines);
  } catch (const EAppError&) {
  }
  return 0;
}
