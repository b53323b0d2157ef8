// The library's secrets object (interface ICloudSecrets), which the program
// never reads: it only hands it to the service-client wrappers, whose
// library clients add their own reference.
#pragma once

#include <memory>

#include "binding/wrapper.h"

class TICloudSecrets : public TCWrapper {
 public:
  // A new secrets object; the wrapper holds the creator's reference and
  // releases it when destroyed, so hand it to the clients first.
  static std::unique_ptr<TICloudSecrets> CreateNew();

  // Adopts an interface pointer; an owning wrapper releases one reference.
  TICloudSecrets(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TICloudSecrets() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

 private:
  HostObj FCObjPtr;
};
