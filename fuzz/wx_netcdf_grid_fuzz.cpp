// SkySight netCDF grids (classic and netCDF-4): the reader for a float, a
// short, a byte and the scaled PFD variable, then sampling.
#include "core/streams.h"
#include "weather/wx_grid.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20) || size == 0) return -1;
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
