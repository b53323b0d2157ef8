// The main window's part of the map label tiles: which place, waypoint and
// task-point labels a tile shows and how they look, the task kind names and
// the time-zone offset the weather container asks for. The label callbacks
// run on the tile workers: they read only the snapshot the main thread
// publishes under a lock, never a window or the settings.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

#include "mapdata/tile_container.h"
#include "mapviews/map_overlay.h"  // TaskKindName

class TTask;
class TVM2Labels;
class TWpContainer;
class ITransform;


// The offset from UTC in hours (with the fraction of half-hour zones) of a
// time-zone database zone at a UTC date-time (days since 1899-12-30); 0 for
// an unknown zone. The weather container's callback: it never throws.
double GetZoneUtcOffset(const char* zoneName, double utcDateTime) noexcept;

// What a label looks like and where: the label-information answer.
struct TTileLabelLook {
  QString Text;
  double Lon = 0, Lat = 0;  // rad
  int Size = 0;             // pt
  QColor In, Out;
  TLabelType Type = ltVm2;
};
// scale: the tile projection's scale number; showShortName: WpShowName.
TTileLabelLook TileLabelInfo(const TLabelObject& label, double scale, bool showShortName);

// Whether a candidate label shows against the one placed in its cell (none:
// the empty object), and whether it replaces it. detail > 0 always counts as
// detailed, < 0 never, 0 by the zoom level.
void TileLabelCompare(const TLabelObject& candidate, const TLabelObject& placed, int zoom, int detail, bool& show,
                      bool& replace);

// What the label callbacks read: published by the main thread, copied
// under the lock by each call.
struct TTileLabelSnapshot {
  bool PlaceLabels = false;  // the vector-map or tiles flag of DrawRouteV3
  bool WpLabels = false;     // its waypoint flag
  bool WpShowName = true;
  int Detail = 0;            // label detail override
  std::shared_ptr<const TWpContainer> Wps;  // a copy of the active waypoint container
  std::shared_ptr<const TTask> Task;        // a copy of the active map window's task
};

class TTileLabelSource {
 public:
  explicit TTileLabelSource(const TVM2Labels* places = nullptr) : FPlaces(places) {}
  // Main thread.
  void Publish(TTileLabelSnapshot snapshot);
  TTileLabelSnapshot Snapshot() const;
  // Installs the three callbacks on the tile container; they keep the
  // source alive as long as the container holds them.
  static void Install(const std::shared_ptr<TTileLabelSource>& self, TTileContainer& tiles);

  // Tile workers.
  bool Fill(TLabelTile& tile, TLabelTable& table, std::vector<TLabelObject>& list,
            const TTileContainer::TTileLabelCompRequested& compare) const;

 private:
  const TVM2Labels* FPlaces;
  mutable std::mutex FLock;
  TTileLabelSnapshot FSnapshot;
};
