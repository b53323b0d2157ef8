#include "mapdata/vm2_format.h"

bool TVM2Header::MagicValid() const noexcept {
  return (Raw[0] == 0x1C || Raw[0] == 'N') && Raw[1] == 'C' && Raw[2] == 'I' && Raw[3] == 'T';
}

void TVM2Header::Parse() noexcept {
  const uint8_t* p = Raw.data();
  CellCount = ReadLE<int32_t>(p + 132);
  MaxPts = ReadLE<int32_t>(p + 136);
  RunsSize = ReadLE<int32_t>(p + 140);
  PointSize = ReadLE<int32_t>(p + 164);
  IndexSize = ReadLE<int32_t>(p + 168);
  for (int i = 0; i < 5; ++i) Base[static_cast<size_t>(i)] = ReadLE<int32_t>(p + 172 + 4 * i);
  Step = ReadLE<double>(p + 192);
  CellWidth = ReadLE<double>(p + 200);
  CellHeight = ReadLE<double>(p + 208);
  AltCompressed = p[216] == 1;
  AltDx = ReadLE<double>(p + 217);
  AltDy = ReadLE<double>(p + 225);
  AltWidth = ReadLE<int32_t>(p + 233);
  AltSize = ReadLE<int32_t>(p + 237);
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
