// One cell of the vector map (one degree of longitude by half a degree of
// latitude): where its layers lie in the map files, and the layers it has
// loaded. Layers load lazily under the container's exclusive lock and are
// immutable snapshots once published: a reader keeps the array it took even
// when a reload swaps in another, so no painter walks freed records.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "mapdata/vm2_format.h"

class TRecordReader;

class TVM2Container;

using TIsoArray = std::vector<TIsoData>;
using TAltArray = std::vector<int16_t>;
using TGradArray = std::vector<TGrad>;

// Layer states.
inline constexpr uint8_t kLayerLoaded = 0;
inline constexpr uint8_t kLayerEmpty = 1;  // loaded but empty, or failed
inline constexpr uint8_t kLayerNotLoaded = 3;
// Index of the gradients' state in LayerState.
inline constexpr int kGradState = kVm2LayerCount;

class TVM2Item {
 public:
  explicit TVM2Item(TVM2Container* owner) noexcept;
  TVM2Item(const TVM2Item&) = delete;
  TVM2Item& operator=(const TVM2Item&) = delete;

  // Point step, altitude-grid geometry and compression of the file the cell was read from.
  void TakeHeader(const TVM2Header& header) noexcept;
  // Origin, entries and versions from an index record; the entries stay
  // relative. q entries (at most 16) and v versions.
  void ReadIndexRecord(const TRecordReader& record, int entries, int versions) noexcept;
  // Entry offsets made absolute with the header's base offsets (negative
  // offsets stay "no data").
  void MakeOffsetsAbsolute(const TVM2Header& header) noexcept;

  // Loads the layer when it is not loaded yet (layer 1 also loads 0, layer
  // 2 loads 0 and 1). Takes the container's exclusive lock; any thread.
  void EnsureLayer(int layer);
  // The layer's records as loaded now (empty when not loaded or failed).
  std::shared_ptr<const TIsoArray> Layer(int layer) const;
  std::shared_ptr<const TAltArray> Alt() const;

  // Bilinear altitude-grid elevation (m) at a position (rad); -16384 without
  // grid. Positions on the last row or column use the edge sample.
  double GetElevation(double lonRad, double latRad);
  // The slope shade toward the light azimuth; 0 without gradients.
  int8_t GetSlopeShade(double sinAz, double cosAz, double lonRad, double latRad);
  // Writes a position into a record of a layer-0 array.
  void SetIsoPoint(TIsoArray& layer0, size_t index, double lonRad, double latRad) const noexcept;
  // The longest run of points between terminators in layers 3 and 4, or current when larger.
  int32_t CountLongestRun(int32_t current);

  bool Selected = false;
  std::array<std::atomic<bool>, kVm2LayerCount> Downloading{};
  std::array<std::atomic<uint8_t>, kVm2LayerCount + 1> LayerState{};
  int32_t ContainerIndex = -1;
  int32_t CacheIndex = -1;
  int32_t IndexPos = 0;
  double OriginLon = 0;  // rad
  double OriginLat = 0;  // rad
  std::array<TLayerEntry, kVm2LayerCount> Entries{};
  std::array<int16_t, kVm2LayerCount> Versions{};
  int32_t PointSize = 5;
  double Step = 0;   // rad per point unit
  double AltDx = 0;  // rad
  double AltDy = 0;  // rad
  int32_t AltWidth = 0;
  int32_t AltSize = 0;
  bool AltCompressed = false;
  // Serialises building the gradients; taken before the container's lock.
  std::mutex GradLock;

 private:
  // Under the container's exclusive lock.
  void LoadLayerLocked(int layer);
  void LoadPointLayer(int layer);
  // Adds the names block's towns to the container's labels.
  void LoadTownNames();
  void LoadAltLayer();
  void ApplyCorrections(TIsoArray& layer0) const;
  void BuildGradients();  // under GradLock
  // Grid position of a point: column and row clamped into the grid and the fractions.
  bool GridPos(double lonRad, double latRad, int& i, int& j, int& i1, int& j1, double& tx, double& ty) const;

  TVM2Container* FOwner;
  std::array<std::shared_ptr<const TIsoArray>, kVm2LayerCount> FLayers{};
  std::shared_ptr<const TAltArray> FAlt;
  std::shared_ptr<const TGradArray> FGrad;  // under GradLock
};
