// Replies of the pilot ranking-list service: {"status":200,"data":[...]}.
#include <cstdlib>

#include "competition/rank_list_search.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  std::vector<TRankListPilot> found;
  const bool ok = ParseRankListReply(fuzz::Bytes(data, size), true, found);
  if (!ok && !found.empty()) std::abort();
  return 0;
}
