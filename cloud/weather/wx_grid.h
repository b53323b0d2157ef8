// One forecast field of one provider, area and hour: a regular
// longitude/latitude raster held as 16-bit integers with a linear scale,
// read from a TopMeteo XML document or a SkySight netCDF file, stored in the
// grid cache as a 72-byte geometry block and the raw values, and sampled at
// points.
//
// Threads: a grid is filled once (by a reader or the cache) and then only
// read; readers run on the calling thread. The netCDF reader takes the
// process-wide netCDF lock (the netCDF and HDF5 libraries are not used from
// two threads at once); the container's callers hold m_csec as well.
//
// Failure: a reader answers false and leaves the grid partly filled; the
// caller discards it. A side that is not positive, more than kMaxCells
// cells, or a value count that differs from width x height fails a read;
// no count is multiplied in 32 bits.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "core/cstring.h"

namespace cloud {

class CStreamBase;

// The part of a grid the cache stores as one little-endian 72-byte blob.
struct CWxGridGeometry {
  double west = 0.0;     // longitude of the first column, radians
  double north = 0.0;    // latitude of the last source row (the northern edge), radians
  double east = 0.0;     // longitude of the last column, radians
  double south = 0.0;    // latitude of the first source row, radians
  double latStep = 0.0;  // radians
  double lonStep = 0.0;  // radians
  int32_t width = 0;     // columns (longitudes)
  int32_t height = 0;    // rows (latitudes)
  double scale = -16384.0;
  double offset = -16384.0;
};
static_assert(sizeof(CWxGridGeometry) == 72, "the cache's geometry blob is 72 bytes");
static_assert(std::endian::native == std::endian::little, "the geometry blob is stored as the memory holds it");

class CWxGRID {
 public:
  static constexpr int64_t kMaxCells = 10000000;

  // Empty: no values, scale and offset -16384.
  CWxGRID() noexcept = default;
  // Keyed; minimum and maximum start at the 32-bit integer limits.
  CWxGRID(int32_t provider, int32_t field, int32_t area) noexcept;

  int32_t provider = 0;
  int32_t field = 0;  // product field
  int32_t area = 0;
  double init = 0.0;   // model initialisation, UTC day serial
  double valid = 0.0;  // time the values are valid for, UTC day serial
  CWxGridGeometry geometry;
  // Column-major: column c (0 = west), row r (0 = north) at c * height + r.
  std::vector<int16_t> values;
  CString source, order, height, productDescription, product, unit;
  double minimum = 0.0, maximum = 0.0;  // used while XML values are read

  bool HasValues() const noexcept { return !values.empty(); }
  // A side count is positive and the cell count within kMaxCells.
  static bool SizeAcceptable(int64_t width, int64_t height) noexcept;

  // The stored integer of a value: (value - offset) / scale truncated when
  // the grid has a linear scale (scale and offset not -16384, scale not 0),
  // else value x 10 rounded half away from zero; limited to -32768..32767.
  // Not a number stores 0.
  int16_t EncodeValue(double value) const noexcept;
  // n x scale + offset with a linear scale (scale 0 included), else n / 10.
  double DecodeValue(int16_t n) const noexcept;

  // A TopMeteo grid document (root element "WxGRID" in any case).
  bool LoadFromXml(CStreamBase* stream);
  // A SkySight netCDF file (classic or netCDF-4); the variable is the
  // SkySight name of this grid's field.
  bool LoadFromNetCdf(CStreamBase* stream);

  // The four decoded values around a point (radians) and its fractional
  // position; false without values or when the point is not inside the
  // raster with a cell to its east and south.
  bool GetCorners(double& nw, double& ne, double& sw, double& se, double& fx, double& fy, double lonRad,
                  double latRad) const noexcept;
  // Bilinear value at a point; angles in degrees are unwrapped around the
  // north-west corner first. found is false (and the result 0.0) outside the
  // raster, and false with -16384 when the result differs from the
  // north-west corner by more than maxDeviation.
  double Interpolate(bool angle, bool& found, double lonRad, double latRad, double maxDeviation) const noexcept;
  // The decoded value of the cell nearest the point; 0.0 outside or without values.
  double GetNearest(double lonRad, double latRad) const noexcept;

 private:
  bool ReadXmlValues(const char* text);
};

}  // namespace cloud
