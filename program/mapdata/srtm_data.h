// Terrain heights from SRTM cells: zipped .hgt files of one degree in the
// hgt folder, 3 arc-seconds (1201 x 1201 samples) or 1 arc-second (3601 x
// 3601). Cells are read on first use and kept; a cell the downloader has
// refreshed is read again, and the new samples are swapped in while readers
// of the old ones keep them (old arrays are kept until the object goes).
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TSRTMData {
 public:
  static constexpr int kSamples3 = 1201;
  static constexpr int kSamples1 = 3601;
  static constexpr int16_t kVoid = -32768;
  // Cell states.
  static constexpr uint8_t kRead = 0, kNotRead = 1, kFailed = 2;

  // hgtDir: the folder of the cell archives; empty takes the program's.
  explicit TSRTMData(const QString& hgtDir = {});
  ~TSRTMData();
  TSRTMData(const TSRTMData&) = delete;
  TSRTMData& operator=(const TSRTMData&) = delete;

  // Elevation (m) at a position (rad) from the 3" cells; -16384 when unknown
  // (no cell, a void, a jump of more than 500 m inside the sample square). Any thread.
  double GetAltAt(double lonRad, double latRad);
  // The same from the 1" cells, up to the poles, plain bilinear.
  double GetAltAt1Arc(double lonRad, double latRad);
  // Marks the 3" cell of an archive name such as "N46E014.hgt.zip" for reading again.
  void RefreshTile(const QString& name);

  // "N46E014.hgt.zip" (3") or "N46E014.zip" (1") for the cell whose
  // south-west corner is (lonDeg, latDeg).
  static QString CellFileName(int lonDeg, int latDeg, bool oneArc);
  uint8_t Status(int lonDeg, int latDeg, bool oneArc) const;
  // The reason the last cell failed ("Wrong SRTM data", ...).
  QString LastError() const;
  QString HgtDir() const { return FDir; }

 private:
  struct TCell {
    std::atomic<uint8_t> Status{kNotRead};
    std::atomic<uint8_t> Status1{kNotRead};
    std::atomic<const int16_t*> Fld{nullptr};
    std::atomic<const int16_t*> Fld1{nullptr};
  };
  TCell* CellOf(double lonRad, double latRad, int maxLat, int& x, int& y, double& lonDeg, double& latDeg);
  const int16_t* Samples(TCell& cell, int x, int y, bool oneArc);
  void Load(TCell& cell, int x, int y, bool oneArc);  // under FSync

  QString FDir;
  std::vector<TCell> FCells;  // [lon -180..179][lat -90..90]
  mutable std::mutex FSync;
  std::vector<std::unique_ptr<int16_t[]>> FArrays;  // every array read, under FSync
  QString FLastError;                               // under FSync
};
