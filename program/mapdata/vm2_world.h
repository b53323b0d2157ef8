// The world overview: a coarse elevation grid of the globe (8000 x 4000
// cells of 0.045 degrees, one byte each, value * 6500 / 255 m) in five
// continent bitmaps (*.cim) unpacked from world.zip into the data folder. It
// paints the map at small scales, answers elevation questions where nothing
// finer exists, and gives the statistics the altitude colours adapt to.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "core/geo_rect.h"

class QPainter;
class ITransform;
class TVM2Container;

// The pixel values of an uncompressed 8-bit Windows bitmap, rows from the
// top; false for any other or damaged file.
bool ReadBmp8(const QByteArray& bytes, int& width, int& height, std::vector<uint8_t>& pixels);

using TWorldGrid = std::vector<uint8_t>;

// One continent of the grid. Its grid is shared: a reader keeps the grid it
// took even when the memory bound drops it.
class TVM2WorldSegment {
 public:
  // Throws the path followed by " not found!" when the file does not exist.
  TVM2WorldSegment(const QString& fileName, int left, int top, int right, int bottom);

  const QString FileName;
  const int Left, Top, Right, Bottom;  // grid cells; Right and Bottom inclusive
  int W() const noexcept { return Right - Left + 1; }
  int H() const noexcept { return Bottom - Top + 1; }

  // The grid, loaded on first use; null when the file has gone or does not
  // hold a W x H bitmap.
  std::shared_ptr<const TWorldGrid> Data();
  bool HasData() const;
  void FreeData();

 private:
  mutable std::mutex FLock;
  std::shared_ptr<const TWorldGrid> FData;
};

class TVM2World {
 public:
  static constexpr int Width = 8000;
  static constexpr int Height = 4000;

  // owner: the container (its palette and scheme), null for none; refreshDue:
  // the settings' WorldRefreshDue flag; download: whether GetWorld fetches.
  TVM2World(TVM2Container* owner, const QString& dataDir, const QString& cimUrl, bool* refreshDue, bool download);
  ~TVM2World();

  void LoadSegments();
  void ClearSegments();
  int SegmentCount() const;
  std::shared_ptr<TVM2WorldSegment> GetSegment(int index) const;
  bool Loaded() const noexcept { return FLoaded; }
  QString ArchivePath() const { return FArchivePath; }

  // Starts the archive download when segments are missing or a refresh is due (main thread).
  void GetWorld();
  // Unpacks the downloaded archive next to it, deletes it and loads the segments.
  void Extract();

  // Elevation (m) at a position (rad); -16384 outside every segment. Any thread.
  double GetAltAt(bool interpolate, double lonRad, double latRad) const;
  bool GetStatistics(const TLoLaRect& rect, const QRect& clip, double kx, double nx, double ky, double ny,
                     double& minimum, double& maximum, double& average) const;
  void Paint(QPainter& canvas, const TLoLaRect& rect, const QRect& clip, double kx, double nx, double ky, double ny,
             int scale, bool opaque);
  void PaintTile(QImage& bitmap, const QRect& rect, const ITransform& transform);
  // Drops grids after a paint that drew `drawn` segments at the scale.
  void MemoryBound(int drawn, int scale);
  const QImage& Bitmap() const noexcept { return FBitmap; }

  static double Gx(double lonRad) noexcept;
  static double Gy(double latRad) noexcept;

 private:
  using TSegments = std::vector<std::shared_ptr<TVM2WorldSegment>>;
  std::shared_ptr<const TSegments> Segments() const;

  TVM2Container* FOwner;
  QString FDataDir;
  QString FCimUrl;
  bool* FRefreshDue;
  bool FDownload;
  QString FArchivePath;
  bool FLoaded = false;
  QImage FBitmap;
  mutable std::mutex FSegLock;
  std::shared_ptr<const TSegments> FSegments;  // under FSegLock
  // A download completing after the overview is gone finds this expired.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// The weather container's terrain look-up: the program's world overview without interpolation.
double GetTerrainAltitudeAt(double lonRad, double latRad);
// The world overview GetTerrainAltitudeAt answers from (main thread; null for none).
void SetTerrainWorld(const TVM2World* world);
