// The library's labelled points: the point-label interface any code that
// needs only a named position takes, and the plain point record behind it.
//
// Angles are radians, heights metres; -16384 is "no value". Points take no
// lock of their own: the container's section or the per-object lock guards
// them.
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/geo.h"
#include "core/nbase.h"

namespace cloud {

constexpr double kGeoNoValue = -16384.0;

struct INLabel : virtual INBase {
  // (longitude, latitude) in radians.
  virtual CLoLaPoint GetPosition() = 0;
  // The label's number: a point's elevation in metres.
  virtual double GetValue() = 0;
  virtual CString GetName() = 0;
  virtual uint8_t GetKind() = 0;
  // Slots other label kinds fill; a point has nothing there (0, false).
  virtual int32_t GetExtra() = 0;
  virtual int16_t HasExtra() = 0;

 protected:
  ~INLabel() = default;
};

class CBasePoint : public CNBase, public INLabel {
 public:
  CBasePoint() = default;  // cleared

  virtual double GetLongitude() { return Longitude; }
  virtual double GetLatitude() { return Latitude; }
  // Position and elevation -16384, empty name, kind 0.
  virtual void Clear();
  // Position, elevation, name and kind of the label; a null label clears.
  virtual void CopyFrom(INLabel* label);

  CLoLaPoint GetPosition() override { return {Longitude, Latitude}; }
  double GetValue() override { return Elevation; }
  CString GetName() override { return Name; }
  uint8_t GetKind() override { return Kind; }
  int32_t GetExtra() override { return 0; }
  int16_t HasExtra() override { return 0; }

  double Latitude = kGeoNoValue;   // rad
  double Longitude = kGeoNoValue;  // rad
  double Elevation = kGeoNoValue;  // m
  CString Name;
  uint8_t Kind = 0;
};

}  // namespace cloud
