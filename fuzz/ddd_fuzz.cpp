// The 3D view's ".ddd" text models: parsed, then built into a mesh whose
// indices must all name existing vertices.
#include <cstdlib>

#include "flightviews/ddd_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  try {
    const TDDDMesh mesh = LoadDDDMesh(fuzz::Bytes(data, size));
    for (const TDDDGroup& group : mesh.Groups) {
      if (group.Indices.size() % 3 != 0) std::abort();
      for (uint32_t index : group.Indices)
        if (index >= mesh.Vertices.size()) std::abort();
    }
  } catch (const EDDDError&) {
  }
  return 0;
}
