// Wrappers of the library's geographic point and rectangle (plain values).
// The program never creates them; it meets them as members of other
// objects, borrowed, or adopts one it must delete.
#pragma once

#include "binding/wrapper.h"

class TCLoLaPoint : public TCWrapper {
 public:
  TCLoLaPoint(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCLoLaPointPtr(cObj) {}
  ~TCLoLaPoint() override;

  HostObj GetCObjPtr() const noexcept { return FCLoLaPointPtr; }

  // Longitude and latitude, as the record that holds the point stores them.
  double GetLo() const noexcept;
  void SetLo(double lo) noexcept;
  double GetLa() const noexcept;
  void SetLa(double la) noexcept;

 private:
  HostObj FCLoLaPointPtr;
};

class TCLoLaRect : public TCWrapper {
 public:
  TCLoLaRect(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCLoLaRectPtr(cObj) {}
  ~TCLoLaRect() override;

  HostObj GetCObjPtr() const noexcept { return FCLoLaRectPtr; }

 private:
  HostObj FCLoLaRectPtr;
};
