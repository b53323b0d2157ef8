// The byte format of vector-map files (container files *.cit, cache files
// *.ccc): a 241-byte header, the cell index records, then layer data blocks
// that the records point into. All numbers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

inline constexpr int kVm2HeaderSize = 241;
inline constexpr int kVm2LayerCount = 16;
inline constexpr int kVm2AltLayer = 8;
inline constexpr int kVm2NamesLayer = 7;
inline constexpr int kVm2TownLayer = 6;  // its loader also reads the names block
inline constexpr double kVm2NoValue = -16384.0;
// Index records longer than this are not ours; the file is refused.
inline constexpr int kVm2MaxIndexSize = 4096;
// Altitude grids larger than this (samples) are not ours; the layer stays empty.
inline constexpr int32_t kVm2MaxAltSamples = 1 << 24;

// One point record of a layer (5 bytes in files).
#pragma pack(push, 1)
struct TIsoData {
  uint8_t Flags = 0;
  uint16_t X = 0;
  uint16_t Y = 0;
};
#pragma pack(pop)
static_assert(sizeof(TIsoData) == 5);

// Signed x and y gradients of one altitude sample.
struct TGrad {
  int8_t X = 0;
  int8_t Y = 0;
};

struct TLayerEntry {
  int32_t Offset = -1;  // bytes from the start of the file once made absolute
  int32_t Count = 0;    // records, or bytes for the names block and the altitude grid
};

// The header fields the readers use.
struct TVM2Header {
  std::array<uint8_t, kVm2HeaderSize> Raw{};
  int32_t CellCount = 0;    // 132
  int32_t MaxPts = 0;       // 136
  int32_t RunsSize = 0;     // 140
  int32_t PointSize = 5;    // 164
  int32_t IndexSize = 0;    // 168
  std::array<int32_t, 5> Base{};  // 172..188: layers 0, 1, 2, the others, 8
  double Step = 0;          // 192, rad per point unit
  double CellWidth = 0;     // 200, rad
  double CellHeight = 0;    // 208, rad
  bool AltCompressed = false;  // 216
  double AltDx = 0;         // 217, rad
  double AltDy = 0;         // 225, rad
  int32_t AltWidth = 0;     // 233, samples per row
  int32_t AltSize = 0;      // 237, samples in all

  // The magic is 1C "CIT" or "NCIT".
  bool MagicValid() const noexcept;
  // Fills the fields from Raw.
  void Parse() noexcept;
};

// The base offset of a layer's group.
int32_t LayerBase(const TVM2Header& header, int layer) noexcept;
