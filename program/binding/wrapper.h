// Root of the wrappers over the cloud library's objects. A wrapper holds the
// library object's address and whether it owns that object; each of its
// methods calls one export. Every level of a wrapper tree keeps its own
// pointer (the value that level's exports expect) and disposes of the object
// in its own destructor when it owns it, so the flag is cleared before the
// parent's destructor runs.
#pragma once

#include <memory>

#include "cloud/cloud.h"

class TCWrapper {
 public:
  TCWrapper(const TCWrapper&) = delete;
  TCWrapper& operator=(const TCWrapper&) = delete;
  virtual ~TCWrapper() = default;

  // True when the wrapper disposes of its object when it is destroyed.
  bool OwnCObjPtr() const noexcept { return FOwnCObjPtr; }
  // Takes over (true) or leaves (false) the disposal of the object. A wrapper
  // whose class has no export to dispose of its object refuses to take it
  // over: the refusal is logged and the wrapper stays borrowing. Returns the
  // flag now in force.
  bool SetOwnCObjPtr(bool own) noexcept;

 protected:
  explicit TCWrapper(bool own) noexcept : FOwnCObjPtr(own) {}

  // The class name of a wrapper that has no export to dispose of its object
  // (root and abstract classes); null for every other wrapper.
  virtual const char* NonDisposingClass() const noexcept { return nullptr; }
  // The ownership a wrapper that cannot dispose accepts at adoption: none;
  // asking for it is logged under the wrapper's class name.
  static bool RefuseOwnership(bool own, const char* className) noexcept;
  // One level's destructor: disposes of the object when owned, then clears
  // the flag and the level's pointer.
  void DisposeLevel(HostObj& level, void (*dispose)(HostObj)) noexcept;

 private:
  bool FOwnCObjPtr;
};

// A wrapper argument: the library pointer, NULL for nil.
template <class W>
HostObj CObjPtrOf(const W* wrapper) noexcept {
  return wrapper ? wrapper->GetCObjPtr() : nullptr;
}

// A wrapper result: nil for NULL, otherwise a new wrapper owning or
// borrowing the object.
template <class W>
std::unique_ptr<W> WrapCObj(HostObj object, bool own) {
  return object ? std::make_unique<W>(object, own) : nullptr;
}

// A result the library handed out with a reference for the caller: an owning
// wrapper, nil for NULL. Should making the wrapper fail, the reference goes
// back through release (Host_CNRef_Release or Host_CNBase_Release).
template <class W>
std::unique_ptr<W> OwnedCObj(HostObj object, int32_t (*release)(HostObj)) {
  try {
    return WrapCObj<W>(object, true);
  } catch (...) {
    release(object);
    throw;
  }
}

// The object a constructor got from a Host_new_ export; NULL means the
// library ran out of memory.
HostObj NewCObj(HostObj object);
