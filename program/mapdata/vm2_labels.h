// Place names of the vector map: the labels file's places and the town names
// of the cells, in one list ordered by latitude so that a view or a label
// tile finds its names by bisection; and their drawing on the screen map.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "core/geo_rect.h"
#include "mapdata/tile_container.h"

class QIODevice;
class QPainter;

class TVM2Label {
 public:
  uint8_t Flags = 0;        // 16, 4, 1: the drawing classes; 0: the canvas size
  uint8_t CellVersion = 0;  // low byte of the cell's town-layer version; 0 from the file
  uint8_t SizeClass = 0;    // the file's type shr 8; 0 from cells
  float Lon = 0, Lat = 0;   // rad
  QString Name;
  int32_t Importance = -1;  // -1 for names from cells
  bool FromFile = false;    // came from the labels file
  const void* Cell = nullptr;  // the cell whose town layer brought it
};

class TVM2Labels {
 public:
  TVM2Labels();
  ~TVM2Labels();
  TVM2Labels(const TVM2Labels&) = delete;
  TVM2Labels& operator=(const TVM2Labels&) = delete;

  // The list's order: latitude (about a metre), higher importance, higher
  // flags, longitude, then the name without case. Not a strict weak order
  // (latitudes within half a metre count as equal), so the list is only
  // ever kept in order by insertion.
  static int Compare(const TVM2Label& a, const TVM2Label& b);

  // 0 on success; -1 for an empty name, one with ";" or "FIXME" (any case).
  int Add(const QString& name, uint8_t flags, uint8_t sizeClass, int32_t importance, uint8_t cellVersion,
          double latRad, double lonRad, const void* cell = nullptr);
  // Drops the names a cell's town layer brought, before it brings them again.
  void RemoveCellLabels(const void* cell);
  // Adds the places of a labels file (TAB separated: lon and lat in degrees,
  // name, type, importance); lines of fewer than five fields are skipped.
  void LoadFromStream(QIODevice& stream);
  bool LoadFromFile(const QString& path);
  // The labels file read again: its former places go, the cells' names stay.
  void ReloadFileLabels(const QString& path);
  void Clear();

  int Count() const;
  bool HasCellLabels() const;
  // A copy of the label at a position of the order (for tests and tools).
  TVM2Label At(int i) const;

  // Offers the names inside a label tile to its declutter table: compare
  // decides whether a name replaces the cell's occupant (which then leaves
  // the list) and whether it is placed (appended to the list, into the cell).
  void FillLabelTile(const TLabelTile& tile, TLabelTable& table,
                     const TTileContainer::TTileLabelCompRequested& compare, std::vector<TLabelObject>& list) const;

  // Draws the names inside the area (rad); big below 1:40,000, medium below 1:500,000.
  void Paint(QPainter& canvas, const TLoLaRect& area, bool big, bool medium, double nx, double kx, double ny,
             double ky, bool useAA);

 private:
  void InsertLocked(std::unique_ptr<TVM2Label> label);
  void DrawHaloText(QPainter& canvas, int x, int y, const QString& text);

  mutable std::shared_mutex FLock;
  std::vector<std::unique_ptr<TVM2Label>> FList;  // under FLock
  bool FHasCellLabels = false;                    // under FLock
  QImage FScratch;                                // 500 x 100, main thread
};
