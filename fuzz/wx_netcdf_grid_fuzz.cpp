// SkySight netCDF grids: the reader for a float, a short, a byte and the
// scaled PFD variable, then sampling.
//
// Only classic netCDF content is fuzzed. netCDF-4 content is parsed by the
// system's HDF5 library, which reads past its buffers on damaged files (an
// attribute heap with a bogus length, found at once by this target); that
// parser is not ours to harden, so inputs carrying the HDF5 signature where
// HDF5 looks for it (offset 0, 512, 1024, ...) are left out.
#include <cstring>

#include "core/streams.h"
#include "weather/wx_grid.h"

using namespace cloud;

namespace {

bool HasHdf5Signature(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  for (size_t at = 0; at + sizeof kSignature <= size; at = at ? at * 2 : 512)
    if (std::memcmp(data + at, kSignature, sizeof kSignature) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20) || size == 0 || HasHdf5Signature(data, size)) return -1;
  auto* stream = new CStreamMemory();
  stream->Write(data, static_cast<int32_t>(size), nullptr);
  for (int32_t field : {4, 12, 23, 14}) {  // "U", "hwcrit", "W", "potfd"
    CWxGRID grid(1, field, 0);
    if (!grid.LoadFromNetCdf(stream)) continue;
    bool found = false;
    const CWxGridGeometry& g = grid.geometry;
    grid.Interpolate(false, found, (g.west + g.east) / 2, (g.north + g.south) / 2, 1e9);
    grid.GetNearest(g.west, g.north);
  }
  stream->Release();
  return 0;
}
