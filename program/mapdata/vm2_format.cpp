#include "mapdata/vm2_format.h"

#include "core/binary_record.h"

bool TVM2Header::MagicValid() const noexcept {
  return (Raw[0] == 0x1C || Raw[0] == 'N') && Raw[1] == 'C' && Raw[2] == 'I' && Raw[3] == 'T';
}

void TVM2Header::Parse() noexcept {
  const TRecordReader r(Raw.data(), static_cast<qsizetype>(Raw.size()));
  CellCount = r.Get<int32_t>(132);
  MaxPts = r.Get<int32_t>(136);
  RunsSize = r.Get<int32_t>(140);
  PointSize = r.Get<int32_t>(164);
  IndexSize = r.Get<int32_t>(168);
  for (int i = 0; i < 5; ++i) Base[static_cast<size_t>(i)] = r.Get<int32_t>(172 + 4 * i);
  Step = r.Get<double>(192);
  CellWidth = r.Get<double>(200);
  CellHeight = r.Get<double>(208);
  AltCompressed = r.U8(216) == 1;
  AltDx = r.Get<double>(217);
  AltDy = r.Get<double>(225);
  AltWidth = r.Get<int32_t>(233);
  AltSize = r.Get<int32_t>(237);
}

int32_t LayerBase(const TVM2Header& header, int layer) noexcept {
  switch (layer) {
    case 0: return header.Base[0];
    case 1: return header.Base[1];
    case 2: return header.Base[2];
    case kVm2AltLayer: return header.Base[4];
    default: return header.Base[3];
  }
}
