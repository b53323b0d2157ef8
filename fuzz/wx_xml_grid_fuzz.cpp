// TopMeteo grid documents: the XML reader, then sampling the grid it made.
#include "core/streams.h"
#include "weather/wx_grid.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  auto* stream = new CStreamMemory();
  stream->Write(data, static_cast<int32_t>(size), nullptr);
  // The stream is rewound after writing so that LoadFromXml starts at the first byte, not at the
  // write position.
  stream->Seek(0, 0, nullptr);
  CWxGRID grid(0, 2, 0);
  if (grid.LoadFromXml(stream)) {
    const CWxGridGeometry& g = grid.geometry;
    bool found = false;
    // The fractions sample each axis from the west or south edge to just inside the opposite one;
    // with west 5 and east 15, f = 0.5 gives lon 10.
    for (double f : {0.0, 0.25, 0.5, 0.999}) {
      const double lon = g.west + f * (g.east - g.west);
      const double lat = g.south + f * (g.north - g.south);
      grid.Interpolate(true, found, lon, lat, 1e9);
      grid.GetNearest(lon, lat);
    }
  }
  stream->Release();
  return 0;
}
