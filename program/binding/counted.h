// Roots of the wrappers over counted library objects: TCNRef for the light
// counted records (CNRef), TCNBase for objects derived from CNBase. Neither
// has an export that disposes of an object through its own level, so they
// are only ever adopted, and they refuse to own; a derived wrapper owns
// through its own level and stands for exactly one reference.
#pragma once

#include <cstdint>

#include "binding/wrapper.h"

class TCNRef : public TCWrapper {
 public:
  // Adopts a record without owning it; asking to own it is refused (logged).
  TCNRef(HostObj cObj, bool ownObj) noexcept;
  ~TCNRef() override;

  HostObj GetCObjPtr() const noexcept { return FCNRefPtr; }
  // Adds a reference to the record; returns the new count.
  int32_t AddRef() const noexcept;

 protected:
  struct TLevel {};  // adoption by a derived wrapper, which can dispose
  TCNRef(HostObj cObj, bool ownObj, TLevel) noexcept : TCWrapper(ownObj), FCNRefPtr(cObj) {}
  const char* NonDisposingClass() const noexcept override { return "TCNRef"; }

 private:
  HostObj FCNRefPtr;
};

class TCNBase : public TCWrapper {
 public:
  // Adopts an object without owning it; asking to own it is refused (logged).
  TCNBase(HostObj cObj, bool ownObj) noexcept;
  ~TCNBase() override;

  HostObj GetCObjPtr() const noexcept { return FCNBasePtr; }
  // Adds a reference to the object; returns the new count.
  int32_t AddRef() const noexcept;

 protected:
  struct TLevel {};
  TCNBase(HostObj cObj, bool ownObj, TLevel) noexcept : TCWrapper(ownObj), FCNBasePtr(cObj) {}
  const char* NonDisposingClass() const noexcept override { return "TCNBase"; }

 private:
  HostObj FCNBasePtr;
};
