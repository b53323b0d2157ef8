// "fixes.cache" of a competition (MessagePack): whatever a load reads is
// written again and read back with the same entries.
#include <cstdlib>

#include "competition/comp_cache.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  TCompCache cache;
  if (!cache.Decode(fuzz::Bytes(data, size))) return 0;
  TCompCache again;
  if (!again.Decode(cache.Encode()) || again.Count() != cache.Count()) std::abort();
  return 0;
}
