/*
 * Implements the ownership rules shared by every wrapper: taking over disposal, refusing it, and
 * the one-level dispose each destructor uses.
 */
#include "binding/wrapper.h"

#include <new>

#include "binding/binding_log.h"

bool TCWrapper::SetOwnCObjPtr(bool own) noexcept {
  const char* refusing = NonDisposingClass();
  // For a class named by NonDisposingClass, the flag ends false whatever own asked for.
  FOwnCObjPtr = refusing ? RefuseOwnership(own, refusing) : own;
  return FOwnCObjPtr;
}

bool TCWrapper::RefuseOwnership(bool own, const char* className) noexcept {
  if (own) {
    try {
      qCWarning(lcBinding, "%s: ownership refused, no export disposes of the object from outside the library; "
                           "the object is left alive",
                className);
    } catch (...) {
      // the warning could not be logged; the object stays alive either way
    }
  }
  return false;
}

void TCWrapper::DisposeLevel(HostObj& level, void (*dispose)(HostObj)) noexcept {
  if (level && FOwnCObjPtr) {
    dispose(level);
    // With the flag now false, a base level's DisposeLevel skips its dispose call.
    FOwnCObjPtr = false;
  }
  level = nullptr;
}

HostObj NewCObj(HostObj object) {
  if (!object) throw std::bad_alloc();
  return object;
}
