// Counted objects, locks, the library's exception and bound calls.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace cloud {

// The root interface of every shared library object; always inherited
// virtually so an object reached along several paths has one count.
struct INBase {
  virtual int32_t AddRef() noexcept = 0;
  virtual int32_t Release() noexcept = 0;
  // type: 1 shared, 2 exclusive; index: thread slot, or -1 for the caller.
  virtual int16_t TryLock(uint8_t type, int32_t index) noexcept = 0;
  virtual void Unlock(uint8_t type, int32_t index) noexcept = 0;
  virtual void MarkDisposed() noexcept = 0;
  virtual int32_t IsDisposed() const noexcept = 0;
  virtual int32_t QueryInterface(const void* id, void** out) noexcept = 0;

 protected:
  ~INBase() = default;
};

struct INRoot : virtual INBase {
 protected:
  ~INRoot() = default;
};

class CCS;

// Implemented by objects that share a critical section with their users.
struct INLockable {
  virtual CCS* GetLock() noexcept = 0;

 protected:
  ~INLockable() = default;
};

struct INChangeable {
  virtual void SetChanged(int16_t changed) noexcept = 0;
  virtual int16_t GetChanged() const noexcept = 0;

 protected:
  ~INChangeable() = default;
};

// The library's exception: one integer code.
//  2 ordered search on an unsorted string list, 7 stream position lost,
//  8 and 16 duplicate string in a sorted string list.
struct CNExcept {
  int32_t code;
};

// Counted base. Created with count 1; Release to 0 deletes it.
//
// The per-object lock counts shared and exclusive holds per thread slot and
// never blocks. Slots 0..9 live in two packed words (3 bits each); slots of 10
// and above, which every registered host thread receives, are counted in a
// small side table so those threads can lock too.
class CNBase : public INRoot {
 public:
  CNBase() noexcept = default;
  CNBase(const CNBase&) = delete;
  CNBase& operator=(const CNBase&) = delete;
  virtual ~CNBase();

  int32_t AddRef() noexcept override;
  int32_t Release() noexcept override;
  int16_t TryLock(uint8_t type, int32_t index) noexcept override;
  void Unlock(uint8_t type, int32_t index) noexcept override;
  void MarkDisposed() noexcept override;
  int32_t IsDisposed() const noexcept override;
  int32_t QueryInterface(const void* id, void** out) noexcept override;

  int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

 private:
  struct HighSlot {
    int32_t index;
    uint8_t shared;
    uint8_t exclusive;
  };
  struct HighSlots;  // grows only while threads of slot >= 10 lock this object

  bool OthersHold(int32_t index, bool exclusiveOnly) const noexcept;
  uint8_t* CounterFor(int32_t index, uint8_t type, bool create) noexcept;

  std::atomic<int32_t> FRefCount{1};
  uint32_t FSharedWord = 0;     // bits 3i..3i+2: shared count of slot i; bit 31: disposed
  uint32_t FExclusiveWord = 0;  // bits 3i..3i+2: exclusive count of slot i
  HighSlots* FHigh = nullptr;
};

// Critical section: a recursive, robust mutex. When the thread that held it
// died, the next Enter takes it over, makes it consistent and logs one line
// to orphan.log.
class CCS {
 public:
  CCS() noexcept;
  CCS(const CCS&) = delete;
  CCS& operator=(const CCS&) = delete;
  virtual ~CCS();

  void Enter() noexcept;
  void Leave() noexcept;

  uint32_t FOwner = 0;  // thread id recorded by CCSLock (a hint only)

 private:
  pthread_mutex_t FMutex;
  int16_t FInitialized = 0;
};

// Scoped lock over a CCS; a null section makes it a no-op.
class CCSLock {
 public:
  explicit CCSLock(CCS* cs) noexcept;
  ~CCSLock();
  CCSLock(const CCSLock&) = delete;
  CCSLock& operator=(const CCSLock&) = delete;

 private:
  CCS* FCS;
};

// The process-wide section that guards the lock words of all objects.
CCS& GetObjectLockCS() noexcept;

// The platform id of the calling thread (as written to logs).
uint32_t CurrentThreadId() noexcept;

class CEventArgs : public CNBase {};

class CProgressEventArgs : public CEventArgs {
 public:
  CProgressEventArgs(int64_t done, int64_t total) noexcept : FDone(done), FTotal(total) {}
  int64_t FDone;
  int64_t FTotal;
  int16_t FCancel = 0;  // the receiver sets it non-zero to stop the operation
};

// A bound call: a counted target with a member function, or a plain function.
// Arguments are pointer-sized (by convention the sender and a CEventArgs).
class CDelegate : public CNBase {
 public:
  using PlainFn = void (*)(intptr_t first, intptr_t second);
  using TargetFn = void (*)(CNBase* target, intptr_t first, intptr_t second);

  explicit CDelegate(PlainFn fn) noexcept : FPlain(fn) {}
  CDelegate(CNBase* target, TargetFn fn) noexcept;
  ~CDelegate() override;

  // Binds a member function `void T::Method(intptr_t, intptr_t)`.
  template <class T, void (T::*Method)(intptr_t, intptr_t)>
  static CDelegate* Bind(T* target) {
    return new CDelegate(target, [](CNBase* t, intptr_t a, intptr_t b) {
      (static_cast<T*>(t)->*Method)(a, b);
    });
  }

  // Calls the function; a target marked disposed is skipped.
  void Invoke(intptr_t first, intptr_t second);

  CNBase* Target() const noexcept { return FTarget; }
  TargetFn Function() const noexcept { return FTargetFn; }
  PlainFn Plain() const noexcept { return FPlain; }

 private:
  CNBase* FTarget = nullptr;
  TargetFn FTargetFn = nullptr;
  PlainFn FPlain = nullptr;
};

// Light counted base of records (JSON records and a few item classes): a
// virtual destructor and a count, nothing else.
class CNRef {
 public:
  CNRef() noexcept = default;
  CNRef(const CNRef&) = delete;
  CNRef& operator=(const CNRef&) = delete;
  virtual ~CNRef() = default;

  int32_t AddRef() noexcept { return ++FRefCount; }
  int32_t Release() noexcept {
    int32_t n = --FRefCount;
    if (n == 0) delete this;
    return n;
  }
  int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> FRefCount{1};
};

}  // namespace cloud
