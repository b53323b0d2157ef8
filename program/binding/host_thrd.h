// Registration of a program thread in the library's thread table
// (CHostThrd). Created and destroyed on the thread it stands for: the main
// form holds one for the main thread, every background job one for its run.
// A second one on the same thread shares the first one's slot; destroying
// either removes the thread's entry.
#pragma once

#include "binding/wrapper.h"

class TCHostThrd : public TCWrapper {
 public:
  // Registers the calling thread; this wrapper owns the registration.
  TCHostThrd();
  TCHostThrd(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TCHostThrd() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

 private:
  HostObj FCObjPtr;
};
