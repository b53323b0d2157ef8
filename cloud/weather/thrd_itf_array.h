// The locked array of counted items behind the geodata containers
// (waypoints, tasks, task points, airspace), and the handle that hands one
// item out under its per-object lock.
//
// Threads: any thread may call any operation. Each operation holds the
// array's section only for its own step; the copying and comparing loops
// take it anew for every slot, so another thread may add or remove items
// between two passes (the loop then follows the current count). Two array
// sections are never held at once, so there is no lock order. Items are
// shared by counting: an item taken out under the lock stays valid after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/containers.h"
#include "core/nbase.h"
#include "core/threads.h"

namespace cloud {

// One reference to a counted object, given back when the holder goes.
template <class T>
class CHeldRef {
 public:
  CHeldRef() noexcept = default;
  // Adopts the reference the caller holds (null allowed).
  explicit CHeldRef(T* adopted) noexcept : FItem(adopted) {}
  ~CHeldRef() { Reset(); }
  CHeldRef(CHeldRef&& other) noexcept : FItem(std::exchange(other.FItem, nullptr)) {}
  CHeldRef& operator=(CHeldRef&& other) noexcept {
    if (this != &other) {
      Reset();
      FItem = std::exchange(other.FItem, nullptr);
    }
    return *this;
  }
  CHeldRef(const CHeldRef&) = delete;
  CHeldRef& operator=(const CHeldRef&) = delete;

  T* Get() const noexcept { return FItem; }
  T* operator->() const noexcept { return FItem; }
  explicit operator bool() const noexcept { return FItem != nullptr; }
  // Hands the reference to the caller.
  T* Detach() noexcept { return std::exchange(FItem, nullptr); }
  void Reset() noexcept {
    if (FItem) std::exchange(FItem, nullptr)->Release();
  }

 private:
  T* FItem = nullptr;
};

// An item handed out by CThrdItfArray::GetAt: the item, the per-object lock
// taken on it and, when ownsReference, one reference. A plain value that
// gives both back when it is released, re-assigned or destroyed.
template <class T>
class CLockedItem {
 public:
  CLockedItem() noexcept = default;
  ~CLockedItem() { Release(); }
  CLockedItem(CLockedItem&& other) noexcept { *this = std::move(other); }
  CLockedItem& operator=(CLockedItem&& other) noexcept {
    if (this != &other) {
      Release();
      FItem = std::exchange(other.FItem, nullptr);
      FLockType = std::exchange(other.FLockType, uint8_t{0});
      FThreadIndex = other.FThreadIndex;
      FOwnsReference = std::exchange(other.FOwnsReference, int16_t{0});
    }
    return *this;
  }
  CLockedItem(const CLockedItem&) = delete;
  CLockedItem& operator=(const CLockedItem&) = delete;

  // Gives back what the handle holds, then takes item with a per-object lock
  // of lockType (1 shared, 2 exclusive) for threadIndex (negative: the
  // calling thread's). A refused lock leaves the handle empty, and the
  // reference handed over with ownsReference is released.
  void Assign(T* item, uint8_t lockType, int32_t threadIndex, bool ownsReference) noexcept {
    Release();
    FItem = item;
    FLockType = lockType;
    FThreadIndex = threadIndex < 0 ? GetCurrentThreadIndex() : threadIndex;
    FOwnsReference = ownsReference ? 1 : 0;
    if (!FItem || FLockType == 0) return;
    if (!FItem->TryLock(FLockType, FThreadIndex)) {
      T* refused = std::exchange(FItem, nullptr);
      FLockType = 0;
      if (std::exchange(FOwnsReference, int16_t{0})) refused->Release();
    }
  }

  // Unlocks and releases the held item; nothing for an empty handle.
  void Release() noexcept {
    T* item = std::exchange(FItem, nullptr);
    const uint8_t lockType = std::exchange(FLockType, uint8_t{0});
    const int16_t owns = std::exchange(FOwnsReference, int16_t{0});
    if (!item) return;
    if (lockType != 0) item->Unlock(lockType, FThreadIndex);
    if (owns) item->Release();
  }

  T* Get() const noexcept { return FItem; }
  T* operator->() const noexcept { return FItem; }
  explicit operator bool() const noexcept { return FItem != nullptr; }
  uint8_t LockType() const noexcept { return FLockType; }
  int32_t ThreadIndex() const noexcept { return FThreadIndex; }
  bool OwnsReference() const noexcept { return FOwnsReference != 0; }

 private:
  T* FItem = nullptr;
  uint8_t FLockType = 0;
  int32_t FThreadIndex = 0;
  int16_t FOwnsReference = 0;
};

// How CopyFrom makes a copy of one item and IsEqual compares two. The item
// classes whose operations have other names specialise it.
template <class T>
struct CThrdItemOps {
  // A new item with one reference, filled from source.
  static T* Copy(T& source) {
    CHeldRef<T> copy(new T());
    copy->CopyFrom(source);
    return copy.Detach();
  }
  static bool Equal(T& a, T& b) { return a.IsEqual(b); }
};

template <class T>
class CThrdItfArray : public CNBase, public INChangeable, public INLockable {
 public:
  CThrdItfArray() noexcept = default;
  ~CThrdItfArray() override { RemoveAll(); }

  // Empties this array, then appends a copy of every non-null item of source
  // (so the copy can be shorter). A self-copy leaves the array empty.
  virtual void CopyFrom(CThrdItfArray& source) {
    RemoveAll();
    for (int32_t i = 0; i < source.GetSize(); ++i) {
      CHeldRef<T> item(source.GetAddRef(i));
      if (!item) continue;
      CHeldRef<T> copy(CThrdItemOps<T>::Copy(*item.Get()));
      CCSLock lock(&FLock);
      ++FChangeCount;
      FItems.Add(copy.Detach());
    }
  }

  // True when both have as many slots and every pair of slots is null on
  // both sides or holds equal items.
  virtual int16_t IsEqual(CThrdItfArray& other) {
    if (GetSize() != other.GetSize()) return 0;
    for (int32_t i = 0; i < other.GetSize(); ++i) {
      CHeldRef<T> mine(GetAddRef(i));
      CHeldRef<T> theirs(other.GetAddRef(i));
      if (!mine && !theirs) continue;
      if (!mine || !theirs) return 0;
      if (!CThrdItemOps<T>::Equal(*mine.Get(), *theirs.Get())) return 0;
    }
    return 1;
  }

  int32_t GetSize() {
    CCSLock lock(&FLock);
    return FItems.GetSize();
  }

  // The item of a slot with a reference and a shared per-object lock for
  // the calling thread. A null slot, an index outside the array or a
  // refused lock give an empty handle.
  CLockedItem<T> GetAt(int32_t index) {
    T* item = GetAddRef(index);
    CLockedItem<T> handle;
    handle.Assign(item, 1, GetCurrentThreadIndex(), true);
    return handle;
  }

  // The item of a slot with one reference for the caller, without the
  // per-object lock; null for a null slot or an index outside the array.
  T* GetAddRef(int32_t index) {
    CCSLock lock(&FLock);
    return FItems.GetAddRef(index);
  }

  // Appends the item; the array takes over the caller's reference.
  void Add(T* item) {
    CCSLock lock(&FLock);
    ++FChangeCount;
    FItems.Add(item);
  }

  // Releases every item and frees the slots.
  void RemoveAll() noexcept {
    CCSLock lock(&FLock);
    ++FChangeCount;
    FItems.RemoveAll();
  }

  // Counts every change of the slots; 1 for a new array.
  int32_t ChangeCount() {
    CCSLock lock(&FLock);
    return FChangeCount;
  }

  void SetChanged(int16_t changed) noexcept override { FChanged.store(changed, std::memory_order_relaxed); }
  int16_t GetChanged() const noexcept override { return FChanged.load(std::memory_order_relaxed); }
  // Held with CCSLock by a caller that wants several operations to be atomic.
  CCS* GetLock() noexcept override { return &FLock; }

 private:
  CItfArray<T> FItems;
  CCS FLock;
  int32_t FChangeCount = 1;
  std::atomic<int16_t> FChanged{0};
};

}  // namespace cloud
