// The polar file: every line into a polar, then the list written back as
// lines and sorted by each column.
#include "core/app_error.h"
#include "flights/polar.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  TPolarList list;
  try {
    list.LoadFromBytes(fuzz::Bytes(data, size));
  } catch (const EAppError&) {
  }
  for (int i = 0; i < list.Count(); ++i) (void)list.GetPolar(i)->ToText();
  for (int mode = 1; mode <= 4; ++mode) list.SetSort(mode, mode % 2 ? 1 : -1);
  TPolar found;
  (void)list.FindByName(QStringLiteral("LS 8"), found);
  return 0;
}
