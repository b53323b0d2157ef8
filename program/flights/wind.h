// The store of wind estimates shared by all flights: estimates taken along
// each flight's track (logged wind, ground-speed extremes of circles, drift
// of circle centres, airspeed vector), merged when close, looked up by the
// nearest one in space and time, and kept in the file "Volantis.qzw".
// A flight contributes once: the digest of its B records is remembered.
#pragma once

#include <QPointF>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/fix.h"
#include "flights/flight_hooks.h"

class QIODevice;
class QPainter;
class TFlight;

// One estimate. The vector (Wx, Wy) points to where the wind comes from.
struct TWindItem {
  double Time = -16384;  // days since 1899-12-30
  float Lon = -16384;    // rad
  float Lat = -16384;    // rad
  int32_t Alt = -16384;  // m (16 bits in the file)
  double Wx = -16384;    // m/s, east component
  double Wy = -16384;    // m/s, north component
  uint8_t Kind = 0;      // 1 logged, 3 circling speed extremes, 4 drift of circle centres, 5 airspeed vector
  uint8_t Reserved = 0;  // kept and stored unchanged

  // Distance to a query in the store's units (10 m, 0.2 m of height, 1 s);
  // a query value of -16384 leaves its term out.
  double DistanceTo(double altM, double dateTime, double latRad, double lonRad) const noexcept;
};

using THash = std::array<uint8_t, 16>;

class THashList {
 public:
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // A copy; all zeros outside the list.
  THash GetItem(int index) const noexcept;
  int Add(const THash& hash);
  // -1 when absent.
  int IndexOf(const THash& hash) const noexcept;
  void Delete(int index);
  void Clear() noexcept { FItems.clear(); }

 private:
  std::vector<THash> FItems;
};

class TWindContainer {
 public:
  // Merge limit and lookup limit in store units.
  static constexpr double MergeDistance = 900;    // 9 km, 180 m of height or 15 minutes
  static constexpr double NearestLimit = 7200;

  TWindContainer() = default;
  TWindContainer(const TWindContainer&) = delete;
  TWindContainer& operator=(const TWindContainer&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // nullptr outside the list.
  TWindItem* GetItem(int index) const noexcept;
  // Frees the items; the hash list stays.
  void Clear() noexcept {
    FItems.clear();
    ++FGeneration;
  }
  THashList& Hashes() noexcept { return FHashes; }
  // Grows whenever items are freed, so that lists of items can be checked.
  uint64_t Generation() const noexcept { return FGeneration; }
  const THashList& Hashes() const noexcept { return FHashes; }

  // Raises EAppError when the file cannot be opened or is not a wind store
  // ("Invalid Stream - WindContainer").
  void LoadFromFile(const QString& fileName);
  // Written through a temporary file; raises EAppError when that fails.
  void SaveToFile(const QString& fileName) const;
  void LoadFromStream(QIODevice& stream);
  void SaveToStream(QIODevice& stream) const;

  // Inserts, or merges into the nearest item within MergeDistance (the new
  // item is then freed); returns the index of the item holding the result.
  int AddMerged(std::unique_ptr<TWindItem> item);
  // Items within 72 km, 1440 m and two hours of the box spanned by two fixes
  // (lat, lo, tsec, aa) on a day; nullopt when scanning failed.
  std::optional<std::vector<const TWindItem*>> SelectBox(const TFix& low, const TFix& high, double day) const;
  // The nearest item of the list (of the whole store without one); the first
  // of equal distances; nullptr when none lies nearer than NearestLimit.
  const TWindItem* FindNearest(double altM, double dateTime, double latRad, double lonRad,
                               const std::vector<const TWindItem*>* list = nullptr) const noexcept;
  // Adds the estimates of a flight unless its digest is known.
  void EstimateFlight(const TFlight& flight);

 private:
  std::vector<std::unique_ptr<TWindItem>> FItems;
  THashList FHashes;
  uint64_t FGeneration = 0;
};

// A wind arrow centred in the rectangle for a direction (rad, where the wind
// comes from) and a speed (m/s); a circle when either has no value.
void DrawWindArrow(QPainter& cnv, const QRect& rect, double direction, double speed);
// The arrow's tail (towards where the wind comes from) and head; the two
// coincide when direction or speed has no value.
void WindArrowPoints(const QRect& rect, double direction, double speed, QPointF& tail, QPointF& head) noexcept;
// Wind direction (rad, where it comes from) of a circle: from the track at
// the lowest ground speed and against the track at the highest, averaged the
// short way round.
double CirclingWindDirection(double trackAtMinRad, double trackAtMaxRad) noexcept;

// The store as the flights see it: a flight's estimates go in, and the
// nearest estimate around the flight comes out for each fix. Main thread.
class TWindStore final : public IWindStore {
 public:
  explicit TWindStore(TWindContainer& container) noexcept : FContainer(container) {}
  void LoadFlightWinds(const TFlight& flight) override;
  bool WindAt(float altM, double dateTime, double latRad, double lonRad, float& wx, float& wy) const override;

 private:
  TWindContainer& FContainer;
  std::vector<const TWindItem*> FSelection;
  uint64_t FGeneration = 0;  // of the container when the selection was made
  bool FHaveSelection = false;
};
